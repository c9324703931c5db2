// The real host under Xvfb: banner, start-up marker and watchdog record,
// the bridge answering from the window's page, the hand-over from a second
// start, an independent --new-window instance and the confirmed close.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import {
  hasDisplay, hostExe, makeProfile, startHost, stopAll, waitFor, readText, tagged, bannerPort,
} from './lib/host.mjs';

const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

// A window's page reports in about 2 s on an idle machine and ten times that
// at a load average of 45; past 30 s the host's own boot watchdog ends the
// instance, so a page wait ends when its host does and lasts a little beyond.
const PAGE_MS = 45000;
const pageOf = (host, fn) => () => fn() || host.exit;

// Runs in the page: calls bound operations, reports results and the events
// it receives through LogError.
const probe = `(async () => {
  const A = window.host.App;
  const log = (tag, v) => A.LogError(tag + ': ' + JSON.stringify(v));
  window.host.runtime.EventsOn('second-instance-open', (...args) => log('E2E_EVENT', args));
  const settle = (p) => p.then((value) => ({ value }), (e) => ({ error: String(e && e.message) }));
  const out = {
    port: await A.HTTPPort(),
    args: await A.GetStartupArgs(),
    missing: await settle(A.OpenFile('/nonexistent/dir/missing.docx')),
    readMissing: await settle(A.ReadFile('/nonexistent/dir/x.bin')),
    maximised: await A.IsWindowMaximized(),
    ops: Object.keys(A).sort(),
    hostFrozen: Object.isFrozen(window.host),
    drops: [],
  };
  // Native drops reach the callback only over elements marked as targets.
  const zone = document.createElement('div');
  zone.style.cssText = 'position:fixed;left:0;top:0;width:100px;height:100px;--file-drop-target:drop;z-index:99999';
  document.body.appendChild(zone);
  // The shell marks its whole page as a target; this spot says otherwise.
  const off = document.createElement('div');
  off.style.cssText = 'position:fixed;left:450px;top:450px;width:100px;height:100px;--file-drop-target:none;z-index:99999';
  document.body.appendChild(off);
  window.host.runtime.OnFileDrop((x, y, paths) => out.drops.push([x, y, paths]), true);
  window.host.runtime.__drop(10, 10, ['/d/a.docx']);
  window.host.runtime.__drop(500, 500, ['/d/outside.docx']);
  window.host.runtime.OnFileDropOff();
  window.host.runtime.__drop(10, 10, ['/d/after-off.docx']);
  zone.remove();
  off.remove();
  await log('E2E_RESULT', out);
})();`;

