// Workbooks opened in the real window under Xvfb and saved by Ctrl+S keep
// what they hold. One window opens them all in tabs (the first from the
// command line, the others handed over by a second start, as a user opens
// files from the file manager): types.xlsx, names.xlsx and lists.xlsx saved
// unchanged read back as the originals in openpyxl (values with and without
// their cached results, types, formats, names, tables, lists) and in
// LibreOffice set to recalculate on load; the grid shows each cell of
// types.xlsx as LibreOffice shows the original. A copy of types.xlsx gets a
// SUM over its accounting cells, and a copy of names.xlsx an edited input:
// the sum is of numbers, and the formulas the page does not compute go out
// with no cached value. formats.xls shows its formulas, merges, number
// formats and dates, and its Save As .xlsx (the host's own dialog, answered
// with real keys) holds dates as day counts under their formats.
// The page script drives each tab with key events and reports through the
// bound LogError; the fixtures are tests/fixtures/xlsx/kept (make-kept.py)
// and tests/fixtures/xls/formats.xls (make-xls.py).
// A second window takes workbooks, documents, decks and a Markdown note
// handed over within a second, by second starts and by lines appended to the
// hand-over file: each opens in a tab of its own, in the order handed over,
// and shows its own file (tests/fixtures/pptx: make-pptx.sh; docx: make-docx.sh;
// pandoc.md written by hand).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { execFileSync, spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { frontendDir, libreOfficeProfile } from './lib/harness.mjs';
import { pageWaitSaved } from './lib/sheet.mjs';
import { makeProfile, readText, startHost, stopAll, stopHost, tagged, waitFor, windowTestSkip } from './lib/host.mjs';
import { answerSaveDialog } from './lib/saveAs.mjs';

const root = join(frontendDir, '..');
const kept = join(root, 'tests', 'fixtures', 'xlsx', 'kept');
const skip = windowTestSkip;
after(stopAll);

const typeIn = (text) => [...text].map((ch) => [ch]).concat([['Enter'], { wait: 300 }]);
const column = (c, rows) => Array.from({ length: rows }, (_, r) => `${r}-${c}`);
// Each tab: the cells whose look is reported (after its steps), the keys
// sent to its grid from A1, and whether its save asks for a new name.
const FORMATS_SHOWN = [...column(0, 10), ...column(1, 10), ...column(2, 10), ...column(3, 10), ...column(4, 10), '11-0', '1-0', '14-1'];
const jobs = [
  { title: 'types.xlsx', shown: column(1, 22), steps: [] },
  { title: 'types-sum.xlsx', shown: ['0-2'], steps: [['ArrowRight'], ['ArrowRight'], ...typeIn('=SUM(B1:B2)')] },
  { title: 'names.xlsx', shown: [], steps: [] },
  { title: 'names-edit.xlsx', shown: [], steps: [['ArrowDown'], ['ArrowRight'], ...typeIn('5000')] },
  { title: 'lists.xlsx', shown: [], steps: [] },
  { title: 'formats.xls', shown: FORMATS_SHOWN, steps: [], saveAs: 'formats.xlsx' },
];

