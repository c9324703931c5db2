// The shell's page (production build) over our API server, for the page
// benchmarks that time a whole process: build/bench/http_serve_bench
// --readers (the host's server and readers, no window) started fresh, the
// page served on loopback with /api forwarded to it (QM_BENCH_SERVER names
// another server binary), a file opened through
// the page's file chooser as a user opens one.
import { spawn } from 'node:child_process';
import { get } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveStatic } from '../frontend/e2e/lib/harness.mjs';
import { forwardTo } from '../frontend/e2e/lib/host.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

/** Our API server with the readers on a loopback port; `stop()` closes its standard input and waits for it to end. */
export async function startApiServer() {
  const proc = spawn(process.env.QM_BENCH_SERVER || join(root, 'build', 'bench', 'http_serve_bench'), ['--readers'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const gone = new Promise((resolve) => proc.on('exit', resolve));
  const port = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(Number(out.trim()));
    });
    gone.then(() => reject(new Error('http_serve_bench ended')));
  });
  return { port, stop: () => (proc.stdin.end(), gone) };
}

/** The body of a GET answered 200. */
export const fetchText = (url) =>
  new Promise((resolve, reject) => {
    get(url, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => (res.statusCode === 200 ? resolve(Buffer.concat(chunks).toString('utf8')) : reject(new Error(`HTTP ${res.statusCode} from ${url}`))));
    }).on('error', reject);
  });

/** The built page, with /api forwarded to whichever server `target()` names at the time (none: 404). */
export function serveShell(target) {
  return serveStatic(undefined, (req, res) => {
    const api = target();
    return api ? forwardTo(api.port)(req, res) : false;
  });
}

/** Opens `file` in a fresh page of `browser` through the shell's file chooser; resolves once `selector` is shown. */
export async function openInShell(browser, shellUrl, file, selector) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${shellUrl}/`);
  await page.waitForSelector('[data-testid=about-page]');
  await page.setInputFiles('[data-testid=file-input]', file);
  await page.waitForSelector(selector, { timeout: 600000 });
  return { page, context };
}
