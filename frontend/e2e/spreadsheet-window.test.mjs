// The spreadsheet editor in the real window under Xvfb: a .csv file given on
// the command line opens into the grid and an edit reaches the shell (the tab
// turns unsaved); an .xlsx file is edited, saved with Ctrl+S and read back by
// openpyxl. The page script drives the grid with key events and reports
// through the bound LogError.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { pageWaitSaved } from './lib/sheet.mjs';
import { bannerPort, hasDisplay, hostExe, makeProfile, startHost, stopAll, stopHost, tagged, waitFor } from './lib/host.mjs';

const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

// Page code: waits for the grid, reports what it shows, types into a cell
// with key events sent to the grid, then reports again once the shell marks
// the tab as changed. `save` presses Ctrl+S afterwards and waits for the toast.
const driver = ({ cells, moves, text, save }) => `(function () {
  ${pageWaitSaved}
  const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
  const q = (s) => document.querySelector(s);
  const shown = (k) => q('[data-testid=sheet-body] [data-cell="' + k + '"]')?.textContent ?? null;
  const key = (el, k, mods) => el.dispatchEvent(new KeyboardEvent('keydown', Object.assign({ key: k, bubbles: true, cancelable: true }, mods || {})));
  (function ready(n) {
    const grid = q('[data-testid=sheet-grid]');
    if (!grid || !shown('0-0')) return n > 0 ? setTimeout(() => ready(n - 1), 100) : log('E2E_FAIL', 'no grid');
    log('E2E_GRID', { cells: ${JSON.stringify(cells)}.map(shown), dirty: !!q('[data-testid=tab-dirty]'), tabs: [...document.querySelectorAll('[data-testid=sheet-tab]')].map((t) => t.textContent) });
    for (const m of ${JSON.stringify(moves)}) key(grid, m);
    for (const ch of ${JSON.stringify(text)}) key(grid, ch);
    key(grid, 'Enter');
    (function edited(m) {
      if (!q('[data-testid=tab-dirty]')) return m > 0 ? setTimeout(() => edited(m - 1), 100) : log('E2E_FAIL', 'never marked as changed');
      log('E2E_EDIT', { dirty: true });
      if (!${save ? 'true' : 'false'}) return;
      key(window, 's', { ctrlKey: true });
      waitSaved(log);
    })(150);
  })(300);
})();`;

const failures = (profile) => tagged(profile, 'E2E_FAIL');

test('a .csv file from the command line opens into the grid, and an edit reaches the shell', { skip, timeout: 120000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.root, 'prices.csv');
  writeFileSync(file, 'item,price\ntea,3\n"cake, large",4.5\n');
  const host = startHost(profile, {
    args: [file],
    script: driver({ cells: ['0-0', '0-1', '1-0', '1-1', '2-0', '2-1'], moves: ['ArrowDown', 'ArrowRight', 'ArrowRight'], text: 'xy', save: false }),
  });
  await waitFor(() => tagged(profile, 'E2E_EDIT').length || failures(profile).length || host.exit, 'the edit', 90000);
  assert.deepEqual(failures(profile), []);
  const [grid] = tagged(profile, 'E2E_GRID');
  assert.deepEqual(grid.cells, ['item', 'price', 'tea', '3', 'cake, large', '4.5']);
  assert.equal(grid.dirty, false);
  assert.deepEqual(grid.tabs, ['Sheet1']);
  await stopHost(host);
});

const readBack = (path) =>
  JSON.parse(
    execFileSync('/usr/bin/python3', ['-c', `
import json, sys
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1])
ws = wb.worksheets[0]
print(json.dumps({"sheets": wb.sheetnames, "a1": ws["A1"].value, "b2": ws["B2"].value, "a3": ws["A3"].value, "b4": ws["B4"].value}))
`, path]).toString(),
  );

test('an .xlsx file is edited, saved with Ctrl+S and read back by openpyxl', { skip, timeout: 120000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.root, 'prices.xlsx');
  copyFileSync(join(frontendDir, '..', 'tests', 'fixtures', 'sheet', 'window-edit.xlsx'), file);
  const host = startHost(profile, {
    args: [file],
    script: driver({ cells: ['0-0', '1-0', '1-1'], moves: ['ArrowDown', 'ArrowRight'], text: '5', save: true }),
  });
  // Opening goes through the readers' registry, whose .xlsx entry gives one
  // model table a sheet.
  await waitFor(() => bannerPort(host) || host.exit, 'the banner', 45000);
  const open = await fetch(`http://127.0.0.1:${bannerPort(host)}/api/doc/local?path=${encodeURIComponent(file)}`);
  const opened = await open.json();
  assert.equal(open.status, 200, JSON.stringify(opened));
  assert.deepEqual(opened.document.blocks.map((b) => b.style), ['Prices', 'Notes']);
  await waitFor(() => tagged(profile, 'E2E_SAVED').length || failures(profile).length || host.exit, 'the save', 90000);
  assert.deepEqual(failures(profile), []);
  const [grid] = tagged(profile, 'E2E_GRID');
  assert.deepEqual(grid.cells, ['item', 'tea', '3']);
  assert.deepEqual(grid.tabs, ['Prices', 'Notes']);
  const back = readBack(file);
  assert.deepEqual(back.sheets, ['Prices', 'Notes']);
  assert.equal(back.a1, 'item');
  assert.equal(back.a3, 'cake');
  assert.equal(Number(back.b2), 5);
  assert.match(String(back.b4), /^=?SUM\(B2:B3\)$/);
  await stopHost(host);
});
