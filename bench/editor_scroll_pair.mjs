// The scroll of bench/editor_pagination.mjs (first page to the last, 1200 px
// a frame) in two builds of the testbed at once, for comparisons under a
// loaded machine: one browser, a page from each build's testbed with the
// same document, and their scroll passes taken in turn, so both builds see
// the same minutes. Prints each pass's frame median and p95.
// The model comes from bench/editor_pagination.mjs's QM_BENCH_MODEL file;
// both frontends need their testbed built (`npm run build:testbed`).
// Run: xvfb-run -a node bench/editor_scroll_pair.mjs <model.json> <frontend A> <frontend B> [rounds]
import { readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openPaginationPage, settle } from './pagination_page.mjs';
import { busyPerWindow, pct } from './trace.mjs';

const [modelFile, feA, feB, roundsArg = '4'] = process.argv.slice(2);
if (!modelFile || !feA || !feB) throw new Error('usage: editor_scroll_pair.mjs <model.json> <frontend A> <frontend B> [rounds]');
const opened = JSON.parse(readFileSync(modelFile, 'utf8'));

const sides = [];
let browser = null;
for (const fe of [feA, feB]) {
  const harness = await import(join(resolve(fe), 'e2e/lib/harness.mjs'));
  const server = await harness.serveTestbed();
  browser ??= await harness.launchBrowser();
  const page = await openPaginationPage(browser, server);
  await page.bringToFront();
  await page.evaluate((doc) => window.__docEditor.load(doc), opened.document);
  await page.waitForFunction(() => window.__pgStats.pageCount > 1, null, { timeout: 600000 });
  await settle(page);
  sides.push({ fe, server, page, pages: await page.evaluate(() => window.__pgStats.pageCount), passes: [] });
}

const scroll = (page) =>
  page.evaluate(async () => {
    const el = document.querySelector('[data-testid=doc-scroll]');
    el.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const frames = [];
    let last = performance.now();
    for (let i = 0; el.scrollTop + el.clientHeight < el.scrollHeight - 1; i++) {
      performance.mark(`sp-start-${i}`);
      el.scrollTop += 1200;
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      performance.mark(`sp-end-${i}`);
      frames.push(now - last);
      last = now;
    }
    performance.clearMarks();
    return frames;
  });

const rounds = Number(roundsArg);
for (let r = 0; r < rounds; r++) {
  // Each round starts with the other side, so neither always follows the other.
  for (const s of r % 2 ? [...sides].reverse() : sides) {
    // A page behind the other gets no frames: bring it to the front first.
    await s.page.bringToFront();
    await settle(s.page);
    const traceFile = join(tmpdir(), `qm-scroll-pair-${process.pid}.json`);
    await browser.startTracing(s.page, { path: traceFile, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing'] });
    const frames = await scroll(s.page);
    await browser.stopTracing();
    const cpu = busyPerWindow(JSON.parse(readFileSync(traceFile, 'utf8')).traceEvents, 'sp-').map((w) => w.cpu);
    rmSync(traceFile, { force: true });
    s.passes.push({ median: pct(frames, 50), p95: pct(frames, 95), n: frames.length, cpu50: pct(cpu, 50), cpu95: pct(cpu, 95) });
  }
}
await browser.close();
for (const s of sides) await s.server.close();
for (const s of sides) {
  const list = s.passes.map((p) => `${p.median.toFixed(1)}/${p.p95.toFixed(1)} (cpu ${p.cpu50.toFixed(1)}/${p.cpu95.toFixed(1)})`).join(', ');
  const mid = (k) => pct(s.passes.map((p) => p[k]), 50).toFixed(1);
  console.log(`${s.fe} (${s.pages} pages, ${s.passes[0]?.n} frames): median/p95 ms per pass ${list}; middle pass: wall ${mid('median')} / ${mid('p95')}, cpu ${mid('cpu50')} / ${mid('cpu95')}`);
}
