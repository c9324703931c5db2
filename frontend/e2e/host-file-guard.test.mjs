// The real window under Xvfb with real keys: a workbook holding a chart (which
// the workbook model does not hold) and a deck holding tables, a chart, layouts
// and master decoration are never written over by Ctrl+S: the page names what
// the new file will not have, the host's own Save As dialog opens, the opened
// file chosen there is refused, and once saved to a new file (with the mode
// the umask leaves) the tab saves that file without asking; the deck's hidden
// slides stay hidden in the new file, for our reader and for LibreOffice's
// printing. A file named on the command line that
// cannot be opened stays in view as a red note with its name until dismissed.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { get } from 'node:http';
import { join } from 'node:path';
import { frontendDir, libreOfficePdf } from './lib/harness.mjs';
import { bannerPort, focusHostWindow, makeProfile, readText, startHost, stopAll, stopHost, tagged, waitFor, windowTestSkip, xdotool } from './lib/host.mjs';
import { SAVE_PROBE, keyUntil, saveAsThroughQuestion, saveRoad, visibleSaveDialog } from './lib/saveAs.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'shell', 'chart.xlsx');
const talk = join(frontendDir, '..', 'tests', 'fixtures', 'pptx', 'talk.pptx');
const skip = windowTestSkip;
after(stopAll);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Reports "E2E_READY" once the editor shows `text`.
const ready = (selector, text) => `(function ready(n) {
  const editor = document.querySelector(${JSON.stringify(selector)});
  if (editor && editor.textContent.includes(${JSON.stringify(text)})) window.host.App.LogError('E2E_READY');
  else if (n > 0) setTimeout(() => ready(n - 1), 100);
})(400);
`;

function httpJson(port, path) {
  return new Promise((resolve) => {
    get({ host: '127.0.0.1', port, path }, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => {
        try {
          resolve(JSON.parse(body));
        } catch {
          resolve(null);
        }
      });
    }).on('error', () => resolve(null));
  });
}

// Whether the host marks anything of the file as content a save cannot keep.
async function hostMarksUnkept(port, file) {
  const q = encodeURIComponent(file);
  const open = await httpJson(port, `/api/doc/local?path=${q}`);
  const book = await httpJson(port, `/api/xlsx/read?path=${q}`);
  return (open?.warnings ?? []).some((w) => w.unkept) || (Array.isArray(book?.unkept) && book.unkept.length > 0);
}

/**
 * A copy of `fixture` named `name` in a fresh home, opened in the window once
 * its editor shows `text`; the window runs under umask 022 and starts in that
 * home, so a name the dialog took without its folder lands there. `copy` is
 * the new file's path beside it.
 */
async function openCopy(fixture, name, selector, text) {
  const profile = makeProfile();
  const file = join(profile.home, name);
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: ready(selector, text) + SAVE_PROBE, cwd: profile.home, umask: 0o022 });
  await waitFor(() => readText(profile.pageLog).split('\n').includes('E2E_READY') || host.exit, `${name} in the editor`, 60000);
  assert.equal(host.exit, null, host.stderr);
  return { profile, host, file, copy: file.replace(/(\.\w+)$/, '-kept$1'), original: readFileSync(file) };
}

// A file the window creates gets the mode the umask leaves of 0666, as other
// programs' files do.
const USER_MODE = 0o644;

test('Ctrl+S on an .xlsx with a chart never writes over it: the page names what is lost, the opened file is refused, the new file (mode 0644 under umask 022) is then saved in place', { skip, timeout: 180000 }, async () => {
  const { profile, host, file, copy, original } = await openCopy(fixture, 'chart.xlsx', '[data-testid=spreadsheet-editor]', 'Units');
  assert.ok(await hostMarksUnkept(bannerPort(host), file), 'the host marks the chart as content a save cannot keep');
  // The opened file itself chosen first: refused by the page, the question coming back saying so.
  const { asked, toast } = await saveAsThroughQuestion(host, profile, file, copy);
  assert.equal(asked.length, 2);
  assert.ok(asked[0].list.some((text) => /chart/i.test(text)), JSON.stringify(asked[0]));
  assert.equal(asked[0].refused, '');
  assert.match(asked[1].refused, /chart\.xlsx is the file you opened: it is not written over/);
  assert.deepEqual(asked[1].list, asked[0].list);
  assert.equal(toast, 'Saved: chart-kept.xlsx');
  assert.ok(readFileSync(file).equals(original), 'the opened file is unchanged');
  assert.equal(readFileSync(copy).subarray(0, 2).toString(), 'PK');
  assert.equal(statSync(copy).mode & 0o777, USER_MODE, 'the new workbook\'s mode');

  // The tab now stands for the new file, which holds all of it: Ctrl+S writes it without asking.
  const written = statSync(copy).ino;
  await sleep(2600); // the first toast has gone, so the next one shows afresh
  const { asks, toasts } = saveRoad(profile);
  await keyUntil(host, 'ctrl+s', () => toasts().length >= 2, 'the second save');
  assert.equal(toasts()[1], 'Saved: chart-kept.xlsx');
  assert.notEqual(statSync(copy).ino, written, 'the new file was written again');
  assert.equal(asks().length, 2, 'no question the second time');
  assert.equal(visibleSaveDialog(), undefined);
  assert.ok(readFileSync(file).equals(original), 'the opened file is unchanged');
  await stopHost(host);
});