const driver = `(function () {
  ${pageWaitSaved}
  const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
  const q = (s) => document.querySelector(s);
  const jobs = ${JSON.stringify(jobs)};
  const grid = () => q('[data-testid=sheet-grid]');
  const cell = (k) => q('[data-testid=sheet-body] [data-cell="' + k + '"]');
  const key = (k, mods) => grid().dispatchEvent(new KeyboardEvent('keydown', Object.assign({ key: k, bubbles: true, cancelable: true }, mods || {})));
  const tab = (title) => [...document.querySelectorAll('[data-testid=tab]')].find((t) => t.title === title);
  const look = (keys) => Object.fromEntries(keys.map((k) => {
    const el = cell(k);
    if (!el) return [k, null];
    const b = el.getBoundingClientRect();
    return [k, { text: el.textContent, bold: Number(getComputedStyle(el).fontWeight) >= 600, w: Math.round(b.width), h: Math.round(b.height) }];
  }));
  function job(i) {
    if (i === jobs.length) return log('E2E_DONE', true);
    const j = jobs[i];
    const t = tab(j.title);
    t.click();
    (function ready(m) {
      if (t.dataset.active !== 'true' || !grid() || !cell('0-0')) return m > 0 ? setTimeout(() => ready(m - 1), 100) : log('E2E_FAIL', 'no grid for ' + j.title);
      grid().focus();
      setTimeout(() => step(0), 300);
    })(300);
    function step(s) {
      if (s < j.steps.length) {
        const st = j.steps[s];
        if (!st.wait) key(st[0], st[1]);
        return setTimeout(() => step(s + 1), st.wait || 60);
      }
      log('E2E_SHOWN', { title: j.title, dirty: !!q('[data-testid=tab-dirty]'), cells: look(j.shown) });
      if (j.saveAs) log('E2E_DIALOG', j.saveAs);
      key('s', { ctrlKey: true });
      waitSaved((tag, v) => {
        log(tag, v);
        if (tag === 'E2E_SAVED') job(i + 1);
      }, j.saveAs || j.title);
    }
  }
  // Every tab open and the toasts of the openings gone, so a save's own toast is the one read.
  (function opened(n) {
    const all = jobs.every((j) => tab(j.title));
    const toast = q('[data-testid=toast]')?.textContent ?? '';
    if (all && toast === '') return job(0);
    return n > 0 ? setTimeout(() => opened(n - 1), 100) : log('E2E_FAIL', 'tabs: ' + [...document.querySelectorAll('[data-testid=tab]')].map((t) => t.title));
  })(900);
})();`;

// openpyxl's reading of every file (tests/xlsx/read_written.py), by path.
const openpyxlOf = (paths) =>
  JSON.parse(execFileSync('/usr/bin/python3', [join(root, 'tests', 'xlsx', 'read_written.py'), ...paths], { maxBuffer: 64 << 20 }).toString());

// A LibreOffice profile of its own that recalculates every formula of an
// .xlsx on load, so its texts come from the formulas, not the saved values.
function recalculatingProfile(dir) {
  const arg = libreOfficeProfile(dir);
  const registry = join(dir, 'profile', 'user', 'registrymodifications.xcu');
  const always = ['OOXMLRecalcMode', 'ODFRecalcMode']
    .map((k) => `<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="${k}" oor:op="fuse"><value>0</value></prop></item>`)
    .join('\n');
  writeFileSync(registry, readFileSync(registry, 'utf8').replace('</oor:items>', always + '\n</oor:items>'));
  return arg;
}

// LibreOffice's texts (as shown) of every sheet of the files in `dir`, by
// "<stem>-<sheet>", each a list of rows of fields.
function libreOfficeTexts(dir, files) {
  const out = join(dir, 'csv');
  mkdirSync(out, { recursive: true });
  const conv = spawnSync('soffice', ['--headless', '--norestore', recalculatingProfile(dir),
    '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,true,false,false,-1', '--outdir', out, ...files],
  { cwd: dir, env: { ...process.env, HOME: dir }, encoding: 'utf8', timeout: 240000 });
  assert.equal(conv.status, 0, conv.stderr);
  return Object.fromEntries(readdirSync(out).map((f) => [f.replace(/\.csv$/, ''), csvRows(readFileSync(join(out, f), 'utf8'))]));
}

function csvRows(text) {
  const rows = [];
  let row = [], field = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') field += c, i++;
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') row.push(field), field = '';
    else if (c === '\n') row.push(field), rows.push(row), row = [], field = '';
    else field += c;
  }
  if (field !== '' || row.length) row.push(field), rows.push(row);
  return rows;
}

