// The real window under Xvfb: the built page starts, reports its start-up
// lines to boot.log in the data folder and opens the file given on the
// command line into a tab.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { hasDisplay, hostExe, makeProfile, readText, startHost, stopAll, waitFor } from './lib/host.mjs';

const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

test('the page starts in the real window and opens the command-line file', { skip, timeout: 90000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.root, 'notes.md');
  writeFileSync(file, '# Notes\n\nOpened from the command line.\n');
  // Reports what the shell shows once the tab is there.
  const probe = `(function poll(n) {
    const tab = document.querySelector('[data-testid=tab][data-active=true]');
    const src = document.querySelector('[data-testid=md-source]');
    if (tab && src) {
      window.host.App.LogError('E2E_TAB: ' + JSON.stringify({ title: tab.title, label: tab.textContent, text: src.value }));
    } else if (n > 0) setTimeout(() => poll(n - 1), 100);
  })(300);`;
  const host = startHost(profile, { args: [file], script: probe });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().includes('FRONTEND_RENDERED_OK') || host.exit, 'FRONTEND_RENDERED_OK', 45000);
  assert.equal(host.exit, null, host.stderr);
  await waitFor(() => lines().some((l) => l.startsWith('E2E_TAB: ')), 'the tab');
  const log = lines();
  const at = (line) => log.indexOf(line);
  assert.ok(at('MOUNT_OK') >= 0, log.join('\n'));
  assert.ok(at(`STARTUP_ARGS: ${JSON.stringify([file])}`) > at('MOUNT_OK'), log.join('\n'));
  assert.ok(at(`STARTUP_OPEN_OK: ${file}`) > at(`STARTUP_ARGS: ${JSON.stringify([file])}`), log.join('\n'));
  assert.ok(!log.some((l) => /^(STARTUP_OPEN_FAIL|STARTUP_NO_BINDING|BOUNDARY|window\.error|unhandledrejection)/.test(l)), log.join('\n'));
  const tab = JSON.parse(log.find((l) => l.startsWith('E2E_TAB: ')).slice('E2E_TAB: '.length));
  assert.deepEqual(tab.title, 'notes.md');
  assert.match(tab.label, /^MD：notes\.md/);
  assert.equal(tab.text, '# Notes\n\nOpened from the command line.\n');
});