/** The slides of the file as our reader gives them, and what it says a save will not keep. */
async function readDeck(port, file) {
  const read = await httpJson(port, `/api/doc/local?path=${encodeURIComponent(file)}`);
  return {
    slides: (read?.document?.blocks ?? []).filter((b) => b.kind === 'slide').map((b) => b.data),
    unkept: (read?.warnings ?? []).filter((w) => w.unkept).map((w) => w.message),
  };
}

test('Ctrl+S on a deck with tables, a chart, layouts and master decoration never writes over it; the new file (mode 0644) keeps its hidden slides hidden', { skip, timeout: 240000 }, async () => {
  const { profile, host, file, copy, original } = await openCopy(talk, 'talk.pptx', '[data-testid=slide-canvas]', 'Harbour');
  const port = bannerPort(host);
  const opened = await readDeck(port, file);
  for (const what of [/^tables \(3\)/, /^charts \(1\)/, /^layouts \(11\)/, /^master decoration/]) {
    assert.ok(opened.unkept.some((text) => what.test(text)), `${what} in ${JSON.stringify(opened.unkept)}`);
  }
  const hidden = opened.slides.map((s) => s.hidden === true);
  assert.deepEqual(hidden, [false, false, true, false, false, true, false]);
  // The page's question names all of it; the opened file chosen is refused and left as it was.
  const { asked, toast } = await saveAsThroughQuestion(host, profile, file, copy);
  assert.deepEqual(asked, [
    { list: opened.unkept, refused: '' },
    { list: opened.unkept, refused: 'talk.pptx is the file you opened: it is not written over. Choose another name.' },
  ]);
  assert.equal(toast, 'Saved: talk-kept.pptx');
  assert.ok(readFileSync(file).equals(original), 'the opened file is unchanged');
  assert.equal(statSync(copy).mode & 0o777, USER_MODE, 'the new deck\'s mode');
  // Our reader: the same slides, the same ones hidden.
  assert.deepEqual((await readDeck(port, copy)).slides.map((s) => s.hidden === true), hidden);
  await stopHost(host);

  // LibreOffice's reading: hidden slides are not printed, so its PDF has the shown ones.
  const info = spawnSync('pdfinfo', [libreOfficePdf(copy, join(profile.root, 'lo'))], { encoding: 'utf8' }).stdout;
  assert.match(info, new RegExp(`^Pages:\\s+${hidden.filter((h) => !h).length}$`, 'm'), info);
});

// Reports the first note of a failed open, the same note again once a toast
// would have gone, and when no note is left.
const NOTE_PROBE = `(function () {
  const log = (line) => window.host.App.LogError(line);
  const notes = () => [...document.querySelectorAll('[data-testid=open-error]')];
  const seen = () => {
    const n = notes()[0];
    const r = n.querySelector('[data-testid=open-error-dismiss]').getBoundingClientRect();
    return {
      count: notes().length,
      title: n.querySelector('[data-testid=open-error-title]').textContent,
      reason: n.querySelector('[data-testid=open-error-reason]').textContent,
      background: getComputedStyle(n).backgroundColor,
      toast: document.querySelector('[data-testid=toast]')?.textContent ?? null,
      about: !!document.querySelector('[data-testid=about-page]'),
      dismiss: [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)],
    };
  };
  (function poll(n) {
    if (!notes().length) return n > 0 ? setTimeout(() => poll(n - 1), 100) : undefined;
    log('E2E_NOTE: ' + JSON.stringify(seen()));
    setTimeout(() => {
      log('E2E_NOTE_LATER: ' + JSON.stringify(notes().length ? seen() : null));
      (function gone(m) {
        if (!notes().length) log('E2E_NOTE_GONE');
        else if (m > 0) setTimeout(() => gone(m - 1), 100);
      })(600);
    }, 3500);
  })(600);
})();`;

test('a file named on the command line that cannot be opened stays in view in red with its name and reason until dismissed', { skip, timeout: 120000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'broken.docx');
  writeFileSync(file, 'plain text under a .docx name\n');
  const host = startHost(profile, { args: ['--new-window', file], script: NOTE_PROBE, cwd: profile.home });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => tagged(profile, 'E2E_NOTE_LATER').length || host.exit, 'the note', 60000);
  assert.equal(host.exit, null, host.stderr);
  assert.ok(lines().some((l) => l.startsWith(`STARTUP_OPEN_FAIL: ${file} :: `)), lines().join('\n'));
  const [first] = tagged(profile, 'E2E_NOTE');
  assert.equal(first.title, 'Could not open broken.docx');
  assert.ok(first.reason && !first.reason.includes(file), first.reason);
  assert.equal(first.background, 'rgb(254, 242, 242)');
  assert.equal(first.toast, null, 'no toast beside it');
  assert.equal(first.about, true);
  // Still there once a toast would long have gone.
  const [later] = tagged(profile, 'E2E_NOTE_LATER');
  assert.deepEqual(later, first);

  // Dismissed by a real click on its button.
  const win = await focusHostWindow(host);
  const pos = /Position: (-?\d+),(-?\d+)/.exec(xdotool('getwindowgeometry', win));
  xdotool('mousemove', String(Number(pos[1]) + first.dismiss[0]), String(Number(pos[2]) + first.dismiss[1]));
  xdotool('click', '1');
  await waitFor(() => lines().includes('E2E_NOTE_GONE'), 'the note to go', 30000);
  await stopHost(host);
});
