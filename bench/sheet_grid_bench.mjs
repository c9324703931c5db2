// The spreadsheet grid on a 100 000 × 20 workbook in Debian's Chromium:
// mount time, frame times while scrolling by wheel for 5 s, keystroke to
// paint, the heap after 100 edits against the heap after mounting, and a row
// and a column inserted and deleted near the top (each undone).
//
//   (cd frontend && npm run build:testbed) && node bench/sheet_grid_bench.mjs [rows] [rounds of row and column changes]
//
// Frame and keystroke figures come from Chromium's own trace: a frame's time
// is the renderer main thread's work from the start of one frame's rendering
// task to the next (its input and scroll tasks, script, style, layout and
// paint); keystroke to paint is the key event's task plus the rendering task
// of the frame that shows it. Work is the thread's CPU time in those tasks,
// so other processes on a busy machine do not count; the wall time of the
// same tasks (which they do lengthen) is printed beside. Idle waiting for the
// display's next frame is not work and is left out.
//
// The rows and columns are inserted and deleted by the ribbon's buttons with
// B2 active, and undone by Ctrl+Z, each timed in the page from the press to
// the end of the frame that shows it (the wall time, so a busy machine does
// count). The page compares every hand-back with the opened workbook as the
// shell does, so the saved state is kept through each (it is checked: dirty
// after the change, as before it after its undo; and B2 moved and back).
//
// What the display showed comes from the compositor's report of every frame
// in the same trace: of the frames that had something new to show, how many
// reached the screen and how many were dropped (main-thread work not ready
// in time), and how many showed parts not yet drawn (blank, "missing
// content"). The time between the frames that reached the screen is printed
// too; it also counts vsyncs with nothing new to show, as the wheel steps
// come no faster than the harness sends them. So the sheet is scrolled once
// more by a smooth scroll gesture the browser paces frame by frame
// (Input.synthesizeScrollGesture, mouse): there the time between shown frames
// is the page's own, printed with the share over 25 ms, those over 100 ms
// and the engine's major collections in the same trace.
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';

const ROWS = Number(process.argv[2] ?? 100000);
const SCROLL_MS = 5000;
const KEYS = 40;
const EDITS = 100;
const SHIFT_ROUNDS = Number(process.argv[3] ?? 3);
const GESTURE_SPEED = 3000;
const GESTURE_PX = 15000;
const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline.frame', 'toplevel'];

const pct = (list, p) => {
  const s = [...list].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] : NaN;
};
const ms = (v) => `${v.toFixed(1)} ms`;
const intervals = (gaps) =>
  `p50 ${ms(pct(gaps, 50))}, p95 ${ms(pct(gaps, 95))}, ${((100 * gaps.filter((g) => g > 25).length) / Math.max(1, gaps.length)).toFixed(1)}% over 25 ms, ${gaps.filter((g) => g > 100).length} over 100 ms (max ${ms(Math.max(0, ...gaps))})`;

