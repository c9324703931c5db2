// The real window under Xvfb: a .pptx file given on the command line is read
// by the host's presentation reader and opens in a slide tab with its slides.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { hasDisplay, hostExe, makeProfile, readText, startHost, stopAll, waitFor } from './lib/host.mjs';

const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

test('a .pptx on the command line opens a slide tab', { skip, timeout: 90000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.root, 'harbour.pptx');
  copyFileSync(join(frontendDir, '..', 'tests', 'fixtures', 'pptx', 'deck.pptx'), file);
  const probe = `(function poll(n) {
    const tab = document.querySelector('[data-testid=tab][data-active=true]');
    const editor = document.querySelector('[data-testid=slide-editor]');
    if (tab && editor && /Harbour Survey 2024/.test(editor.textContent)) {
      window.host.App.LogError('E2E_TAB: ' + JSON.stringify({ title: tab.title, label: tab.textContent, text: editor.textContent }));
    } else if (n > 0) setTimeout(() => poll(n - 1), 100);
  })(300);`;
  const host = startHost(profile, { args: [file], script: probe });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().some((l) => l.startsWith('E2E_TAB: ')) || host.exit, 'the slide tab', 60000);
  assert.equal(host.exit, null, host.stderr);
  const log = lines();
  assert.ok(log.includes(`STARTUP_OPEN_OK: ${file}`), log.join('\n'));
  assert.ok(!log.some((l) => /^(STARTUP_OPEN_FAIL|BOUNDARY|window\.error|unhandledrejection)/.test(l)), log.join('\n'));
  const tab = JSON.parse(log.find((l) => l.startsWith('E2E_TAB: ')).slice('E2E_TAB: '.length));
  assert.equal(tab.title, 'harbour.pptx');
  assert.match(tab.label, /^Slide：harbour\.pptx/);
  for (const title of ['Harbour Survey 2024', 'Findings', 'Site plan']) assert.ok(tab.text.includes(title), tab.text);
});
