// The document editor in the real window (WebKitGTK under the X display),
// with Chromium's testbed editor beside it on the same document and
// LibreOffice's conversion of the same file to PDF, in one run. The document
// is the python-docx package of bench/make_big_docx_python.sh (about PAGES
// pages as LibreOffice lays it out), opened from the host's command line as a
// user opens it. Page code (bench/window_doc_page.mjs, run in the window
// through QUILLMERE_TEST_SCRIPT) measures, from the editor's hand-over mark:
// - first pagination: until the engine shows the first decoration set with
//   every break where the settled set has it (and the busy gaps between
//   frames from the first painted page on);
// - keystroke to paint: 100 keys typed through XTest (bench/xkeys.py, one X
//   connection) 100-250 ms apart from 0.5 s after the first page shows, at the
//   end of a paragraph in the middle of the document, each from its sending
//   (and, beside it, from its event's time stamp) to the end of the first
//   painted frame after which no pagination pass or check is pending;
// - document scroll: from the first page to the last, 1 200 px a frame, the
//   intervals between the animation frames' time stamps; then, in the window,
//   300 X wheel clicks 16 ms apart from the top (as bench/sheet_window_bench.mjs
//   sends them to the grid), the intervals from the first scroll to the frame
//   after the last; each beside the same over the text as plain paragraphs.
// Chromium gets the host's model of the same file (GET /api/doc/local) in the
// testbed page, the same page code and the same key timings (keys pressed by
// Playwright). Needs the built host and testbed (`scripts/build`,
// `cd frontend && npm run build:testbed`), xdotool, libXtst, python-docx and soffice.
// Run: xvfb-run -a node bench/window_doc_bench.mjs [pages] [runs]
// QM_BENCH_DOCX=<file> takes that file; QM_BENCH_NO_CHROMIUM=1 and
// QM_BENCH_NO_LO=1 leave those sides out; QM_BENCH_ONLY=paginate|type runs one
// kind of run; QM_HOST_EXE=<other checkout>/build/quillmere times another build.
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { bannerPort, focusHostWindow, makeProfile, readText, startHost, stopHost, waitFor, wheelOverHostWindow } from '../frontend/e2e/lib/host.mjs';
import { installHost } from '../frontend/e2e/lib/hostDouble.mjs';
import { fetchText } from './shell_page.mjs';
import { pct } from './trace.mjs';
import { probeScript, records } from './window_doc_page.mjs';
import { sofficePdf } from './soffice_pdf.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const PAGES = Number(process.argv[2] ?? 300);
const RUNS = Number(process.argv[3] ?? 2);
const KEYS = 100;
const WHEEL_CLICKS = 300;
const START_AFTER_MS = 500;
const QUIET_MS = 3000;
const MIN_BLOCKS = 200;
const only = process.env.QM_BENCH_ONLY ?? '';
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The key schedule: gaps of 100-250 ms (the same every run), a space every ninth key. */
function schedule() {
  let seed = 7;
  const rnd = () => ((seed = (seed * 48271) % 2147483647) / 2147483647);
  return Array.from({ length: KEYS }, (_, i) => ({ gap: 100 + Math.round(rnd() * 150), key: i % 9 === 8 ? 'space' : 'e' }));
}
const KEY_PLAN = schedule();

