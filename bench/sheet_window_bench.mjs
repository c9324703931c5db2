// Big workbooks in the real window (WebKitGTK under Xvfb) beside LibreOffice
// headless, in one run: the shipped host started with the file, timed from
// its start to the first frame that shows the sheet's cells, then Ctrl+S
// from the key to the save's toast once every piece is in; soffice
// --convert-to csv and --convert-to xlsx of the same file, warm profile,
// start-up included. Peak memory: the page process's (WebKitWebProcess)
// rise over its own idle size (the same window with no file), the host's
// peak, soffice's peak (maximum RSS). Also the 100 000 × 20 CSV opened
// beside soffice --convert-to csv of it. The machine's load average (1 min)
// is printed beside every figure. Then the grid scrolled by X wheel clicks:
// the page's requestAnimationFrame intervals, and the same clicks over a
// plain page of static rows in the same window (the window's own floor).
//
// Needs the built host (scripts/build), Xvfb, xdotool, LibreOffice and
// Debian's openpyxl. Run:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/sheet_window_bench.mjs [runs]
// QM_HOST_EXE=<other checkout>/build/quillmere times another build.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeProfile, readText, startHost, stopHost, waitFor, wheelOverHostWindow } from '../frontend/e2e/lib/host.mjs';

const RUNS = Number(process.argv[2] ?? 2);
const here = new URL('.', import.meta.url).pathname;
const work = join(tmpdir(), 'qm-sheet-window-bench');
mkdirSync(work, { recursive: true });
const load = () => loadavg()[0].toFixed(1);
// The window's helper processes may still be writing their caches as it ends.
const drop = (dir) => setTimeout(() => rmSync(dir, { recursive: true, force: true, maxRetries: 5 }), 3000).unref();

// --- the files -----------------------------------------------------------------
const xlsx = join(work, 'big10.xlsx');
if (!existsSync(xlsx)) execFileSync('/usr/bin/python3', [join(here, 'make_workbook.py'), xlsx, '100000', '10']);
const csv = join(work, 'big20.csv');
if (!existsSync(csv)) {
  const words = 'north south east west river bridge county harvest season report total sample'.split(' ');
  const lines = [Array.from({ length: 20 }, (_, c) => `col${c}`).join(',')];
  for (let r = 0; r < 100000; r++) {
    const row = [];
    for (let c = 0; c < 20; c++) {
      const k = c % 5;
      row.push(k === 0 ? r * 20 + c : k === 1 ? ((r * 7919 + c * 104729) % 1000000) / 100 : k === 2 ? `${words[(r + c) % 12]} ${words[(r * 3 + c) % 12]}` : k === 3 ? `item ${r}-${c}` : `2020-01-${String((r % 28) + 1).padStart(2, '0')}`);
    }
    lines.push(row.join(','));
  }
  writeFileSync(csv, lines.join('\n') + '\n');
}

