// Where the time of scrolling a long paginated document goes: a Chromium
// trace of the scroll of bench/editor_pagination.mjs (first page to the last,
// 1200 px a frame), each frame marked, broken down into the renderer main
// thread's work per frame (busy and CPU time, style, layout, paint, script),
// the frames that moved the window of rendered blocks apart from the others,
// and the JavaScript functions that took longest over the slow frames.
// The model comes from bench/editor_pagination.mjs's QM_BENCH_MODEL file.
// Needs the testbed built (`cd frontend && npm run build:testbed`; add
// `-- --minify false` for readable function names).
// Run: xvfb-run -a node bench/editor_scroll_trace.mjs <model.json> [passes] [trace.json]
// QM_SCROLL_CSS=<css> / QM_SCROLL_JS=<script> change the settled page before the scroll.
// QM_SCROLL_ALL=1 traces every process and thread (compositor, raster
// workers, the GPU process's display compositor) and adds their CPU time per
// frame and where each frame's animation callback fell: how long after the
// display's BeginFrame tick the renderer's main frame started, how long after
// that start the callback ran, and the frames that skipped a tick.
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openModelPaginated, settle as settlePage } from './pagination_page.mjs';
import { busyPerWindow, inclusiveScript, pct } from './trace.mjs';

const [modelFile, passesArg = '1', out = join(tmpdir(), `qm-scroll-${process.pid}.json`)] = process.argv.slice(2);
if (!modelFile) throw new Error('usage: editor_scroll_trace.mjs <model.json> [passes] [trace.json]');
const { server, browser, page } = await openModelPaginated(modelFile);
const settle = () => settlePage(page);
// QM_SCROLL_CSS: a page style added for the traced scroll (trying a change of look without a build).
if (process.env.QM_SCROLL_CSS) await page.addStyleTag({ content: process.env.QM_SCROLL_CSS });
if (process.env.QM_SCROLL_JS) await page.evaluate(process.env.QM_SCROLL_JS);

// One scroll from the first page to the last; per frame its time, whether
// the window's visible range moved, and the blocks rendered after it.
const scroll = (mark) =>
  page.evaluate(async (marked) => {
    const el = document.querySelector('[data-testid=doc-scroll]');
    const view = window.__docEditor.handle.view;
    el.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const frames = [];
    let last = performance.now();
    let i = 0;
    const visOf = () => {
      for (const p of view.state.plugins) {
        const s = p.getState(view.state);
        if (s && Array.isArray(s.vis) && s.store) return s.vis.join(':');
      }
      return '';
    };
    while (el.scrollTop + el.clientHeight < el.scrollHeight - 1) {
      const vis = visOf();
      if (marked) performance.mark(`scroll-start-${i}`);
      el.scrollTop += 1200;
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      if (marked) performance.mark(`scroll-end-${i}`);
      const rendered = view.dom.querySelectorAll(':scope > :not(.pg-standin)').length;
      frames.push({ ms: now - last, moved: visOf() !== vis, rendered });
      last = now;
      i++;
    }
    return frames;
  }, mark);

for (let i = 1; i < Number(passesArg); i++) await scroll(false);
await settle();
await browser.startTracing(page, {
  path: out,
  categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'disabled-by-default-v8.cpu_profiler', 'blink.user_timing', ...(process.env.QM_SCROLL_ALL ? ['cc', 'viz', 'benchmark', 'toplevel'] : []), ...(process.env.QM_SCROLL_CATS ?? '').split(',').filter(Boolean)],
});
const frames = await scroll(true);
await browser.stopTracing();
const stats = await page.evaluate(() => ({ pages: window.__pgStats.pageCount, editable: window.__docEditor.handle.view.dom.getElementsByTagName('*').length, all: document.getElementsByTagName('*').length }));
await browser.close();
await server.close();

const events = JSON.parse(readFileSync(out, 'utf8')).traceEvents;
const busy = busyPerWindow(events, 'scroll-');
const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
const marks = new Map();
for (const e of events) if (e.cat?.includes('blink.user_timing') && e.name.startsWith('scroll-')) marks.set(e.name, e.ts);
const wins = frames.map((_, i) => [marks.get(`scroll-start-${i}`), marks.get(`scroll-end-${i}`)]);
const winOf = (ts) => {
  let lo = 0;
  let hi = wins.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (wins[mid][0] <= ts) lo = mid;
    else hi = mid - 1;
  }
  return wins[lo] && ts >= wins[lo][0] && ts <= wins[lo][1] ? lo : -1;
};

// Self time of each timeline event per group of frames (moved window or not).
const spans = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && e.dur != null).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
const groups = { moved: new Map(), still: new Map() };
const stack = [];
for (const e of spans) {
  while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= e.ts) stack.pop();
  const w = winOf(e.ts);
  const parent = stack.at(-1);
  stack.push(e);
  if (w < 0) continue;
  const g = frames[w].moved ? groups.moved : groups.still;
  if (parent && winOf(parent.ts) === w) g.set(parent.name, (g.get(parent.name) ?? 0) - e.dur);
  g.set(e.name, (g.get(e.name) ?? 0) + e.dur);
}

// JavaScript samples inside frames that moved the window: inclusive time per function.
const inclusive = inclusiveScript(events, main.pid, (t) => { const w = winOf(t); return w >= 0 && frames[w].moved; });

