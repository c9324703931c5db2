// The spreadsheet grid in the real window (WebKitGTK under Xvfb), started
// once: each workbook after the first is handed over by a second start and
// opens in a tab of its own. Real keys go in through xdotool; what the grid
// shows is read from screenshots of the window, compared with the same cells
// drawn afresh (after a sheet switch) or with the unfrozen grid, never from
// the page's text. openpyxl reads what Ctrl+S wrote.
//
// The page runs a small agent: it reads each step's code from a file beside
// the profile (through the bound ReadFile), runs it and logs the answer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { execFileSync, spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { focusHostWindow, makeProfile, startHost, stopAll, tagged, waitFor, windowTestSkip, xdotool } from './lib/host.mjs';
import { decodePng } from './lib/png.mjs';

const skip = windowTestSkip;
const fixtures = join(frontendDir, '..', 'tests', 'fixtures', 'xlsx');
after(stopAll);

const agent = (dir) => `(function () {
  const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
  const q = (s) => document.querySelector(s);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const frames = async (k = 3) => { for (let i = 0; i < k; i++) await new Promise((r) => requestAnimationFrame(r)); };
  const until = async (fn, what, ms = 20000) => {
    for (const end = Date.now() + ms; ; await sleep(50)) {
      const v = fn();
      if (v) return v;
      if (Date.now() > end) throw new Error('no ' + what);
    }
  };
  const box = (el) => { const b = el.getBoundingClientRect(); return { x: b.x, y: b.y, w: b.width, h: b.height }; };
  const cell = (k) => q('[data-testid=sheet-body] [data-cell="' + k + '"]');
  const tab = (name) => [...document.querySelectorAll('[data-testid=sheet-tab]')].find((t) => t.textContent === name);
  const Step = (async () => {}).constructor;
  (async function poll(n) {
    let code = null;
    try { code = atob(await window.host.App.ReadFile(${JSON.stringify(dir)} + '/step-' + n + '.js')); } catch { /* not written yet */ }
    if (code === null) return setTimeout(() => poll(n), 100);
    try {
      const ok = await new Step('q', 'sleep', 'frames', 'until', 'box', 'cell', 'tab', code)(q, sleep, frames, until, box, cell, tab);
      log('E2E_STEP' + n, { ok: ok ?? null });
    } catch (e) {
      log('E2E_STEP' + n, { error: String(e) + ' ' + ((e && e.stack) || '') });
    }
    poll(n + 1);
  })(0);
})();`;

let profile;
let host;
let steps = 0;

/** Runs page code (the body of an async function) in the window; its answer. */
async function page(code, ms = 40000) {
  const n = steps++;
  const file = join(profile.root, `step-${n}.js`);
  writeFileSync(file + '.part', code);
  renameSync(file + '.part', file);
  const [r] = await waitFor(() => tagged(profile, `E2E_STEP${n}`).length && tagged(profile, `E2E_STEP${n}`), `page step ${n}`, ms);
  if (r.error) throw new Error(`page step ${n}: ${r.error}\n${code}`);
  return r.ok;
}

/** A copy of the fixture beside the profile, opened in a new tab of the running window. */
async function handOver(name) {
  const file = join(profile.root, name);
  copyFileSync(join(fixtures, name), file);
  const second = startHost(profile, { args: [file] });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await openedIn(name);
  return file;
}

const openedIn = (name) => page(`
  await until(() => q('[data-testid=tab][data-active=true] [data-testid=tab-label]')?.textContent.includes(${JSON.stringify(name)}), 'the tab of ${name}');
  await until(() => q('[data-cell="0-0"]'), 'the grid');
  await sleep(300);
  q('[data-testid=sheet-grid]').focus();
  await frames();`);

/** The whole screen as decoded pixels (the window sits at its top-left corner). */
function screen() {
  const file = join(profile.root, `screen-${Date.now()}.png`);
  const r = spawnSync('/usr/bin/python3', ['-c', 'import sys\nfrom PIL import ImageGrab\nImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])', process.env.DISPLAY, file]);
  assert.equal(r.status, 0, String(r.stderr));
  return decodePng(readFileSync(file));
}

// The pixels inside a cell's box (its grid lines and a pixel more left out).
function pixels(img, b) {
  const out = [];
  for (let y = Math.ceil(b.y) + 2; y < Math.floor(b.y + b.h) - 2; y++)
    for (let x = Math.ceil(b.x) + 2; x < Math.floor(b.x + b.w) - 2; x++) out.push(img.at(x, y));
  return out;
}

const differing = (a, b) => a.filter((p, i) => Math.max(...p.map((v, k) => Math.abs(v - b[i][k]))) > 48).length;
const inked = (a) => a.filter((p) => p[0] + p[1] + p[2] < 400).length;

/** A screenshot with the boxes of the cells (keys "r-c") where they were when it was taken. */
async function shot(keys) {
  const boxes = await page(`return Object.fromEntries(${JSON.stringify(keys)}.map((k) => [k, box(q('[data-testid=sheet-grid] [data-cell="' + k + '"]'))]));`);
  return { img: screen(), boxes };
}

