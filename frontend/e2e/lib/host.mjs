// Starts the real host (build/quillmere) under the X display of the test run,
// with HOME, XDG_CACHE_HOME and TMPDIR in a temporary folder. A test script
// given here runs in the window's page after the bridge (QUILLMERE_TEST_SCRIPT)
// and reports through the bound LogError, which appends to
// <home>/.quillmere/boot.log.
import { spawn, spawnSync } from 'node:child_process';
import { request } from 'node:http';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { frontendDir, serveStatic, waitFor } from './harness.mjs';

export { waitFor };

export const hostExe = process.env.QM_HOST_EXE || join(frontendDir, '..', 'build', 'quillmere');

// Under an X display, each test file gets an X server of its own (Xvfb picks
// a free number), so files run side by side without one window's keys, focus
// or clipboard reaching another's. The shell beside it stops it when this
// process goes, however it goes (its stdin, a pipe from here, closes).
async function ownDisplay() {
  if (!process.env.DISPLAY || spawnSync('sh', ['-c', 'command -v Xvfb']).status !== 0) return;
  const x = spawn('sh', ['-c', 'Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp -noreset 2> /dev/null & x=$!; cat > /dev/null; kill $x'],
    { stdio: ['pipe', 'pipe', 'ignore'] });
  const number = await new Promise((resolve) => {
    let out = '';
    x.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.trim());
    });
    x.on('exit', () => resolve(''));
  });
  x.unref();
  x.stdin.unref();
  x.stdout.unref();
  if (!/^\d+$/.test(number)) throw new Error('Xvfb did not start');
  process.env.DISPLAY = `:${number}`;
  delete process.env.XAUTHORITY;
}
await ownDisplay();

export const hasDisplay = Boolean(process.env.DISPLAY);

// Real X input for window tests: xdotool, and why a test cannot run without it.
const hasXdotool = spawnSync('xdotool', ['version']).status === 0;
export const windowTestSkip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : !hasXdotool ? 'needs xdotool' : false;

export function xdotool(...args) {
  const r = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 10000 });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

/** The host's 1280 × 800 window, found by its process. */
export function hostWindow(host) {
  const ids = spawnSync('xdotool', ['search', '--pid', String(host.proc.pid)], { encoding: 'utf8' }).stdout;
  return ids.split('\n').filter(Boolean).find((w) => /Geometry: 1280x800/.test(xdotool('getwindowgeometry', w)));
}

/** `clicks` X wheel clicks down, 16 ms apart, with the pointer over the middle of the host's window. */
export function wheelOverHostWindow(host, clicks) {
  const pos = /Position: (-?\d+),(-?\d+)/.exec(xdotool('getwindowgeometry', hostWindow(host)));
  xdotool('mousemove', String(Number(pos[1]) + 640), String(Number(pos[2]) + 450));
  spawnSync('xdotool', ['click', '--repeat', String(clicks), '--delay', '16', '5']);
}

/**
 * Readies the host's window for real keys: they go where the pointer is (no
 * window manager here) and to the focused window.
 */
export async function focusHostWindow(host) {
  const win = await waitFor(() => hostWindow(host), 'the window');
  const pos = /Position: (-?\d+),(-?\d+)/.exec(xdotool('getwindowgeometry', win));
  xdotool('mousemove', String(Number(pos[1]) + 640), String(Number(pos[2]) + 780));
  xdotool('windowfocus', win);
  return win;
}

/** Ctrl+S in the window; the toast the page logged as "E2E_TOAST: …" (`lines` reads the page log). */
export async function saveByKeys(lines) {
  xdotool('key', 'ctrl+s');
  await waitFor(() => lines().some((l) => l.startsWith('E2E_TOAST: ')), 'the save toast', 30000);
  return lines().find((l) => l.startsWith('E2E_TOAST: '));
}

