// The real window under Xvfb with real key presses: a .docx opened from the
// command line is edited and saved with Ctrl+S; python-docx and LibreOffice
// then read the edit with the rest of the file unchanged.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir, libreOfficeProfile } from './lib/harness.mjs';
import { focusHostWindow, makeProfile, readText, startHost, stopAll, saveByKeys, stopHost, waitFor, windowTestSkip, xdotool } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'lo.docx');
const skip = windowTestSkip;
after(stopAll);


// Once the editor shows the file, focus it and report; then report the toast of the save.
const PROBE = `(function poll(n) {
  const editor = document.querySelector('[data-testid=document-host] .ProseMirror');
  if (editor && editor.textContent.includes('End of the survey.')) {
    editor.focus();
    window.host.App.LogError('E2E_READY');
    (function toast(m) {
      const t = document.querySelector('[data-testid=toast]');
      if (t && /Saved|failed/i.test(t.textContent)) window.host.App.LogError('E2E_TOAST: ' + t.textContent);
      else if (m > 0) setTimeout(() => toast(m - 1), 100);
    })(600);
  } else if (n > 0) setTimeout(() => poll(n - 1), 100);
})(400);`;

test('a .docx edited in the real window and saved with Ctrl+S reads back with the edit and the rest unchanged', { skip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'lo.docx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: PROBE });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().includes('E2E_READY') || host.exit, 'the editor', 60000);
  assert.equal(host.exit, null, host.stderr);

  await focusHostWindow(host);
  xdotool('key', '--delay', '60', 'ctrl+End');
  xdotool('type', '--delay', '60', ' Edited.');
  assert.equal(await saveByKeys(lines), 'E2E_TOAST: Saved: lo.docx');

  const facts = spawnSync('/usr/bin/python3', [join(frontendDir, 'e2e', 'lib', 'docx_facts.py'), file], { encoding: 'utf8' });
  assert.equal(facts.status, 0, facts.stderr);
  const saved = JSON.parse(facts.stdout);
  assert.deepEqual(saved.paragraphs.at(-1), { text: 'End of the survey. Edited.', style: 'Normal' });
  assert.deepEqual(saved.paragraphs[0], { text: 'Survey results', style: 'Heading 1' });
  assert.equal(saved.firstCellSpan, 2);
  assert.deepEqual(saved.comments.map((c) => c.replace(/\s+/g, '')), ['Checkthedistrictnames.Secondline.']);
  assert.match(saved.orientation, /LANDSCAPE/);
  assert.deepEqual(saved.page, [16838, 11906]);
  assert.deepEqual(saved.margins, [1134, 1417, 1190, 1417]);
  assert.equal(saved.footerHasPageField, true);
  assert.equal(saved.title, 'Field Survey');

  // The window is done with: closed before LibreOffice starts, so the two do not share the machine.
  await stopHost(host);
  // LibreOffice reads the edit too (its own profile and home: runs elsewhere must not collide).
  const lo = mkdtempSync(join(profile.root, 'lo-'));
  const convert = spawnSync(
    'soffice',
    [libreOfficeProfile(lo), '--headless', '--convert-to', 'txt:Text', '--outdir', lo, file],
    { encoding: 'utf8', timeout: 120000, env: { ...process.env, HOME: lo } },
  );
  assert.equal(convert.status, 0, convert.stderr);
  assert.match(readFileSync(join(lo, 'lo.txt'), 'utf8'), /End of the survey\. Edited\./);

  const log = lines();
  assert.ok(!log.some((l) => /^(window\.error|unhandledrejection|BOUNDARY)/.test(l)), log.join('\n'));
});