/** Asserts that each cell shows in `shown` what it shows in `reference`, and that the reference differs from `old` there. */
function sameAs(shown, reference, old = null) {
  for (const [name, b] of Object.entries(reference.boxes)) {
    const ref = pixels(reference.img, b);
    assert.ok(inked(ref) > 10, `${name}: the reference shows text`);
    assert.ok(differing(pixels(shown.img, shown.boxes[name]), ref) <= 3, `${name} shows what a fresh drawing shows`);
    if (old) assert.ok(differing(pixels(old.img, old.boxes[name]), ref) > 10, `${name}: the reference differs from the old drawing`);
  }
}

// The active sheet drawn afresh: to another sheet and back.
const redrawn = (away, back) => page(`
  tab(${JSON.stringify(away)}).click();
  await until(() => tab(${JSON.stringify(away)}).dataset.active === 'true', 'the other sheet');
  await frames();
  tab(${JSON.stringify(back)}).click();
  await until(() => tab(${JSON.stringify(back)}).dataset.active === 'true' && cell('0-0'), 'the sheet again');
  await frames();
  await sleep(300);`);

// Moves with real keys, types the text and Enter, and waits until the cell `key` holds `shows`.
async function typeInto(keys, text, key, shows = text) {
  if (keys.length) xdotool('key', '--delay', '80', ...keys);
  xdotool('type', '--delay', '80', text);
  xdotool('key', 'Return');
  await page(`await until(() => cell(${JSON.stringify(key)})?.textContent === ${JSON.stringify(shows)}, 'the edit'); await frames(); await sleep(300);`);
}

before(async () => {
  if (skip) return;
  profile = makeProfile();
  const file = join(profile.root, 'grid_calc.xlsx');
  copyFileSync(join(fixtures, 'grid_calc.xlsx'), file);
  host = startHost(profile, { args: [file], script: agent(profile.root) });
  await openedIn('grid_calc.xlsx');
  await focusHostWindow(host);
});

test('a value typed repaints the results that depend on it, in a workbook without cached values and in one with them', { skip, timeout: 120000 }, async () => {
  // The first workbook's formulas carry no values: the grid shows what the page computed.
  const results = ['1-3', '4-3'];
  const old = await shot(results);
  await typeInto(['ctrl+Home', 'Down', 'Right'], '200', '1-1');
  const shown = await shot(results);
  await redrawn('Other', 'Orders');
  sameAs(shown, await shot(results), old);

  // A formula just typed (E2 = B2*2), then its input changed again.
  await typeInto(['Up', 'Right', 'Right', 'Right'], '=B2*2', '1-4', '400');
  const typed = await shot([...results, '1-4']);
  await typeInto(['Up', 'Left', 'Left', 'Left'], '50', '1-1');
  const again = await shot([...results, '1-4']);
  await redrawn('Other', 'Orders');
  sameAs(again, await shot([...results, '1-4']), typed);

  // The same edit in the workbook LibreOffice saved with its results.
  await handOver('grid_cached.xlsx');
  await focusHostWindow(host);
  const before = await shot(results);
  await typeInto(['ctrl+Home', 'Down', 'Right'], '200', '1-1');
  const after = await shot(results);
  await redrawn('Other', 'Orders');
  sameAs(after, await shot(results), before);
});

const hiddenFacts = (path) =>
  JSON.parse(
    execFileSync('/usr/bin/python3', ['-c', `
import json, sys
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1])
ws = wb["Plan"]
cols = sorted(i for d in ws.column_dimensions.values() if d.hidden for i in range(d.min, d.max + 1))
print(json.dumps({
    "states": [[s.title, s.sheet_state] for s in wb.worksheets],
    "rows": sorted(r for r, d in ws.row_dimensions.items() if d.hidden),
    "cols": cols,
    "a4": ws["A4"].value,
}))
`, path]).toString(),
  );

// Ctrl+S with real keys; resolves once the file was written anew.
async function save(file) {
  const was = statSync(file);
  await focusHostWindow(host);
  xdotool('key', 'ctrl+s');
  await waitFor(() => {
    const now = statSync(file);
    return now.ino !== was.ino || now.mtimeMs !== was.mtimeMs;
  }, 'the save', 30000);
  await page(`await until(() => !q('[data-testid=tab][data-active=true] [data-testid=tab-dirty]'), 'the saved tab');`);
}

