// The real window under Xvfb with real keys: a workbook holding a chart (which
// the workbook model does not hold) is never written over by Ctrl+S: the page
// names what the new file will not have, the host's own Save As dialog opens,
// the opened file chosen there is refused, and once saved to a new file the
// tab saves that file without asking. A file named on the command line that
// cannot be opened stays in view as a red note with its name until dismissed.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { get } from 'node:http';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { answerSaveDialog, bannerPort, focusHostWindow, hostWindow, makeProfile, readText, startHost, stopAll, stopHost, tagged, visibleSaveDialog, waitFor, windowTestSkip, xdotool } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'shell', 'chart.xlsx');
const skip = windowTestSkip;
after(stopAll);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Reports the editor once it shows the workbook, then every change of the
// page's question (its list and refusal) and of the toast.
const PROBE = `(function () {
  const log = (line) => window.host.App.LogError(line);
  (function ready(n) {
    const editor = document.querySelector('[data-testid=spreadsheet-editor]');
    if (editor && editor.textContent.includes('Units')) log('E2E_READY');
    else if (n > 0) setTimeout(() => ready(n - 1), 100);
  })(400);
  let asked = '', toast = '';
  setInterval(() => {
    const d = document.querySelector('[data-testid=unkept-dialog]');
    const now = d ? JSON.stringify({
      list: [...d.querySelectorAll('[data-testid=unkept-list] li')].map((li) => li.textContent),
      refused: d.querySelector('[data-testid=unkept-refused]')?.textContent ?? '',
    }) : '';
    if (now !== asked) log(now ? 'E2E_ASK: ' + now : 'E2E_ANSWERED');
    asked = now;
    const t = document.querySelector('[data-testid=toast]')?.textContent ?? '';
    if (t !== toast && /Saved|failed/i.test(t)) log('E2E_TOAST: ' + JSON.stringify(t));
    toast = t;
  }, 50);
})();`;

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

// A key to the window until it has done what it is for: right after a dialog
// of the host closes, the page may not have the keyboard back yet.
async function keyUntil(host, key, done, what) {
  for (let i = 0; i < 5; i++) {
    xdotool('windowfocus', hostWindow(host));
    xdotool('key', key);
    try {
      return await waitFor(done, what, 5000);
    } catch {
      /* pressed too early: again */
    }
  }
  return waitFor(done, what, 1);
}

test('Ctrl+S on an .xlsx with a chart never writes over it: the page names what is lost, the opened file is refused, the new file is then saved in place', { skip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'chart.xlsx');
  const copy = join(profile.home, 'chart-kept.xlsx');
  copyFileSync(fixture, file);
  const original = readFileSync(file);
  // Started in its home, so a name the dialog took without its folder lands there.
  const host = startHost(profile, { args: ['--new-window', file], script: PROBE, cwd: profile.home });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().includes('E2E_READY') || host.exit, 'the workbook', 60000);
  assert.equal(host.exit, null, host.stderr);
  assert.ok(await hostMarksUnkept(bannerPort(host), file), 'the host marks the chart as content a save cannot keep');
  const asks = () => tagged(profile, 'E2E_ASK');
  const toasts = () => tagged(profile, 'E2E_TOAST');
  const answered = () => lines().filter((l) => l === 'E2E_ANSWERED').length;

  await focusHostWindow(host);
  await keyUntil(host, 'ctrl+s', () => asks().length === 1, 'the page question');
  assert.ok(asks()[0].list.some((text) => /chart/i.test(text)), JSON.stringify(asks()[0]));
  assert.equal(asks()[0].refused, '');
  await keyUntil(host, 'Return', () => answered() === 1, 'the answer');

  // The opened file itself: refused by the page, and the question comes back saying so.
  await answerSaveDialog(file);
  await waitFor(() => asks().length === 2, 'the refusal', 30000);
  assert.match(asks()[1].refused, /chart\.xlsx is the file you opened: it is not written over/);
  assert.deepEqual(asks()[1].list, asks()[0].list);
  assert.ok(readFileSync(file).equals(original), 'the opened file is unchanged');

  await keyUntil(host, 'Return', () => answered() === 2, 'the answer');
  await answerSaveDialog(copy);
  await waitFor(() => toasts().length === 1, 'the save', 30000);
  assert.equal(toasts()[0], 'Saved: chart-kept.xlsx');
  assert.ok(readFileSync(file).equals(original), 'the opened file is unchanged');
  assert.equal(readFileSync(copy).subarray(0, 2).toString(), 'PK');

  // The tab now stands for the new file, which holds all of it: Ctrl+S writes it without asking.
  const written = statSync(copy).ino;
  await sleep(2600); // the first toast has gone, so the next one shows afresh
  await keyUntil(host, 'ctrl+s', () => toasts().length >= 2, 'the second save');
  assert.equal(toasts()[1], 'Saved: chart-kept.xlsx');
  assert.notEqual(statSync(copy).ino, written, 'the new file was written again');
  assert.equal(asks().length, 2, 'no question the second time');
  assert.equal(visibleSaveDialog(), undefined);
  assert.ok(readFileSync(file).equals(original), 'the opened file is unchanged');
  await stopHost(host);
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
