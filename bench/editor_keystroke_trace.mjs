// Where the time of a keystroke on the middle page of a long document goes:
// a Chromium trace (timeline and JavaScript samples) of KEYS typed letters in
// the document editor of the testbed page, broken down into the renderer main
// thread's own work per key (style, layout, paint, script) and the
// JavaScript functions that took longest, inclusive of what they call.
// The model comes from bench/editor_pagination.mjs's QM_BENCH_MODEL file.
// Needs the testbed built (`cd frontend && npm run build:testbed`; add
// `-- --minify false` for readable function names).
// Run: xvfb-run -a node bench/editor_keystroke_trace.mjs <model.json> [paragraph|table] [keys] [trace.json]
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { caretAtMiddle, openModelPaginated, settle as settlePage, typeKey, watchKeyToPaint } from './pagination_page.mjs';
import { busyPerWindow, inclusiveScript, pct } from './trace.mjs';

const [modelFile, kind = 'paragraph', keysArg = '20', out = join(tmpdir(), `qm-keystroke-${process.pid}.json`)] = process.argv.slice(2);
if (!modelFile) throw new Error('usage: editor_keystroke_trace.mjs <model.json> [paragraph|table] [keys] [trace.json]');
const KEYS = Number(keysArg);
const { server, browser, page } = await openModelPaginated(modelFile);
const settle = () => settlePage(page);

const pages = await page.evaluate(() => window.__pgStats.pageCount);
const where = await caretAtMiddle(page, pages, kind);
Object.assign(where, await page.evaluate(() => ({ editable: window.__docEditor.handle.view.dom.getElementsByTagName('*').length, page_elements: document.getElementsByTagName('*').length })));
await watchKeyToPaint(page);
await settle();
const type = (i) => typeKey(page, i);
// A few keys first, so the trace holds warm code.
for (let i = 0; i < 5; i++) await type(i);
await settle();
await page.evaluate(() => {
  window.__lat = [];
  window.__stats0 = { ...window.__pgStats };
});
await browser.startTracing(page, {
  path: out,
  categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'disabled-by-default-v8.cpu_profiler', 'blink.user_timing'],
});
// Per key, whether its passes and checks dispatched a new set (a moved break) or nothing (the common key).
const dispatched = [];
for (let i = 0; i < KEYS; i++) {
  const d0 = await page.evaluate((k) => (performance.mark(`key-start-${k}`), window.__pgStats.dispatches), i);
  await type(i);
  dispatched.push((await page.evaluate((k) => (performance.mark(`key-end-${k}`), window.__pgStats.dispatches), i)) > d0);
}
await browser.stopTracing();
const lat = await page.evaluate(() => window.__lat);
const counts = await page.evaluate(() => {
  const a = window.__stats0;
  const b = window.__pgStats;
  return Object.fromEntries(['passes', 'partialPasses', 'keptPlans', 'shownKept', 'dispatches', 'checks', 'checkDispatches'].map((k) => [k, b[k] - a[k]]));
});
await browser.close();
await server.close();

// The trace: the renderer main thread inside the marked windows.
const events = JSON.parse(readFileSync(out, 'utf8')).traceEvents;
const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
const marks = new Map();
for (const e of events) if (e.cat?.includes('blink.user_timing') && e.name.startsWith('key-')) marks.set(e.name, e.ts);
const wins = [];
for (let i = 0; marks.has(`key-start-${i}`); i++) wins.push([marks.get(`key-start-${i}`), marks.get(`key-end-${i}`)]);
const inWin = (ts) => wins.some(([a, b]) => ts >= a && ts <= b);
const n = wins.length;
const perKey = (us) => (us / 1000 / n).toFixed(2);

// Self time of each timeline event (its duration less that of the events nested in it).
const spans = events
  .filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && e.dur != null && inWin(e.ts))
  .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
const self = new Map();
const stack = [];
let busy = 0;
let end = 0;
for (const e of spans) {
  while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= e.ts) stack.pop();
  const parent = stack.at(-1);
  if (parent) self.set(parent.name, (self.get(parent.name) ?? 0) - e.dur);
  self.set(e.name, (self.get(e.name) ?? 0) + e.dur);
  stack.push(e);
  if (e.ts + e.dur > end) {
    busy += e.ts + e.dur - Math.max(e.ts, end);
    end = e.ts + e.dur;
  }
}
const layouts = spans.filter((e) => e.name === 'Layout');

// JavaScript samples: inclusive time per function.
const inclusive = inclusiveScript(events, main.pid, inWin);

console.log(`${kind} on page ${where.page} (block ${where.block}); ${where.editable} elements in the editable, ${where.page_elements} in the page`);
console.log(`keystroke to paint while traced: median ${pct(lat, 50).toFixed(1)} ms, p95 ${pct(lat, 95).toFixed(1)} ms over ${lat.length} keys`);
console.log(`engine over these keys: ${JSON.stringify(counts)}`);
console.log(`main thread busy per key: ${perKey(busy)} ms; layouts per key ${(layouts.length / n).toFixed(1)}, objects laid out per key ${Math.round(layouts.reduce((s, e) => s + (e.args?.beginData?.dirtyObjects ?? 0), 0) / n)}`);
const quiet = busyPerWindow(events, 'key-').filter((_, i) => !dispatched[i]);
if (quiet.length) {
  const wall = quiet.map((w) => w.wall);
  const cpu = quiet.map((w) => w.cpu);
  console.log(`keys that dispatched nothing: ${quiet.length}; main thread busy per such key p50 ${pct(wall, 50).toFixed(1)} / p95 ${pct(wall, 95).toFixed(1)} ms (CPU p50 ${pct(cpu, 50).toFixed(1)} / p95 ${pct(cpu, 95).toFixed(1)} ms)`);
}
console.log('main thread self time per key (ms):');
for (const [k, v] of [...self].filter(([, v]) => v > 0).sort((a, b) => b[1] - a[1]).slice(0, 16)) console.log(`  ${perKey(v).padStart(8)}  ${k}`);
console.log('JavaScript, inclusive per key (ms):');
for (const [k, v] of [...inclusive].sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log(`  ${perKey(v).padStart(8)}  ${k}`);
console.log(`trace: ${out}`);
