// Tables in the real window under Xvfb with real X pointer and key events:
// typing into a clicked cell, merging four dragged-over cells from the tools
// bar, dragging a column border, saving with Ctrl+S; python-docx then reads
// the merge, the text and the new width ratio.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { hostWindow, makeProfile, readText, saveByKeys, startHost, stopAll, waitFor, windowTestSkip, xdotool } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'table.docx');
const skip = windowTestSkip;
after(stopAll);

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Reports the cells' client rectangles and the zoom once the table shows,
// the Merge button's once the tools bar shows, and the save toast.
const PROBE = `(function poll(n) {
  const editor = document.querySelector('[data-testid=document-host] .ProseMirror');
  const table = editor && editor.querySelector('.tableWrapper > table');
  if (editor && table && editor.textContent.includes('End of the table test.')) {
    const rect = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
    const cells = [...table.rows].map((r) => [...r.cells].map(rect));
    window.host.App.LogError('E2E_READY ' + JSON.stringify({ cells, zoom: window.__docZoom || 1, bridge: !!window.__qmTableBridge }));
    (function bar(m) {
      const b = document.querySelector('[data-testid=tbl-merge]');
      if (b) window.host.App.LogError('E2E_MERGE ' + JSON.stringify({ rect: rect(b), layers: document.querySelectorAll('.pm-table-clickbridge').length }));
      else if (m > 0) setTimeout(() => bar(m - 1), 100);
    })(600);
    (function toast(m) {
      const t = document.querySelector('[data-testid=toast]');
      if (t && /Saved|failed/i.test(t.textContent)) window.host.App.LogError('E2E_TOAST: ' + t.textContent);
      else if (m > 0) setTimeout(() => toast(m - 1), 100);
    })(1200);
  } else if (n > 0) setTimeout(() => poll(n - 1), 100);
})(600);`;

// Reads what the test checks with python-docx: cell texts, spans, vertical merges and grid widths.
const FACTS = `
import json, sys, docx
from docx.oxml.ns import qn
t = docx.Document(sys.argv[1]).tables[0]
rows = []
for tr in t._tbl.tr_lst:
    row = []
    for tc in tr.tc_lst:
        vm = tc.tcPr.find(qn('w:vMerge')) if tc.tcPr is not None else None
        row.append({'text': ''.join(x.text or '' for x in tc.iter(qn('w:t'))), 'span': tc.grid_span,
                    'vMerge': None if vm is None else (vm.get(qn('w:val')) or 'continue')})
    rows.append(row)
grid = [int(g.get(qn('w:w'))) for g in t._tbl.tblGrid.findall(qn('w:gridCol'))]
print(json.dumps({'rows': rows, 'grid': grid}))
`;

test('in the real window a cell takes typed text, four dragged cells merge, a border drag resizes, and the save reads back', { skip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'table.docx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: PROBE });
  const lines = () => readText(profile.pageLog).split('\n');
  const reported = (tag) => {
    const l = lines().find((x) => x.startsWith(`${tag} `));
    return l ? JSON.parse(l.slice(tag.length + 1)) : null;
  };
  await waitFor(() => reported('E2E_READY') || host.exit, 'the editor', 60000);
  assert.equal(host.exit, null, host.stderr);
  const { cells, zoom, bridge } = reported('E2E_READY');
  assert.equal(bridge, true);

  const win = await waitFor(() => hostWindow(host), 'the window');
  const pos = /Position: (-?\d+),(-?\d+)/.exec(xdotool('getwindowgeometry', win));
  const at = (x, y) => [String(Math.round(Number(pos[1]) + x)), String(Math.round(Number(pos[2]) + y))];
  const mid = ([l, t, r, b]) => [(l + r) / 2, (t + b) / 2];
  xdotool('windowfocus', win);

  // Click right of the text of r1c1 (the caret goes to its end) and type.
  const [, t11, r11, b11] = cells[1][1];
  xdotool('mousemove', ...at(r11 - 8, (t11 + b11) / 2));
  await pause(150);
  xdotool('click', '1');
  await pause(300);
  xdotool('type', '--delay', '60', 'X');
  await pause(300);

  // Drag from r2c0 to r3c1 and merge from the tools bar.
  const { rect: merge, layers } = await waitFor(() => reported('E2E_MERGE'), 'the tools bar');
  // The web view delivers presses to the cells, so the bridge works without layers over the tables.
  assert.equal(layers, 0);
  const from = mid(cells[2][0]);
  const to = mid(cells[3][1]);
  xdotool('mousemove', ...at(...from));
  await pause(150);
  xdotool('mousedown', '1');
  for (let i = 1; i <= 6; i++) {
    xdotool('mousemove', ...at(from[0] + ((to[0] - from[0]) * i) / 6, from[1] + ((to[1] - from[1]) * i) / 6));
    await pause(60);
  }
  xdotool('mouseup', '1');
  await pause(200);
  xdotool('mousemove', ...at(...mid(merge)));
  await pause(150);
  xdotool('click', '1');
  await pause(400);

  // Drag the border between the first two columns 60 screen px to the right.
  const [, t00, r00, b00] = cells[0][0];
  const y = (t00 + b00) / 2;
  xdotool('mousemove', ...at(r00, y));
  await pause(200);
  xdotool('mousedown', '1');
  for (let i = 1; i <= 6; i++) {
    xdotool('mousemove', ...at(r00 + i * 10, y));
    await pause(60);
  }
  xdotool('mouseup', '1');
  await pause(300);

  assert.equal(await saveByKeys(lines), 'E2E_TOAST: Saved: table.docx');

  const r = spawnSync('/usr/bin/python3', ['-c', FACTS, file], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const facts = JSON.parse(r.stdout);
  assert.equal(facts.rows[1][1].text, 'r1c1X');
  assert.deepEqual(
    facts.rows.slice(2).map((row) => row.map((c) => [c.span, c.vMerge])),
    [
      [[2, 'restart'], [1, null]],
      [[2, 'continue'], [1, null]],
    ],
  );
  assert.equal(facts.rows[2][0].text, 'r2c0r2c1r3c0r3c1');
  // Widths as rendered, moved by the drag in layout px.
  const w0 = (cells[0][0][2] - cells[0][0][0]) / zoom;
  const w1 = (cells[0][1][2] - cells[0][1][0]) / zoom;
  const expected = (w0 + 60 / zoom) / (w1 - 60 / zoom);
  const ratio = facts.grid[0] / facts.grid[1];
  assert.ok(Math.abs(ratio / expected - 1) < 0.02, `ratio ${ratio} against ${expected} (${facts.grid})`);

  const log = lines();
  assert.ok(!log.some((l) => /^(window\.error|unhandledrejection|BOUNDARY)/.test(l)), log.join('\n'));
});
