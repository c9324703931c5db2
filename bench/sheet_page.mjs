// The sheet printing benchmarks' workbook and page: the workbook written by
// bench/make_print_workbook.py (as .xlsx and as the editor's cells), the
// testbed page opened on those cells, and one print from the dialog.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

/** The workbook of `rows` rows in a fresh temporary folder: `xlsx` its path, `sheetsJson` the editor's cells, `remove()` the folder. */
export function makePrintWorkbook(rows, prefix = 'qm-sheet-print-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  const made = spawnSync('/usr/bin/python3', [join(root, 'bench', 'make_print_workbook.py'), String(rows), dir], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(made.stderr);
  return {
    dir,
    xlsx: join(dir, 'sheet.xlsx'),
    sheetsJson: readFileSync(join(dir, 'sheet.json'), 'utf8'),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

/** Counts the page's calls of window.print() instead of opening the system dialog. */
export const countPrints = (page) =>
  page.evaluate(() => {
    window.print = () => {
      const n = window.__printed ?? 0;
      performance.mark(`print:end-${n}`);
      window.__printed = n + 1;
    };
  });

/** The testbed page (1280 × 800) on the injected cells, its prints counted; returns it with its context. */
export async function openSheetPage(browser, testbedUrl, sheetsJson) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript({ content: `window.__benchSheets = ${sheetsJson};` });
  const page = await context.newPage();
  await page.goto(`${testbedUrl}/?demo=spreadsheet&fixture=injected`);
  await page.waitForSelector('[data-testid=sheet-body] [data-cell="0-0"]');
  await countPrints(page);
  return { page, context };
}

/**
 * One print: the print dialog opened from the ribbon, Print pressed as soon
 * as its button is in the page (a click dispatched on it, not Playwright's
 * click, which waits for the dialog's 150 ms entrance animation to settle),
 * window.print() awaited, then (unless `pdf` is false) page.pdf() (A4)
 * under print media, written to `out` when given. A performance mark
 * `print:start-N` is set at the press. Times in ms: `dialog` to the button's
 * appearance, `click` from the press to window.print(), `pdf` the PDF,
 * `print` from the press to the PDF's last byte.
 */
export async function printFromDialog(page, { out, pdf: wantPdf = true } = {}) {
  await page.emulateMedia({ media: 'screen' });
  const before = await page.evaluate(() => window.__printed ?? 0);
  const t0 = performance.now();
  await page.click('[data-testid=sheet-tab-view]');
  await page.click('[data-testid=sheet-btn-print]');
  const button = await page.waitForSelector('[data-testid=print-print]', { state: 'attached' });
  const t1 = performance.now();
  await button.evaluate((b, n) => {
    performance.mark(`print:start-${n}`);
    b.click();
  }, before);
  await page.waitForFunction((n) => window.__printed === n + 1, before);
  const t2 = performance.now();
  let bytes = 0;
  if (wantPdf) {
    await page.emulateMedia({ media: 'print' });
    bytes = (await page.pdf({ format: 'A4', ...(out ? { path: out } : {}) })).length;
  }
  const t3 = performance.now();
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  return { dialog: t1 - t0, click: t2 - t1, pdf: t3 - t2, print: t3 - t1, bytes };
}
