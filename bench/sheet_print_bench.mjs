// Printing a 10 000-row sheet to PDF: the spreadsheet editor in Debian's
// Chromium beside LibreOffice headless converting the same workbook, in the
// same run.
//
//   scripts/build && (cd frontend && npx vite build && node scripts/copy-vendor.mjs && npm run build:testbed) \
//     && node bench/sheet_print_bench.mjs [rows] [runs]
//
// The workbook (10 columns: whole numbers, decimals, amounts, percents, dates,
// texts, each with its number format) is written by openpyxl
// (bench/make_print_workbook.py) into a temporary folder together with the
// same cells as the editor holds them. Our PDFs must show the first yen
// amount as the format gives it, or the run stops (LibreOffice's default
// column widths show it as ###). Two
// comparisons, each like with like (best of RUNS each, after a first run):
// - whole process: our API server (build/bench/http_serve_bench --readers,
//   the host's server and readers) and Chromium started fresh, the .xlsx
//   opened through the shell page's file chooser (uploaded, read, a sheet
//   tab), the print dialog's Print (which lays out the whole used range as
//   one table) and page.pdf() under print media, both processes gone;
//   against `soffice --convert-to pdf` of the .xlsx (its own profile, made
//   warm by the first run);
// - warm work: from the press on Print (pressed as soon as the dialog's
//   button is in the page) to PDF bytes in a page already open (the testbed
//   page with the same cells), with our reader on the running server beside it,
//   against the same conversion inside a running soffice
//   (bench/libreoffice_warm.py: load and PDF export timed apart).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { fetchText, openInShell, serveShell, startApiServer } from './shell_page.mjs';
import { countPrints, makePrintWorkbook, openSheetPage, printFromDialog } from './sheet_page.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

const ROWS = Number(process.argv[2] ?? 10000);
const RUNS = Number(process.argv[3] ?? 3);
// The generator is a file of its own, so the workbook made by hand
// (bench/make_print_workbook.py ROWS DIR) has the same format codes.
const book = makePrintWorkbook(ROWS, 'qm-sheet-print-bench-');
const { dir, sheetsJson } = book;
// The first cell of the yen column as its code shows it (¥92,421.06).
const yenText = '\u00a5' + Number(JSON.parse(sheetsJson)[0].cells['0-3'].value).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
/** Stops the run when a PDF does not show the yen amount as its format gives it. */
function checkShown(pdf, who) {
  const text = spawnSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).stdout;
  if (!text.includes(yenText)) throw new Error(`${who}: the yen column does not show ${yenText}`);
}

const server = await serveTestbed();

const best = (list) => Math.min(...list);
const note = (text) => process.stderr.write(`${text}\n`);

