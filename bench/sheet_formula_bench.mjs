// Formula recalculation on a sheet of 100 000 formulas (F = SUM of its own
// row's A:E, plus column sums), in Debian's Chromium beside LibreOffice
// headless recalculating the same workbook in the same run.
//
//   scripts/build && (cd frontend && npx vite build && node scripts/copy-vendor.mjs && npm run build:testbed) \
//     && node bench/sheet_formula_bench.mjs [rows]
//
// Figures:
// - engine: the page's formula engine alone on the sheet (the testbed's
//   formula-engine demo, best of three page loads): the sheet's cells by
//   column from its map (the one walk over the map at load, which also sizes
//   the grid), a full recalculation from those columns, every formula again
//   on the graph kept, and one input edit;
// - editor: mount of the sheet until the hand-back holds every result, and
//   one typed input (keydown of Enter) until the frame that shows the new sums;
// - LibreOffice: `soffice --convert-to xlsx` of the workbook with formulas
//   minus the same conversion of the workbook holding the results as numbers
//   (best of 5 each, after one warm-up run), so start-up, reading and writing
//   cancel out; and LibreOffice's calculateAll() timed inside its process on
//   the loaded workbook (bench/libreoffice_warm.py recalc), beside our engine
//   evaluating every formula again on the graph it keeps;
// - whole process against whole process: our API server
//   (build/bench/http_serve_bench --readers) and Chromium started fresh, the
//   .xlsx with formulas opened through the shell page's file chooser until
//   the first formula's result is shown (the editor evaluates every formula
//   read from a file in one pass before it shows any), both processes gone;
//   against `soffice --convert-to xlsx` of the same workbook (recalculated
//   on load), best of 3 and 5 after a first run.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { openInShell, serveShell, startApiServer } from './shell_page.mjs';

const ROWS = Number(process.argv[2] ?? 100000);
const here = dirname(fileURLToPath(import.meta.url));
const dir = mkdtempSync(join(tmpdir(), 'qm-formula-bench-'));
const ms = (v) => `${v.toFixed(1)} ms`;

const withF = join(dir, 'formulas.xlsx');
const values = join(dir, 'values.xlsx');
execFileSync('/usr/bin/python3', [join(here, 'make_formula_workbook.py'), withF, String(ROWS)]);
execFileSync('/usr/bin/python3', [join(here, 'make_formula_workbook.py'), values, String(ROWS), '--values']);

/** Our whole process: server and Chromium started, the workbook opened in the shell until F1's result shows, both gone. */
async function wholeProcess(runs) {
  let api = null;
  const shell = await serveShell(() => api);
  const times = [];
  try {
    for (let i = 0; i <= runs; i++) {
      const t0 = performance.now();
      api = await startApiServer();
      const b = await launchBrowser();
      const { page } = await openInShell(b, shell.url, withF, '[data-testid=sheet-body] [data-cell="0-0"]');
      await page.waitForFunction(() => (document.querySelector('[data-testid=sheet-body] [data-cell="0-5"]')?.textContent ?? '').trim() !== '', null, { timeout: 600000 });
      await b.close();
      await api.stop();
      api = null;
      if (i > 0) times.push(performance.now() - t0);
    }
  } finally {
    await api?.stop();
    await shell.close();
  }
  return Math.min(...times);
}

function libreOffice() {
  const env = { ...process.env, HOME: dir };
  const convert = (file) => {
    const out = join(dir, 'out');
    const t = performance.now();
    execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'xlsx', '--outdir', out, file], { env, stdio: 'ignore' });
    return performance.now() - t;
  };
  copyFileSync(values, join(dir, 'warm.xlsx'));
  convert(join(dir, 'warm.xlsx'));
  // Best of five each: at this size the difference is a fraction of either run.
  const best = (file) => Math.min(...Array.from({ length: 5 }, () => convert(file)));
  const f = best(withF);
  const v = best(values);
  // Its own recalculation inside the process, on the workbook loaded.
  const warm = JSON.parse(execFileSync('/usr/bin/python3', [join(here, 'libreoffice_warm.py'), 'recalc', withF, '5'], { encoding: 'utf8' }));
  return { withFormulas: f, values: v, recalc: f - v, again: warm.recalc };
}

const server = await serveTestbed();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  // The engine alone, best of three page loads.
  let engine = null;
  for (let i = 0; i < 3; i++) {
    await page.goto(`${server.url}/?demo=formula-engine&rows=${ROWS}`);
    await page.waitForFunction(() => window.__engine, null, { timeout: 300000 });
    const run = await page.evaluate(() => window.__engine);
    if (!engine || run.full < engine.full) engine = run;
  }

  // The editor: mount until every result is handed back.
  await page.goto(`${server.url}/?demo=spreadsheet&fixture=formulabench&rows=${ROWS}`);
  await page.waitForFunction((rows) => (window.__sheets?.[0]?.cells?.[`${rows}-5`]?.value ?? '') !== '', ROWS, { timeout: 300000 });
  const handback = await page.evaluate(() => window.__handbacks[window.__handbacks.length - 1]);
  const editor = { resultsHandedBack: handback };
  // One input edit: type into B1 and time Enter until the frame after the results.
  const edits = [];
  for (let i = 0; i < 5; i++) {
    await page.locator('[data-testid=sheet-body] [data-cell="0-1"]').click();
    await page.keyboard.type(String(500 + i));
    await page.evaluate(() => {
      window.__editStart = 0;
      window.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter') return;
        window.__editStart = performance.now();
        requestAnimationFrame(() => setTimeout(() => { window.__editMs = performance.now() - window.__editStart; }, 0));
      }, { capture: true, once: true });
      window.__editMs = undefined;
    });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__editMs !== undefined);
    edits.push(await page.evaluate(() => window.__editMs));
  }
  edits.sort((a, b) => a - b);
  editor.edit = edits[Math.floor(edits.length / 2)];
  await context.close();

  const whole = await wholeProcess(3);
  const lo = libreOffice();
  console.log(`rows ${ROWS}: ${ROWS + 6} formulas`);
  console.log(`engine cells by column from the map (load) ${ms(engine.columns)}`);
  console.log(`engine full recalculation (Chromium)      ${ms(engine.full)}   (column sum ${engine.sum})`);
  console.log(`engine every formula again, graph kept     ${ms(engine.again)}`);
  console.log(`engine one input edit (Chromium)          ${ms(engine.edit)}`);
  console.log(`editor mount until results handed back    ${ms(editor.resultsHandedBack)}`);
  console.log(`editor one input edit until repaint (p50) ${ms(editor.edit)}`);
  console.log(`LibreOffice convert with formulas         ${ms(lo.withFormulas)}`);
  console.log(`LibreOffice convert with values           ${ms(lo.values)}`);
  console.log(`LibreOffice recalculation (difference)    ${ms(lo.recalc)}`);
  console.log(`LibreOffice calculateAll in process (best of 5) ${ms(lo.again)}`);
  console.log(`ours whole process (server + Chromium, .xlsx opened, results shown, gone) ${ms(whole)}`);
  console.log(`ratio, whole process: LibreOffice convert with formulas / ours ${(lo.withFormulas / whole).toFixed(2)}`);
  console.log(`ratio engine full / LibreOffice recalc    ${(engine.full / lo.recalc).toFixed(2)}`);
  console.log(`ratio engine columns + full / LibreOffice recalc ${((engine.columns + engine.full) / lo.recalc).toFixed(2)}`);
  console.log(`ratio engine again / LibreOffice calculateAll ${(engine.again / lo.again).toFixed(2)}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
