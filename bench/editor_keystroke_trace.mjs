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
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { installHost } from '../frontend/e2e/lib/hostDouble.mjs';
import { pct } from './trace.mjs';

const [modelFile, kind = 'paragraph', keysArg = '20', out = join(tmpdir(), `qm-keystroke-${process.pid}.json`)] = process.argv.slice(2);
if (!modelFile) throw new Error('usage: editor_keystroke_trace.mjs <model.json> [paragraph|table] [keys] [trace.json]');
const KEYS = Number(keysArg);
const opened = JSON.parse(readFileSync(modelFile, 'utf8'));

const server = await serveTestbed();
const browser = await launchBrowser();
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
await installHost(page, async () => null, ['LogError']);
await page.goto(`${server.url}/?demo=doc-editor`);
await page.waitForFunction(() => window.__docEditor?.handle?.view && window.__pgStats);
await page.evaluate(() => document.fonts.ready);
await page.evaluate((doc) => window.__docEditor.load(doc), opened.document);
await page.waitForFunction(() => window.__pgStats.pageCount > 1, null, { timeout: 600000 });
const settle = () =>
  page.evaluate(async () => {
    let quiet = 0;
    while (quiet < 30) {
      await new Promise((r) => requestAnimationFrame(r));
      quiet = window.__pgStats.pending ? 0 : quiet + 1;
    }
  });
await settle();

// The caret at the end of the first block of `kind` on the middle page, as the pagination benchmark puts it.
const where = await page.evaluate((type) => {
  const view = window.__docEditor.handle.view;
  const bp = window.__pgStats.blockPages;
  const mid = Math.floor(window.__pgStats.pageCount / 2);
  let pos = -1;
  let found = -1;
  view.state.doc.forEach((node, offset, i) => {
    if (found >= 0 || !(bp[i] >= mid) || node.type.name !== type) return;
    found = i;
    if (node.isTextblock && node.textContent.length) pos = offset + 1 + node.content.size;
    node.descendants((n, p) => {
      if (pos < 0 && n.isTextblock && n.textContent.length) pos = offset + 1 + p + 1 + n.content.size;
      return pos < 0;
    });
  });
  if (pos < 0) throw new Error(`no ${type} with text from page ${mid} on`);
  const Sel = view.state.selection.constructor;
  view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(pos), -1)).scrollIntoView());
  view.focus();
  window.__lat = [];
  window.addEventListener('keydown', (e) => {
    const t = e.timeStamp;
    const loop = () => requestAnimationFrame(() => setTimeout(() => (window.__pgStats.pending ? loop() : window.__lat.push(performance.now() - t))));
    loop();
  });
  return { block: found, page: bp[found], editable: view.dom.getElementsByTagName('*').length, page_elements: document.getElementsByTagName('*').length };
}, kind);
await settle();
const type = async (i) => {
  await page.keyboard.press(i % 9 === 8 ? 'Space' : 'KeyE');
  await page.waitForFunction((n) => window.__lat.length >= n, i + 1);
};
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
for (let i = 0; i < KEYS; i++) {
  await page.evaluate((k) => performance.mark(`key-start-${k}`), i);
  await type(i);
  await page.evaluate((k) => performance.mark(`key-end-${k}`), i);
}
await browser.stopTracing();
const lat = await page.evaluate(() => window.__lat);
const counts = await page.evaluate(() => {
  const a = window.__stats0;
  const b = window.__pgStats;
  return Object.fromEntries(['passes', 'partialPasses', 'dispatches', 'checks', 'checkDispatches'].map((k) => [k, b[k] - a[k]]));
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
const nodes = new Map();
const samples = [];
const deltas = [];
let t = 0;
for (const e of events) {
  if (e.pid !== main.pid) continue;
  if (e.name === 'Profile') t = e.args.data.startTime;
  if (e.name === 'ProfileChunk') {
    const d = e.args.data;
    for (const nd of d.cpuProfile?.nodes ?? []) nodes.set(nd.id, nd);
    for (const s of d.cpuProfile?.samples ?? []) samples.push(s);
    for (const x of d.timeDeltas ?? []) deltas.push(x);
  }
}
for (const nd of nodes.values()) for (const c of nd.children ?? []) if (nodes.has(c)) nodes.get(c).parent = nd.id;
const label = (nd) => `${nd.callFrame.functionName || '(anonymous)'} ${(nd.callFrame.url || '').split('/').pop()}:${nd.callFrame.lineNumber}`;
const inclusive = new Map();
for (let i = 0; i < samples.length; i++) {
  t += deltas[i];
  if (!inWin(t)) continue;
  const dt = deltas[i + 1] ?? 0;
  const seen = new Set();
  for (let nd = nodes.get(samples[i]); nd; nd = nd.parent != null ? nodes.get(nd.parent) : null) {
    const k = label(nd);
    if (seen.has(k)) continue;
    seen.add(k);
    inclusive.set(k, (inclusive.get(k) ?? 0) + dt);
  }
}

console.log(`${kind} on page ${where.page} (block ${where.block}); ${where.editable} elements in the editable, ${where.page_elements} in the page`);
console.log(`keystroke to paint while traced: median ${pct(lat, 50).toFixed(1)} ms, p95 ${pct(lat, 95).toFixed(1)} ms over ${lat.length} keys`);
console.log(`engine over these keys: ${JSON.stringify(counts)}`);
console.log(`main thread busy per key: ${perKey(busy)} ms; layouts per key ${(layouts.length / n).toFixed(1)}, objects laid out per key ${Math.round(layouts.reduce((s, e) => s + (e.args?.beginData?.dirtyObjects ?? 0), 0) / n)}`);
console.log('main thread self time per key (ms):');
for (const [k, v] of [...self].filter(([, v]) => v > 0).sort((a, b) => b[1] - a[1]).slice(0, 16)) console.log(`  ${perKey(v).padStart(8)}  ${k}`);
console.log('JavaScript, inclusive per key (ms):');
for (const [k, v] of [...inclusive].sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log(`  ${perKey(v).padStart(8)}  ${k}`);
console.log(`trace: ${out}`);
