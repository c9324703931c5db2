// The slide editor in Chromium on a generated 200-slide deck with 20 shapes
// per slide: mount to the first paint of the canvas, slide switch to paint
// (the thumbnail panel in view), and which thumbnails an edit re-draws. The
// editor is mounted into a page that is already up, from a click, as the
// shell mounts it for a tab.
//
// Two figures for a switch: the latency from the click to the end of the
// next frame (which includes waiting for that frame), and the main thread's
// work for the switch (event, render, style, layout, paint) from a trace.
// Needs the built testbed: `cd frontend && npm run build:testbed`.
// Run: node bench/slide_editor_bench.mjs [runs]
import { readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { busyPerWindow, pct } from './trace.mjs';
import { benchDeck } from './slide_deck.mjs';

const SLIDES = 200;
const SHAPES = 20;
const SWITCHES = 60;
const runs = Number(process.argv[2] ?? 5);

const server = await serveTestbed();
const browser = await launchBrowser();
const mounts = [];
const latencies = [];
const work = [];
const mountCpu = [];
let redraw = null;
try {
  const data = benchDeck(SLIDES, SHAPES);
  for (let r = 0; r < runs; r++) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript((d) => { window.__deck = d; }, data);
    await page.goto(`${server.url}/?demo=slide-editor&defer=1`);
    await page.waitForSelector('[data-testid=mount-editor]');
    await page.waitForTimeout(300);
    const mountTrace = join(tmpdir(), `slide-bench-mount-${process.pid}-${r}.json`);
    await browser.startTracing(page, { path: mountTrace, categories: ['blink.user_timing', 'devtools.timeline'] });
    await page.evaluate(() => performance.mark('mt-start-0'));
    await page.click('[data-testid=mount-editor]');
    await page.waitForFunction(() => window.__firstPaint !== undefined, null, { timeout: 60000 });
    await page.evaluate(() => performance.mark('mt-end-0'));
    await browser.stopTracing();
    mountCpu.push(busyPerWindow(JSON.parse(await readFile(mountTrace, 'utf8')).traceEvents, 'mt-')[0].cpu);
    await rm(mountTrace, { force: true });
    mounts.push(await page.evaluate(() => window.__firstPaint - window.__mountStart));
    await page.waitForTimeout(300);
    const traceFile = join(tmpdir(), `slide-bench-${process.pid}-${r}.json`);
    await browser.startTracing(page, { path: traceFile, categories: ['blink.user_timing', 'devtools.timeline'] });
    const times = await page.evaluate(async (n) => {
      const frame = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res)));
      const out = [];
      for (let i = 0; i < n; i++) {
        const cards = document.querySelectorAll('[data-testid=slide-card]');
        // Between the cards in view (and drawn ahead of it).
        const card = cards[(i * 3 + 1) % cards.length];
        for (let f = 0; f < 3; f++) await frame();
        performance.mark(`sw-start-${i}`);
        const t0 = performance.now();
        card.click();
        await frame();
        out.push(performance.now() - t0);
        performance.mark(`sw-end-${i}`);
      }
      return out;
    }, SWITCHES);
    await browser.stopTracing();
    work.push(...busyPerWindow(JSON.parse(await readFile(traceFile, 'utf8')).traceEvents, 'sw-'));
    if (!process.env.KEEP_TRACE) await rm(traceFile, { force: true });
    latencies.push(...times);
    if (r === 0) {
      redraw = await page.evaluate(async () => {
        const panel = document.querySelector('[data-testid=slide-thumbs]');
        const touched = new Set();
        const cardOf = (n) => (n.nodeType === 1 ? n : n.parentElement)?.closest('[data-testid=slide-card]');
        const number = (card) => card.querySelector('[data-testid=slide-card-number]').textContent;
        const obs = new MutationObserver((list) => {
          for (const m of list) {
            const card = cardOf(m.target);
            if (card) touched.add(number(card));
          }
        });
        obs.observe(panel, { subtree: true, childList: true, attributes: true, characterData: true });
        const active = number(panel.querySelector('[data-testid=slide-card][data-active=true]'));
        document.querySelector('[data-testid=slide-canvas] [data-testid=shape-remove]').click();
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
        obs.disconnect();
        return { active, touched: [...touched] };
      });
    }
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
const f = (x) => x.toFixed(1);
console.log(`deck: ${SLIDES} slides x ${SHAPES} shapes, ${runs} runs, ${latencies.length} switches`);
console.log(`mount to first canvas paint: median ${f(pct(mounts, 50))} ms, max ${f(Math.max(...mounts))} ms; main-thread CPU median ${f(pct(mountCpu, 50))} ms`);
const wall = work.map((w) => w.wall);
const cpu = work.map((w) => w.cpu);
console.log(`slide switch, main-thread work to paint: p50 ${f(pct(wall, 50))} ms, p95 ${f(pct(wall, 95))} ms; its CPU time p50 ${f(pct(cpu, 50))} ms, p95 ${f(pct(cpu, 95))} ms`);
console.log(`slide switch, click to end of next frame: p50 ${f(pct(latencies, 50))} ms, p95 ${f(pct(latencies, 95))} ms`);
console.log(`an edit on slide ${redraw.active} re-drew thumbnails: ${redraw.touched.join(', ') || 'none'}`);