const f = (v) => v.toFixed(1);
const moved = frames.filter((x) => x.moved);
const still = frames.filter((x) => !x.moved);
const cpuOf = (pred) => busy.filter((_, i) => pred(frames[i])).map((b) => b.cpu);
console.log(`${stats.pages} pages; ${stats.editable} elements in the editable, ${stats.all} in the page after the scroll`);
console.log(`scroll, ${frames.length} frames: median ${f(pct(frames.map((x) => x.ms), 50))} ms, p95 ${f(pct(frames.map((x) => x.ms), 95))} ms (traced)`);
for (const [name, set, pred] of [
  ['window moved', moved, (x) => x.moved],
  ['window kept', still, (x) => !x.moved],
]) {
  if (!set.length) continue;
  const cpu = cpuOf(pred);
  console.log(
    `  ${name}: ${set.length} frames, median ${f(pct(set.map((x) => x.ms), 50))} / p95 ${f(pct(set.map((x) => x.ms), 95))} ms; main thread CPU median ${f(pct(cpu, 50))} / p95 ${f(pct(cpu, 95))} ms; blocks rendered after it median ${pct(set.map((x) => x.rendered), 50)}`,
  );
}
for (const [name, g, n] of [
  ['window moved', groups.moved, moved.length],
  ['window kept', groups.still, still.length],
]) {
  if (!n) continue;
  console.log(`main thread self time per frame, ${name} (ms):`);
  for (const [k, v] of [...g].filter(([, v]) => v > 0).sort((a, b) => b[1] - a[1]).slice(0, 14)) console.log(`  ${(v / 1000 / n).toFixed(2).padStart(8)}  ${k}`);
}
console.log('JavaScript over frames that moved the window, inclusive per such frame (ms):');
for (const [k, v] of [...inclusive].sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log(`  ${(v / 1000 / Math.max(1, moved.length)).toFixed(2).padStart(8)}  ${k}`);
if (process.env.QM_SCROLL_ALL) pipeline(events, frames.length);
console.log(`trace: ${out}`);

/** CPU time per frame of every busy thread, and where the frames' callbacks fell against the display's ticks. */
function pipeline(events, n) {
  const names = new Map();
  for (const e of events) if (e.ph === 'M' && (e.name === 'thread_name' || e.name === 'process_name')) names.set(e.name === 'thread_name' ? `${e.pid}:${e.tid}` : e.pid, e.args.name);
  const [a, b] = [wins[0][0], wins.at(-1)[1]];
  const cpu = new Map();
  const busyUntil = new Map();
  for (const e of events.filter((x) => x.ph === 'X' && x.dur != null && x.ts >= a && x.ts <= b).sort((x, y) => x.ts - y.ts || y.dur - x.dur)) {
    const k = `${e.pid}:${e.tid}`;
    if ((busyUntil.get(k) ?? 0) > e.ts) continue;
    busyUntil.set(k, e.ts + e.dur);
    cpu.set(k, (cpu.get(k) ?? 0) + (e.tdur ?? e.dur));
  }
  console.log('CPU time per frame by thread (ms):');
  for (const [k, v] of [...cpu].sort((x, y) => y[1] - x[1]).slice(0, 8)) console.log(`  ${(v / 1000 / n).toFixed(2).padStart(8)}  ${names.get(+k.split(':')[0]) ?? ''} ${names.get(k) ?? k}`);
  const ticks = events.filter((e) => e.name === 'DelayBasedBeginFrameSource::OnTimerTick').map((e) => e.ts).sort((x, y) => x - y);
  const starts = events.filter((e) => e.name === 'ProxyMain::BeginMainFrame' && e.ph === 'X' && e.pid === main.pid && e.tid === main.tid).map((e) => e.ts).sort((x, y) => x - y);
  const last = (xs, t) => {
    let lo = 0;
    for (let hi = xs.length - 1; lo < hi; ) {
      const mid = (lo + hi + 1) >> 1;
      if (xs[mid] <= t) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  if (!ticks.length || !starts.length) return;
  const at = wins.map(([, end]) => {
    const s = starts[last(starts, end)];
    const t = last(ticks, s);
    return { end, tick: t, delay: (s - ticks[t]) / 1000, before: (end - s) / 1000 };
  });
  const steps = at.slice(1).map((x, i) => ({ ms: (x.end - at[i].end) / 1000, skipped: x.tick - at[i].tick - 1, dBefore: x.before - at[i].before }));
  const q = (xs) => [5, 50, 95].map((p) => f(pct(xs, p))).join(' / ');
  console.log(`main frame start after the tick, p5 / p50 / p95: ${q(at.map((x) => x.delay))} ms; callback after the main frame's start: ${q(at.map((x) => x.before))} ms`);
  const worst = [...steps].sort((x, y) => y.ms - x.ms).slice(0, Math.ceil(steps.length / 20));
  console.log(`${steps.filter((x) => x.skipped > 0).length} of ${steps.length} frames skipped a tick; the worst 5 % (${worst.length}): ${worst.filter((x) => x.skipped > 0).length} skipped one, median growth of the callback's place ${f(pct(worst.map((x) => x.dBefore), 50))} ms`);
}
