// The warm print of a 10 000-row sheet in two builds of the page, pressed
// alternately: each build's testbed page (the benchmark's cells injected) in
// a browser of its own, one press each in turn, so both see the same minutes
// of the machine's load. Two pages in one browser would share a renderer
// (they are the same site) and their work would interleave. Per build: the
// best and median total of the benchmark's warm steps (the dialog opened,
// Print, page.pdf() under print media), and the medians of each step.
//
//   node bench/sheet_print_ab.mjs [rounds] FRONTEND_A FRONTEND_B
//
// FRONTEND_* are frontend folders with dist/ and dist-testbed/ built, e.g.
// /work/wt/base/frontend and frontend.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, serveStatic } from '../frontend/e2e/lib/harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const ROUNDS = Number(process.argv[2] ?? 10);
const builds = process.argv.slice(3, 5).map((d) => resolve(d));
if (builds.length !== 2) throw new Error('two frontend folders');
const dir = mkdtempSync(join(tmpdir(), 'qm-sheet-print-ab-'));
const made = spawnSync('/usr/bin/python3', [join(root, 'bench', 'make_print_workbook.py'), '10000', dir], { encoding: 'utf8' });
if (made.status !== 0) throw new Error(made.stderr);
const sheetsJson = readFileSync(join(dir, 'sheet.json'), 'utf8');

const open = [];
try {
  for (const d of builds) {
    const server = await serveStatic([join(d, 'dist-testbed'), join(d, 'dist')]);
    const browser = await launchBrowser();
    open.push({ server, browser });
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript({ content: `window.__benchSheets = ${sheetsJson};` });
    const page = await context.newPage();
    await page.goto(`${server.url}/?demo=spreadsheet&fixture=injected`);
    await page.waitForSelector('[data-testid=sheet-body] [data-cell="0-0"]');
    await page.evaluate(() => {
      window.print = () => {
        window.__printed = (window.__printed ?? 0) + 1;
      };
    });
    open[open.length - 1].page = page;
  }
  const times = builds.map(() => []);
  for (let i = 0; i < ROUNDS; i++) {
    for (const k of i % 2 ? [1, 0] : [0, 1]) {
      const { page } = open[k];
      await page.emulateMedia({ media: 'screen' });
      const before = await page.evaluate(() => window.__printed ?? 0);
      const t0 = performance.now();
      await page.click('[data-testid=sheet-tab-view]');
      await page.click('[data-testid=sheet-btn-print]');
      const t1 = performance.now();
      await page.click('[data-testid=print-print]');
      await page.waitForFunction((n) => window.__printed === n + 1, before);
      const t2 = performance.now();
      await page.emulateMedia({ media: 'print' });
      await page.pdf({ format: 'A4' });
      const t3 = performance.now();
      await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
      times[k].push([t3 - t0, t1 - t0, t2 - t1, t3 - t2]);
    }
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const ms = (v) => `${v.toFixed(0)} ms`;
  builds.forEach((d, k) => {
    const t = times[k];
    const step = (j) => ms(median(t.map((x) => x[j])));
    console.log(`${d}: total best ${ms(Math.min(...t.map((x) => x[0])))}, median ${step(0)}; medians: dialog ${step(1)}, Print to window.print() ${step(2)}, page.pdf() ${step(3)}; all ${t.map((x) => x[0].toFixed(0)).join(' ')}`);
  });
} finally {
  for (const { server, browser } of open) {
    await browser.close();
    await server.close();
  }
  rmSync(dir, { recursive: true, force: true });
}
