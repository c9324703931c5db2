// Pagination of a long document in Chromium's editor, beside LibreOffice's
// conversion of the same file to PDF. The .docx comes from
// bench/make_big_docx.sh (about PAGES pages), is read by our host into its
// model (the real host under the X display, GET /api/doc/local) and loaded
// into the editor of the testbed page, as the shell loads a tab.
//
// Measured: the first full pagination (from handing the document to the
// editor to the end of the first pass, and that pass alone); a full pass
// again with nothing cached; keystroke to paint at page PAGES/2 (from the key
// event's time stamp to the end of the first frame after which no
// pagination pass or check is pending, which is when that frame has painted:
// 200 keys, in a paragraph and in a table cell); scroll frame times from the
// first page to the last.
// Needs the built host and testbed (`scripts/build`, `cd frontend && npm run
// build:testbed`), pandoc and soffice.
// Run: xvfb-run -a node bench/editor_pagination.mjs [pages]
// QM_BENCH_MODEL=<file> keeps the host's model in that file and reads it from
// there on later runs (the host reader's figure is then left out).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { get } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { bannerPort, makeProfile, startHost, stopHost, waitFor } from '../frontend/e2e/lib/host.mjs';
import { installHost } from '../frontend/e2e/lib/hostDouble.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const PAGES = Number(process.argv[2] ?? 300);
const KEYS = 200;
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
const ms = (v) => `${v.toFixed(1)} ms`;

const saved = process.env.QM_BENCH_MODEL;
let loMs = NaN;
let loPages = NaN;
let readMs = NaN;
let t;
let opened;
if (saved && existsSync(saved)) opened = JSON.parse(readFileSync(saved, 'utf8'));
else {
  // The package.
  const made = spawnSync(join(root, 'bench', 'make_big_docx.sh'), [String(PAGES)], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(made.stderr);
  const file = made.stdout.trim();
  console.log(`package: ${file}`);

  // LibreOffice: the whole conversion to PDF, its own profile and home
  // (QM_BENCH_NO_LO=1 leaves it out while working on the rest).
  if (process.env.QM_BENCH_NO_LO !== '1') {
    const lo = mkdtempSync(join(tmpdir(), 'qm-bench-lo-'));
    t = performance.now();
    const conv = spawnSync('soffice', [`-env:UserInstallation=file://${lo}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', lo, file], {
      encoding: 'utf8', env: { ...process.env, HOME: lo }, timeout: 600000,
    });
    loMs = performance.now() - t;
    if (conv.status !== 0) throw new Error(conv.stderr);
    loPages = Number(/Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [join(lo, 'big.pdf')], { encoding: 'utf8' }).stdout)?.[1]);
    rmSync(lo, { recursive: true, force: true });
    console.log(`LibreOffice --convert-to pdf (whole process): ${ms(loMs)}, ${loPages} pages`);
  }

  // Our reader, through the real host.
  const profile = makeProfile();
  const host = startHost(profile, { args: ['--new-window'] });
  const port = await waitFor(() => bannerPort(host), 'the host banner', 60000);
  t = performance.now();
  opened = await new Promise((resolve, reject) => {
    get(`http://127.0.0.1:${port}/api/doc/local?path=${encodeURIComponent(file)}`, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => resolve(JSON.parse(Buffer.concat(chunks).toString('utf8'))));
    }).on('error', reject);
  });
  readMs = performance.now() - t;
  await stopHost(host);
  rmSync(profile.root, { recursive: true, force: true });
  rmSync(dirname(file), { recursive: true, force: true });
  if (saved) writeFileSync(saved, JSON.stringify(opened));
}

const server = await serveTestbed();
const browser = await launchBrowser();
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
await installHost(page, async () => null, ['LogError']);
await page.goto(`${server.url}/?demo=doc-editor`);
await page.waitForFunction(() => window.__docEditor?.handle?.view && window.__pgStats);
await page.evaluate(() => document.fonts.ready);

// The first full pagination.
const first = await page.evaluate(async (doc) => {
  const passes = window.__pgStats.passes;
  const t0 = performance.now();
  window.__docEditor.load(doc);
  const end = await new Promise((resolve) => {
    const poll = () => requestAnimationFrame(() => (window.__pgStats.passes > passes && window.__pgStats.pageCount > 1 ? resolve(window.__pgStats.lastPassAt) : poll()));
    poll();
  });
  return { total: end - t0, pass: window.__pgStats.lastPassMs };
}, opened.document);
const settle = () =>
  page.evaluate(async () => {
    let quiet = 0;
    while (quiet < 30) {
      await new Promise((r) => requestAnimationFrame(r));
      quiet = window.__pgStats.pending ? 0 : quiet + 1;
    }
  });