// The window runs once; the tests read what it showed and saved.
let run = null;
function openAndSave() {
  run ??= (async () => {
    const profile = makeProfile();
    const home = profile.home;
    const sources = {
      'types.xlsx': join(kept, 'types.xlsx'), 'types-sum.xlsx': join(kept, 'types.xlsx'),
      'names.xlsx': join(kept, 'names.xlsx'), 'names-edit.xlsx': join(kept, 'names.xlsx'),
      'lists.xlsx': join(kept, 'lists.xlsx'), 'formats.xls': join(root, 'tests', 'fixtures', 'xls', 'formats.xls'),
    };
    for (const [name, src] of Object.entries(sources)) copyFileSync(src, join(home, name));
    const files = Object.keys(sources).map((n) => join(home, n));
    const host = startHost(profile, { args: [files[0]], script: driver, cwd: home });
    const lines = () => readText(profile.pageLog).split('\n');
    await waitFor(() => lines().some((l) => l.startsWith('STARTUP_OPEN_OK: ')) || host.exit, 'the first workbook', 60000);
    const second = startHost(profile, { args: files.slice(1) });
    await second.exited;
    const failed = () => tagged(profile, 'E2E_FAIL').length || host.exit;
    await waitFor(() => tagged(profile, 'E2E_DIALOG').length || failed(), 'the Save As of the .xls', 120000);
    if (!failed()) await answerSaveDialog(join(home, 'formats.xlsx'));
    await waitFor(() => tagged(profile, 'E2E_DONE').length || failed(), 'the last save', 60000);
    await stopHost(host);
    assert.deepEqual(tagged(profile, 'E2E_FAIL'), [], lines().join('\n'));
    const shown = Object.fromEntries(tagged(profile, 'E2E_SHOWN').map((s) => [s.title, s]));

    // The originals beside what the window saved, for openpyxl and LibreOffice.
    const lo = join(profile.root, 'lo');
    mkdirSync(lo);
    const compared = ['types', 'names', 'lists'];
    for (const n of compared) copyFileSync(join(kept, `${n}.xlsx`), join(lo, `was-${n}.xlsx`));
    for (const n of [...compared, 'types-sum', 'names-edit', 'formats']) copyFileSync(join(home, `${n}.xlsx`), join(lo, `${n}.xlsx`));
    const books = openpyxlOf([...compared.map((n) => join(lo, `was-${n}.xlsx`)), ...[...compared, 'types-sum', 'names-edit', 'formats'].map((n) => join(lo, `${n}.xlsx`))]);
    const book = (n) => books[join(lo, `${n}.xlsx`)];
    const texts = libreOfficeTexts(lo, [...compared.map((n) => `was-${n}.xlsx`), ...compared.map((n) => `${n}.xlsx`), 'names-edit.xlsx', 'types-sum.xlsx', 'formats.xlsx']);
    return { shown, book, texts, formatsXls: readFileSync(join(home, 'formats.xls')).equals(readFileSync(sources['formats.xls'])) };
  })();
  return run;
}

// A list validation's cells, one by one, with its source.
const listCells = (sheet) => {
  const out = {};
  for (const [ranges, formula, , type] of sheet.validations)
    for (const range of ranges.split(' ')) {
      const [a, b = a] = range.split(':');
      const col = (s) => s.charCodeAt(0), row = (s) => Number(s.slice(1));
      for (let c = col(a); c <= col(b); c++) for (let r = row(a); r <= row(b); r++) out[String.fromCharCode(c) + r] = [type, formula];
    }
  return out;
};

