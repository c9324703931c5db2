// The ribbon and context menu in the real window under Xvfb: Copy puts HTML
// on the system clipboard, Paste takes HTML that xclip placed there, and
// View → New window starts a second host.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { hasDisplay, hostExe, makeProfile, readText, startHost, stopAll, stopHost, waitFor } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'lo.docx');
const noXclip = spawnSync('xclip', ['-version']).error !== undefined;
const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : noXclip ? 'needs xclip' : false;
const owned = [];
after(async () => {
  for (const p of owned) if (p.exitCode === null) p.kill('SIGTERM');
  await stopAll();
});

// Shared by the page scripts: the editor once the file shows, a context-menu item run on an element.
const HELPERS = `
const log = (m) => window.host.App.LogError(m);
const editorReady = (then, n = 400) => {
  const ed = document.querySelector('[data-testid=document-host] .ProseMirror');
  if (ed && ed.textContent.includes('Survey results')) then(ed);
  else if (n > 0) setTimeout(() => editorReady(then, n - 1), 100);
};
const menuItem = (target, item) => {
  const r = target.getBoundingClientRect();
  target.dispatchEvent(new MouseEvent('contextmenu', { clientX: r.left + 5, clientY: r.top + 5, button: 2, bubbles: true, cancelable: true }));
  setTimeout(() => document.querySelector('[data-testid=ctx-' + item + ']').click(), 50);
};
`;

const CLIPBOARD = `${HELPERS}
editorReady((ed) => {
  const first = ed.querySelector('h1, p');
  ed.focus();
  const range = document.createRange();
  range.selectNodeContents(first);
  const sel = window.getSelection();
  sel.removeAllRanges();
  sel.addRange(range);
  setTimeout(() => {
    menuItem(first, 'copy');
    setTimeout(() => log('E2E_COPIED'), 500);
    // Waits for the test to place HTML of its own, then pastes it at the end.
    (function poll(n) {
      window.host.App.GetClipboardHtml().then((html) => {
        if (String(html).includes('Pasted bold')) {
          const last = ed.lastElementChild;
          const r = document.createRange();
          r.selectNodeContents(last);
          r.collapse(false);
          sel.removeAllRanges();
          sel.addRange(r);
          setTimeout(() => {
            menuItem(last, 'paste');
            setTimeout(() => log('E2E_BOLD: ' + JSON.stringify([...ed.querySelectorAll('strong')].map((s) => s.textContent))), 800);
          }, 200);
        } else if (n > 0) setTimeout(() => poll(n - 1), 200);
      }, () => n > 0 && setTimeout(() => poll(n - 1), 200));
    })(150);
  }, 300);
});`;

test('context-menu Copy puts text/html on the clipboard; Paste of HTML placed by xclip inserts bold text', { skip, timeout: 120000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'lo.docx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: CLIPBOARD });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().includes('E2E_COPIED') || host.exit, 'the copy', 60000);
  assert.equal(host.exit, null, host.stderr);
  const out = spawnSync('xclip', ['-selection', 'clipboard', '-t', 'text/html', '-o'], { encoding: 'utf8', timeout: 10000 });
  assert.equal(out.status, 0, out.stderr);
  assert.match(out.stdout, /Survey results/);
  assert.match(out.stdout, /<!--StartFragment-->[\s\S]*Survey results[\s\S]*<!--EndFragment-->/);

  // xclip keeps serving the clipboard in the foreground until it is stopped.
  const xclip = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/html', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  owned.push(xclip);
  xclip.stdin.end('<p><b>Pasted bold</b> words</p>');
  await waitFor(() => lines().some((l) => l.startsWith('E2E_BOLD: ')), 'the paste', 40000);
  const bold = JSON.parse(lines().find((l) => l.startsWith('E2E_BOLD: ')).slice('E2E_BOLD: '.length));
  assert.ok(bold.includes('Pasted bold'), JSON.stringify(bold));
  xclip.kill('SIGTERM');
  await stopHost(host);
});

const NEW_WINDOW = `${HELPERS}
editorReady(() => {
  document.querySelector('[data-testid=doc-tab-view]').click();
  setTimeout(() => {
    document.querySelector('[data-testid=doc-btn-newWindow]').click();
    log('E2E_NEW_WINDOW');
  }, 200);
});`;

/** The hosts whose HOME is the profile's, other than the first one. */
function otherHosts(profile, first) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === first) continue;
    try {
      const env = readFileSync(`/proc/${name}/environ`, 'utf8').split('\0');
      const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8');
      if (env.includes(`HOME=${profile.home}`) && cmd.startsWith(hostExe)) out.push(Number(name));
    } catch {
      /* gone, or not ours to read */
    }
  }
  return out;
}

test('View → New window starts a second host whose page renders', { skip, timeout: 120000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'lo.docx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: NEW_WINDOW });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().includes('E2E_NEW_WINDOW') || host.exit, 'the click', 60000);
  await waitFor(() => otherHosts(profile, host.proc.pid).length, 'a second host', 30000);
  let seconds = [];
  try {
    await waitFor(() => lines().filter((l) => l.includes('FRONTEND_RENDERED_OK')).length >= 2, 'the second page', 60000);
  } finally {
    // The launcher's own short-lived forks are gone by now: what is left is the second window.
    seconds = otherHosts(profile, host.proc.pid);
    for (const pid of seconds) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        /* already gone */
      }
    }
  }
  assert.ok(seconds.length >= 1);
  const gone = (pid) => !existsSync(`/proc/${pid}`) || readText(`/proc/${pid}/stat`).split(' ')[2] === 'Z';
  await waitFor(() => seconds.every(gone), 'the second host gone', 10000);
  await stopHost(host);
});