function makeDocx() {
  if (process.env.QM_BENCH_DOCX) return { file: process.env.QM_BENCH_DOCX, owned: false };
  const made = spawnSync(join(root, 'bench', 'make_big_docx_python.sh'), [String(PAGES)], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(made.stderr);
  return { file: made.stdout.trim(), owned: true };
}

function libreOffice(file) {
  const peer = sofficePdf(file);
  peer.convert();
  const before = load();
  const times = Array.from({ length: RUNS }, peer.convert);
  const pages = peer.pages();
  peer.done();
  return { best: Math.min(...times), times, pages, load: `${before} / ${load()}` };
}

/** One start of the real host with the file and the probe; resolves with its page log's WBENCH records. */
async function windowRun(profile, file, cfg, during) {
  rmSync(profile.pageLog, { force: true });
  const before = load();
  const host = startHost(profile, { args: ['--new-window', file], script: probeScript({ ...cfg, armed: true }) });
  const lines = () => readText(profile.pageLog).split('\n');
  try {
    await during(host, lines);
  } finally {
    await stopHost(host);
  }
  if (host.exit?.code && host.exit.code !== 0 && !host.exit.signal) throw new Error(`the host ended: ${host.stderr}`);
  return { lines: lines(), load: `${before} / ${load()}` };
}

const waitRecord = (lines, kind, ms, host) =>
  waitFor(() => records(lines(), kind)[0] || (host?.exit && Promise.reject(new Error(`the host ended: ${host.stderr}`))), `the ${kind} record`, ms);

/**
 * Key records in order, each timed from its sending to its painted frame
 * (`ms`), beside the page's own figure from the event's time stamp
 * (`stampMs`): WebKitGTK makes a key's time stamp from the X server's time
 * through an estimate of the clocks' offset, which came out tens of
 * milliseconds off either way between runs, so the window's keys are timed
 * from the moment the key went out.
 */
function fromSending(keys, sent) {
  return keys
    .sort((a, b) => a.n - b.n)
    .map((k) => ({ ...k, stampMs: k.ms, ms: sent[k.n] !== undefined ? Math.round((k.end - sent[k.n]) * 10) / 10 : k.ms }));
}

/** 300 X wheel clicks 16 ms apart over the middle of the window (as the grid's benchmark sends them), once the page asks. */
async function wheelWhenAsked(host, lines, name) {
  await waitFor(() => records(lines(), 'wheel-ready').some((r) => r.name === name) || (host.exit && 'exit'), `the ${name} wheel`, 300000);
  wheelOverHostWindow(host, WHEEL_CLICKS);
}

async function windowPaginate(profile, file) {
  let got;
  const run = await windowRun(profile, file, { mode: 'paginate', scroll: true, wheel: true, quietMs: QUIET_MS, minBlocks: MIN_BLOCKS }, async (host, lines) => {
    got = await waitRecord(lines, 'paginated', 600000, host);
    await wheelWhenAsked(host, lines, 'document');
    await wheelWhenAsked(host, lines, 'plain');
    const scrolled = await waitRecord(lines, 'scrolled', 300000, host);
    got.scroll = scrolled.intervals;
    got.plain = scrolled.plain;
    got.wheel = scrolled.wheel;
    got.plainWheel = scrolled.plainWheel;
  });
  return { ...got, load: run.load };
}

/** Sends the key schedule into the X display from `start` (wall clock); resolves with each key's sending time. */
function typeKeys(start) {
  return new Promise((resolve, reject) => {
    const proc = spawn('/usr/bin/python3', [join(root, 'bench', 'xkeys.py'), String(start), ...KEY_PLAN.map((k) => `${k.gap}:${k.key}`)], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    proc.stdout.on('data', (d) => (out += d));
    proc.stderr.on('data', (d) => (err += d));
    proc.on('exit', (code) => (code === 0 ? resolve(JSON.parse(out)) : reject(new Error(`xkeys.py: ${err}`))));
  });
}

/** Types the schedule from 0.5 s after the page reported its first shown frame. */
async function windowType(profile, file) {
  const sent = [];
  let shown;
  let caret = null;
  const run = await windowRun(profile, file, { mode: 'type', minBlocks: MIN_BLOCKS }, async (host, lines) => {
    shown = await waitFor(() => records(lines(), 'shown')[0] || (host.exit && 'exit'), 'the shown record', 600000);
    if (shown === 'exit') throw new Error(`the host ended: ${host.stderr}`);
    await focusHostWindow(host);
    // One X connection sends every key on time and notes when it went out.
    sent.push(...(await typeKeys(shown.at + START_AFTER_MS)));
    await waitFor(() => records(lines(), 'key').length >= KEYS, 'every key timed', 120000).catch(() => {});
    caret = await waitFor(() => records(lines(), 'caret')[0], 'the caret page', 60000).catch(() => null);
  });
  return { keys: fromSending(records(run.lines, 'key'), sent), sent, shown, caret, load: run.load };
}

async function chromiumSide(file) {
  const profile = makeProfile();
  const host = startHost(profile, { args: ['--new-window'] });
  const port = await waitFor(() => bannerPort(host), 'the host banner', 60000);
  const opened = JSON.parse(await fetchText(`http://127.0.0.1:${port}/api/doc/local?path=${encodeURIComponent(file)}`));
  await stopHost(host);
  rmSync(profile.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  const server = await serveTestbed();
  const browser = await launchBrowser();
  const out = { paginate: [], type: [] };
  try {
    const open = async (cfg) => {
      const lines = [];
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      await installHost(page, async (name, args) => {
        if (name === 'LogError') lines.push(String(args[0]));
        return null;
      }, ['LogError']);
      await page.addInitScript(probeScript({ ...cfg, armed: false }));
      await page.goto(`${server.url}/?demo=doc-editor`);
      await page.waitForFunction(() => window.__docEditor?.handle?.view && window.__wbenchArm);
      await page.evaluate(() => document.fonts.ready);
      await page.evaluate((doc) => {
        window.__wbenchArm();
        window.__docEditor.load(doc);
      }, opened.document);
      return { page, lines: () => lines };
    };
    for (let r = 0; r < RUNS; r++) {
      if (only !== 'type') {
        const before = load();
        const { page, lines } = await open({ mode: 'paginate', scroll: true, quietMs: QUIET_MS, minBlocks: MIN_BLOCKS });
        const got = await waitRecord(lines, 'paginated', 600000);
        got.scroll = (await waitRecord(lines, 'scrolled', 300000)).intervals;
        out.paginate.push({ ...got, load: `${before} / ${load()}` });
        await page.close();
      }
      if (only !== 'paginate') {
        const before = load();
        const { page, lines } = await open({ mode: 'type', minBlocks: MIN_BLOCKS });
        const shown = await waitRecord(lines, 'shown', 600000);
        const shownAt = Date.now();
        await sleep(START_AFTER_MS);
        const sent = [];
        for (const k of KEY_PLAN) {
          sent.push(Date.now());
          await page.keyboard.press(k.key === 'space' ? 'Space' : 'KeyE');
          await sleep(k.gap);
        }
        await waitFor(() => records(lines(), 'key').length >= KEYS, 'every key timed', 120000).catch(() => {});
        const caret = await waitFor(() => records(lines(), 'caret')[0], 'the caret page', 60000).catch(() => null);
        out.type.push({ keys: fromSending(records(lines(), 'key'), sent), sent, shown: { ...shown, at: shownAt }, caret, load: `${before} / ${load()}` });
        await page.close();
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  return out;
}

const s = (v) => `${(v / 1000).toFixed(2)} s`;
const ms = (v) => `${v.toFixed(1)} ms`;

function paginationLine(r) {
  const longest = r.gaps.length ? Math.max(...r.gaps.map(([, d]) => d)) : 0;
  return `first page shown ${s(r.shown)}; first set ${s(r.firstSet.pass)}; every break where it settles: dispatched ${s(r.firstRight.pass)}, painted ${s(r.firstRight.painted)}` +
    `${r.rightFromThen.pass !== r.firstRight.pass ? ` (for good from ${s(r.rightFromThen.pass)})` : ''}; settled ${s(r.settled)}; ${r.pages} pages, ${r.breaks} breaks, ${r.sets} sets, ${r.passes} passes; ` +
    `longest busy gap after the first page ${longest} ms, gaps over 100 ms ${r.gaps.filter(([, d]) => d > 100).length}; load ${r.load}`;
}

function scrollLine(intervals, load) {
  const over25 = intervals.filter((t) => t > 25).length;
  return `${intervals.length} frames: p50 ${ms(pct(intervals, 50))}, p95 ${ms(pct(intervals, 95))}, over 25 ms ${((100 * over25) / intervals.length).toFixed(1)} %, over 100 ms ${intervals.filter((t) => t > 100).length}, max ${ms(Math.max(...intervals))}; load ${load}`;
}

function typingLine(t) {
  const lat = t.keys.map((k) => k.ms);
  if (!lat.length) return `no key timed; load ${t.load}`;
  const first = lat.slice(0, 12);
  return `${lat.length} of ${KEYS} keys timed, caret on page ${t.caret?.page ?? '?'} of ${t.caret?.pages ?? '?'} (placed ${t.shown?.caretReady ?? '?'} ms after the first page): p50 ${ms(pct(lat, 50))}, p95 ${ms(pct(lat, 95))}, max ${ms(Math.max(...lat))}, over 100 ms ${lat.filter((v) => v > 100).length}; ` +
    `first 12 keys max ${ms(Math.max(...first))}; keys after the first 12 p50 ${ms(pct(lat.slice(12), 50))} / p95 ${ms(pct(lat.slice(12), 95))}; ` +
    `from the event's time stamp p50 ${ms(pct(t.keys.map((k) => k.stampMs), 50))} / p95 ${ms(pct(t.keys.map((k) => k.stampMs), 95))}; load ${t.load}`;
}

const { file, owned } = makeDocx();
console.log(`package: ${file}; load average at start ${load()}`);
const lo = process.env.QM_BENCH_NO_LO === '1' ? null : libreOffice(file);
if (lo) console.log(`LibreOffice --convert-to pdf: best ${s(lo.best)} (${lo.times.map(s).join(', ')}), ${lo.pages} pages; load ${lo.load}`);

const profile = makeProfile();
const win = { paginate: [], type: [] };
// First starts warm the profile and are left out: the font and dictionary
// caches, and Mesa's shader cache in the cache folder (without it the first
// keys of a fresh profile wait about a second while a shader compiles).
if (only !== 'type') await windowPaginate(profile, file);
if (only !== 'paginate') await windowType(profile, file);
for (let r = 0; r < RUNS; r++) {
  if (only !== 'type') {
    const p = await windowPaginate(profile, file);
    win.paginate.push(p);
    console.log(`window, run ${r + 1}: first pagination: ${paginationLine(p)}`);
    console.log(`window, run ${r + 1}: scroll: ${scrollLine(p.scroll, p.load)}`);
    console.log(`window, run ${r + 1}: the same over the document's text as plain paragraphs: ${scrollLine(p.plain, p.load)}`);
    console.log(`window, run ${r + 1}: ${WHEEL_CLICKS} wheel clicks 16 ms apart (to ${p.wheel.top} px): ${scrollLine(p.wheel.gaps, p.load)}`);
    console.log(`window, run ${r + 1}: the same clicks over the plain paragraphs (to ${p.plainWheel.top} px): ${scrollLine(p.plainWheel.gaps, p.load)}`);
  }
  if (only !== 'paginate') {
    const t = await windowType(profile, file);
    win.type.push(t);
    console.log(`window, run ${r + 1}: keystroke to paint: ${typingLine(t)}`);
    console.log(`  keys (ms): ${t.keys.map((k) => Math.round(k.ms)).join(' ')}`);
  }
}
rmSync(profile.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });

const chromium = process.env.QM_BENCH_NO_CHROMIUM === '1' ? null : await chromiumSide(file);
if (chromium) {
  chromium.paginate.forEach((p, r) => {
    console.log(`Chromium, run ${r + 1}: first pagination: ${paginationLine(p)}`);
    console.log(`Chromium, run ${r + 1}: scroll: ${scrollLine(p.scroll, p.load)}`);
  });
  chromium.type.forEach((t, r) => {
    console.log(`Chromium, run ${r + 1}: keystroke to paint: ${typingLine(t)}`);
    console.log(`  keys (ms): ${t.keys.map((k) => Math.round(k.ms)).join(' ')}`);
  });
}
if (owned) rmSync(dirname(file), { recursive: true, force: true });

// The summary: the real window first, Chromium beside it.
const best = (xs, f) => (xs.length ? Math.min(...xs.map(f)) : NaN);
const worst = (xs, f) => (xs.length ? Math.max(...xs.map(f)) : NaN);
const pooled = (xs) => xs.flatMap((t) => t.keys.map((k) => k.ms));
const pooledScroll = (xs) => xs.flatMap((p) => p.scroll);
const summary = [`== summary (window / Chromium${lo ? ' / LibreOffice' : ''}), load average now ${load()}`];
if (win.paginate.length) summary.push(
  `first pagination, hand-over to every break where it settles: window ${s(best(win.paginate, (p) => p.firstRight.pass))}-${s(worst(win.paginate, (p) => p.firstRight.pass))}` +
    ` / Chromium ${chromium ? `${s(best(chromium.paginate, (p) => p.firstRight.pass))}-${s(worst(chromium.paginate, (p) => p.firstRight.pass))}` : 'n/a'}` +
    `${lo ? ` / LibreOffice --convert-to pdf ${s(lo.best)} (${lo.pages} pages)` : ''}; pages ${win.paginate[0]?.pages ?? '?'} / ${chromium?.paginate[0]?.pages ?? '?'}`,
);
if (win.type.length) {
  const w = pooled(win.type);
  const c = chromium ? pooled(chromium.type) : [];
  summary.push(`keystroke to paint, all keys: window p50 ${ms(pct(w, 50))} / p95 ${ms(pct(w, 95))} / max ${ms(Math.max(...w))}` +
    (c.length ? `; Chromium p50 ${ms(pct(c, 50))} / p95 ${ms(pct(c, 95))} / max ${ms(Math.max(...c))}` : ''));
}
if (win.paginate.length) {
  const w = pooledScroll(win.paginate);
  const c = chromium ? pooledScroll(chromium.paginate) : [];
  summary.push(`scroll frame intervals: window ${scrollLine(w, '')}` + (c.length ? `; Chromium ${scrollLine(c, '')}` : ''));
  summary.push(`the same over plain paragraphs of the text (the window's floor): ${scrollLine(win.paginate.flatMap((p) => p.plain), '')}`);
  summary.push(`wheel clicks: window ${scrollLine(win.paginate.flatMap((p) => p.wheel.gaps), '')}; over the plain paragraphs ${scrollLine(win.paginate.flatMap((p) => p.plainWheel.gaps), '')}`);
}
console.log(summary.join('\n'));