test('start-up, bridge, hand-over and an independent window', { skip, timeout: 180000 }, async (t) => {
  const profile = makeProfile();
  const first = startHost(profile, { args: ['/x/a.docx', '/x/b.txt', 'C:\\X.QM', '/x/deck.PPTX'], script: probe });
  await waitFor(() => bannerPort(first) !== null || first.exit, 'the banner');
  const port = bannerPort(first);
  assert.ok(port !== null, `banner missing: ${JSON.stringify(first.stdout)} ${first.stderr}`);

  await waitFor(pageOf(first, () => tagged(profile, 'E2E_RESULT').length), 'the page to call the bridge', PAGE_MS);
  assert.equal(first.exit, null, first.stderr);
  const [result] = tagged(profile, 'E2E_RESULT');
  assert.equal(result.port, port);
  assert.deepEqual(result.args, ['/x/a.docx', 'C:\\X.QM', '/x/deck.PPTX']);
  assert.deepEqual(result.missing, { error: 'open /nonexistent/dir/missing.docx: no such file or directory' });
  assert.deepEqual(result.readMissing, { error: 'open /nonexistent/dir/x.bin: no such file or directory' });
  assert.equal(result.maximised, false);
  assert.equal(result.hostFrozen, true);
  assert.deepEqual(result.drops, [[10, 10, ['/d/a.docx']]]);
  assert.deepEqual(result.ops, [
    'GetClipboardHtml', 'GetStartupArgs', 'HTTPPort', 'IsWindowMaximized', 'LearnWord', 'LogError', 'NewWindow',
    'OpenFile', 'OpenFileDialog', 'ReadFile', 'ReadXLSX', 'SaveFileDialog', 'SetClipboardHtml', 'SpellCheck',
    'Suggest', 'WindowClose', 'WindowMaximize', 'WindowMinimize', 'WindowStartDrag', 'WriteDocument', 'WritePPTX',
    'WriteTextFile', 'WriteXLSX',
  ]);

  // The page loaded: the marker holds the time in milliseconds and the
  // watchdog recorded the good start.
  const marker = readText(join(profile.cacheFolder, 'boot_ok.txt'));
  assert.match(marker, /^\d{13}$/);
  const bootLog = await waitFor(() => readText(join(profile.cacheFolder, 'boot.log')), 'the watchdog record');
  assert.match(bootLog, /^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\] boot ok\n$/);

  // A second start hands its file over and ends at once.
  const started = Date.now();
  const second = startHost(profile, { args: ['  "/tmp/A.DOCX"  '] });
  const exit = await second.exited;
  const elapsed = Date.now() - started;
  assert.deepEqual(exit, { code: 0, signal: null });
  // It ends by itself at once (a few hundred ms even on a loaded machine,
  // most of it loading the window libraries); the bound only catches a hang.
  assert.ok(elapsed < 5000, `second start took ${elapsed} ms`);
  t.diagnostic(`second start: ${elapsed} ms`);
  assert.equal(second.stdout, '');
  const [event] = await waitFor(() => tagged(profile, 'E2E_EVENT').length && tagged(profile, 'E2E_EVENT'),
    'second-instance-open in the first page');
  assert.deepEqual(event, [['/tmp/A.DOCX']]);
  assert.equal(readText(join(profile.cacheFolder, 'pending_open.txt')), '');

  // The same file handed over again (its tab closed meanwhile) opens again,
  // and its line leaves the hand-over file.
  const repeat = startHost(profile, { args: ['/tmp/A.DOCX'] });
  assert.deepEqual(await repeat.exited, { code: 0, signal: null });
  const events = await waitFor(() => tagged(profile, 'E2E_EVENT').length === 2 && tagged(profile, 'E2E_EVENT'),
    'the repeated hand-over in the first page');
  assert.deepEqual(events[1], [['/tmp/A.DOCX']]);
  await waitFor(() => readText(join(profile.cacheFolder, 'pending_open.txt')) === '', 'the hand-over file to empty');

  // A second start without files ends too, and hands nothing over.
  const bare = startHost(profile, { args: [] });
  assert.deepEqual(await bare.exited, { code: 0, signal: null });

  // --new-window: an independent instance with its own window and page.
  const third = startHost(profile, { args: ['--new-window', '/x/c.md'], script: probe });
  await waitFor(pageOf(third, () => tagged(profile, 'E2E_RESULT').length === 2), 'the independent window\'s page', PAGE_MS);
  const results = tagged(profile, 'E2E_RESULT');
  assert.deepEqual(results[1].args, ['/x/c.md']);
  assert.equal(third.exit, null);
  assert.equal(first.exit, null);
  assert.equal(tagged(profile, 'E2E_EVENT').length, 2);
  assert.equal(first.stderr.includes('BOOT WATCHDOG'), false);
});

