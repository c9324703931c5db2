// Where the big sheet's wheel scroll collects garbage and what it allocates:
// a trace with the collector's categories (each collection on the renderer
// main thread, its kind and time, and whether it fell in a frame's rendering
// task), and a sampling heap profile over the same scroll (bytes allocated
// per function, with what was freed again counted too).
//
//   (cd frontend && npm run build:testbed) && xvfb-run -a node bench/sheet_grid_gc_probe.mjs [checkout] [rows]
//
// `checkout` is the tree whose built testbed is served (default: this one).
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = join(dirname(fileURLToPath(import.meta.url)), '..');
const root = resolve(process.argv[2] ?? here);
const ROWS = Number(process.argv[3] ?? 100000);
const SCROLL_MS = 3000;
const { launchBrowser, serveTestbed } = await import(pathToFileURL(join(root, 'frontend/e2e/lib/harness.mjs')).href);

const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline.frame', 'toplevel', 'v8', 'v8.gc', 'disabled-by-default-v8.gc'];
const GC_NAMES = new Set(['MinorGC', 'MajorGC', 'V8.GCScavenger', 'V8.GC_MC_BACKGROUND_MARKING', 'V8.GCFinalizeMC', 'V8.GCIncrementalMarking',
  'V8.GCIncrementalMarkingFinalize', 'V8.GCIncrementalMarkingStart', 'V8.GCCompactor', 'V8.GCFinalizeMCReduceMemory', 'V8.GCMinorMS',
  'BlinkGC.AtomicPauseMarkEpilogue', 'BlinkGC.AtomicPauseMarkRoots', 'BlinkGC.AtomicPauseMarkTransitiveClosure', 'BlinkGC.AtomicPauseSweepAndCompact',
  'BlinkGC.IncrementalMarkingStep', 'BlinkGC.CompleteSweep', 'CppGC.AtomicMark', 'CppGC.AtomicSweep', 'CppGC.IncrementalMark',
  'V8.GC_MC_INCREMENTAL', 'V8.GC_HEAP_EXTERNAL_PROLOGUE', 'V8.GC_HEAP_EMBEDDER_TRACING_EPILOGUE']);

