// Documents of other programs through the real editor: the real window under
// Xvfb with real X pointer and key events, started once. A LibreOffice file
// of four pages is checked on screen (the last page's footer and footnote are
// painted, from a screenshot's pixels; no page break falls inside a word) and
// edited (Tab through a table, a page break inserted before a display
// formula and typed after, the orientation set to landscape); then the .docx
// files that pandoc, LibreOffice and python-docx wrote are handed over one by
// one as a second start does, and each is saved with Ctrl+S. python-docx and
// LibreOffice read every saved file.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir, libreOfficeProfile } from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';
import { hostWindow, makeProfile, readText, startHost, stopAll, stopHost, waitFor, windowTestSkip, xdotool } from './lib/host.mjs';

const fixtures = join(frontendDir, '..', 'tests', 'fixtures', 'docx');
const facts = join(frontendDir, 'e2e', 'lib', 'docx_facts.py');
const KEPT = ['keeps_pandoc', 'keeps_lo', 'keeps_python'];
const FIRST_WORDS = { keeps_pandoc: 'Links', keeps_lo: 'Notes and links', keeps_python: 'Name\tValue' };
const skip = windowTestSkip;
after(stopAll);

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Reports (as "E2E_<NAME> <json>", each time it changes) the toast, the start
// of the shown document's text, and where the controls the test presses lie.
// On the edited file, once its pages have settled: the text around every
// line-break widget, then the last page's footer and notes scrolled into
// view; F7 then scrolls to the formula and the table.
const PROBE = `(() => {
  const log = (s) => window.host.App.LogError(s);
  const box = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom].map(Math.round); };
  const editor = () => document.querySelector('[data-testid=document-host] .ProseMirror');
  const seen = {};
  const report = (name, value) => {
    const v = JSON.stringify(value);
    if (v !== seen[name]) { seen[name] = v; log('E2E_' + name + ' ' + v); }
  };
  const WATCH = {
    INSERT_TAB: '[data-testid=doc-tab-insert]', PAGE_BREAK: '[data-testid=doc-btn-pageBreak]',
    LAYOUT_TAB: '[data-testid=doc-tab-layout]', ORIENTATION: '[data-testid=doc-btn-orientation]',
    LANDSCAPE: '[data-testid=doc-orientation-landscape]',
  };
  const block = (text) => [...(editor()?.children ?? [])].find((c) => c.textContent === text);
  let stage = 0;
  let settled = '';
  let since = 0;
  window.addEventListener('keydown', (e) => {
    if (e.key !== 'F7' || stage !== 1) return;
    block('Before the formula.').scrollIntoView({ block: 'center' });
    stage = 2;
  }, true);
  setInterval(() => {
    const toast = document.querySelector('[data-testid=toast]');
    report('TOAST', toast ? toast.textContent : '');
    for (const [name, sel] of Object.entries(WATCH)) {
      const el = document.querySelector(sel);
      report(name, el ? box(el) : null);
    }
    const ed = editor();
    const text = ed ? ed.textContent.slice(0, 24) : '';
    if (text !== seen.text) { seen.text = text; ed?.focus(); }
    report('DOC', text);
    if (!ed || !text.startsWith('Opening words')) return;
    if (stage === 0) {
      const widgets = [...ed.querySelectorAll('.pg-linebreak')];
      const now = document.querySelectorAll('.pg-paper').length + '|' + widgets.length;
      if (now !== settled) { settled = now; since = Date.now(); return; }
      if (Date.now() - since < 2000) return;
      report('BREAKS', widgets.map((w) => {
        const b = w.closest('.ProseMirror > *');
        const r = document.createRange();
        r.setStart(b, 0);
        r.setEndBefore(w);
        const before = r.toString();
        r.setStartAfter(w);
        r.setEnd(b, b.childNodes.length);
        return [before.slice(-12), r.toString().slice(0, 12)];
      }));
      stage = 1;
    }
    if (stage === 1) {
      // Kept in view until F7, and reported again whenever it moves.
      const footer = [...document.querySelectorAll('.qm-page-footer')].at(-1);
      const notes = [...document.querySelectorAll('[data-testid=page-footnotes]')].at(-1);
      const b = footer.getBoundingClientRect();
      if (b.top < 200 || b.bottom > innerHeight - 60) footer.scrollIntoView({ block: 'center' });
      else report('FOOT', { pages: document.querySelectorAll('.pg-paper').length, footer: box(footer), notes: box(notes), noteText: notes.textContent });
    }
    if (stage === 2) {
      const p = block('Before the formula.');
      const r = document.createRange();
      r.selectNodeContents(p);
      const rs = r.getClientRects();
      report('BEFORE', rs.length ? [Math.round(rs[rs.length - 1].right), Math.round((rs[rs.length - 1].top + rs[rs.length - 1].bottom) / 2)] : null);
      const table = ed.querySelector('.tableWrapper > table');
      report('CELLS', table ? [...table.rows].map((row) => [...row.cells].map(box)) : null);
    }
  }, 100);
})();`;

