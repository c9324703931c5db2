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
import { join } from 'node:path';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { openInShell, serveShell, startApiServer } from './shell_page.mjs';
import { countPrints, makePrintWorkbook, openSheetPage, printFromDialog } from './sheet_page.mjs';
import { busyPerWindow } from './trace.mjs';

const ROWS = Number(process.argv[2] ?? 10000);
const PRESSES = Number(process.argv[3] ?? 3);
const SHELL = process.argv[4] === 'shell';
const book = makePrintWorkbook(ROWS, 'qm-sheet-print-cpu-');

const api = SHELL ? await startApiServer() : null;
const server = SHELL ? await serveShell(() => api) : await serveTestbed();
const browser = await launchBrowser();
try {
  let page;
  if (SHELL) {
    ({ page } = await openInShell(browser, server.url, book.xlsx, '[data-testid=sheet-body] [data-cell="0-0"]'));
    await countPrints(page);
  } else ({ page } = await openSheetPage(browser, server.url, book.sheetsJson));
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing'] });
  for (let i = 0; i < PRESSES; i++) await printFromDialog(page, { pdf: false });
  const events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  const spans = busyPerWindow(events, 'print:');
  console.log(`Print's click, ${ROWS} rows${SHELL ? ', .xlsx opened in the shell' : ''}: main-thread CPU ${spans.map((s) => s.cpu.toFixed(0)).join(' / ')} ms (wall inside tasks ${spans.map((s) => s.wall.toFixed(0)).join(' / ')} ms)`);
} finally {
  await browser.close();
  await server.close();
  await api?.stop();
  book.remove();
}