test('types, names and lists saved from the window with Ctrl+S read back as the originals, in openpyxl and in LibreOffice', { skip, timeout: 300000 }, async () => {
  const { shown, book, texts } = await openAndSave();
  for (const n of ['types', 'names', 'lists']) {
    const was = book(`was-${n}`);
    const now = book(n);
    assert.equal(shown[`${n}.xlsx`].dirty, false, `${n}: opening changes nothing`);
    assert.deepEqual(now.warnings, [], n);
    assert.deepEqual(now.names, was.names, `${n}: defined names`);
    assert.deepEqual(now.sheets.map((s) => [s.name, s.state]), was.sheets.map((s) => [s.name, s.state]), n);
    was.sheets.forEach((sheet, i) => {
      const got = now.sheets[i];
      for (const k of ['merges', 'tables', 'printArea']) assert.deepEqual(got[k], sheet[k], `${n} ${sheet.name} ${k}`);
      assert.deepEqual(listCells(got), listCells(sheet), `${n} ${sheet.name} lists`);
      for (const [ref, cell] of Object.entries(sheet.cells)) {
        const back = got.cells[ref];
        assert.ok(back, `${n} ${sheet.name}!${ref}`);
        for (const k of ['value', 'type', 'cached', 'format']) assert.deepEqual(back[k], cell[k], `${n} ${sheet.name}!${ref} ${k}`);
      }
      assert.deepEqual(texts[`${n}-${sheet.name}`], texts[`was-${n}-${sheet.name}`], `${n} ${sheet.name}: LibreOffice's texts`);
    });
  }
  // What the checks above hold to: numbers, booleans and text as they were, dates as day counts, names over a table.
  const types = book('types').sheets[0].cells;
  assert.deepEqual(['B1', 'B3', 'B5', 'B7', 'B11', 'B13', 'B14'].map((r) => [types[r].value, types[r].type]),
    [[6959.8032, 'n'], [95, 'n'], [true, 'b'], ['2004', 's'], ['2013-08-20T00:00:00', 'd'], ['2013-08-20T00:00:00', 'd'], ['14:30:00', 'd']]);
  assert.deepEqual(book('names').names[0], ['TotalMonthlyIncome', 'SUM(tblIncome[Amount])', null, false]);
  assert.deepEqual(book('names').sheets[0].tables, [['tblIncome', 'A1:B4', ['Item', 'Amount']]]);
  assert.deepEqual(texts['names-Budget'][1], ['Salary', '4200', '', '5350.5']);
  assert.equal(listCells(book('lists').sheets[0]).B3[1], '$H$1:$H$5');
});

test('the grid shows every cell of types.xlsx as LibreOffice shows it: accounting, words, booleans, text, errors, dates and times in the file\'s own patterns', { skip, timeout: 300000 }, async () => {
  const { shown, texts } = await openAndSave();
  const grid = Object.values(shown['types.xlsx'].cells).map((c) => c?.text);
  assert.deepEqual(grid, texts['was-types-Types'].map((row) => row[1]));
  assert.ok(grid.includes('August 20, 2013') && grid.includes('2:30 PM') && grid.includes('36:00:00'), JSON.stringify(grid));
});

test('after an edit a SUM over accounting cells sums their numbers, and formulas the page does not compute are saved with no cached value', { skip, timeout: 300000 }, async () => {
  const { shown, book, texts } = await openAndSave();
  // =SUM(B1:B2) over 6959.8032 and -1234.4 shown as " 6,960 " and " (1,234)".
  assert.ok(Math.abs(Number(shown['types-sum.xlsx'].cells['0-2'].text) - 5725.4032) < 1e-9, shown['types-sum.xlsx'].cells['0-2'].text);
  const sum = book('types-sum').sheets[0].cells.C1;
  assert.equal(sum.value, '=SUM(B1:B2)');
  assert.ok(Math.abs(sum.cached - 5725.4032) < 1e-9, String(sum.cached));
  assert.equal(texts['types-sum-Types'][0][2], '5725.4032');

  // Salary 4200 → 5000: the name over the table, the structured reference,
  // the name of another sheet's cell and what reads them have no old totals.
  const [budget, notes] = book('names-edit').sheets;
  assert.deepEqual([budget.cells.B2.value, budget.cells.B2.cached], [5000, 5000]);
  assert.deepEqual(['D2', 'D3', 'D4'].map((r) => [budget.cells[r].value, budget.cells[r].cached]),
    [['=TotalMonthlyIncome', null], ['=SUM(tblIncome[Amount])', null], ['=Rate*D2', null]]);
  assert.deepEqual([notes.cells.B1.value, notes.cells.B1.cached], ['=Rate', null]);
  assert.deepEqual(book('names-edit').names, book('was-names').names);
  // Recalculated on load, they give the new totals.
  assert.deepEqual(texts['names-edit-Budget'].slice(1, 4).map((r) => r[3]), ['6150.5', '6150.5', '615.05']);
});

