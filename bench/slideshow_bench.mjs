// The slideshow and slide printing in Chromium on a generated 200-slide deck
// (20 shapes a slide) with two entrance animations on every slide: the
// advance to paint of the show, and the time to lay out the print container
// for all 200 slides (full slides one per sheet, handouts of six, notes pages).
//
// An advance is a Right-arrow key on the window; two figures for it: the
// latency from the key to the end of the next frame (which includes waiting
// for that frame), and the renderer main thread's work for it (event,
// render, style, layout, paint) from a trace, wall and CPU time. The print
// layout is timed from the Print button to the moment the page would print
// (the dialog's fixed 200 ms wait taken off), the container's layout forced
// there.
// Needs the built testbed: `cd frontend && npm run build:testbed`.
// Run: node bench/slideshow_bench.mjs [runs]
import { readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { busyPerWindow, pct } from './trace.mjs';
import { benchDeck } from './slide_deck.mjs';

const SLIDES = 200;
const SHAPES = 20;
const ADVANCES = 120;
const PRINT_DELAY_MS = 200;
const runs = Number(process.argv[2] ?? 3);

const server = await serveTestbed();
const browser = await launchBrowser();
const latencies = [];
const work = [];
const layouts = { full: [], handout: [], notes: [] };
const layoutCpu = { full: [], handout: [], notes: [] };
try {
  const data = benchDeck(SLIDES, SHAPES).map((s, i) => ({ ...s, notes: `Notes of slide ${i + 1}`, transition: ['fade', 'push', 'zoom', ''][i % 4] }));
  for (let r = 0; r < runs; r++) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript((d) => { window.__deck = d; }, data);
    await page.goto(`${server.url}/?demo=slide-editor`);
    await page.waitForSelector('[data-testid=slide-canvas]', { timeout: 60000 });
    // Two entrances a slide, added through the editor's own commands.
    const animated = await page.evaluate(async () => {
      const $ = (id) => document.querySelector(`[data-testid=${id}]`);
      // Updates of a click land in a microtask: let each one commit.
      const settle = () => new Promise((res) => setTimeout(res));
      $('slide-tab-animations').click();
      await settle();
      const n = Number($('status-position').textContent.split('/')[1]);
      for (let i = 0; i < n; i++) {
        for (const [shape, effect] of [[0, 'fade'], [7, 'zoom']]) {
          const el = document.querySelectorAll('[data-testid=slide-canvas] [data-testid=slide-shape]')[shape];
          el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
          window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
          await settle();
          $('cmd-anim').click();
          await settle();
          $(`anim-entrance-${effect}`).click();
          await settle();
        }
        // The editor's own key for the next slide.
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
        await settle();
      }
      return n;
    });
    if (r === 0) console.log(`animations added on ${animated} slides`);
    await page.click('[data-testid=slide-tab-view]');
    await page.click('[data-testid=cmd-show-start]');
    await page.waitForSelector('[data-testid=slideshow]');
    await page.waitForTimeout(300);
    const traceFile = join(tmpdir(), `slideshow-bench-${process.pid}-${r}.json`);
    await browser.startTracing(page, { path: traceFile, categories: ['blink.user_timing', 'devtools.timeline'] });
    const times = await page.evaluate(async (n) => {
      const frame = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res)));
      const out = [];
      for (let i = 0; i < n; i++) {
        for (let f = 0; f < 2; f++) await frame();
        performance.mark(`adv-start-${i}`);
        const t0 = performance.now();
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
        await frame();
        out.push(performance.now() - t0);
        performance.mark(`adv-end-${i}`);
      }
      return { out, at: document.querySelector('[data-testid=show-position]').textContent };
    }, ADVANCES);
    await browser.stopTracing();
    work.push(...busyPerWindow(JSON.parse(await readFile(traceFile, 'utf8')).traceEvents, 'adv-'));
    await rm(traceFile, { force: true });
    latencies.push(...times.out);
    if (r === 0) console.log(`after ${ADVANCES} advances the show is at slide ${times.at}`);
    await page.keyboard.press('Escape');

    await page.evaluate(() => {
      window.print = () => {
        // The container is laid out on paper only: shown here for the
        // moment of a forced layout, as printing lays it out.
        const box = document.querySelector('.sl-print-pages');
        box.style.display = 'block';
        box.getBoundingClientRect();
        box.style.display = '';
        window.__printedAt = performance.now();
        performance.mark('pr-end-0');
        window.__sheets = document.querySelectorAll('[data-testid=print-sheet]').length;
      };
    });
    for (const [kind, label, per] of [['full', 'Full Page Slides', 1], ['handout', 'Handouts', 6], ['notes', 'Notes Pages', 0]]) {
      await page.click('[data-testid=slide-tab-view]');
      await page.click('[data-testid=cmd-print]');
      await page.click('[data-testid=print-tab-advanced]');
      await page.click('[data-testid=print-ppt-content]');
      await page.getByRole('option', { name: label }).click();
      if (per) await page.getByText(`${per} per sheet`).click();
      await page.evaluate(() => { window.__printedAt = 0; });
      const printTrace = join(tmpdir(), `slideshow-bench-print-${process.pid}-${r}.json`);
      await browser.startTracing(page, { path: printTrace, categories: ['blink.user_timing', 'devtools.timeline'] });
      const t0 = await page.evaluate(() => {
        const b = document.querySelector('[data-testid=print-print]');
        performance.mark('pr-start-0');
        const t = performance.now();
        b.click();
        return t;
      });
      await page.waitForFunction(() => window.__printedAt > 0, null, { timeout: 60000 });
      await browser.stopTracing();
      layoutCpu[kind].push(busyPerWindow(JSON.parse(await readFile(printTrace, 'utf8')).traceEvents, 'pr-')[0].cpu);
      await rm(printTrace, { force: true });
      const { at, sheets } = await page.evaluate(() => ({ at: window.__printedAt, sheets: window.__sheets }));
      layouts[kind].push(at - t0 - PRINT_DELAY_MS);
      if (r === 0) console.log(`${kind}: ${sheets} sheets`);
      await page.waitForSelector('[data-testid=print-dialog]', { state: 'detached' });
    }
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
const f = (x) => x.toFixed(1);
console.log(`deck: ${SLIDES} slides x ${SHAPES} shapes, 2 animations a slide, ${runs} runs, ${latencies.length} advances`);
const wall = work.map((w) => w.wall);
const cpu = work.map((w) => w.cpu);
console.log(`advance, main-thread work to paint: p50 ${f(pct(wall, 50))} ms, p95 ${f(pct(wall, 95))} ms; its CPU time p50 ${f(pct(cpu, 50))} ms, p95 ${f(pct(cpu, 95))} ms`);
console.log(`advance, key to end of next frame: p50 ${f(pct(latencies, 50))} ms, p95 ${f(pct(latencies, 95))} ms`);
for (const [kind, xs] of Object.entries(layouts)) {
  console.log(`print layout, ${kind}: median ${f(pct(xs, 50))} ms, max ${f(Math.max(...xs))} ms; main-thread CPU median ${f(pct(layoutCpu[kind], 50))} ms`);
}
