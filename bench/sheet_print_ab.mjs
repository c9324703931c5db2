// The warm print of a 10 000-row sheet in two builds of the page, pressed
// alternately: each build's testbed page (the benchmark's cells injected) in
// a browser of its own, one press each in turn, so both see the same minutes
// of the machine's load. Two pages in one browser would share a renderer
// (they are the same site) and their work would interleave. Per build: the
// best and median print, from the press on Print to the PDF (window.print(),
// then page.pdf() under print media), and the medians of each step, the
// dialog's opening before the press among them.
//
//   node bench/sheet_print_ab.mjs [rounds] FRONTEND_A FRONTEND_B
//
// FRONTEND_* are frontend folders with dist/ and dist-testbed/ built, e.g.
// /work/wt/base/frontend and frontend.
import { resolve } from 'node:path';
import { launchBrowser, serveStatic } from '../frontend/e2e/lib/harness.mjs';
import { makePrintWorkbook, openSheetPage, printFromDialog } from './sheet_page.mjs';

const ROUNDS = Number(process.argv[2] ?? 10);
const builds = process.argv.slice(3, 5).map((d) => resolve(d));
if (builds.length !== 2) throw new Error('two frontend folders');
const book = makePrintWorkbook(10000, 'qm-sheet-print-ab-');

const open = [];
try {
  for (const d of builds) {
    const server = await serveStatic([`${d}/dist-testbed`, `${d}/dist`]);
    const browser = await launchBrowser();
    open.push({ server, browser });
    open[open.length - 1].page = (await openSheetPage(browser, server.url, book.sheetsJson)).page;
  }
  const times = builds.map(() => []);
  for (let i = 0; i < ROUNDS; i++) {
    for (const k of i % 2 ? [1, 0] : [0, 1]) {
      const r = await printFromDialog(open[k].page);
      times[k].push([r.print, r.dialog, r.click, r.pdf]);
    }
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const ms = (v) => `${v.toFixed(0)} ms`;
  builds.forEach((d, k) => {
    const t = times[k];
    const step = (j) => ms(median(t.map((x) => x[j])));
    console.log(`${d}: print (from the press) best ${ms(Math.min(...t.map((x) => x[0])))}, median ${step(0)}; medians: dialog shown ${step(1)}, Print to window.print() ${step(2)}, page.pdf() ${step(3)}; all ${t.map((x) => x[0].toFixed(0)).join(' ')}`);
  });
} finally {
  for (const { server, browser } of open) {
    await browser.close();
    await server.close();
  }
  book.remove();
}
