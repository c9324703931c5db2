// Spelling marks in the real window under Xvfb: a .docx opened from the
// command line is checked through the bound SpellCheck; a page script reports
// the marked texts, the spelling panel's jump and the marks after typing.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { makeProfile, startHost, stopAll, tagged, waitFor, windowTestSkip } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'spelling.docx');
after(stopAll);

const PROBE = `(function poll(n) {
  const log = (tag, value) => window.host.App.LogError(tag + ': ' + JSON.stringify(value));
  const editor = document.querySelector('[data-testid=document-host] .ProseMirror');
  if (!editor || !editor.textContent.includes('wrold')) {
    if (n > 0) setTimeout(() => poll(n - 1), 100);
    return;
  }
  document.querySelector('[data-testid=doc-tab-review]').click();
  setTimeout(() => {
    document.querySelector('[data-testid=document-spellcheck]').click();
    (function marks(m) {
      const els = [...document.querySelectorAll('.spell-error')];
      if (!els.length) {
        if (m > 0) setTimeout(() => marks(m - 1), 100);
        else log('E2E_MARKS', []);
        return;
      }
      log('E2E_MARKS', els.map((e) => e.textContent));
      document.querySelector('[data-testid=spell-badge]').click();
      setTimeout(() => {
        document.querySelectorAll('[data-testid=spell-row]')[1].click();
        log('E2E_JUMP', String(getSelection()));
        document.execCommand('insertText', false, 's');
        setTimeout(() => log('E2E_AFTER', document.querySelectorAll('.spell-error').length), 300);
      }, 300);
    })(400);
  }, 200);
})(400);`;

test('the bound check marks exactly the reported words in the real window', { skip: windowTestSkip, timeout: 120000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'spelling.docx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: PROBE });
  await waitFor(() => tagged(profile, 'E2E_AFTER').length > 0 || tagged(profile, 'E2E_MARKS').some((m) => !m.length) || host.exit, 'the page script', 90000);
  assert.equal(host.exit, null, host.stderr);
  assert.deepEqual(tagged(profile, 'E2E_MARKS'), [['teh', 'wr', 'old']]);
  assert.deepEqual(tagged(profile, 'E2E_JUMP'), ['wrold']);
  assert.deepEqual(tagged(profile, 'E2E_AFTER'), [0]);
});