test('hidden sheets, rows and columns stay hidden through a save, and a hidden row moves with an inserted row', { skip, timeout: 120000 }, async () => {
  const file = await handOver('grid_hidden.xlsx');
  const original = hiddenFacts(join(fixtures, 'grid_hidden.xlsx'));
  assert.deepEqual(original.states, [['Plan', 'visible'], ['Secret', 'hidden'], ['Vault', 'veryHidden'], ['Notes', 'visible']]);

  // Drawn hidden: no cells or headings of rows 3, 6, 7 and columns C, E, F; the hidden sheets' tabs dimmed.
  const drawn = await page(`
    const keys = [...document.querySelectorAll('[data-testid=sheet-body] [data-cell]')].map((e) => e.dataset.cell);
    const tabs = [...document.querySelectorAll('[data-testid=sheet-tab]')].map((t) => [t.textContent, t.dataset.state ?? '', Number(getComputedStyle(t).opacity)]);
    return {
      rows: [...new Set(keys.map((k) => Number(k.split('-')[0])))].filter((r) => r < 10).sort((a, b) => a - b),
      cols: [...new Set(keys.map((k) => Number(k.split('-')[1])))].filter((c) => c < 7).sort((a, b) => a - b),
      tabs,
    };`);
  assert.deepEqual(drawn.rows, [0, 1, 3, 4, 7, 8, 9]);
  assert.deepEqual(drawn.cols, [0, 1, 3, 6]);
  assert.deepEqual(drawn.tabs.map(([name, state]) => [name, state]), [['Plan', ''], ['Secret', 'hidden'], ['Vault', 'veryHidden'], ['Notes', '']]);
  assert.ok(drawn.tabs[1][2] < drawn.tabs[3][2] && drawn.tabs[2][2] < drawn.tabs[3][2], `hidden tabs dimmer than a shown one: ${JSON.stringify(drawn.tabs)}`);

  await save(file);
  const saved = hiddenFacts(file);
  assert.deepEqual(saved.states, original.states);
  assert.deepEqual([saved.rows, saved.cols], [[3, 6, 7], [3, 5, 6]]);

  // A row inserted above row 2: the hidden rows move down with their cells.
  xdotool('key', 'ctrl+Home', 'Down');
  await page(`
    q('[data-testid=sheet-btn-insertRow]').click();
    await until(() => cell('2-0')?.textContent === 'A2', 'the inserted row');`);
  await save(file);
  const moved = hiddenFacts(file);
  assert.deepEqual([moved.rows, moved.cols, moved.a4], [[4, 7, 8], [3, 5, 6], 'A3']);
  assert.deepEqual(moved.states, original.states);
});

test('a merge across the frozen edge draws whole, and eighteen sheet tabs leave their bar and the new-sheet button in view', { skip, timeout: 120000 }, async () => {
  await handOver('grid_frozen.xlsx');
  await focusHostWindow(host);
  // A8:D8, anchored in the frozen column A, drawn as the unfrozen grid draws it.
  const merged = async () => ({
    boxes: { 'A8:D8': await page(`return box(q('[data-cell="7-0"]'));`) },
    img: screen(),
  });
  const frozen = await merged();
  await page(`
    q('[data-testid=sheet-tab-view]').click();
    await until(() => q('[data-testid=sheet-btn-freeze]'), 'the freeze switch');
    q('[data-testid=sheet-btn-freeze]').click();
    await until(() => !q('[data-testid=row-heads] [data-cell]'), 'the unfrozen grid');
    await frames();
    await sleep(300);`);
  sameAs(frozen, await merged());
  const area = frozen.boxes['A8:D8'];
  const past = { ...area, x: area.x + area.w / 4, w: (area.w * 3) / 4 };
  assert.ok(inked(pixels(frozen.img, past)) > 10, 'the text runs on past column A');

  // The tab bar keeps its height for the tabs (no scroll bar over them), and
  // "+" and the delete button are inside the window.
  const bar = await page(`
    const list = q('[data-testid=sheet-tab-list]');
    const inView = (el) => { const b = el.getBoundingClientRect(); return document.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2) === el && b.right <= innerWidth; };
    const tabs = [...document.querySelectorAll('[data-testid=sheet-tab]')];
    return {
      count: tabs.length,
      overflowing: list.scrollWidth > list.clientWidth,
      lost: list.offsetHeight - list.clientHeight,
      fit: tabs.every((t) => t.getBoundingClientRect().bottom <= list.getBoundingClientRect().top + list.clientHeight),
      add: inView(q('[data-testid=sheet-add]')),
      del: inView(q('[data-testid=sheet-delete]')),
    };`);
  assert.deepEqual(bar, { count: 18, overflowing: true, lost: 0, fit: true, add: true, del: true });

  // The last sheet, reached with Ctrl+PageDown, has its tab scrolled into view.
  xdotool('key', ...Array(17).fill('ctrl+Next'));
  const last = await page(`
    const t = await until(() => tab('Month sheet 18')?.dataset.active === 'true' && tab('Month sheet 18'), 'the last sheet');
    await frames();
    const b = t.getBoundingClientRect();
    const l = q('[data-testid=sheet-tab-list]').getBoundingClientRect();
    return { left: b.left - l.left, right: l.right - b.right };`);
  // (Within a pixel: the scroll stops at a whole pixel.)
  assert.ok(last.left > -1 && last.right > -1, JSON.stringify(last));
});
