// Contents on a long document in Chromium: the document editor of the testbed
// page on about 300 pages with 600 headings. Times generateTOC (ids, nodes,
// one transaction and its dispatch), the contents page-number refresh after a
// pagination report on a settled page (every entry's page changed), and keystroke to paint with
// the navigation pane shown. The first generateTOC of a page also renews the
// headings' ids and is reported apart. The typing click lands on a contents
// entry, which jumps to its heading: the keys go into that heading, so the
// pane's row for it changes with every key.
// Needs the built testbed: `cd frontend && npm run build:testbed`.
// Run: node bench/doc_contents_bench.mjs [runs]
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { addKeystrokes, keystrokeFigures, keystrokes, openDocEditor, surveyText as text, typeTimed } from './doc_page.mjs';
import { pct } from './trace.mjs';
import { settle } from './pagination_page.mjs';

const HEADINGS = 600;
const KEYS = 200;
const runs = Number(process.argv[2] ?? 2);

function documentOf() {
  const blocks = [{ inline: [{ content: 'Opening' }] }];
  for (let h = 0; h < HEADINGS; h++) {
    blocks.push({ level: h % 3 === 0 ? 1 : 2, inline: [{ content: `Section ${h + 1}` }] });
    for (let i = 0; i < 4; i++) blocks.push({ inline: [{ content: text(h * 4 + i) }] });
  }
  return { meta: { title: 'Bench' }, blocks };
}

const server = await serveTestbed();
const browser = await launchBrowser();
const toc = [];
const tocFirst = [];
const tocFirstDispatched = [];
const refresh = [];
const tocDispatched = [];
const refreshDispatched = [];
const keys = keystrokes();
let pages = 0;
try {
  const doc = documentOf();
  for (let r = 0; r < runs; r++) {
    const page = await openDocEditor(browser, server, doc, HEADINGS * 5);
    await page.waitForTimeout(1500);
    pages = await page.evaluate(() => document.querySelectorAll('[data-testid=pg-paper]').length);
    for (let i = 0; i < 3; i++) {
      const [a, c2] = await page.evaluate(() => {
        const { view } = window.__docEditor.handle;
        const c = window.__docEditor.contents;
        view.dispatch(view.state.tr.setSelection(c.selectionAt(view.state, 1)));
        const t0 = performance.now();
        const ids = c.ensureHeadingIds(view.state);
        if (ids) view.dispatch(ids);
        const tr = c.tocTransaction(view.state, null, 'Contents');
        const built = performance.now() - t0;
        view.dispatch(tr);
        return [built, performance.now() - t0];
      });
      // A report comes after a pass: the refresh is timed on a settled page.
      await settle(page);
      const [b, d] = await page.evaluate(() => {
        const { view } = window.__docEditor.handle;
        const c = window.__docEditor.contents;
        // A report that moves every block one page on.
        const shifted = Array.from({ length: view.state.doc.childCount }, (_, k) => k + 1 + Math.round(Math.random() * 9));
        const t0 = performance.now();
        const tr2 = c.updateTocPageNumbers(view.state, shifted);
        const refreshBuilt = performance.now() - t0;
        if (tr2) view.dispatch(tr2);
        return [refreshBuilt, performance.now() - t0];
      });
      await settle(page);
      // The first call of a page also gives the 600 headings their ids, a step of its own.
      (i === 0 ? tocFirstDispatched : tocDispatched).push(c2);
      refreshDispatched.push(d);
      (i === 0 ? tocFirst : toc).push(a);
      refresh.push(b);
    }
    // The contents back at the pages the pagination gives, as a report would set them: the typing
    // below is timed apart from the made-up numbers of the refresh figure.
    await page.evaluate(() => {
      const { view } = window.__docEditor.handle;
      const tr = window.__docEditor.contents.updateTocPageNumbers(view.state, window.__pgStats.blockPages);
      if (tr) view.dispatch(tr.setMeta('addToHistory', false));
    });
    await settle(page);
    await page.click('[data-testid=doc-tab-view]');
    const on = await page.getAttribute('[data-testid=doc-btn-showNav]', 'data-active');
    if (!on) await page.click('[data-testid=doc-btn-showNav]');
    await page.waitForSelector('[data-testid=doc-nav-pane]');
    await page.click('[data-testid=document-host] .ProseMirror > p:nth-of-type(40)');
    addKeystrokes(keys, await typeTimed(page, KEYS));
    await page.click('[data-testid=doc-btn-showNav]');
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
const fmt = (list) => `p50 ${pct(list, 50).toFixed(1)} ms, p95 ${pct(list, 95).toFixed(1)} ms, max ${Math.max(...list).toFixed(1)} ms`;
console.log(`${pages} pages, ${HEADINGS} headings, ${runs} runs`);
console.log(`generateTOC, the first on a document without heading ids (the ids' step dispatched, then the transaction): ${fmt(tocFirst)}   target < 100 ms`);
console.log(`generateTOC again (ids in place), the transaction: ${fmt(toc)}   target < 100 ms`);
console.log(`generateTOC with its dispatch (view update, plugins, emission): first ${fmt(tocFirstDispatched)}; again ${fmt(tocDispatched)}`);
console.log(`page-number refresh after a report, the transaction: ${fmt(refresh)}   target < 10 ms`);
console.log(`page-number refresh with its dispatch: ${fmt(refreshDispatched)}`);
console.log(`navigation pane shown: ${keystrokeFigures(keys)}; max ${Math.max(...keys.latency).toFixed(1)} ms   target: work p95 < 16 ms`);
