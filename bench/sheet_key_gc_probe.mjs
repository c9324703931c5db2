// The pause of Chromium's major collection with two million small objects
// held in different shapes, in a bare page: under string keys "r-c" (one
// object, 100 objects, a Map), under number keys (an object, a Map), in an
// array. Each shape in a fresh page: built, collected twice, then six
// seconds of short-lived garbage while traced; printed are the pauses of the
// major collections in that time and the phases over 5 ms inside them.
//
//   (cd frontend && npm run build:testbed) && node bench/sheet_key_gc_probe.mjs [shape ...]
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';

const SHAPES = ['object', 'chunks', 'map', 'numberKeys', 'numberMap', 'array'];
const shapes = process.argv.length > 2 ? process.argv.slice(2) : SHAPES;
const dir = mkdtempSync(join(tmpdir(), 'qm-key-gc-'));
const server = await serveTestbed();
const browser = await launchBrowser();
try {
  for (const shape of shapes) {
    const page = await browser.newPage();
    const cdp = await page.context().newCDPSession(page);
    await page.goto(`${server.url}/`);
    await page.evaluate((shape) => {
      const N = 2000000;
      const key = (i) => `${(i / 20) | 0}-${i % 20}`;
      const cell = (i) => ({ value: String(i) });
      let held;
      if (shape === 'object') {
        held = {};
        for (let i = 0; i < N; i++) held[key(i)] = cell(i);
      } else if (shape === 'chunks') {
        held = [];
        for (let i = 0; i < N; i++) (held[(i / 20000) | 0] ??= {})[key(i)] = cell(i);
      } else if (shape === 'map') {
        held = new Map();
        for (let i = 0; i < N; i++) held.set(key(i), cell(i));
      } else if (shape === 'numberKeys') {
        held = {};
        for (let i = 0; i < N; i++) held[i * 7 + 1e6] = cell(i);
      } else if (shape === 'numberMap') {
        held = new Map();
        for (let i = 0; i < N; i++) held.set(i * 7, cell(i));
      } else {
        held = [];
        for (let i = 0; i < N; i++) held.push(cell(i));
      }
      window.__held = held;
    }, shape);
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    const path = join(dir, `${shape}.json`);
    await browser.startTracing(page, { path, categories: ['devtools.timeline', 'toplevel', 'v8', 'disabled-by-default-v8.gc'] });
    await page.evaluate(async () => {
      const end = performance.now() + 6000;
      while (performance.now() < end) {
        const junk = [];
        for (let i = 0; i < 20000; i++) junk.push({ a: i, b: [i] });
        window.__junk = junk;
        await new Promise((r) => setTimeout(r, 5));
      }
    });
    await browser.stopTracing();
    const events = JSON.parse(readFileSync(path, 'utf8')).traceEvents;
    const pauses = events.filter((e) => e.name === 'V8.GC_MARK_COMPACTOR' && e.ph === 'X');
    const heap = (await cdp.send('Runtime.getHeapUsage')).usedSize / 1e6;
    console.log(`${shape}: heap ${heap.toFixed(0)} MB, ${pauses.length} major collections`);
    for (const p of pauses) {
      const inside = events.filter((e) => e.ph === 'X' && e !== p && e.tid === p.tid && e.ts >= p.ts && e.ts + e.dur <= p.ts + p.dur && e.dur > 5000);
      console.log(`  pause ${(p.dur / 1000).toFixed(0)} ms: ${inside.map((e) => `${e.name.replace('V8.GC_', '')} ${(e.dur / 1000).toFixed(0)}`).join(', ') || 'no phase over 5 ms'}`);
    }
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