// What formats.xls shows (as its program shows it), rows 1 to 10, columns A to E.
const FORMATS = [
  ['Item', 'Amount', 'Date', 'Formula', 'Other'],
  ['Widget', '1250.50', '2024-03-05', '2501', 'TRUE'],
  ['Gadget', '$980.00', 'Aug 20, 2013', '2188.25', '2004'],
  ['Gizmo', '(42.25)', '1/31/2020', '#N/A', '13%'],
  ['', '', '09:45:00', '#REF!', ''],
  ['', '', '', 'TRUE', ''],
  ['', '', '', 'FALSE', ''],
  ['', '', '', 'Widget x', ''],
  ['', '', '', '#DIV/0!', ''],
  ['', '', '', '2024-03-06', ''],
];

test('an .xls opens into a real sheet (formulas, merges, number formats, dates, bold headers) and its Save As .xlsx holds dates as day counts under their formats', { skip, timeout: 300000 }, async () => {
  const { shown, book, texts, formatsXls } = await openAndSave();
  const tab = shown['formats.xls'];
  assert.equal(tab.dirty, false, 'opening changes nothing, the formula over a date included');
  const cells = tab.cells;
  const grid = FORMATS.map((row, r) => row.map((_, c) => cells[`${r}-${c}`]?.text ?? ''));
  assert.deepEqual(grid, FORMATS);
  // Bold from the cells' own fonts: the Amount and Other headers are plain.
  assert.deepEqual(FORMATS[0].map((_, c) => cells[`0-${c}`].bold), [true, false, true, true, false]);
  // The merged A12:C13 spans three columns and two rows.
  assert.deepEqual([cells['11-0'].text, cells['11-0'].w, cells['11-0'].h], ['Merged', 3 * cells['1-0'].w, 2 * cells['1-0'].h]);

  assert.ok(formatsXls, 'the .xls itself is not written over');
  const saved = book('formats').sheets[0];
  const c = saved.cells;
  assert.deepEqual(['C2', 'C3', 'C4', 'C5'].map((r) => [c[r].value, c[r].type, c[r].format]), [
    ['2024-03-05T00:00:00', 'd', 'yyyy\\-mm\\-dd'], ['2013-08-20T00:00:00', 'd', 'mmm\\ d", "yyyy'],
    ['2020-01-31T00:00:00', 'd', 'm/d/yyyy'], ['09:45:00', 'd', 'hh:mm:ss']]);
  assert.deepEqual(['B2', 'B3', 'B4', 'E4'].map((r) => [c[r].value, c[r].format]),
    [[1250.5, '0.00'], [980, '\\$#,##0.00'], [-42.25, '#,##0.00;[RED]\\(#,##0.00\\)'], [0.125, '0%']]);
  assert.deepEqual([c.D3.value, c.D3.cached, c.D10.value, c.D10.cached, c.E2.type, c.E3.type],
    ['=SUM(B2:B4)', 2188.25, '=(C2+1)', '2024-03-06T00:00:00', 'b', 's']);
  assert.deepEqual(saved.merges, ['A12:C13', 'A18:B19', 'B15:C16', 'E12:F13']);
  assert.deepEqual(texts['formats-Values'].slice(0, 10), FORMATS);
});

