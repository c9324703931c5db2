// The real window under Xvfb: an .xlsx given on the command line opens in a
// spreadsheet tab whose sheets come from the host's ReadXLSX (workbook JSON:
// every sheet, hidden ones included; merge-covered cells and list cells that
// hold no text), not from the format registry's tables.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { hasDisplay, hostExe, makeProfile, readText, startHost, stopHost, stopAll, tagged, waitFor } from './lib/host.mjs';

const fixtures = join(frontendDir, '..', 'tests', 'fixtures', 'xlsx');
const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

// The editor's sheet tabs and the text of the first sheet's cells, by the
// cells' row-column keys.
const probe = `(function poll(n) {
  const editor = document.querySelector('[data-testid=spreadsheet-editor]');
  const tabs = [...document.querySelectorAll('[data-testid=sheet-tab]')];
  if (!editor || !tabs.length) return n > 0 ? setTimeout(() => poll(n - 1), 100) : undefined;
  const cells = [...editor.querySelectorAll('[data-cell]')]
    .map((c) => c.dataset.cell + ': ' + c.textContent.trim())
    .filter((t) => !t.endsWith(':'));
  window.host.App.LogError('E2E_SHEETS: ' + JSON.stringify({ sheets: tabs.map((t) => t.textContent), cells }));
})(300);`;

test('an .xlsx on the command line opens with the sheets of the workbook reader', { skip, timeout: 90000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.root, 'layout.xlsx');
  copyFileSync(join(fixtures, 'layout.xlsx'), file);
  const host = startHost(profile, { args: ['--new-window', file], script: probe });
  const lines = () => readText(profile.pageLog).split('\n');
  const failure = () => lines().find((l) => l.startsWith('STARTUP_OPEN_FAIL: '));
  await waitFor(() => tagged(profile, 'E2E_SHEETS').length || failure() || host.exit, 'the spreadsheet tab', 60000);
  await stopHost(host);
  assert.equal(failure(), undefined, lines().join('\n'));
  const shown = tagged(profile, 'E2E_SHEETS')[0];

  // What the editor got is the reader's own answer for the file: every sheet,
  // the hidden one included, and the first sheet's texts where the reader put them.
  const golden = JSON.parse(readFileSync(join(fixtures, 'layout.json'), 'utf8'));
  assert.deepEqual(shown.sheets, golden.sheets.map((s) => s.name));
  const expected = Object.entries(golden.sheets[0].cells).filter(([, c]) => c.value).map(([k, c]) => `${k}: ${c.value}`).sort();
  assert.deepEqual(shown.cells.filter((c) => expected.includes(c)).sort(), expected);
});
