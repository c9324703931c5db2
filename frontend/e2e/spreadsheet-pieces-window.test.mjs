// Workbooks read in pieces, in the real window under Xvfb: the first rows of
// a long workbook show while the rest are still coming in, a Ctrl+S pressed
// then writes the whole sheet and the formula over the whole column is
// worked out once it is all there; workbooks holding every key the reader
// hands over beyond the display text (stored values and types, format codes,
// defined names, tables, range lists, hidden sheets, rows and columns) are
// saved and read back as they were.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { pageWaitSaved } from './lib/sheet.mjs';
import { bannerPort, hasDisplay, hostExe, makeProfile, startHost, stopAll, stopHost, tagged, waitFor } from './lib/host.mjs';

const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

const ROWS = 30000;
const failures = (profile) => tagged(profile, 'E2E_FAIL');

// A long workbook made by openpyxl: a header, ROWS rows of a number and two
// texts, and C1 summing column A (openpyxl stores no value for it).
function longWorkbook(path) {
  execFileSync('/usr/bin/python3', ['-c', `
import sys
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws.title = "Long"
ws.append(["n", "text", "=SUM(A2:A${ROWS + 1})"])
for r in range(1, ${ROWS + 1}):
    ws.append([r, "row %d" % r, "x"])
wb.save(sys.argv[1])
`, path]);
}

test('a long workbook shows its first rows before the rest has come, and Ctrl+S then saves the whole sheet', { skip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.root, 'long.xlsx');
  longWorkbook(file);
  // At the first frame that shows A2: whether the editor still waits for
  // cells, then Ctrl+S at once; once saved, C1 as shown.
  const script = `(function () {
    ${pageWaitSaved}
    const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
    const q = (s) => document.querySelector(s);
    const shown = (k) => q('[data-testid=sheet-body] [data-cell="' + k + '"]')?.textContent ?? null;
    (function first() {
      if (shown('1-0') !== '1') return requestAnimationFrame(first);
      log('E2E_FIRST', { loading: !!q('[data-testid=spreadsheet-editor][data-loading]'), a2: shown('1-0') });
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
      waitSaved(log);
      (function settled(n) {
        if (q('[data-testid=spreadsheet-editor][data-loading]') || shown('0-2') !== '${(ROWS * (ROWS + 1)) / 2}')
          return n > 0 ? setTimeout(() => settled(n - 1), 100) : log('E2E_FAIL', 'C1 shows ' + shown('0-2'));
        log('E2E_SUM', shown('0-2'));
      })(300);
    })();
  })();`;
  const host = startHost(profile, { args: ['--new-window', file], script });
  await waitFor(() => (tagged(profile, 'E2E_SAVED').length && tagged(profile, 'E2E_SUM').length) || failures(profile).length || host.exit, 'the save', 120000);
  assert.deepEqual(failures(profile), []);
  assert.deepEqual(tagged(profile, 'E2E_FIRST'), [{ loading: true, a2: '1' }]);
  await stopHost(host);
  const back = JSON.parse(execFileSync('/usr/bin/python3', ['-c', `
import json, sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1], read_only=True).worksheets[0]
rows = list(ws.iter_rows(values_only=True))
print(json.dumps({"rows": len(rows), "last": list(rows[-1][:2]), "c1": rows[0][2]}))
`, file]).toString());
  assert.deepEqual(back, { rows: ROWS + 1, last: [ROWS, `row ${ROWS}`], c1: `=SUM(A2:A${ROWS + 1})` });
});

test('every key the reader hands over comes back from a save in the window', { skip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const names = ['types', 'names', 'lists', 'hidden'];
  const files = names.map((n) => {
    const to = join(profile.root, `${n}.xlsx`);
    copyFileSync(join(frontendDir, '..', 'tests', 'fixtures', 'xlsx', 'kept', `${n}.xlsx`), to);
    return to;
  });
  const port = () => bannerPort(host);
  const read = async (path) => (await fetch(`http://127.0.0.1:${port()}/api/xlsx/read?path=${encodeURIComponent(path)}`)).json();
  // Each tab in turn: shown, saved with Ctrl+S, its own toast awaited.
  const script = `(async function () {
    const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
    const q = (s) => document.querySelector(s);
    const until = async (f, what) => {
      for (let i = 0; i < 1200; i++) { if (f()) return; await new Promise((r) => setTimeout(r, 50)); }
      throw new Error(what + ': ' + [...document.querySelectorAll('[data-testid=tab]')].map((t) => t.textContent).join(' | '));
    };
    try {
      // The test hands the next file over once the tab before it is there.
      for (let n = 1; n <= ${names.length}; n++) {
        await until(() => document.querySelectorAll('[data-testid=tab]').length >= n, 'the tabs');
        log('E2E_TABS', n);
      }
      for (const name of ${JSON.stringify(names)}) {
        const tab = [...document.querySelectorAll('[data-testid=tab]')].find((t) => t.textContent.includes(name + '.xlsx'));
        tab.click();
        await until(() => q('[data-testid=sheet-body] [data-cell]') && !q('[data-testid=spreadsheet-editor][data-loading]'), 'the grid of ' + name);
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
        await until(() => (q('[data-testid=toast]')?.textContent ?? '').includes('Saved: ' + name + '.xlsx'), 'the save of ' + name);
      }
      log('E2E_SAVED', ${names.length});
    } catch (e) {
      log('E2E_FAIL', String(e));
    }
  })();`;
  // The first file from the command line, the others handed over by later starts.
  const host = startHost(profile, { args: [files[0]], script });
  await waitFor(() => port() || host.exit, 'the banner', 45000);
  for (let i = 1; i < files.length; i++) {
    await waitFor(() => tagged(profile, 'E2E_TABS').length >= i || failures(profile).length, 'the tab before', 60000);
    await startHost(profile, { args: [files[i]] }).exited;
  }
  const before = await Promise.all(files.map(read));
  await waitFor(() => tagged(profile, 'E2E_SAVED').length || failures(profile).length || host.exit, 'the saves', 120000);
  assert.deepEqual(failures(profile), []);
  const afterSave = await Promise.all(files.map(read));
  for (let i = 0; i < files.length; i++) assert.deepEqual(afterSave[i], before[i], names[i]);
  // The keys were there to keep.
  const text = JSON.stringify(before);
  for (const k of ['"stored"', '"storedType"', '"fmtCode"', '"names"', '"tables"', '"validSource"', '"state"', '"hiddenRows"', '"hiddenCols"'])
    assert.ok(text.includes(k), k);
  await stopHost(host);
});