// Each handed-over file and a text only its own tab shows.
const HANDED = [
  ['names.xlsx', join(kept, 'names.xlsx'), 'Salary'],
  ['talk.pptx', join(root, 'tests', 'fixtures', 'pptx', 'talk.pptx'), 'Harbour Talk 2025'],
  ['lo.docx', join(root, 'tests', 'fixtures', 'docx', 'lo.docx'), 'End of the survey.'],
  ['deck.pptx', join(root, 'tests', 'fixtures', 'pptx', 'deck.pptx'), 'Harbour Survey 2024'],
  ['types.xlsx', join(kept, 'types.xlsx'), 'sum accounting'],
  ['colours.pptx', join(root, 'tests', 'fixtures', 'pptx', 'colours.pptx'), 'Tide colours'],
  ['pandoc.md', join(root, 'tests', 'fixtures', 'docx', 'pandoc.md'), 'Quarterly Field Note'],
];
const BY_SECOND_START = 4;

// Once every file has a tab: the tabs marked as changed, then each tab shown
// in turn (titles in strip order) with the text of its editor, the tabs marked
// as changed once each has been shown, and any open failure.
const handOverProbe = `(function () {
  const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
  const q = (s) => document.querySelector(s);
  const tabs = () => [...document.querySelectorAll('[data-testid=tab]')];
  const main = () => q('main')?.textContent ?? '';
  const shown = [];
  const dirty = {};
  const changed = () => tabs().filter((t) => t.querySelector('[data-testid=tab-dirty]')).map((t) => t.title);
  function show(i) {
    const all = tabs();
    if (i === all.length) return setTimeout(() => log('E2E_HANDED', { shown, dirty: { ...dirty, shown: changed() }, failures: [...document.querySelectorAll('[data-testid=open-error]')].map((e) => e.textContent) }), 500);
    all[i].click();
    let last = null;
    (function settled(k) {
      const text = main();
      if (all[i].dataset.active === 'true' && text !== '' && text === last) {
        shown.push({ title: all[i].title, text });
        return show(i + 1);
      }
      last = text;
      return k > 0 ? setTimeout(() => settled(k - 1), 250) : log('E2E_FAIL', 'no editor for ' + all[i].title);
    })(80);
  }
  (function opened(n) {
    if (tabs().length >= ${HANDED.length} && !q('[data-testid=busy]')) {
      return setTimeout(() => {
        dirty.opened = changed();
        show(0);
      }, 500);
    }
    return n > 0 ? setTimeout(() => opened(n - 1), 100) : log('E2E_FAIL', 'tabs: ' + tabs().map((t) => t.title));
  })(900);
})();`;

test('files of every kind handed over within a second, by second starts and by appended lines, open in tabs of their own in the order handed over, each showing its own file', { skip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const paths = HANDED.map(([name, src]) => {
    copyFileSync(src, join(profile.home, name));
    return join(profile.home, name);
  });
  const host = startHost(profile, { script: handOverProbe, cwd: profile.home });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().includes('FRONTEND_RENDERED_OK') || host.exit, 'the page', 60000);
  for (const path of paths.slice(0, BY_SECOND_START)) {
    const second = startHost(profile, { args: [path] });
    assert.deepEqual(await second.exited, { code: 0, signal: null });
  }
  // As an outside tool does: one line at a time.
  for (const path of paths.slice(BY_SECOND_START)) appendFileSync(join(profile.cacheFolder, 'pending_open.txt'), path + '\n');
  await waitFor(() => tagged(profile, 'E2E_HANDED').length || tagged(profile, 'E2E_FAIL').length || host.exit, 'every tab shown', 120000);
  await stopHost(host);
  assert.deepEqual(tagged(profile, 'E2E_FAIL'), [], lines().join('\n'));
  const [{ shown, dirty, failures }] = tagged(profile, 'E2E_HANDED');
  assert.deepEqual(failures, []);
  assert.deepEqual(dirty, { opened: [], shown: [] }, 'opening changes nothing');
  for (const { title, text } of shown) {
    for (const [name, , mark] of HANDED) assert.equal(text.includes(mark), name === title, `${title} shows ${JSON.stringify(mark)} of ${name}: ${text.slice(0, 300)}`);
  }
  assert.deepEqual(shown.map((s) => s.title), HANDED.map(([name]) => name));
  assert.ok(!lines().some((l) => /^(window\.error|unhandledrejection|BOUNDARY)/.test(l)), lines().join('\n'));
});
