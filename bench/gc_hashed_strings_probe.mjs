// The pause of a full collection in a bare page against what the page holds:
// two million small records with or without two million short texts that
// have been hashed (as property names, Map keys or Set members), the way a
// big sheet's cells are keyed. Prints the collector's pause and the part of
// it spent updating the pointers to moved objects.
//
//   node bench/gc_hashed_strings_probe.mjs
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from '../frontend/e2e/lib/harness.mjs';

const KINDS = {
  'records in an array': 'array',
  'records with unhashed name texts': 'names',
  'records with name texts hashed once (a Set, dropped)': 'hashed',
  'an object keyed by the texts': 'object',
  'a Map keyed by the texts': 'map',
  'a Map keyed by numbers': 'mapnum',
};
const dir = mkdtempSync(join(tmpdir(), 'qm-gc-strings-'));
const browser = await launchBrowser();
try {
  for (const [label, kind] of Object.entries(KINDS)) {
    const page = await browser.newPage();
    const cdp = await page.context().newCDPSession(page);
    await page.goto('about:blank');
    await page.evaluate((kind) => {
      const n = 2000000;
      const name = (i) => `${i >> 5}-${i & 31}`;
      let keep;
      if (kind === 'array') { keep = []; for (let i = 0; i < n; i++) keep.push({ value: String(i) }); }
      if (kind === 'names') { keep = []; for (let i = 0; i < n; i++) keep.push({ key: name(i), value: String(i) }); }
      if (kind === 'hashed') { keep = []; const s = new Set(); for (let i = 0; i < n; i++) { const k = name(i); s.add(k); keep.push({ key: k, value: String(i) }); } }
      if (kind === 'object') { keep = {}; for (let i = 0; i < n; i++) keep[name(i)] = { value: String(i) }; }
      if (kind === 'map') { keep = new Map(); for (let i = 0; i < n; i++) keep.set(name(i), { value: String(i) }); }
      if (kind === 'mapnum') { keep = new Map(); for (let i = 0; i < n; i++) keep.set(i, { value: String(i) }); }
      window.keep = keep;
    }, kind);
    await cdp.send('HeapProfiler.collectGarbage');
    const path = join(dir, `${kind}.json`);
    await browser.startTracing(page, { path, categories: ['v8.gc', 'disabled-by-default-v8.gc'] });
    // Young objects for the collection to move, then two full collections.
    await page.evaluate(() => { window.young = []; for (let i = 0; i < 200000; i++) window.young.push({ i }); });
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    await browser.stopTracing();
    const events = JSON.parse(readFileSync(path, 'utf8')).traceEvents.filter((e) => e.ph === 'X');
    const sum = (name) => events.filter((e) => e.name === name).reduce((a, e) => a + e.dur / 1000, 0) / 2;
    const heap = (await cdp.send('Runtime.getHeapUsage')).usedSize / 1e6;
    console.log(`${label.padEnd(54)} heap ${heap.toFixed(0).padStart(4)} MB; full collection ${sum('V8.GC_MC_MARK').toFixed(0).padStart(4)} ms marking, ` +
      `${sum('V8.GC_MC_EVACUATE_UPDATE_POINTERS_TO_NEW_ROOTS').toFixed(1).padStart(6)} ms updating root pointers (mean of 2)`);
    await page.close();
  }
} finally {
  await browser.close();
  rmSync(dir, { recursive: true, force: true });
}
