// Find and replace and spelling marks in Chromium's document editor, on a
// generated document of about 300 pages (the testbed page): finding "the"
// from the find bar, keystroke to paint with that query active, replace all
// of 10 000 matches, and building 2 000 spelling marks from a host-like list.
// The editor's own part (finding, building highlights or marks, the search's
// update per key) is reported beside the time to the next painted frame;
// replace all also to the end of the frame after which no pagination pass or
// check is pending (every break read from the new text).
// Needs the built testbed: `cd frontend && npm run build:testbed`.
// Run: node bench/doc_find_bench.mjs [runs]
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { pct } from './trace.mjs';
import { addKeystrokes, keystrokeFigures, keystrokes, keystrokesToPaint } from './doc_page.mjs';

const PARAGRAPHS = 2000;
const KEYS = 200;
const runs = Number(process.argv[2] ?? 3);
const words = 'the survey counted households in each district and recorded the water supply roads schools and clinics'.split(' ');

function documentOf() {
  const text = (i) => Array.from({ length: 34 }, (_, k) => words[(i * 7 + k) % words.length]).join(' ');
  const blocks = [];
  for (let i = 0; i < PARAGRAPHS; i++) {
    if (i % 40 === 0) blocks.push({ level: 2, inline: [{ content: `Section ${i / 40 + 1}` }] });
    // "zebra" five times and "recieved" once a paragraph: 10 000 and 2 000 in all.
    blocks.push({ inline: [{ content: text(i) + ' zebra zebra zebra zebra zebra recieved.', bold: i % 5 === 0 }, { content: ' More words follow here.', color: '2E75B6' }] });
  }
  return { meta: { title: 'Bench' }, blocks };
}

// Probes in the page, set before the document is loaded (a loaded document
// builds its state afresh, which binds the plugins' state functions again):
// the time of each plugin's state update for the search and the marks, and
// when each transaction is dispatched.
const PROBE = () => {
  const view = window.__docEditor.handle.view;
  window.__apply = {};
  for (const p of view.state.plugins) {
    if (p.key !== 'search$' && p.key !== 'spellCheck$') continue;
    const st = p.spec.state;
    const orig = st.apply;
    const list = (window.__apply[p.key] = []);
    st.apply = function (...args) {
      const t0 = performance.now();
      const out = orig.apply(this, args);
      list.push(performance.now() - t0);
      return out;
    };
  }
  const dispatch = view.dispatch.bind(view);
  window.__dispatched = [];
  view.dispatch = (tr) => {
    window.__dispatched.push(performance.now());
    dispatch(tr);
  };
  window.__frame = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res)));
};

const server = await serveTestbed();
const browser = await launchBrowser();
const find = { search: [], build: [], paint: [], matches: '' };
const keysPlain = keystrokes();
const keysQuery = keystrokes();
const keyApply = [];
const replace = { work: [], paint: [], settle: [], count: '' };
const marks = { build: [], paint: [], count: 0 };
let pages = 0;
try {
  const doc = documentOf();
  for (let r = 0; r < runs; r++) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.goto(`${server.url}/?demo=doc-editor`);
    await page.waitForFunction(() => window.__docEditor?.handle?.view);
    await page.evaluate(PROBE);
    await page.evaluate((d) => window.__docEditor.load(d), doc);
    await page.waitForFunction((n) => document.querySelector('[data-testid=document-host] .ProseMirror').childElementCount >= n, PARAGRAPHS, { timeout: 120000 });
    await page.waitForTimeout(1000);
    pages = await page.evaluate(() => Math.round(document.querySelector('[data-testid=document-host] .ProseMirror').scrollHeight / (1123 - 192)));

    // Spelling marks: the text handed over by the Review tab's button, then
    // 2 000 reported words with the host's offsets (code points of that text).
    await page.click('[data-testid=doc-tab-review]');
    await page.click('[data-testid=document-spellcheck]');
    const m = await page.evaluate(async () => {
      const text = window.__docEditor.checks.at(-1);
      const errors = [];
      for (let at = text.indexOf('recieved'); at >= 0 && errors.length < 2000; at = text.indexOf('recieved', at + 1)) {
        errors.push({ word: 'recieved', lang: 'en', start: at, end: at + 8, suggest: ['received', 'relieved'] });
      }
      const applied = window.__apply['spellCheck$'];
      applied.length = 0;
      const t0 = performance.now();
      window.__docEditor.setSpellErrors(errors);
      await window.__frame();
      return { build: Math.max(...applied), paint: performance.now() - t0, count: document.querySelectorAll('.spell-error').length };
    });
    marks.build.push(m.build);
    marks.paint.push(m.paint);
    marks.count = m.count;

    addKeystrokes(keysPlain, await keystrokesToPaint(page, KEYS, 'KeyT'));

    await page.click('[data-testid=doc-btn-find]');
    await page.fill('[data-testid=find-input]', 'the');
    const f = await page.evaluate(async () => {
      window.__dispatched.length = 0;
      const applied = window.__apply['search$'];
      applied.length = 0;
      const input = document.querySelector('[data-testid=find-input]');
      const t0 = performance.now();
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      await window.__frame();
      const t1 = performance.now();
      return { search: window.__dispatched[0] - t0, build: Math.max(...applied), paint: t1 - t0, matches: document.querySelector('[data-testid=find-count]').textContent };
    });
    find.search.push(f.search);
    find.build.push(f.build);
    find.paint.push(f.paint);
    find.matches = f.matches;

    await page.evaluate(() => {
      window.__apply['search$'].length = 0;
    });
    addKeystrokes(keysQuery, await keystrokesToPaint(page, KEYS, 'KeyT'));
    keyApply.push(...(await page.evaluate(() => window.__apply['search$'])));

    await page.fill('[data-testid=find-input]', 'zebra');
    await page.press('[data-testid=find-input]', 'Enter');
    await page.fill('[data-testid=find-replace-input]', 'horse');
    await page.waitForTimeout(500);
    const rep = await page.evaluate(async () => {
      window.__dispatched.length = 0;
      const t0 = performance.now();
      document.querySelector('[data-testid=find-replace-all]').click();
      await window.__frame();
      const paint = performance.now() - t0;
      // Then the frame after which the pagination has nothing left to do.
      while (window.__pgStats?.pending) await window.__frame();
      return { work: window.__dispatched[0] - t0, paint, settle: performance.now() - t0, toast: document.querySelector('[data-testid=toast]').textContent };
    });
    replace.work.push(rep.work);
    replace.paint.push(rep.paint);
    replace.settle.push(rep.settle);
    replace.count = rep.toast;
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const ms = (x) => `${x.toFixed(1)} ms`;
const med = (a) => ms(pct(a, 50));
console.log(`document: ${pages} pages (${PARAGRAPHS} paragraphs), ${runs} runs`);
console.log(`find "the" (${find.matches}): matches found ${med(find.search)}, highlights built ${med(find.build)}, to paint ${med(find.paint)} (medians)`);
console.log(`without a query: ${keystrokeFigures(keysPlain)}`);
console.log(`with "the" active: ${keystrokeFigures(keysQuery)}; the search's own update per key p50 ${ms(pct(keyApply, 50))} p95 ${ms(pct(keyApply, 95))}`);
console.log(`replace all (${replace.count}): click to dispatch (matches and the new content) ${med(replace.work)}, to paint ${med(replace.paint)}, to the pagination settled ${med(replace.settle)}`);
console.log(`spelling marks (${marks.count} marked elements): built ${med(marks.build)}, list to paint ${med(marks.paint)}`);
