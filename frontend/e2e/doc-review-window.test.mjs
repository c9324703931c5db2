// The review tools in the real window under Xvfb: Translate reaches the
// system's default https handler (a fake one in the test profile) after its
// question, without a second window; a password lock set and saved is asked
// for by a new host that opens the file, and the package holds only its record.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { focusHostWindow, makeProfile, readText, startHost, stopAll, saveByKeys, stopHost, waitFor, windowTestSkip, xdotool } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'review', 'base.docx');
const skip = windowTestSkip;
after(stopAll);

const HELPERS = `
const log = (m) => window.host.App.LogError(m);
const q = (s) => document.querySelector(s);
const later = (f, ms = 200) => setTimeout(f, ms);
const until = (cond, then, n = 400) => (cond() ? then() : n > 0 && setTimeout(() => until(cond, then, n - 1), 100));
const setValue = (el, v) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, v);
  el.dispatchEvent(new Event('input', { bubbles: true }));
};
const editor = () => q('[data-testid=document-host] .ProseMirror');
const ready = () => editor() && editor().textContent.includes('Quarterly report');
`;

const TRANSLATE = `${HELPERS}
until(ready, () => {
  q('[data-testid=doc-tab-review]').click();
  later(() => {
    const p = editor().querySelector('p');
    editor().focus();
    const range = document.createRange();
    range.selectNodeContents(p.firstChild);
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
    later(() => {
      q('[data-testid=doc-btn-translate]').click();
      until(() => q('[data-testid=doc-translate-ask-ok]'), () => {
        log('E2E_ASKED: ' + q('[data-testid=doc-translate-ask]').textContent);
        q('[data-testid=doc-translate-ask-ok]').click();
        later(() => log('E2E_SENT'), 500);
      });
    });
  });
});`;

/** A default https handler in the profile that records each address it is given. */
function fakeBrowser(profile) {
  const apps = join(profile.home, '.local', 'share', 'applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(join(profile.home, '.config'), { recursive: true });
  const record = join(profile.home, 'opened.txt');
  const script = join(profile.home, 'fake-browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(join(apps, 'qm-fake-browser.desktop'), `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${script} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`);
  writeFileSync(join(profile.home, '.config', 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/https=qm-fake-browser.desktop\nx-scheme-handler/http=qm-fake-browser.desktop\n');
  return record;
}

const windows = (host) => spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(host.proc.pid)], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean);

test('Translate asks, then hands the selection to the default https handler; no second window appears', { skip, timeout: 120000 }, async () => {
  const profile = makeProfile();
  const record = fakeBrowser(profile);
  const file = join(profile.home, 'base.docx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: TRANSLATE });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().includes('E2E_SENT') || host.exit, 'the translate press', 60000);
  assert.equal(host.exit, null, host.stderr);
  assert.match(lines().find((l) => l.startsWith('E2E_ASKED: ')), /Send 16 characters to translate\.google\.com/);
  const opened = await waitFor(() => readText(record).trim(), 'the fake browser', 20000);
  assert.equal(opened.split('\n').length, 1);
  const url = new URL(opened);
  assert.equal(url.protocol, 'https:');
  assert.equal(url.searchParams.get('text'), 'Quarterly report');
  // The page stays the only window: the address went to the handler, not to a second web view.
  const visible = windows(host);
  assert.ok(visible.length >= 1);
  for (const w of visible) assert.match(xdotool('getwindowgeometry', w), /Geometry: 1280x800/);
  await stopHost(host);
});

// The script's clicks are not trusted events, so the shell would take a lock
// set before the editor's first hand-back as the saved state: act after the
// window in which that hand-back is awaited.
const SET = `${HELPERS}
until(ready, () => later(() => {
  q('[data-testid=doc-tab-review]').click();
  later(() => {
    q('[data-testid=doc-btn-protect]').click();
    until(() => q('[data-testid=doc-protect-pwd]'), () => {
      setValue(q('[data-testid=doc-protect-pwd]'), 'tea time');
      setValue(q('[data-testid=doc-protect-pwd2]'), 'tea time');
      later(() => {
        q('[data-testid=doc-protect-ok]').click();
        until(() => !q('[data-testid=doc-protect-dialog]') && q('[data-testid=tab-dirty]'), () => {
          editor().focus();
          log('E2E_SET');
          (function toast(m) {
            const t = q('[data-testid=toast]');
            if (t && /Saved|failed/i.test(t.textContent)) log('E2E_TOAST: ' + t.textContent);
            else if (m > 0) setTimeout(() => toast(m - 1), 100);
          })(600);
        });
      });
    });
  });
}, 2000));`;

const UNLOCK = `${HELPERS}
until(() => q('[data-testid=doc-unlock-input]'), () => {
  log('E2E_LOCKED: ' + editor().getAttribute('contenteditable'));
  setValue(q('[data-testid=doc-unlock-input]'), 'tea time');
  later(() => {
    q('[data-testid=doc-unlock-submit]').click();
    until(() => !q('[data-testid=doc-unlock-dialog]') && editor().getAttribute('contenteditable') === 'true', () => log('E2E_UNLOCKED'));
  });
});`;

test('a lock set and saved with Ctrl+S is asked for by a new host; the right password unlocks; the package holds the record', { skip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'base.docx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: SET });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().includes('E2E_SET') || host.exit, 'the lock set', 60000);
  assert.equal(host.exit, null, host.stderr);
  await focusHostWindow(host);
  assert.equal(await saveByKeys(lines), 'E2E_TOAST: Saved: base.docx');
  await stopHost(host);

  const part = spawnSync('/usr/bin/python3', ['-c', 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read("docProps/quillmere_protect.xml").decode())', file], { encoding: 'utf8' });
  assert.equal(part.status, 0, part.stderr);
  assert.match(part.stdout, /<enabled>true<\/enabled>/);
  assert.match(part.stdout, /<hash>pbkdf2-sha256\$\d+\$[0-9a-f]{32}\$[0-9a-f]{64}<\/hash>/);
  assert.doesNotMatch(part.stdout, /tea time/);

  const again = makeProfile();
  const second = startHost(again, { args: ['--new-window', file], script: UNLOCK });
  const more = () => readText(again.pageLog).split('\n');
  await waitFor(() => more().includes('E2E_UNLOCKED') || second.exit, 'the unlock', 60000);
  assert.equal(second.exit, null, second.stderr);
  assert.ok(more().includes('E2E_LOCKED: false'));
  await stopHost(second);
});
