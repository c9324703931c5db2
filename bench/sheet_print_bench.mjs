// Printing a 10 000-row sheet to PDF: the spreadsheet editor in Debian's
// Chromium (the testbed page) beside LibreOffice headless converting the same
// workbook, in the same run.
//
//   (cd frontend && npm run build:testbed) && node bench/sheet_print_bench.mjs [rows] [runs]
//
// The workbook (10 columns: whole numbers, decimals, amounts, percents, dates,
// texts, each with its number format) is written by openpyxl into a temporary
// folder together with the same cells as the editor holds them. Ours: the
// Print button of the print dialog (which lays out the whole used range as
// one table) and page.pdf() under print media; warm is that call alone in a
// page already open, whole process is starting Chromium, loading the page and
// printing. LibreOffice: `soffice --convert-to pdf` of the .xlsx, a whole
// process with its own profile. Each is the best of three runs.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';

const ROWS = Number(process.argv[2] ?? 10000);
const RUNS = Number(process.argv[3] ?? 3);
const dir = mkdtempSync(join(tmpdir(), 'qm-sheet-print-bench-'));

const make = `
import datetime, json, random, sys
import openpyxl
rows, out = int(sys.argv[1]), sys.argv[2]
random.seed(11)
words = "north south east west river bridge county harvest season report".split()
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
cells = {}
codes = [(None, None), ("0.00", "0.00"), ("#,##0.00", "thousands2"), ("\\u00a5#,##0.00", "currency"), ("0.00%", "percent2"),
         ("yyyy-mm-dd", "yyyy-mm-dd"), (None, None), ("0", "int"), ("#,##0", "#,##0"), (None, None)]
for r in range(rows):
    for c in range(10):
        code, token = codes[c]
        if c in (0, 7): v = r * 10 + c
        elif c in (1, 2, 3, 8): v = round(random.random() * 100000, 2)
        elif c == 4: v = round(random.random(), 4)
        elif c == 5: v = 40000 + r % 5000
        else: v = random.choice(words) + " " + random.choice(words)
        cell = ws.cell(row=r + 1, column=c + 1, value=v)
        if code: cell.number_format = code
        rec = {"value": str(v)}
        if token: rec["fmt"] = token
        cells[f"{r}-{c}"] = rec
wb.save(out + "/sheet.xlsx")
json.dump([{"name": "Data", "cells": cells}], open(out + "/sheet.json", "w"))
`;
const made = spawnSync('/usr/bin/python3', ['-c', make, String(ROWS), dir], { encoding: 'utf8' });
if (made.status !== 0) throw new Error(made.stderr);
const sheetsJson = readFileSync(join(dir, 'sheet.json'), 'utf8');

const server = await serveTestbed();

/** Opens the page on the workbook; returns it with its context. */
async function openPage(browser) {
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
  return { page, context };
}

/** Print from the dialog, then the PDF under print media; ms and bytes. */
async function printOnce(page, out) {
  await page.emulateMedia({ media: 'screen' });
  const before = await page.evaluate(() => window.__printed ?? 0);
  const t0 = performance.now();
  await page.click('[data-testid=sheet-tab-view]');
  await page.click('[data-testid=sheet-btn-print]');
  await page.click('[data-testid=print-print]');
  await page.waitForFunction((n) => window.__printed === n + 1, before);
  await page.emulateMedia({ media: 'print' });
  const pdf = await page.pdf({ format: 'A4', path: out });
  const t1 = performance.now();
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  return { ms: t1 - t0, bytes: pdf.length };
}

const best = (list) => Math.min(...list);
const note = (text) => process.stderr.write(`${text}\n`);
try {
  // Warm: one page, three prints.
  const browser = await launchBrowser();
  const { page, context } = await openPage(browser);
  note('page open');
  const warm = [];
  let bytes = 0;
  for (let i = 0; i < RUNS; i++) {
    const r = await printOnce(page, join(dir, 'ours.pdf'));
    note(`warm print ${i + 1}: ${r.ms.toFixed(0)} ms`);
    warm.push(r.ms);
    bytes = r.bytes;
  }
  const pages = /Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [join(dir, 'ours.pdf')], { encoding: 'utf8' }).stdout)?.[1];
  const lastRow = spawnSync('pdftotext', [join(dir, 'ours.pdf'), '-'], { encoding: 'utf8' }).stdout.includes(String((ROWS - 1) * 10));
  await context.close();
  await browser.close();

  // Whole process: Chromium started, the page loaded, printed.
  const whole = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    const b = await launchBrowser();
    const { page: p } = await openPage(b);
    await printOnce(p, join(dir, 'ours.pdf'));
    await b.close();
    whole.push(performance.now() - t0);
  }

  // LibreOffice, whole process, its own profile and home.
  const lo = [];
  let loPages = '?';
  for (let i = 0; i < RUNS; i++) {
    const work = mkdtempSync(join(dir, 'lo-'));
    const t0 = performance.now();
    const r = spawnSync('soffice', [`-env:UserInstallation=file://${work}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', work, join(dir, 'sheet.xlsx')],
      { env: { ...process.env, HOME: work }, encoding: 'utf8' });
    lo.push(performance.now() - t0);
    if (r.status !== 0) throw new Error(r.stderr);
    loPages = /Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [join(work, 'sheet.pdf')], { encoding: 'utf8' }).stdout)?.[1];
  }

  console.log(`sheet: ${ROWS} rows × 10 columns, ${statSync(join(dir, 'sheet.xlsx')).size} bytes as .xlsx; Chromium ${(await (async () => { const b = await launchBrowser(); const v = b.version(); await b.close(); return v; })())}`);
  console.log(`ours, warm (Print to PDF bytes): best ${best(warm).toFixed(0)} ms of ${warm.map((v) => v.toFixed(0)).join(', ')}; ${pages} pages, ${bytes} bytes, last row printed: ${lastRow}`);
  console.log(`ours, whole process (Chromium start, page load, print): best ${best(whole).toFixed(0)} ms`);
  console.log(`LibreOffice --convert-to pdf, whole process: best ${best(lo).toFixed(0)} ms; ${loPages} pages`);
  console.log(`ratio LibreOffice / ours: whole process ×${(best(lo) / best(whole)).toFixed(2)}, against our warm print ×${(best(lo) / best(warm)).toFixed(2)}`);
} finally {
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
