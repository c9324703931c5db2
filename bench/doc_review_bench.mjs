// The review tools on a long document in Chromium: about 300 pages with 500
// tracked changes, 200 comments and 100 footnotes, in the testbed's document
// editor. Measured: keystroke to paint with recording on (from the key
// event's time stamp to the end of the next frame), the comment card layout
// of each scroll frame (the pane's own pass, scrolling 600 px a frame from
// the first page to the last), and accept all (from the press to the end of
// the next frame). Beside them, the same keystroke with recording off on a
// page of its own: the editor's plain keystroke, the floor of the first.
// Needs the built testbed: `cd frontend && npm run build:testbed`.
// Run: node bench/doc_review_bench.mjs [runs]
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { pct } from './trace.mjs';
import { addKeystrokes, keystrokeFigures, keystrokes, keystrokesToPaint, reviewDocument } from './doc_page.mjs';

const PARAGRAPHS = 3000;
const KEYS = 200;
const runs = Number(process.argv[2] ?? 2);

const server = await serveTestbed();
const browser = await launchBrowser();
const keys = keystrokes();
const plainKeys = keystrokes();
const cards = [];
const accept = [];
let counts = null;

// A fresh page of the review demo with the document loaded and settled.
async function openLoaded(doc) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`${server.url}/?demo=doc-review`);
  await page.waitForFunction(() => window.__rvDemo?.view());
  await page.evaluate((d) => window.__rvDemo.load(d), doc);
  await page.waitForFunction((n) => document.querySelector('[data-testid=document-host] .ProseMirror').childElementCount >= n, PARAGRAPHS, { timeout: 120000 });
  await page.waitForTimeout(2000);
  return page;
}

try {
  const doc = reviewDocument(PARAGRAPHS);
  for (let r = 0; r < runs; r++) {
    const page = await openLoaded(doc);
    counts = await page.evaluate(() => ({
      pages: document.querySelectorAll('[data-testid=pg-paper]').length,
      changes: document.querySelectorAll('.track-insert, .track-delete').length,
      cards: document.querySelectorAll('.comment-card').length,
      notes: document.querySelectorAll('sup.footnote-ref').length,
    }));

    await page.click('[data-testid=doc-tab-review]');
    await page.click('[data-testid=doc-btn-trackChangesReview]');
    addKeystrokes(keys, await keystrokesToPaint(page, KEYS));

    cards.push(
      ...(await page.evaluate(async () => {
        const scroll = document.querySelector('[data-testid=doc-scroll]');
        const frame = () => new Promise((res) => requestAnimationFrame(res));
        performance.clearMeasures('comment-cards');
        for (let y = 0; y < scroll.scrollHeight; y += 600) {
          scroll.scrollTop = y;
          await frame();
        }
        await frame();
        return performance.getEntriesByName('comment-cards').map((e) => e.duration);
      })),
    );

    accept.push(
      await page.evaluate(async () => {
        const t0 = performance.now();
        document.querySelector('[data-testid=doc-btn-acceptAll]').click();
        await new Promise((res) => requestAnimationFrame(() => setTimeout(res)));
        return performance.now() - t0;
      }),
    );
    await page.close();

    const plain = await openLoaded(doc);
    await plain.click('[data-testid=doc-tab-review]');
    addKeystrokes(plainKeys, await keystrokesToPaint(plain, KEYS));
    await plain.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const f = (x) => `${x.toFixed(1)} ms`;
console.log(`document: ${counts.pages} pages (${PARAGRAPHS} paragraphs), ${counts.changes} tracked runs, ${counts.cards} comment cards, ${counts.notes} footnotes; ${runs} runs`);
console.log(`recording on: ${keystrokeFigures(keys)}`);
console.log(`recording off: ${keystrokeFigures(plainKeys)}`);
console.log(`card layout per scroll frame: p50 ${f(pct(cards, 50))}, p95 ${f(pct(cards, 95))} (${cards.length} passes)`);
console.log(`accept all: ${accept.map(f).join(', ')}`);
