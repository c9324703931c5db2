// The document editor with its ribbon mounted, in Chromium, on a generated
// document of about 300 pages: keystroke to paint while typing, and select
// all + Bold and select all + a text colour, each from the press to the end
// of the next frame.
// Needs the built testbed: `cd frontend && npm run build:testbed`.
// Run: node bench/doc_ribbon_bench.mjs [runs]
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { addKeystrokes, keystrokeFigures, keystrokes, openDocEditor, surveyText as text, typeTimed } from './doc_page.mjs';
import { pct } from './trace.mjs';

const PARAGRAPHS = 3600;
const KEYS = 200;
const runs = Number(process.argv[2] ?? 3);

function documentOf() {
  const blocks = [];
  for (let i = 0; i < PARAGRAPHS; i++) {
    if (i % 40 === 0) blocks.push({ level: 2, inline: [{ content: `Section ${i / 40 + 1}` }] });
    blocks.push({ inline: [{ content: text(i), bold: i % 5 === 0 }, { content: ' More words follow here.', color: '2E75B6' }] });
  }
  return { meta: { title: 'Bench' }, blocks };
}

const server = await serveTestbed();
const browser = await launchBrowser();
const keys = keystrokes();
const bold = [];
const color = [];
let pages = 0;
try {
  const doc = documentOf();
  for (let r = 0; r < runs; r++) {
    const page = await openDocEditor(browser, server, doc, PARAGRAPHS);
    await page.waitForTimeout(1000);
    // The content's height in A4 pages (1123 px less the default margins), whatever the pagination draws.
    pages = await page.evaluate(() => Math.round(document.querySelector('[data-testid=document-host] .ProseMirror').scrollHeight / (1123 - 192)));
    await page.click('[data-testid=document-host] .ProseMirror > p:nth-of-type(3)');
    addKeystrokes(keys, await typeTimed(page, KEYS));

    for (let i = 0; i < 3; i++) {
      const [b, c] = await page.evaluate(async () => {
        const frame = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res)));
        const timed = async (fn) => {
          const t0 = performance.now();
          fn();
          await frame();
          return performance.now() - t0;
        };
        const ed = document.querySelector('[data-testid=document-host] .ProseMirror');
        ed.focus();
        const selectAll = () => document.execCommand('selectAll');
        const b1 = await timed(() => {
          selectAll();
          document.querySelector('[data-testid=doc-btn-bold]').click();
        });
        await frame();
        document.querySelector('[data-testid=doc-btn-textColor]').click();
        await frame();
        const c1 = await timed(() => {
          selectAll();
          document.querySelector('[data-testid=doc-colors-text] [data-color="#C45911"]').click();
        });
        await frame();
        return [b1, c1];
      });
      bold.push(b);
      color.push(c);
      await page.waitForTimeout(300);
    }
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const f = (x) => `${x.toFixed(1)} ms`;
console.log(`document: ${pages} pages (${PARAGRAPHS} paragraphs), ${runs} runs`);
console.log(keystrokeFigures(keys));
console.log(`select all + Bold: p50 ${f(pct(bold, 50))}, max ${f(Math.max(...bold))}`);
console.log(`select all + text colour: p50 ${f(pct(color, 50))}, max ${f(Math.max(...color))}`);
