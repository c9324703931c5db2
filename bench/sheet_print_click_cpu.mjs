// The script behind the print dialog's Print for a 10 000-row sheet: the
// renderer main thread's CPU time from the press on Print to the page's call
// of window.print() (the table's HTML built, parsed and committed; the
// dialog's fixed 200 ms wait is idle and not counted), from a trace, which
// other work on the machine does not inflate as it does wall time. With
// `shell` the workbook is the .xlsx opened in the shell page over our API
// server (its cells as the host's reader gives them: every key, Calibri 11),
// as the benchmark's whole process opens it; else the testbed page with the
// same cells injected.
//
//   (cd frontend && npm run build:testbed) && node bench/sheet_print_click_cpu.mjs [rows] [presses] [shell]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { openInShell, serveShell, startApiServer } from './shell_page.mjs';
import { busyPerWindow } from './trace.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const ROWS = Number(process.argv[2] ?? 10000);
const PRESSES = Number(process.argv[3] ?? 3);
const SHELL = process.argv[4] === 'shell';
const dir = mkdtempSync(join(tmpdir(), 'qm-sheet-print-cpu-'));
const made = spawnSync('/usr/bin/python3', [join(root, 'bench', 'make_print_workbook.py'), String(ROWS), dir], { encoding: 'utf8' });
if (made.status !== 0) throw new Error(made.stderr);
const sheetsJson = readFileSync(join(dir, 'sheet.json'), 'utf8');

const api = SHELL ? await startApiServer() : null;
const server = SHELL ? await serveShell(() => api) : await serveTestbed();
const browser = await launchBrowser();
try {
  let page;
  if (SHELL) ({ page } = await openInShell(browser, server.url, join(dir, 'sheet.xlsx'), '[data-testid=sheet-body] [data-cell="0-0"]'));
  else {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript({ content: `window.__benchSheets = ${sheetsJson};` });
    page = await context.newPage();
    await page.goto(`${server.url}/?demo=spreadsheet&fixture=injected`);
    await page.waitForSelector('[data-testid=sheet-body] [data-cell="0-0"]');
  }
  await page.evaluate(() => {
    window.print = () => {
      const n = window.__printed ?? 0;
      performance.mark(`print:end-${n}`);
      window.__printed = n + 1;
    };
  });
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing'] });
  for (let i = 0; i < PRESSES; i++) {
    await page.click('[data-testid=sheet-tab-view]');
    await page.click('[data-testid=sheet-btn-print]');
    await page.evaluate((n) => document.querySelector('[data-testid=print-print]')
      .addEventListener('pointerdown', () => performance.mark(`print:start-${n}`), { once: true, capture: true }), i);
    await page.click('[data-testid=print-print]');
    await page.waitForFunction((n) => window.__printed === n + 1, i);
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  }
  const events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  const spans = busyPerWindow(events, 'print:');
  console.log(`Print's click, ${ROWS} rows${SHELL ? ', .xlsx opened in the shell' : ''}: main-thread CPU ${spans.map((s) => s.cpu.toFixed(0)).join(' / ')} ms (wall inside tasks ${spans.map((s) => s.wall.toFixed(0)).join(' / ')} ms)`);
} finally {
  await browser.close();
  await server.close();
  await api?.stop();
  rmSync(dir, { recursive: true, force: true });
}
