// Pagination of a long document in Chromium's editor, beside LibreOffice's
// conversion of the same file to PDF. The .docx comes from
// bench/make_big_docx.sh (about PAGES pages), is read by our host into its
// model (the real host under the X display, GET /api/doc/local) and loaded
// into the editor of the testbed page, as the shell loads a tab.
//
// Two comparisons with LibreOffice, each like with like:
// - whole process: the real host started fresh with the file on its command
//   line (reader, window, page, editor, first pagination of the document in
//   the window's web view), until the process is gone, against
//   `soffice --convert-to pdf` (its own profile, made warm by a first run);
//   best of RUNS each after a first run;
// - warm work: the host's reader on a running host plus the first
//   pagination in an open page, against LibreOffice converting the file to
//   PDF inside a running soffice (bench/libreoffice_warm.py: load and export
//   timed, start-up left out; best of RUNS after a first conversion).
//
// Measured in the editor besides: the first full pagination (from handing
// the document to the editor to the end of the first pass, and that pass
// alone); a full pass again with nothing cached; keystroke to paint at page
// PAGES/2 (from the key event's time stamp to the end of the first frame
// after which no pagination pass or check is pending, which is when that
// frame has painted: 200 keys, in a paragraph and in a table cell); scroll
// frame times from the first page to the last, 1 200 px a frame: the time
// between the frames' own time stamps (the animation-frame callback's
// argument, when each frame began), and beside it the time between two of
// the loop's callbacks, which also moves with how late in its frame each
// callback ran (up to a few milliseconds on a busy core, for a blank page).
// Needs the built host and testbed (`scripts/build`, `cd frontend && npm run
// build:testbed`), pandoc, soffice and python3-uno.
// Run: xvfb-run -a node bench/editor_pagination.mjs [pages] [runs]
// QM_BENCH_MODEL=<file> keeps the host's model in that file and reads it from
// there on later runs (the host and LibreOffice figures are then left out);
// QM_BENCH_NO_LO=1 leaves LibreOffice out.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { bannerPort, makeProfile, readText, startHost, stopHost, waitFor } from '../frontend/e2e/lib/host.mjs';
import { caretAtMiddle, openPaginationPage, settle as settlePage, typeKey, watchKeyToPaint } from './pagination_page.mjs';
import { fetchText } from './shell_page.mjs';
import { sofficePdf } from './soffice_pdf.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const PAGES = Number(process.argv[2] ?? 300);
const RUNS = Number(process.argv[3] ?? 2);
const KEYS = 200;
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
const ms = (v) => `${v.toFixed(1)} ms`;

const saved = process.env.QM_BENCH_MODEL;
const lo = { whole: NaN, warm: null, pages: NaN };
const ours = { whole: NaN, shown: NaN, pages: NaN, readFirst: NaN, readWarm: NaN };
let opened;

/** The real host started with `file`, until its window has paginated it and the process is gone. */
async function hostWholeProcess(profile, file) {
  // Page code run after the bridge: reports once the editor's first pass has laid out more than one page.
  const probe = `(() => {
    const tick = () => {
      const s = window.__pgStats;
      if (s && s.passes > 0 && s.pageCount > 1) window.host.App.LogError('BENCH_PAGINATED ' + JSON.stringify({ at: Date.now(), pages: s.pageCount }));
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  })();`;
  rmSync(profile.pageLog, { force: true });
  const t0 = Date.now();
  const host = startHost(profile, { args: ['--new-window', file], script: probe });
  const line = await waitFor(() => readText(profile.pageLog).split('\n').find((l) => l.startsWith('BENCH_PAGINATED ')) || (host.exit && 'exit'), 'the paginated window', 600000);
  if (line === 'exit') throw new Error(`the host ended: ${host.stderr}`);
  const seen = JSON.parse(line.slice('BENCH_PAGINATED '.length));
  await stopHost(host);
  return { whole: Date.now() - t0, shown: seen.at - t0, pages: seen.pages };
}

