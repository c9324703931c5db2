// The spreadsheet editor in the real window under Xvfb, on an .xlsx written
// by LibreOffice: copies of a formula made by paste, Ctrl+D, Ctrl+R and the
// fill handle move with it, a series dragged from an accounting cell counts
// on from its number, and an edited input saves the new results, while a
// result the page does not compute goes out without its old value. The page
// script drives the grid with key and pointer events, saves with Ctrl+S and
// reports through the bound LogError; openpyxl reads the saved file back.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { pageWaitSaved } from './lib/sheet.mjs';
import { hasDisplay, hostExe, makeProfile, startHost, stopAll, stopHost, tagged, waitFor } from './lib/host.mjs';

const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

// Steps: a key to the grid ([key, mods]), a drag of the fill handle to a cell
// ({ drag: 'r-c' }), or a pause ({ wait: ms }). Each step waits a little, so
// the grid has drawn what the one before did.
const driver = (steps) => `(function () {
  const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
  const q = (s) => document.querySelector(s);
  const grid = () => q('[data-testid=sheet-grid]');
  const centre = (el) => { const b = el.getBoundingClientRect(); return { clientX: b.left + b.width / 2, clientY: b.top + b.height / 2 }; };
  const key = (k, mods) => grid().dispatchEvent(new KeyboardEvent('keydown', Object.assign({ key: k, bubbles: true, cancelable: true }, mods || {})));
  const pointer = (el, type, at) => el.dispatchEvent(new PointerEvent(type, Object.assign({ bubbles: true, cancelable: true, button: 0, buttons: 1, pointerId: 1, isPrimary: true }, at)));
  const steps = ${JSON.stringify(steps)};
  function run(i) {
    if (i === steps.length) return save();
    const s = steps[i];
    try {
      if (s.drag) {
        const handle = q('[data-testid=fill-handle]');
        const cell = q('[data-testid=sheet-body] [data-cell="' + s.drag + '"]');
        if (!handle || !cell) return log('E2E_FAIL', 'no fill handle or cell ' + s.drag);
        pointer(handle, 'pointerdown', centre(handle));
        pointer(window, 'pointermove', centre(cell));
        pointer(window, 'pointerup', centre(cell));
      } else if (!s.wait) key(s[0], s[1]);
    } catch (e) {
      return log('E2E_FAIL', String(e));
    }
    setTimeout(() => run(i + 1), s.wait || 120);
  }
  ${pageWaitSaved}
  function save() {
    key('s', { ctrlKey: true });
    waitSaved(log);
  }
  (function ready(n) {
    if (!grid() || !q('[data-testid=sheet-body] [data-cell="1-3"]')) return n > 0 ? setTimeout(() => ready(n - 1), 100) : log('E2E_FAIL', 'no grid');
    grid().focus();
    setTimeout(() => run(0), 300);
  })(300);
})();`;

const ctrl = { ctrlKey: true };
const shift = { shiftKey: true };
const steps = [
  // D2, copied and pasted into D3; then D3:D4 filled down.
  ['ArrowDown'], ['ArrowRight'], ['ArrowRight'], ['ArrowRight'], ['c', ctrl], ['ArrowDown'], ['v', ctrl], { wait: 600 },
  ['ArrowDown', shift], ['d', ctrl],
  // G2 (from D4, where the extension left the active cell) dragged down to G4 by the fill handle.
  ['ArrowUp'], ['ArrowUp'], ['ArrowRight'], ['ArrowRight'], ['ArrowRight'], { drag: '3-6' },
  // H2 filled right into I2.
  ['ArrowRight'], ['ArrowRight', shift], ['r', ctrl],
  // The accounting cell F2 (from I2) dragged down to F4.
  ['ArrowLeft'], ['ArrowLeft'], ['ArrowLeft'], { drag: '3-5' },
  // B2 becomes 10.
  ['ArrowLeft'], ['ArrowLeft'], ['ArrowLeft'], ['ArrowLeft'], ['1'], ['0'], ['Enter'], { wait: 300 },
];

const readBack = (path) =>
  JSON.parse(
    execFileSync('/usr/bin/python3', ['-c', `
import json, sys
from openpyxl import load_workbook
out = {}
for cached in (False, True):
    wb = load_workbook(sys.argv[1], data_only=cached)
    ws = wb["Orders"]
    out["values" if cached else "formulas"] = {c.coordinate: c.value for row in ws["A2:K4"] for c in row if c.value is not None}
    out["types" if cached else "formulaTypes"] = {c.coordinate: c.data_type for row in ws["A2:K4"] for c in row if c.value is not None}
out["names"] = [[n.name, n.attr_text] for n in wb.defined_names.definedName]
print(json.dumps(out))
`, path]).toString(),
  );

// The window runs once; both tests read what it saved.
let saved = null;
function editAndSave() {
  saved ??= (async () => {
    const profile = makeProfile();
    const file = join(profile.root, 'orders.xlsx');
    copyFileSync(join(frontendDir, '..', 'tests', 'fixtures', 'xlsx', 'page-copies.xlsx'), file);
    const host = startHost(profile, { args: [file], script: driver(steps) });
    await waitFor(() => tagged(profile, 'E2E_SAVED').length || tagged(profile, 'E2E_FAIL').length || host.exit, 'the save', 120000);
    await stopHost(host);
    assert.deepEqual(tagged(profile, 'E2E_FAIL'), []);
    return readBack(file);
  })();
  return saved;
}

test('copies of formulas move with them, and an edited input saves the new results', { skip, timeout: 150000 }, async () => {
  const back = await editAndSave();
  // Each copy reads its own row or column; "$"-free references moved.
  assert.deepEqual(
    ['D2', 'D3', 'D4', 'G2', 'G3', 'G4', 'H2', 'I2', 'E2'].map((k) => back.formulas[k]),
    ['=B2*C2', '=B3*C3', '=B4*C4', '=B2+1', '=B3+1', '=B4+1', '=B2*2', '=C2*2', '=SUM(D2:D4)'],
  );
  // The results of the edited input B2 = 10 and of the moved copies.
  assert.deepEqual(
    ['B2', 'D2', 'D3', 'D4', 'E2', 'G2', 'G3', 'G4', 'H2', 'I2'].map((k) => back.values[k]),
    [10, 30, 20, 7, 57, 11, 5, 2, 20, 6],
  );
});

// Needs the workbook reader's stored values and defined names, and the writer's stale marks.
test('a series from an accounting cell saves numbers, names are kept, and results the page cannot compute go out without their old values', { skip, timeout: 150000 }, async () => {
  const back = await editAndSave();
  assert.deepEqual(['F2', 'F3', 'F4'].map((k) => [back.values[k], back.types[k]]), [[6959.8032, 'n'], [6960.8032, 'n'], [6961.8032, 'n']]);
  assert.deepEqual(back.names, [['Rate', 'Orders!$C$2']]);
  assert.deepEqual([back.formulas.J2, back.formulas.K2], ['=IF(B2>5,"big","small")', '=Rate*2']);
  assert.deepEqual([back.values.J2, back.values.K2], [undefined, undefined]);
});