function mainThreadTasks(trace) {
  const events = trace.traceEvents ?? trace;
  const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const onMain = events.filter((e) => e.pid === main.pid && e.tid === main.tid);
  const tasks = onMain.filter((e) => e.name === 'ThreadControllerImpl::RunTask' && e.ph === 'X').sort((a, b) => a.ts - b.ts);
  const frames = onMain.filter((e) => e.name === 'BeginMainThreadFrame').map((e) => e.ts);
  const keys = onMain.filter((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'keydown').map((e) => e.ts);
  const containing = (ts) => tasks.find((t) => t.ts <= ts && ts <= t.ts + t.dur);
  const renderTasks = [...new Set(frames.map(containing).filter(Boolean))];
  return { tasks, renderTasks, keys, containing };
}

const cpu = (t) => (t.tdur ?? t.dur) / 1000;

/** The compositor's frames: shown, dropped, shown with blank parts; and the time between shown frames. */
function shownFrames(trace) {
  const events = trace.traceEvents ?? trace;
  const marks = events.filter((e) => e.name === 'PipelineReporter' && (e.ph === 'b' || e.ph === 'e')).sort((a, b) => a.ts - b.ts);
  // A report's end is the next end with its id.
  const open = new Map();
  const reports = [];
  for (const e of marks) {
    const id = `${e.pid}:${e.id2?.local ?? e.id2?.global ?? e.id}`;
    if (e.ph === 'b') {
      if (!open.has(id)) open.set(id, []);
      open.get(id).push(e);
    } else {
      const b = open.get(id)?.shift();
      if (b?.args?.frame_reporter) reports.push({ ...b, end: e.ts });
    }
  }
  let shown = 0;
  let dropped = 0;
  let missing = 0;
  const times = [];
  for (const e of reports) {
    const f = e.args.frame_reporter;
    if (f.state === 'STATE_DROPPED') dropped++;
    else if (f.state === 'STATE_PRESENTED_ALL' || f.state === 'STATE_PRESENTED_PARTIAL') {
      shown++;
      if (f.has_missing_content) missing++;
      times.push(e.end);
    }
  }
  times.sort((a, b) => a - b);
  const gaps = [];
  for (let i = 1; i < times.length; i++) gaps.push((times[i] - times[i - 1]) / 1000);
  return { shown, dropped, missing, gaps };
}

/** Work per frame, from one rendering task's start to the next: CPU time and wall time. */
function frameTimes({ tasks, renderTasks }) {
  const work = [];
  const wall = [];
  for (let i = 0; i + 1 < renderTasks.length; i++) {
    const from = renderTasks[i].ts;
    const to = renderTasks[i + 1].ts;
    let busy = 0;
    let spent = 0;
    for (const t of tasks) {
      if (t.ts < from || t.ts >= to) continue;
      busy += cpu(t);
      spent += t.dur / 1000;
    }
    work.push(busy);
    wall.push(spent);
  }
  return { work, wall };
}

function keyTimes({ renderTasks, keys, containing }) {
  const work = [];
  const wall = [];
  for (const k of keys) {
    const task = containing(k);
    if (!task) continue;
    const frame = renderTasks.find((r) => r.ts >= task.ts + task.dur);
    if (!frame) continue;
    work.push(cpu(task) + cpu(frame));
    wall.push((frame.ts + frame.dur - task.ts) / 1000);
  }
  return { work, wall };
}

const dir = mkdtempSync(join(tmpdir(), 'qm-sheet-bench-'));
const server = await serveTestbed();
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };

  await page.goto(`${server.url}/?demo=spreadsheet&fixture=big&rows=${ROWS}&saved=1`);
  await page.waitForFunction(() => window.__mountMs !== undefined, null, { timeout: 120000 });
  await page.waitForFunction((rows) => window.__sheets?.[0]?.rows === rows + 2, ROWS, { timeout: 120000 });
  const { mount, settled, cells } = await page.evaluate(() => ({
    mount: window.__mountMs,
    settled: window.__handbacks[window.__handbacks.length - 1],
    cells: Object.keys(window.__sheets[0].cells).length,
  }));
  const heapMounted = await heap();

  // Wheel for 5 s.
  await page.mouse.move(640, 400);
  const tracePath = join(dir, 'scroll.json');
  await browser.startTracing(page, { path: tracePath, categories: TRACE_CATEGORIES });
  const end = Date.now() + SCROLL_MS;
  let step = 0;
  while (Date.now() < end) {
    await page.mouse.wheel(step % 10 === 9 ? 120 : 0, 240);
    await page.waitForTimeout(16);
    step++;
  }
  await browser.stopTracing();
  const scrolled = await page.evaluate(() => document.querySelector('[data-testid=sheet-grid]').scrollTop);
  const scrollTrace = JSON.parse(readFileSync(tracePath, 'utf8'));
  const frames = frameTimes(mainThreadTasks(scrollTrace));
  const display = shownFrames(scrollTrace);

  // A smooth scroll the browser paces by frame (a synthesized mouse scroll
  // gesture): the time between shown frames is then the page's, not the
  // rate the harness sends wheel steps at.
  const gesturePath = join(dir, 'gesture.json');
  await browser.startTracing(page, { path: gesturePath, categories: TRACE_CATEGORIES });
  const gestureStart = Date.now();
  await cdp.send('Input.synthesizeScrollGesture', { x: 640, y: 400, yDistance: -GESTURE_PX, speed: GESTURE_SPEED, gestureSourceType: 'mouse' });
  const gestureMs = Date.now() - gestureStart;
  await browser.stopTracing();
  const gestureTrace = JSON.parse(readFileSync(gesturePath, 'utf8'));
  const gesture = shownFrames(gestureTrace);
  const majorGC = (gestureTrace.traceEvents ?? gestureTrace).filter((e) => e.name === 'MajorGC' && e.ph === 'X').map((e) => e.dur / 1000);

  // Keystrokes: a character starts an edit in the active cell, Escape leaves it.
  await page.locator('[data-testid=sheet-grid]').focus();
  const keyPath = join(dir, 'keys.json');
  await browser.startTracing(page, { path: keyPath, categories: TRACE_CATEGORIES });
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press('x');
    await page.waitForTimeout(40);
    await page.keyboard.press('Escape');
    await page.keyboard.press('ArrowDown');
    await page.waitForTimeout(40);
  }
  await browser.stopTracing();
  const keyTrace = mainThreadTasks(JSON.parse(readFileSync(keyPath, 'utf8')));
  // Only the character presses: every third keydown of each round.
  const keysOnly = { ...keyTrace, keys: keyTrace.keys.filter((_, i) => i % 3 === 0) };
  const keys = keyTimes(keysOnly);

  // 100 edits, then the heap again.
  for (let i = 0; i < EDITS; i++) {
    await page.keyboard.type(`e${i}`);
    await page.keyboard.press('Enter');
  }
  await page.waitForFunction((n) => (window.__sheets[0].cells[`${n}-0`]?.value ?? '') !== '', 0);
  const heapEdited = await heap();

  // A row and a column inserted and deleted with B2 active, each undone.
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowRight');
  const shifts = await page.evaluate(async (rounds) => {
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const grid = document.querySelector('[data-testid=sheet-grid]');
    const press = (id) => () => document.querySelector(`[data-testid=${id}]`).click();
    const undo = () => grid.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', code: 'KeyZ', ctrlKey: true, bubbles: true }));
    const B2 = () => window.__sheets[0].cells['1-1']?.value;
    const opened = B2();
    const before = window.__dirty;
    const changes = [
      ['insert row', 'sheet-btn-insertRow'], ['delete row', 'sheet-btn-deleteRow'],
      ['insert column', 'sheet-btn-insertCol'], ['delete column', 'sheet-btn-deleteCol'],
    ];
    const steps = changes.flatMap(([name, id]) => [[name, press(id)], [`${name} undone`, undo]]);
    const times = {};
    const wrong = [];
    for (let round = 0; round < rounds; round++) {
      for (const [name, act] of steps) {
        await frame();
        const t = performance.now();
        act();
        await frame();
        (times[name] ??= []).push(performance.now() - t);
        const undone = name.endsWith(' undone');
        if (window.__dirty !== (undone ? before : true) || (B2() === opened) !== undone) wrong.push(`${name} (round ${round + 1})`);
      }
    }
    return { times, wrong };
  }, SHIFT_ROUNDS);

  console.log(`workbook: ${ROWS} × 20 (${cells} cells), Chromium ${browser.version()}`);
  console.log(`mount to first painted frame: ${ms(mount)}  (grid size from the data settled after ${ms(settled)})`);
  console.log(`scroll by wheel for ${SCROLL_MS / 1000} s: ${frames.work.length} frames, ${scrolled} px; frame work p50 ${ms(pct(frames.work, 50))}, p95 ${ms(pct(frames.work, 95))}, max ${ms(Math.max(...frames.work))}; wall p95 ${ms(pct(frames.wall, 95))}`);
  console.log(`  frames with something new: ${display.shown} shown, ${display.dropped} dropped (${((100 * display.dropped) / Math.max(1, display.shown + display.dropped)).toFixed(1)}%), ${display.missing} shown with parts not yet drawn; time between shown frames ${intervals(display.gaps)}`);
  console.log(`scroll by a frame-paced gesture (${GESTURE_SPEED} px/s asked, ${GESTURE_PX} px in ${gestureMs} ms): ${gesture.shown} frames shown, ${gesture.dropped} dropped, ${gesture.missing} with parts not yet drawn; time between shown frames ${intervals(gesture.gaps)}; major collections ${majorGC.map(ms).join(', ') || 'none'}`);
  console.log(`keystroke to paint (${keys.work.length} keys): work p50 ${ms(pct(keys.work, 50))}, p95 ${ms(pct(keys.work, 95))}, max ${ms(Math.max(...keys.work))}; wall with the wait for the frame p95 ${ms(pct(keys.wall, 95))}`);
  console.log(`heap after mounting ${(heapMounted / 1e6).toFixed(1)} MB, after ${EDITS} edits ${(heapEdited / 1e6).toFixed(1)} MB: ×${(heapEdited / heapMounted).toFixed(3)}`);
  const shiftLine = Object.entries(shifts.times)
    .map(([name, list]) => `${name} ${list.map((v) => v.toFixed(0)).join(' / ')}`)
    .join(', ');
  console.log(`near the top, press to painted frame, ms by round: ${shiftLine}`);
  if (shifts.wrong.length) console.log(`  WRONG cells or saved state after: ${shifts.wrong.join(', ')}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