const dir = mkdtempSync(join(tmpdir(), 'qm-sheet-gc-'));
const server = await serveTestbed();
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const cdp = await page.context().newCDPSession(page);
  await page.goto(`${server.url}/?demo=spreadsheet&fixture=big&rows=${ROWS}`);
  await page.waitForFunction(() => window.__mountMs !== undefined, null, { timeout: 120000 });
  await page.waitForFunction((rows) => window.__sheets?.[0]?.rows === rows + 2, ROWS, { timeout: 120000 });
  await cdp.send('HeapProfiler.collectGarbage');
  const heap0 = (await cdp.send('Runtime.getHeapUsage')).usedSize;

  await page.mouse.move(640, 400);
  const tracePath = join(dir, 'scroll.json');
  const wheel = async () => {
    const end = Date.now() + SCROLL_MS;
    let n = 0;
    while (Date.now() < end) {
      await page.mouse.wheel(n % 10 === 9 ? 120 : 0, 240);
      await page.waitForTimeout(16);
      n++;
    }
    return n;
  };
  await browser.startTracing(page, { path: tracePath, categories: CATEGORIES });
  const step = await wheel();
  await browser.stopTracing();
  await cdp.send('HeapProfiler.startSampling', { samplingInterval: 4096, includeObjectsCollectedByMajorGC: true, includeObjectsCollectedByMinorGC: true });
  await wheel();
  const { profile } = await cdp.send('HeapProfiler.stopSampling');
  const heap1 = (await cdp.send('Runtime.getHeapUsage')).usedSize;

  const events = JSON.parse(readFileSync(tracePath, 'utf8')).traceEvents;
  const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const onMainAll = events.filter((e) => e.pid === main.pid && e.tid === main.tid);
  const onMain = onMainAll.filter((e) => e.ph === 'X');
  const tasks = onMain.filter((e) => e.name === 'ThreadControllerImpl::RunTask').sort((a, b) => a.ts - b.ts);
  const frameTs = onMainAll.filter((e) => e.name === 'BeginMainThreadFrame').map((e) => e.ts);
  const inTask = (ts) => tasks.find((t) => t.ts <= ts && ts <= t.ts + t.dur);
  const renderTasks = new Set(frameTs.map(inTask).filter(Boolean));

  // Collections by name: count, total and longest, and how much of it fell in rendering tasks.
  const byName = new Map();
  for (const e of onMain) {
    if (!GC_NAMES.has(e.name)) continue;
    const t = inTask(e.ts);
    const s = byName.get(e.name) ?? { n: 0, ms: 0, max: 0, inFrame: 0 };
    s.n++;
    s.ms += e.dur / 1000;
    s.max = Math.max(s.max, e.dur / 1000);
    if (t && renderTasks.has(t)) s.inFrame += e.dur / 1000;
    byName.set(e.name, s);
  }
  console.log(`scroll ${SCROLL_MS / 1000} s, ${step} wheel steps; heap ${(heap0 / 1e6).toFixed(1)} MB after mounting, ${(heap1 / 1e6).toFixed(1)} MB after scrolling`);
  console.log('collection events on the main thread (name: count, total, longest, in rendering tasks):');
  for (const [name, s] of [...byName].sort((a, b) => b[1].ms - a[1].ms).slice(0, 14)) {
    console.log(`  ${name}: ${s.n}, ${s.ms.toFixed(1)} ms, max ${s.max.toFixed(1)} ms, ${s.inFrame.toFixed(1)} ms in frames`);
  }
  for (const e of onMainAll) {
    if (/IncrementalMarkingStart|^MajorGC$|GC_MC_INCREMENTAL_START|V8.GCFinalizeMC$/.test(e.name)) {
      console.log(`  ${e.name} at ${((e.ts - (tasks[0]?.ts ?? 0)) / 1000).toFixed(0)} ms: ${JSON.stringify(e.args)}`);
    }
  }
  // The longest tasks and what collection ran in them.
  const longest = [...tasks].sort((a, b) => b.dur - a.dur).slice(0, 5);
  console.log('longest main-thread tasks:');
  for (const t of longest) {
    const inside = onMain.filter((e) => e.ts >= t.ts && e.ts < t.ts + t.dur && (e.name === 'MajorGC' || e.name === 'MinorGC' || e.name.startsWith('V8.GC')));
    const gcMs = inside.filter((e) => e.name === 'MajorGC' || e.name === 'MinorGC').reduce((a, e) => a + e.dur / 1000, 0);
    console.log(`  ${(t.dur / 1000).toFixed(1)} ms${renderTasks.has(t) ? ' (rendering)' : ''}: MajorGC/MinorGC ${gcMs.toFixed(1)} ms; ${[...new Set(inside.map((e) => e.name))].slice(0, 6).join(', ')}`);
  }

  // The slowest frames (from one rendering task to the next, as the grid benchmark counts them) and what filled them.
  const rt = [...renderTasks].sort((a, b) => a.ts - b.ts);
  const PARTS = new Set(['FunctionCall', 'EventDispatch', 'TimerFire', 'RunMicrotasks', 'UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint', 'Layerize',
    'Commit', 'HitTest', 'MinorGC', 'MajorGC', 'V8.GCScavenger', 'V8.GCIncrementalMarking', 'V8.GCFinalizeMC', 'ParseHTML', 'V8.GC_MC_INCREMENTAL_START']);
  const frames = [];
  for (let i = 0; i + 1 < rt.length; i++) {
    const from = rt[i].ts;
    const to = rt[i + 1].ts;
    const inside = tasks.filter((t) => t.ts >= from && t.ts < to);
    const work = inside.reduce((a, t) => a + (t.tdur ?? t.dur) / 1000, 0);
    frames.push({ i, from, to, work, inside });
  }
  const t0 = rt[0]?.ts ?? 0;
  console.log(`frames: ${frames.length}; slowest by main-thread CPU:`);
  for (const f of [...frames].sort((a, b) => b.work - a.work).slice(0, 8)) {
    const parts = new Map();
    for (const e of onMain) {
      if (e.ts < f.from || e.ts >= f.to || !PARTS.has(e.name)) continue;
      parts.set(e.name, (parts.get(e.name) ?? 0) + e.dur / 1000);
    }
    console.log(`  #${f.i} at ${((f.from - t0) / 1000).toFixed(0)} ms: ${f.work.toFixed(1)} ms in ${f.inside.length} tasks; ` +
      [...parts].sort((a, b) => b[1] - a[1]).map(([n, v]) => `${n} ${v.toFixed(1)}`).join(', '));
  }

  // Sampled allocations per function (self), and per function with its callees.
  const self = new Map();
  const total = new Map();
  const walk = (node, stack) => {
    const f = node.callFrame;
    const name = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    const bytes = node.selfSize;
    self.set(name, (self.get(name) ?? 0) + bytes);
    const seen = new Set(stack);
    const sum = (n) => n.selfSize + n.children.reduce((a, c) => a + sum(c), 0);
    if (!seen.has(name)) total.set(name, (total.get(name) ?? 0) + sum(node));
    for (const c of node.children) walk(c, [...stack, name]);
  };
  walk(profile.head, []);
  const all = [...self.values()].reduce((a, b) => a + b, 0);
  console.log(`sampled allocations during the scroll: ${(all / 1e6).toFixed(1)} MB; by function (self):`);
  for (const [name, b] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`  ${(b / 1e6).toFixed(2)} MB  ${name}`);
  // Who calls the natives that allocate (keys, sort, join, ...): bytes by caller.
  const callers = new Map();
  const visit = (node, parent) => {
    const f = node.callFrame;
    if (!f.url && parent && node.selfSize > 0) {
      const pf = parent.callFrame;
      const k = `${f.functionName} <- ${pf.functionName || '(anonymous)'} ${pf.url.split('/').pop()}:${pf.lineNumber + 1}:${pf.columnNumber + 1}`;
      callers.set(k, (callers.get(k) ?? 0) + node.selfSize);
    }
    for (const c of node.children) visit(c, node);
  };
  visit(profile.head, null);
  console.log('natives by caller:');
  for (const [k, b] of [...callers].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`  ${(b / 1e6).toFixed(2)} MB  ${k}`);

  // Script time per function over a second scroll of the same length (sampled CPU profile).
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
  const steps2 = await wheel();
  const cpu = (await cdp.send('Profiler.stop')).profile;
  const dt = new Map();
  for (let i = 0; i < cpu.samples.length; i++) dt.set(cpu.samples[i], (dt.get(cpu.samples[i]) ?? 0) + (cpu.timeDeltas[i] ?? 0));
  const bySelf = new Map();
  for (const n of cpu.nodes) {
    const f = n.callFrame;
    const name = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    bySelf.set(name, (bySelf.get(name) ?? 0) + (dt.get(n.id) ?? 0) / 1000);
  }
  const script = [...bySelf].filter(([n]) => !/^\((idle|program|garbage collector|root)\)/.test(n)).reduce((a, [, v]) => a + v, 0);
  console.log(`CPU profile over ${steps2} more wheel steps: script ${script.toFixed(0)} ms (${(script / steps2).toFixed(2)} ms a step), garbage collector ${(bySelf.get('(garbage collector) :0:0') ?? 0).toFixed(0)} ms; by function (self):`);
  for (const [name, v] of [...bySelf].sort((a, b) => b[1] - a[1]).slice(0, 30)) console.log(`  ${v.toFixed(1)} ms  ${name}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