// Socket inodes ("socket:[N]") a process holds, from /proc/<pid>/fd; the
// standard streams (the test's own pipes, shared on purpose) left out.
function socketInodes(pid) {
  const out = new Set();
  let fds = [];
  try { fds = readdirSync(`/proc/${pid}/fd`); } catch { return out; }
  for (const fd of fds) {
    if (Number(fd) <= 2) continue;
    try {
      const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (m) out.add(m[1]);
    } catch { /* closed meanwhile */ }
  }
  return out;
}
// "tcp 127.0.0.1:port" or "unix path" for a socket inode, for the message.
function describeSocket(inode) {
  for (const [file, kind] of [['/proc/net/tcp', 'tcp'], ['/proc/net/tcp6', 'tcp6']]) {
    for (const line of readText(file).split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f[9] === inode) return `${kind} local ${f[1]} state ${f[3]}`;
    }
  }
  for (const line of readText('/proc/net/unix').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f[6] === inode) return `unix ${f[7] || '(unnamed)'}`;
  }
  return `socket ${inode}`;
}
// Every process as /proc/<pid>/stat tells it (stat only: reading other
// processes' command lines can block on a busy machine).
function processes() {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      out.push({ pid: Number(name), ppid, comm });
    } catch { /* gone meanwhile */ }
  }
  return out;
}
function descendants(pid) {
  const all = processes();
  const found = [];
  const walk = (p) => {
    for (const c of all.filter((x) => x.ppid === p)) {
      found.push(c);
      walk(c.pid);
    }
  };
  walk(pid);
  return found;
}
function homeOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').find((v) => v.startsWith('HOME='))?.slice(5);
  } catch { return undefined; }
}

test('no socket of the host reaches the web view\'s processes or a new window', { skip, timeout: 90000 }, async () => {
  const profile = makeProfile();
  // The page opens a kept-alive connection to the API (an accepted socket in
  // the host), then asks for a new window.
  // The new window's instance runs this script too: only the first one,
  // started with a file, opens another.
  const script = `(async () => {
    const A = window.host.App;
    const port = await A.HTTPPort();
    const r = await fetch('http://127.0.0.1:' + port + '/api/health');
    await A.LogError('E2E_HEALTH: ' + JSON.stringify(await r.json()));
    if ((await A.GetStartupArgs()).length) setTimeout(() => A.NewWindow(), 500);
  })();`;
  const host = startHost(profile, { args: ['--new-window', join(profile.tmp, 'none.md')], script });
  await waitFor(() => tagged(profile, 'E2E_HEALTH').length, 'the page\'s API call');
  const hostPid = host.proc.pid;
  const web = await waitFor(() => {
    const d = descendants(hostPid).filter((p) => /^WebKit(Web|Network)Pr/.test(p.comm));
    return d.length >= 2 && d;
  }, 'the web view\'s processes');
  // The new instance is a grandchild adopted by another process (the
  // intermediate child, still the host's, ends at once).
  const fresh = await waitFor(() => processes().find((p) => p.pid !== hostPid && p.ppid !== hostPid &&
    p.comm === 'quillmere' && homeOf(p.pid) === profile.home), 'the new window\'s instance');
  try {
    // An inherited descriptor stays for the life of the child; WebKit hands
    // its own connections over for a moment while it sets them up.
    const sharedNow = () => {
      const own = socketInodes(hostPid);
      const out = [];
      for (const p of [...web, fresh])
        for (const i of socketInodes(p.pid)) if (own.has(i)) out.push(`${p.comm} (${p.pid}): ${describeSocket(i)}`);
      return out;
    };
    assert.ok(socketInodes(hostPid).size >= 3, 'the host holds its sockets');
    let shared = sharedNow();
    for (let i = 0; i < 50 && shared.length; ++i) {
      await new Promise((r) => setTimeout(r, 100));
      shared = sharedNow();
    }
    assert.deepEqual(shared, [], 'processes started by the host hold its sockets');
  } finally {
    // It holds the test's output pipes: it must end before the test does.
    try { process.kill(fresh.pid, 'SIGKILL'); } catch { /* already gone */ }
  }
});

