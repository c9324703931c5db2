// Shared end-to-end harness: Debian's Chromium driven by playwright-core, and
// a static server for the built page on loopback.
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { existsSync, mkdirSync } from 'node:fs';
import { basename, extname, join, normalize, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

export const frontendDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const distDir = join(frontendDir, 'dist');
export const testbedDir = join(frontendDir, 'dist-testbed');

const MIME = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.md': 'text/markdown; charset=utf-8',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf',
  '.bcmap': 'application/octet-stream', '.pfb': 'application/octet-stream', '.pdf': 'application/pdf',
};

// The soffice argument for a LibreOffice profile of its own at <dir>/profile,
// copied from the one made once per build tree (tests/support/lo-profile.sh):
// a new profile costs soffice seconds of its first start.
export function libreOfficeProfile(dir) {
  const profile = join(dir, 'profile');
  spawnSync(join(frontendDir, '..', 'tests', 'support', 'lo-profile.sh'), [profile], { stdio: 'ignore', timeout: 300000 });
  return `-env:UserInstallation=file://${profile}`;
}

// LibreOffice's own PDF of `file`, written into `dir` (its profile and home
// there too); the PDF's path.
export function libreOfficePdf(file, dir) {
  mkdirSync(join(dir, 'home'), { recursive: true });
  const conv = spawnSync('soffice', ['--headless', libreOfficeProfile(dir), '--convert-to', 'pdf', '--outdir', dir, file],
    { env: { ...process.env, HOME: join(dir, 'home') }, encoding: 'utf8', timeout: 120000 });
  const pdf = join(dir, basename(file).replace(/\.[^.]*$/, '') + '.pdf');
  if (conv.status !== 0 || !existsSync(pdf)) throw new Error(`LibreOffice made no PDF of ${file}: ${conv.stderr}`);
  return pdf;
}

// Playwright gives each launch a fresh temporary profile. Headless Chromium
// still builds its own address bar's suggestion popups as hidden web pages,
// each in a renderer of its own: they took several seconds of processor time
// at every start and kept a core a fifth busy afterwards, beside the page under
// test. The web view the page really runs in has no such UI.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.QM_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup',
    ],
  });
}

async function findFile(roots, rel) {
  for (const root of roots) {
    const file = normalize(join(root, rel));
    if (!file.startsWith(root)) continue;
    try {
      if ((await stat(file)).isFile()) return file;
    } catch { /* try the next root */ }
  }
  return null;
}

// Serves the first of `roots` that has the path (default: the built page) on
// 127.0.0.1 at a free port. `extra(req, res)` may answer a request first
// (return true when it did).
export async function serveStatic(roots = distDir, extra = null) {
  const list = Array.isArray(roots) ? roots : [roots];
  const server = createServer(async (req, res) => {
    try {
      if (extra && (await extra(req, res))) return;
      const url = new URL(req.url, 'http://127.0.0.1');
      let rel = decodeURIComponent(url.pathname);
      if (rel.endsWith('/')) rel += 'index.html';
      const file = await findFile(list, rel);
      if (!file) throw new Error('missing');
      res.writeHead(200, { 'Content-Type': MIME[extname(file).toLowerCase()] || 'application/octet-stream' });
      res.end(await readFile(file));
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('404 page not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, port, close: () => new Promise((r) => server.close(r)) };
}

// The test-only component page over the built page's vendor files:
// open `${url}/?demo=<name>`.
export async function serveTestbed(extra = null) {
  return serveStatic([testbedDir, distDir], extra);
}

/**
 * The testbed server and a browser for the tests of one file: started
 * before the first test, closed after the last. Read `.server` and
 * `.browser` inside the tests.
 */
export function testbedSession() {
  const session = { server: null, browser: null };
  before(async () => {
    session.server = await serveTestbed();
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}

// Polls `fn` until it returns a truthy value; fails after `ms`.
export async function waitFor(fn, what, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Waits until the shell's toast shows `text`. */
export function toastSays(page, text) {
  return page.waitForFunction((t) => document.querySelector('[data-testid=toast]')?.textContent.includes(t), text);
}

/** Drags from the cell holding `fromText` to the one holding `toText` inside `editor`, until `count` cells are selected. */
export async function dragCellSelection(page, editor, fromText, toText, count) {
  const cell = (t) => page.locator(`${editor} td`, { hasText: t });
  const a = await cell(fromText).boundingBox();
  const b = await cell(toText).boundingBox();
  await page.mouse.move(a.x + 10, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + 20, b.y + b.height / 2, { steps: 8 });
  await page.mouse.up();
  await page.waitForFunction((n) => document.querySelectorAll('.ProseMirror td.selectedCell').length === n, count);
}

/** A real PNG of one colour ([r, g, b]), made in memory so tests need no picture files. */
export function solidPng(width, height, rgb = [128, 128, 128]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set(rgb, 1 + x * 3);
  const rows = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}