if (saved && existsSync(saved)) opened = JSON.parse(readFileSync(saved, 'utf8'));
else {
  // The package.
  const made = spawnSync(join(root, 'bench', 'make_big_docx.sh'), [String(PAGES)], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(made.stderr);
  const file = made.stdout.trim();
  console.log(`package: ${file}`);

  if (process.env.QM_BENCH_NO_LO !== '1') {
    // Whole process: its own profile and home, made warm by a first run.
    const peer = sofficePdf(file);
    const first = peer.convert();
    lo.whole = Math.min(...Array.from({ length: RUNS }, peer.convert));
    lo.pages = peer.pages();
    peer.done();
    console.log(`LibreOffice --convert-to pdf (whole process): first ${ms(first)}, best ${ms(lo.whole)}, ${lo.pages} pages`);
    // Warm: the same conversion inside a running soffice.
    const warm = spawnSync('/usr/bin/python3', [join(root, 'bench', 'libreoffice_warm.py'), 'convert', 'writer_pdf_Export', 'pdf', file, String(RUNS)], { encoding: 'utf8', timeout: 900000 });
    if (warm.status !== 0) throw new Error(warm.stderr);
    lo.warm = JSON.parse(warm.stdout);
    console.log(`LibreOffice in a running soffice: first ${ms(lo.warm.first)}, best ${ms(lo.warm.best)} (load ${ms(lo.warm.load)}, PDF ${ms(lo.warm.store)})`);
  }

  // Our whole process: the real host with the file, a first run warming its profile (dictionary caches).
  const profile = makeProfile();
  const wholeRuns = [];
  for (let i = 0; i <= RUNS; i++) {
    const r = await hostWholeProcess(profile, file);
    console.log(`host whole process, run ${i + 1}: paginated in the window at ${ms(r.shown)}, gone at ${ms(r.whole)}, ${r.pages} pages`);
    if (i > 0) wholeRuns.push(r);
  }
  const bestWhole = wholeRuns.reduce((a, b) => (b.whole < a.whole ? b : a));
  Object.assign(ours, { whole: bestWhole.whole, shown: bestWhole.shown, pages: bestWhole.pages });

  // Our reader, through the real host: its first request, then again on the running host.
  const host = startHost(profile, { args: ['--new-window'] });
  const port = await waitFor(() => bannerPort(host), 'the host banner', 60000);
  const url = `http://127.0.0.1:${port}/api/doc/local?path=${encodeURIComponent(file)}`;
  let t0 = performance.now();
  opened = JSON.parse(await fetchText(url));
  ours.readFirst = performance.now() - t0;
  const again = [];
  for (let i = 0; i < RUNS; i++) {
    t0 = performance.now();
    await fetchText(url);
    again.push(performance.now() - t0);
  }
  ours.readWarm = Math.min(...again);
  await stopHost(host);
  rmSync(profile.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  rmSync(dirname(file), { recursive: true, force: true });
  if (saved) writeFileSync(saved, JSON.stringify(opened));
}

const server = await serveTestbed();
const browser = await launchBrowser();
const page = await openPaginationPage(browser, server);

// The first full pagination.
const first = await page.evaluate(async (doc) => {
  // A new document gives the editor new plugin views, the engine's among
  // them, with counters of their own: its first pass is the one that counts.
  const before = window.__pgStats;
  const passes = before.passes;
  const t0 = performance.now();
  window.__docEditor.load(doc);
  const end = await new Promise((resolve) => {
    const done = () => {
      const s = window.__pgStats;
      return (s !== before ? s.passes > 0 : s.passes > passes) && s.pageCount > 1;
    };
    const poll = () => requestAnimationFrame(() => (done() ? resolve(window.__pgStats.lastPassAt) : poll()));
    poll();
  });
  return { total: end - t0, pass: window.__pgStats.lastPassMs };
}, opened.document);
const settle = () => settlePage(page);
await settle();
const pageCount = await page.evaluate(() => window.__pgStats.pageCount);
console.log(`first pagination: ${ms(first.total)} (pass ${ms(first.pass)}), ${pageCount} pages`);
await page.evaluate(() => window.__pgRecompute(true));
await settle();
const fullPass = await page.evaluate(() => window.__pgStats.lastPassMs);

await watchKeyToPaint(page);

async function typeAt(type) {
  const where = await caretAtMiddle(page, pageCount, type);
  await settle();
  await page.evaluate(() => (window.__lat = []));
  for (let i = 0; i < KEYS; i++) await typeKey(page, i);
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
  const stamped = [];
  let last = performance.now();
  let lastStamp = await new Promise((r) => requestAnimationFrame(r));
  while (el.scrollTop + el.clientHeight < el.scrollHeight - 1) {
    el.scrollTop += 1200;
    const stamp = await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    frames.push(now - last);
    stamped.push(stamp - lastStamp);
    last = now;
    lastStamp = stamp;
  }
  return { frames, stamped };
});

await browser.close();
await server.close();

const warmOurs = ours.readWarm + first.total;
// One frame of a 60 Hz display.
const TICK = 1000 / 60;
const lines = [
  `document: ${opened.document.blocks.length} blocks; editor pages ${pageCount} (in the window ${ours.pages}); LibreOffice pages ${lo.pages}`,
  `whole process: host started with the file until its window has paginated it ${ms(ours.shown)}, until the process is gone ${ms(ours.whole)}`,
  `whole process: LibreOffice --convert-to pdf ${ms(lo.whole)}`,
  `  ratio LibreOffice / ours, whole process: ${(lo.whole / ours.whole).toFixed(1)}`,
  `host reader (GET /api/doc/local): first request ${ms(ours.readFirst)}, on the running host ${ms(ours.readWarm)}`,
  `first pagination, document handed over to the end of the first pass: ${ms(first.total)} (the pass: ${ms(first.pass)})`,
  `warm: our reader on the running host + first pagination ${ms(warmOurs)}; LibreOffice load + PDF in a running soffice ${ms(lo.warm?.best ?? NaN)}`,
  `  ratio LibreOffice / ours, warm work: ${((lo.warm?.best ?? NaN) / warmOurs).toFixed(1)}`,
  `full pass, nothing cached: ${ms(fullPass)}`,
  `keystroke to paint, paragraph on page ${para.where.page}: median ${ms(para.median)}, p95 ${ms(para.p95)}`,
  `keystroke to paint, table cell on page ${cell.where.page}: median ${ms(cell.median)}, p95 ${ms(cell.p95)}`,
  `scroll 1 -> ${pageCount}, ${scroll.frames.length} frames: frame times (between the frames' own time stamps) median ${ms(pct(scroll.stamped, 50))}, p95 ${ms(pct(scroll.stamped, 95))} (${pct(scroll.stamped.map((t) => Math.max(1, Math.round(t / TICK))), 95)} display tick(s) of 16.7 ms; the stamps jitter by 0.1-0.2 ms), frames longer than one tick ${scroll.stamped.filter((t) => t > 1.5 * TICK).length}; callback to callback median ${ms(pct(scroll.frames, 50))}, p95 ${ms(pct(scroll.frames, 95))}`,
];
console.log(lines.join('\n'));