await settle();
const pageCount = await page.evaluate(() => window.__pgStats.pageCount);
console.log(`first pagination: ${ms(first.total)} (pass ${ms(first.pass)}), ${pageCount} pages`);
await page.evaluate(() => window.__pgRecompute(true));
await settle();
const fullPass = await page.evaluate(() => window.__pgStats.lastPassMs);

/** Puts the caret into the first block of `type` on the middle page, at its end. */
async function caretAtMiddle(type) {
  return page.evaluate(([pages, kind]) => {
    const view = window.__docEditor.handle.view;
    const bp = window.__pgStats.blockPages;
    const mid = Math.floor(pages / 2);
    let pos = -1;
    let found = -1;
    view.state.doc.forEach((node, offset, i) => {
      if (found >= 0 || !(bp[i] >= mid) || node.type.name !== kind) return;
      found = i;
      if (node.isTextblock && node.textContent.length) pos = offset + 1 + node.content.size;
      node.descendants((n, p) => {
        if (pos < 0 && n.isTextblock && n.textContent.length) pos = offset + 1 + p + 1 + n.content.size;
        return pos < 0;
      });
    });
    if (pos < 0) throw new Error(`no ${kind} with text from page ${mid} on (${bp.length} block pages, last ${bp.at(-1)})`);
    const sel = window.__pmTextSelection(view.state.doc, pos);
    view.dispatch(view.state.tr.setSelection(sel).scrollIntoView());
    view.focus();
    return { block: found, page: bp[found] };
  }, [pageCount, type]);
}
await page.evaluate(() => {
  window.__pmTextSelection = (doc, pos) => {
    const view = window.__docEditor.handle.view;
    const Sel = view.state.selection.constructor;
    return Sel.near(doc.resolve(pos), -1);
  };
  window.__lat = [];
  window.addEventListener('keydown', (e) => {
    const t = e.timeStamp;
    // A task queued from a frame's callbacks runs once that frame has painted.
    const loop = () => requestAnimationFrame(() => setTimeout(() => (window.__pgStats.pending ? loop() : window.__lat.push(performance.now() - t))));
    loop();
  });
});

async function typeAt(type) {
  const where = await caretAtMiddle(type);
  await settle();
  await page.evaluate(() => (window.__lat = []));
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 9 === 8 ? 'Space' : 'KeyE');
    await page.waitForFunction((n) => window.__lat.length >= n, i + 1);
  }
  const lat = await page.evaluate(() => window.__lat);
  await settle();
  return { where, median: pct(lat, 50), p95: pct(lat, 95) };
}
const para = await typeAt('paragraph');
const cell = await typeAt('table');

// Scrolling from the first page to the last.
const scroll = await page.evaluate(async () => {
  const el = document.querySelector('[data-testid=doc-scroll]');
  el.scrollTop = 0;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const frames = [];
  let last = performance.now();
  while (el.scrollTop + el.clientHeight < el.scrollHeight - 1) {
    el.scrollTop += 1200;
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    frames.push(now - last);
    last = now;
  }
  return frames;
});

await browser.close();
await server.close();

const lines = [
  `document: ${opened.document.blocks.length} blocks; editor pages ${pageCount}; LibreOffice pages ${loPages}`,
  `host reader (GET /api/doc/local, whole request): ${ms(readMs)}`,
  `LibreOffice --convert-to pdf (whole process): ${ms(loMs)}`,
  `first pagination, document handed over to the end of the first pass: ${ms(first.total)} (the pass: ${ms(first.pass)})`,
  `  ratio LibreOffice / first pagination: ${(loMs / first.total).toFixed(1)}`,
  `full pass, nothing cached: ${ms(fullPass)}`,
  `keystroke to paint, paragraph on page ${para.where.page}: median ${ms(para.median)}, p95 ${ms(para.p95)}`,
  `keystroke to paint, table cell on page ${cell.where.page}: median ${ms(cell.median)}, p95 ${ms(cell.p95)}`,
  `scroll 1 -> ${pageCount}, ${scroll.length} frames: median ${ms(pct(scroll, 50))}, p95 ${ms(pct(scroll, 95))}`,
];
console.log(lines.join('\n'));