export function makeProfile() {
  const root = mkdtempSync(join(tmpdir(), 'qm-host-'));
  const profile = {
    root,
    home: join(root, 'home'),
    cache: join(root, 'cache'),
    tmp: join(root, 'tmp'),
  };
  for (const dir of [profile.home, profile.cache, profile.tmp]) mkdirSync(dir, { recursive: true });
  profile.cacheFolder = join(profile.cache, 'quillmere');
  profile.dataFolder = join(profile.home, '.quillmere');
  profile.pageLog = join(profile.dataFolder, 'boot.log');
  return profile;
}

const running = new Set();

// Starts the host. `script` is page code (a string) run after the bridge;
// `cwd` its working folder (where the host's own dialogs start); `umask` the
// file mode mask it runs under (else this process's).
export function startHost(profile, { args = [], script = '', cwd = undefined, umask = undefined } = {}) {
  const env = {
    ...process.env,
    HOME: profile.home,
    XDG_CACHE_HOME: profile.cache,
    TMPDIR: profile.tmp,
    GSETTINGS_BACKEND: 'memory',
  };
  delete env.XDG_DATA_HOME;
  delete env.QUILLMERE_TEST_SCRIPT;
  delete env.QUILLMERE_TEST_PRINT_PDF;
  // A profile's `printTo`: the PDF file that its window's prints write instead of asking.
  if (profile.printTo) env.QUILLMERE_TEST_PRINT_PDF = profile.printTo;
  if (script) {
    const file = join(profile.root, `script-${Date.now()}-${Math.random().toString(16).slice(2)}.js`);
    writeFileSync(file, script);
    env.QUILLMERE_TEST_SCRIPT = file;
  }
  // The child takes the mask it is forked with.
  const own = umask === undefined ? undefined : process.umask(umask);
  let proc;
  try {
    proc = spawn(hostExe, args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  } finally {
    if (own !== undefined) process.umask(own);
  }
  const host = { proc, stdout: '', stderr: '', exit: null };
  proc.stdout.on('data', (d) => { host.stdout += d; });
  proc.stderr.on('data', (d) => { host.stderr += d; });
  host.exited = new Promise((resolve) => {
    proc.on('exit', (code, signal) => {
      host.exit = { code, signal };
      running.delete(host);
      resolve(host.exit);
    });
  });
  running.add(host);
  return host;
}

export async function stopHost(host) {
  if (!host || host.exit) return;
  host.proc.kill('SIGTERM');
  const t = setTimeout(() => host.proc.kill('SIGKILL'), 3000);
  await host.exited;
  clearTimeout(t);
}

export async function stopAll() {
  await Promise.all([...running].map(stopHost));
}

export function readText(path) {
  return existsSync(path) ? readFileSync(path, 'utf8') : '';
}

// The JSON values that the page logged with `tag`, in order.
export function tagged(profile, tag) {
  return readText(profile.pageLog)
    .split('\n')
    .filter((l) => l.startsWith(tag + ': '))
    .map((l) => JSON.parse(l.slice(tag.length + 2)));
}

export function bannerPort(host) {
  const m = /^Quillmere starting\.\.\.\n {2}Local HTTP: http:\/\/127\.0\.0\.1:(\d+)\n/.exec(host.stdout);
  return m ? Number(m[1]) : null;
}

// For serveStatic: forwards /api to the host at `port` with the host's own
// address as Host (it refuses others), as `vite preview` does.
export function forwardTo(port) {
  return (req, res) => {
    if (!req.url.startsWith('/api/')) return false;
    return new Promise((resolve) => {
      const up = request({ host: '127.0.0.1', port, path: req.url, method: req.method, headers: { ...req.headers, host: `127.0.0.1:${port}` } }, (r) => {
        res.writeHead(r.statusCode, r.headers);
        r.pipe(res);
        r.on('end', () => resolve(true));
      });
      up.on('error', () => { res.writeHead(502); res.end(); resolve(true); });
      req.pipe(up);
    });
  };
}

/** The real host (fresh profile) and the built page served beside it with /api forwarded to it. */
export async function startServedHost({ args = ['--new-window'] } = {}) {
  const profile = makeProfile();
  const host = startHost(profile, { args });
  const port = await waitFor(() => bannerPort(host), 'the host banner');
  const server = await serveStatic(undefined, forwardTo(port));
  return { profile, host, port, server };
}