test('closing asks the page, which confirms with WindowClose', { skip, timeout: 60000 }, async () => {
  const profile = makeProfile();
  const script = `(() => {
    const A = window.host.App;
    window.host.runtime.EventsOn('app-close-requested', async (...args) => {
      await A.LogError('E2E_CLOSE: ' + JSON.stringify(args));
      A.WindowClose();
    });
    // The window's own close request (as the window manager's close button).
    setTimeout(() => window.host.runtime.Quit(), 100);
  })();`;
  const host = startHost(profile, { script });
  const exit = await host.exited;
  assert.deepEqual(exit, { code: 0, signal: null });
  assert.deepEqual(tagged(profile, 'E2E_CLOSE'), [[]]);
});

test('a personal dictionary that cannot be opened ends the start', { skip, timeout: 30000 }, async () => {
  const profile = makeProfile();
  // A folder where the database file should be.
  mkdirSync(join(profile.dataFolder, 'userdict.sqlite'), { recursive: true });
  const host = startHost(profile, { args: ['--new-window'] });
  const exit = await host.exited;
  assert.deepEqual(exit, { code: 1, signal: null });
  assert.match(host.stderr, /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d open user dict: open sqlite: .+\n/m);
  assert.equal(host.stdout, '');
});

// xdotool drives the real pointer on the test display.
function xdotool(...args) {
  const r = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 10000 });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}
function windowPosition(id) {
  const m = /Position: (-?\d+),(-?\d+)/.exec(xdotool('getwindowgeometry', id));
  return [Number(m[1]), Number(m[2])];
}
const noXdotool = spawnSync('xdotool', ['version']).status !== 0;

test('drag regions move the frameless window', { skip: skip || (noXdotool && 'needs xdotool'), timeout: 90000 }, async () => {
  const profile = makeProfile();
  const script = `(() => {
    const bar = document.createElement('div');
    bar.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:120px;z-index:99999;--window-drag:drag;background:#ccd';
    const button = document.createElement('div');
    button.style.cssText = 'position:absolute;left:600px;top:20px;width:200px;height:80px;--window-drag:no-drag;background:#88a';
    bar.appendChild(button);
    document.body.appendChild(bar);
    // After the bridge's own listener: once this reaches the host, so has the bridge's drag message.
    window.addEventListener('mousedown', (e) => { if (e.button === 0) window.host.App.LogError('E2E_PRESS: {}'); });
    window.host.App.LogError('E2E_READY: {}');
  })();`;
  const host = startHost(profile, { args: ['--new-window'], script });
  await waitFor(pageOf(host, () => tagged(profile, 'E2E_READY').length), 'the page', PAGE_MS);
  assert.equal(host.exit, null, host.stderr);
  const id = await waitFor(() => {
    const ids = spawnSync('xdotool', ['search', '--pid', String(host.proc.pid)], { encoding: 'utf8' }).stdout;
    return ids.split('\n').filter(Boolean).find((w) => /Geometry: 1280x800/.test(xdotool('getwindowgeometry', w)));
  }, 'the 1280x800 window');
  const drag = async (x, y) => {
    const [wx, wy] = windowPosition(id);
    const presses = tagged(profile, 'E2E_PRESS').length;
    xdotool('mousemove', String(wx + x), String(wy + y), 'mousedown', '1');
    // The move starts only once the page has told the host of the press; a motion before that is lost.
    await waitFor(() => tagged(profile, 'E2E_PRESS').length > presses, 'the press to reach the host');
    xdotool('mousemove_relative', '--', '120', '70');
    await new Promise((r) => setTimeout(r, 300));
    xdotool('mouseup', '1');
    await new Promise((r) => setTimeout(r, 300));
  };
  const before = windowPosition(id);
  await drag(650, 50);  // on the no-drag control
  assert.deepEqual(windowPosition(id), before);
  await drag(200, 60);  // on the bar
  const after = windowPosition(id);
  assert.ok(after[0] - before[0] >= 100 && after[1] - before[1] >= 50, `window at ${after}, was ${before}`);
});