try {
  // Warm: one page, three prints.
  const browser = await launchBrowser();
  const { page, context } = await openSheetPage(browser, server.url, sheetsJson);
  note('page open');
  const warm = [];
  let bytes = 0;
  for (let i = 0; i < RUNS; i++) {
    const r = await printFromDialog(page, { out: join(dir, 'ours.pdf') });
    note(`warm print ${i + 1}: ${r.print.toFixed(0)} ms from the press (dialog shown after ${r.dialog.toFixed(0)} ms)`);
    warm.push(r.print);
    bytes = r.bytes;
  }
  const pages = /Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [join(dir, 'ours.pdf')], { encoding: 'utf8' }).stdout)?.[1];
  checkShown(join(dir, 'ours.pdf'), 'ours, warm');
  const lastRow = spawnSync('pdftotext', [join(dir, 'ours.pdf'), '-'], { encoding: 'utf8' }).stdout.includes(String((ROWS - 1) * 10));
  await context.close();
  await browser.close();

  // Our whole process: the API server and Chromium started, the file opened
  // through the shell page, printed, both gone; a first run before the best.
  let api = null;
  const shell = await serveShell(() => api);
  const whole = [];
  for (let i = 0; i <= RUNS; i++) {
    const t0 = performance.now();
    api = await startApiServer();
    const b = await launchBrowser();
    const { page: p } = await openInShell(b, shell.url, book.xlsx, '[data-testid=sheet-body] [data-cell="0-0"]');
    await countPrints(p);
    await printFromDialog(p, { out: join(dir, 'whole.pdf') });
    await b.close();
    await api.stop();
    api = null;
    const t = performance.now() - t0;
    note(`whole process ${i + 1}: ${t.toFixed(0)} ms`);
    if (i > 0) whole.push(t);
  }
  await shell.close();
  const wholePages = /Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [join(dir, 'whole.pdf')], { encoding: 'utf8' }).stdout)?.[1];
  checkShown(join(dir, 'whole.pdf'), 'ours, whole process');

  // Our reader on a running server (the warm counterpart of LibreOffice's load).
  api = await startApiServer();
  const reads = [];
  for (let i = 0; i <= RUNS; i++) {
    const t0 = performance.now();
    await fetchText(`http://127.0.0.1:${api.port}/api/doc/local?path=${encodeURIComponent(book.xlsx)}`);
    if (i > 0) reads.push(performance.now() - t0);
  }
  await api.stop();
  api = null;

  // LibreOffice, whole process: its own profile and home, warmed by the first run.
  const work = mkdtempSync(join(dir, 'lo-'));
  const lo = [];
  for (let i = 0; i <= RUNS; i++) {
    const t0 = performance.now();
    const r = spawnSync('soffice', [`-env:UserInstallation=file://${work}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', work, book.xlsx],
      { env: { ...process.env, HOME: work }, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(r.stderr);
    if (i > 0) lo.push(performance.now() - t0);
  }
  const loPages = /Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [join(work, 'sheet.pdf')], { encoding: 'utf8' }).stdout)?.[1];
  // LibreOffice, warm: the same conversion in a running soffice.
  const lw = spawnSync('/usr/bin/python3', [join(root, 'bench', 'libreoffice_warm.py'), 'convert', 'calc_pdf_Export', 'pdf', book.xlsx, String(RUNS)], { encoding: 'utf8' });
  if (lw.status !== 0) throw new Error(lw.stderr);
  const loWarm = JSON.parse(lw.stdout);

  console.log(`sheet: ${ROWS} rows × 10 columns, ${statSync(book.xlsx).size} bytes as .xlsx; Chromium ${(await (async () => { const b = await launchBrowser(); const v = b.version(); await b.close(); return v; })())}`);
  console.log(`ours, warm (from the press on Print to PDF bytes in an open page): best ${best(warm).toFixed(0)} ms of ${warm.map((v) => v.toFixed(0)).join(', ')}; ${pages} pages, ${bytes} bytes, last row printed: ${lastRow}`);
  console.log(`ours, whole process (server and Chromium started, .xlsx opened in the shell, printed, gone): best ${best(whole).toFixed(0)} ms of ${whole.map((v) => v.toFixed(0)).join(', ')}; ${wholePages} pages`);
  console.log(`ours, reader on the running server (GET /api/doc/local): best ${best(reads).toFixed(0)} ms`);
  console.log(`LibreOffice --convert-to pdf, whole process: best ${best(lo).toFixed(0)} ms of ${lo.map((v) => v.toFixed(0)).join(', ')}; ${loPages} pages`);
  console.log(`LibreOffice in a running soffice: load + PDF best ${loWarm.best.toFixed(0)} ms (load ${loWarm.load.toFixed(0)} ms, PDF ${loWarm.store.toFixed(0)} ms; first ${loWarm.first.toFixed(0)} ms)`);
  console.log(`ratio LibreOffice / ours: whole process ×${(best(lo) / best(whole)).toFixed(2)}; warm, read + print ×${(loWarm.best / (best(reads) + best(warm))).toFixed(2)}; warm, print alone against its PDF export ×${(loWarm.store / best(warm)).toFixed(2)}`);
} finally {
  await server.close();
  book.remove();
}