// --- processes -------------------------------------------------------------------
const children = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
};
const descendants = (pid) => children(pid).flatMap((k) => [k, ...descendants(k)]);
const status = (pid, key) => {
  try {
    return Number(new RegExp(`${key}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
  } catch {
    return 0;
  }
};
const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};
const pageProcess = (host) => descendants(host.proc.pid).find((p) => comm(p).startsWith('WebKitWebProces'));

// soffice as a whole process: wall time and maximum RSS (of its largest process).
const office = ['soffice', '-env:UserInstallation=file:///tmp/lo-sheet-window-bench', '--headless'];
function soffice(to, file) {
  const out = join(work, 'out');
  const t0 = Date.now();
  const r = spawnSync('/usr/bin/time', ['-f', '%M', ...office, '--convert-to', to, '--outdir', out, file], { encoding: 'utf8' });
  const ms = Date.now() - t0;
  const kb = Number(r.stderr.trim().split('\n').pop());
  return { ms, mb: kb / 1024, load: load() };
}

// --- the window ------------------------------------------------------------------
// Page code: the frames while `scroller` is scrolled (by X wheel clicks from
// the benchmark): the time between requestAnimationFrame callbacks, from the
// first scroll until a second without one.
const scrollFrames = (scroller) => `{
  const log = (tag, v) => window.host.App.LogError(tag + ' ' + JSON.stringify(v));
  const gaps = [];
  let last = 0, lastScroll = 0;
  document.addEventListener('scroll', () => { lastScroll = performance.now(); }, true);
  const frame = (now) => {
    if (lastScroll && last) gaps.push([now, Math.round((now - last) * 10) / 10]);
    last = now;
    if (lastScroll && now - lastScroll > 1000) {
      // Up to the frame that followed the last scroll.
      const upTo = gaps.findIndex(([t]) => t > lastScroll);
      return log('BENCH_SCROLL', { gaps: gaps.slice(0, upTo < 0 ? gaps.length : upTo + 1).map(([, g]) => g), top: document.querySelector('${scroller}')?.scrollTop });
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  log('BENCH_SCROLL_READY', 1);
}`;

// The window's own floor for scrolling: the same window with no file, its
// page replaced by a plain scrolling box of 5 000 static lines of text (no
// script runs on scroll), scrolled by the same wheel clicks.
const plainProbe = `setTimeout(() => {
  const box = document.createElement('div');
  box.id = 'plain';
  box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;font:13px sans-serif;z-index:99999';
  const row = (r) => '<div style="height:20px;white-space:nowrap">' + Array.from({ length: 20 }, (_, c) => 'item ' + r + '-' + c).join(' ') + '</div>';
  box.innerHTML = Array.from({ length: 5000 }, (_, r) => row(r)).join('');
  // Over the page hidden: painted on the CPU, an overlay's scroll paints
  // again whatever lies beneath it.
  for (const el of document.body.children) el.style.visibility = 'hidden';
  document.body.appendChild(box);
  ${scrollFrames('#plain')}
}, 3000);`;
// Page code: notes when the first cells show (A2 holds text), when every
// piece is in, then presses Ctrl+S and notes the save's toast.
const probe = (save) => `(() => {
  const log = (tag, v) => window.host.App.LogError(tag + ' ' + JSON.stringify(v));
  const q = (s) => document.querySelector(s);
  const out = {};
  const tick = () => {
    const a2 = q('[data-testid=sheet-body] [data-cell="1-0"]');
    if (!out.first && a2 && a2.textContent) out.first = Date.now();
    if (out.first && !out.loaded && !q('[data-testid=spreadsheet-editor][data-loading]')) out.loaded = Date.now();
    if (!out.loaded) return requestAnimationFrame(tick);
    log('BENCH_LOADED', out);
    if (!${save}) return log('BENCH_OPEN', out);
    setTimeout(() => {
      const t = performance.now();
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
      (function saved() {
        const toast = q('[data-testid=toast]')?.textContent ?? '';
        if (!/Saved|failed/i.test(toast)) return setTimeout(saved, 20);
        out.save = Math.round(performance.now() - t);
        out.toast = toast;
        log('BENCH_OPEN', out);
        ${scrollFrames('[data-testid=sheet-grid]')}
      })();
    }, 1000);
  };
  requestAnimationFrame(tick);
})();`;

const idleProbe = `setTimeout(() => window.host.App.LogError('BENCH_IDLE'), 4000);`;

const tagged = (profile, tag) => readText(profile.pageLog).split('\n').filter((l) => l.startsWith(tag + ' ')).map((l) => JSON.parse(l.slice(tag.length + 1)));

async function idleSize() {
  const profile = makeProfile();
  const host = startHost(profile, { args: ['--new-window'], script: idleProbe });
  await waitFor(() => readText(profile.pageLog).includes('BENCH_IDLE') || host.exit, 'the idle page', 60000);
  const web = pageProcess(host);
  const mb = status(web, 'VmRSS');
  await stopHost(host);
  drop(profile.root);
  return mb;
}

// X wheel clicks over the window, about every 16 ms for 5 s; the page's frame intervals.
async function wheel(profile, host) {
  await waitFor(() => tagged(profile, 'BENCH_SCROLL_READY').length, 'the scroll', 30000);
  const l = load();
  wheelOverHostWindow(host, 300);
  const [f] = await waitFor(() => tagged(profile, 'BENCH_SCROLL').length && tagged(profile, 'BENCH_SCROLL'), 'the frames', 30000);
  const g = f.gaps;
  const sorted = [...g].sort((a, b) => a - b);
  return { at: g.indexOf(sorted.at(-1)) + 1, n: g.length, p50: sorted[Math.floor(g.length / 2)], p95: sorted[Math.floor(g.length * 0.95)], over25: (100 * g.filter((x) => x > 25).length) / g.length, over100: g.filter((x) => x > 100).length, max: sorted.at(-1), top: f.top, load: l };
}

async function plainScroll() {
  const profile = makeProfile();
  const host = startHost(profile, { args: ['--new-window'], script: plainProbe });
  const f = await wheel(profile, host);
  await stopHost(host);
  drop(profile.root);
  return f;
}

async function windowRun(file, { save }) {
  const profile = makeProfile();
  const copy = join(profile.root, file.split('/').pop());
  writeFileSync(copy, readFileSync(file));
  const l = load();
  const t0 = Date.now();
  const host = startHost(profile, { args: ['--new-window', copy], script: probe(save) });
  let web = 0, webPeak = 0, hostPeak = 0;
  const sample = setInterval(() => {
    web ||= pageProcess(host) ?? 0;
    if (web) webPeak = Math.max(webPeak, status(web, 'VmHWM'));
    hostPeak = Math.max(hostPeak, status(host.proc.pid, 'VmHWM'));
  }, 100);
  await waitFor(() => tagged(profile, 'BENCH_LOADED').length, 'the open', 600000);
  // The open's peaks, before the save adds its own.
  await new Promise((r) => setTimeout(r, 500));
  const open = { web: webPeak, host: hostPeak };
  const [o] = await waitFor(() => tagged(profile, 'BENCH_OPEN').length && tagged(profile, 'BENCH_OPEN'), 'the save', 600000);
  await new Promise((r) => setTimeout(r, 300));
  clearInterval(sample);
  const scroll = save ? await wheel(profile, host) : null;
  const res = { first: o.first - t0, loaded: o.loaded - t0, save: o.save, toast: o.toast, webPeak: open.web, hostPeak: open.host, saveWebPeak: webPeak, saveHostPeak: hostPeak, load: l, scroll };
  await stopHost(host);
  drop(profile.root);
  return res;
}

// --- one run ---------------------------------------------------------------------
soffice('csv', xlsx); // the profile's first start
const rows = [];
const idle = await idleSize();
console.log(`page process idle: ${idle.toFixed(0)} MB (load ${load()})`);
for (let run = 1; run <= RUNS; run++) {
  const ours = await windowRun(xlsx, { save: true });
  const csvPeer = soffice('csv', xlsx);
  const xlsxPeer = soffice('xlsx', xlsx);
  const csvOurs = await windowRun(csv, { save: false });
  const csvOpenPeer = soffice('csv', csv);
  rows.push({ ours, csvPeer, xlsxPeer, csvOurs, csvOpenPeer });
  const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
  console.log(`run ${run}`);
  console.log(`  100 000 x 10 .xlsx: first cells ${s(ours.first)} (all in ${s(ours.loaded)}), load ${ours.load}; soffice --convert-to csv ${s(csvPeer.ms)}, load ${csvPeer.load}: ratio ${(ours.first / csvPeer.ms).toFixed(2)}`);
  console.log(`  page peak ${ours.webPeak.toFixed(0)} MB (rise ${(ours.webPeak - idle).toFixed(0)} MB), host peak ${ours.hostPeak.toFixed(0)} MB; soffice peak ${csvPeer.mb.toFixed(0)} MB: rise ÷ soffice ${((ours.webPeak - idle) / csvPeer.mb).toFixed(2)}`);
  console.log(`  Ctrl+S ${s(ours.save)} (${ours.toast}), load ${ours.load}; soffice --convert-to xlsx ${s(xlsxPeer.ms)} (${xlsxPeer.mb.toFixed(0)} MB), load ${xlsxPeer.load}: ratio ${(ours.save / xlsxPeer.ms).toFixed(2)}`);
  console.log(`  with the save: page peak ${ours.saveWebPeak.toFixed(0)} MB (rise ${(ours.saveWebPeak - idle).toFixed(0)} MB), host peak ${ours.saveHostPeak.toFixed(0)} MB`);
  const frames = (f) => `load ${f.load}: ${f.n} frame intervals, p50 ${f.p50} ms, p95 ${f.p95} ms, max ${f.max} ms (the ${f.at}th); ${f.over25.toFixed(1)}% over 25 ms, ${f.over100} over 100 ms`;
  console.log(`  wheel scroll (300 clicks, 16 ms apart, to ${ours.scroll.top} px), ${frames(ours.scroll)}`);
  const plain = await plainScroll();
  console.log(`  the same clicks over a plain page of static rows in the same window (to ${plain.top} px), ${frames(plain)}`);
  console.log(`  100 000 x 20 .csv: first cells ${s(csvOurs.first)} (all in ${s(csvOurs.loaded)}), page peak ${csvOurs.webPeak.toFixed(0)} MB (rise ${(csvOurs.webPeak - idle).toFixed(0)} MB), load ${csvOurs.load}; soffice --convert-to csv ${s(csvOpenPeer.ms)} (${csvOpenPeer.mb.toFixed(0)} MB), load ${csvOpenPeer.load}: ratio ${(csvOurs.first / csvOpenPeer.ms).toFixed(2)}`);
}
rmSync(join(work, 'out'), { recursive: true, force: true });