function python(args) {
  const r = spawnSync('/usr/bin/python3', args, { encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

test('in the real window: footers and notes painted on the last page, no break inside a word, Tab in a table, a page break before a formula, landscape; saves of other programs\' files keep what they hold', { skip, timeout: 300000 }, async () => {
  const profile = makeProfile();
  const edited = join(profile.home, 'edit_window.docx');
  copyFileSync(join(fixtures, 'edit_window.docx'), edited);
  for (const name of KEPT) copyFileSync(join(fixtures, `${name}.docx`), join(profile.home, `${name}.docx`));
  // The first instance (no --new-window): later starts hand their files to it.
  const host = startHost(profile, { args: [edited], script: PROBE });
  const lines = () => readText(profile.pageLog).split('\n');
  const reports = (tag) => lines().filter((l) => l.startsWith(`E2E_${tag} `)).map((l) => JSON.parse(l.slice(tag.length + 5)));
  const latest = (tag) => reports(tag).at(-1);
  const saved = async (name) => {
    const before = reports('TOAST').length;
    xdotool('key', 'ctrl+s');
    const toast = await waitFor(() => reports('TOAST').slice(before).find((t) => /Saved|failed/i.test(t)), `the save of ${name}`, 30000);
    assert.equal(toast, `Saved: ${name}`);
  };

  const foot = await waitFor(() => latest('FOOT') || host.exit, 'the settled pages', 90000);
  assert.equal(host.exit, null, host.stderr);
  const win = await waitFor(() => hostWindow(host), 'the window');
  const pos = /Position: (-?\d+),(-?\d+)/.exec(xdotool('getwindowgeometry', win)).slice(1).map(Number);
  const at = (x, y) => [String(Math.round(pos[0] + x)), String(Math.round(pos[1] + y))];
  const click = async (x, y) => {
    xdotool('mousemove', ...at(x, y));
    await pause(150);
    xdotool('click', '1');
    await pause(400);
  };

  // The last page's footer and footnote, below the end of the text, show on
  // screen: ink (dark pixels) inside their boxes.
  assert.ok(foot.pages >= 4, `${foot.pages} pages`);
  assert.match(foot.noteText, /Last page note\./);
  // A screenshot taken while the boxes stood where they were reported, taken
  // again while the window has not painted them yet (it paints a while after
  // the page reports); a footer never painted still fails below.
  const shot = join(profile.root, 'screen.png');
  const inkOf = (png, [l, t, r, b]) => {
    let n = 0;
    for (let y = Math.max(0, t + pos[1]); y < Math.min(png.height, b + pos[1]); y++)
      for (let x = Math.max(0, l + pos[0]); x < Math.min(png.width, r + pos[0]); x++) if (Math.max(...png.at(x, y)) < 190) n++;
    return n;
  };
  let png = null;
  await waitFor(async () => {
    const was = JSON.stringify(latest('FOOT'));
    await pause(500);
    spawnSync('/usr/bin/python3', ['-c', 'import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])', process.env.DISPLAY, shot]);
    await pause(300);
    if (JSON.stringify(latest('FOOT')) !== was) return false;
    png = decodePng(readFileSync(shot));
    const now = latest('FOOT');
    return inkOf(png, now.footer) > 40 && inkOf(png, now.notes) > 40;
  }, 'a still screenshot with the footer and the note painted', 20000).catch(() => {});
  assert.ok(png, 'a still screenshot');
  Object.assign(foot, latest('FOOT'));
  const ink = (box) => inkOf(png, box);
  assert.ok(ink(foot.footer) > 40, `footer ink ${ink(foot.footer)}`);
  assert.ok(ink(foot.notes) > 40, `footnote ink ${ink(foot.notes)}`);

  // Paragraphs run across pages; where one breaks, a word ends.
  const breaks = latest('BREAKS');
  assert.ok(breaks.length >= 2, JSON.stringify(breaks));
  for (const [before, after] of breaks) assert.ok(!(/\p{L}$/u.test(before) && /^\p{L}/u.test(after)), `a break inside a word: ${before}|${after}`);

  xdotool('windowfocus', win);
  xdotool('key', 'F7');
  const cells = await waitFor(() => latest('CELLS'), 'the table in view');
  // Tab and Shift+Tab go from cell to cell (each selects the cell's text,
  // which the typed letter replaces); Tab in the last cell adds a row.
  const [l0, t0, r0, b0] = cells[0][0];
  await click((l0 + r0) / 2, (t0 + b0) / 2);
  for (const step of ['Tab', 'B', 'Tab', 'C', 'shift+Tab', 'Y', 'Tab', 'Tab', 'D', 'Tab', 'E']) {
    if (step.length === 1) xdotool('type', '--delay', '60', step);
    else xdotool('key', step);
    await pause(150);
  }

  // Insert → Page Break at the end of the paragraph before the display
  // formula, then typing: the text goes after the break, the formula stays.
  const [ex, ey] = latest('BEFORE');
  await click(ex + 4, ey);
  const tabBox = latest('INSERT_TAB');
  await click((tabBox[0] + tabBox[2]) / 2, (tabBox[1] + tabBox[3]) / 2);
  const pb = await waitFor(() => latest('PAGE_BREAK'), 'the page break button');
  await click((pb[0] + pb[2]) / 2, (pb[1] + pb[3]) / 2);
  xdotool('type', '--delay', '60', 'Typed after the break');
  await pause(300);

  // Layout → orientation → Landscape, all in the menu below the ribbon's edge.
  const lt = latest('LAYOUT_TAB');
  await click((lt[0] + lt[2]) / 2, (lt[1] + lt[3]) / 2);
  const ob = await waitFor(() => latest('ORIENTATION'), 'the orientation button');
  await click((ob[0] + ob[2]) / 2, (ob[1] + ob[3]) / 2);
  const land = await waitFor(() => latest('LANDSCAPE'), 'the orientation menu');
  await click((land[0] + land[2]) / 2, (land[1] + land[3]) / 2);
  await saved('edit_window.docx');

  // The other programs' files, each handed over by a second start, edited
  // (a letter typed and taken back) and saved.
  for (const name of KEPT) {
    const before = reports('DOC').length;
    const second = startHost(profile, { args: [join(profile.home, `${name}.docx`)] });
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await waitFor(() => reports('DOC').slice(before).some((t) => t.startsWith(FIRST_WORDS[name])), `${name} in the editor`, 60000);
    await pause(1000);
    xdotool('key', 'ctrl+End');
    xdotool('type', '--delay', '60', 'x');
    xdotool('key', 'BackSpace');
    await pause(300);
    await saved(`${name}.docx`);
  }
  await stopHost(host);
  const log = lines();
  assert.ok(!log.some((l) => /^(window\.error|unhandledrejection|BOUNDARY)/.test(l)), log.join('\n'));

  // LibreOffice reads every saved file (one start: it is slow).
  const lo = mkdtempSync(join(profile.root, 'lo-'));
  const files = ['edit_window', ...KEPT].map((n) => join(profile.home, `${n}.docx`));
  const convert = spawnSync('soffice', [libreOfficeProfile(lo), '--headless', '--convert-to', 'fodt', '--outdir', lo, ...files],
    { encoding: 'utf8', timeout: 180000, env: { ...process.env, HOME: lo } });
  assert.equal(convert.status, 0, convert.stderr);

  // Every link, list level, cell paragraph, note (endnotes now footnotes),
  // picture and formula of the original, in python-docx and in LibreOffice.
  for (const name of KEPT) {
    const lost = python([facts, '--kept', join(fixtures, `${name}.docx`), join(profile.home, `${name}.docx`), join(lo, `${name}.fodt`)]);
    assert.deepEqual(lost, [], name);
  }

  const got = python([facts, edited]);
  const was = python([facts, join(fixtures, 'edit_window.docx')]).content;
  const c = got.content;
  const at0 = c.flow.indexOf('Before the formula.');
  assert.deepEqual(c.flow.slice(at0, at0 + 4), ['Before the formula.', 'Typed after the break', `$${was.formulas[0].text}$`, 'After the formula.']);
  assert.deepEqual(c.pageBreaks, ['Last page with a note.', 'Typed after the break']);
  assert.deepEqual(c.formulas, was.formulas);
  assert.equal(was.formulas[0].display, true);
  assert.deepEqual(c.tables, [[[['a'], ['Y']], [['C'], ['D']], [['E'], ['']]]]);
  assert.deepEqual(c.footnotes, ['First page note.', 'Last page note.']);
  assert.match(got.orientation, /LANDSCAPE/);
  const read = python([facts, join(lo, 'edit_window.fodt')]).content;
  assert.deepEqual(read.formulas.map((f) => f.text), c.formulas.map((f) => f.text));
  assert.equal(read.flow.join(''), c.flow.join(''));
  assert.deepEqual(read.tables, c.tables);
});
