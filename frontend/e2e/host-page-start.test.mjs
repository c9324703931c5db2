// The real window under Xvfb: the built page starts, reports its start-up
// lines to boot.log in the data folder, opens the file given on the command
// line into a tab and shows the API guide with this instance's address.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { bannerPort, hasDisplay, hostExe, makeProfile, readText, startHost, stopAll, waitFor } from './lib/host.mjs';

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
      document.querySelector('[data-testid=api-button]').click();
      (function api(m) {
        const text = document.querySelector('[data-testid=api-text]');
        const toast = document.querySelector('[data-testid=toast]');
        if (text && toast && /API/.test(toast.textContent)) {
          window.host.App.LogError('E2E_API: ' + JSON.stringify({ tail: text.textContent.slice(-200), head: text.textContent.slice(0, 40), toast: toast.textContent }));
        } else if (m > 0) setTimeout(() => api(m - 1), 100);
      })(100);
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

  // The API button reads the guide from the page's own files and appends this instance's address.
  await waitFor(() => lines().some((l) => l.startsWith('E2E_API: ')), 'the API dialog');
  const api = JSON.parse(lines().find((l) => l.startsWith('E2E_API: ')).slice('E2E_API: '.length));
  const port = bannerPort(host);
  assert.ok(port, host.stdout);
  assert.match(api.head, /^# Quillmere /);
  assert.ok(api.tail.endsWith(`\n---\n\n> **当前运行实例**：BASE = http://127.0.0.1:${port} （立即可用，health 检查 GET http://127.0.0.1:${port}/api/health）\n`), api.tail);
  assert.equal(api.toast, 'API reference copied to clipboard');
});
