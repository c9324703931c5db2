// Pagination in Chromium: the document editor of the testbed with fixtures in
// KaTeX_Main at a 20 px line height. Breaks are checked from the DOM as the
// test measures it (character ranges), not only from the engine's record.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveTestbed } from './lib/harness.mjs';
import { installHost } from './lib/hostDouble.mjs';

let browser;
let server;
let page;
const logs = [];
const errors = [];

const A4 = { per: 931, step: 1157, height: 1123, gap: 34 };

before(async () => {
  server = await serveTestbed();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await installHost(page, async (name, args) => {
    if (name === 'LogError') logs.push(String(args[0]));
    return null;
  }, ['LogError']);
  await page.goto(`${server.url}/?demo=doc-pagination`);
  await page.waitForSelector('.ProseMirror');
  await page.evaluate(() => document.fonts.load('17px KaTeX_Main'));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// ---- fixtures ----------------------------------------------------------------
const text = (content, extra = {}) => ({ inline: [{ content }], ...extra });
const lines = (n, from = 1, word = 'Line') => text(Array.from({ length: n }, (_, i) => `${word} ${from + i}`).join('\n'));
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8DwHwyBNIQBAHmXB/mJDbvmAAAAAElFTkSuQmCC';
const image = (height, width = 200) => ({ src: PNG, width, height, alt: 'box' });
const cell = (t) => ({ inline: [{ content: t }] });
const tableOf = (rows, cols = 3) => ({ rows: Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => cell(`r${r}c${c}`))) });
const docOf = (blocks, extra = {}) => ({ meta: { title: 'Pages' }, blocks, ...extra });
// Lines that mix faces: a larger run, a subscript and a superscript in each,
// after hard breaks, so the browser's line boxes are known: one per segment.
const mixedLines = (n, spaceBefore = 0) => ({
  inline: Array.from({ length: n }, (_, i) => [
    { content: `Mixed ${i + 1} plain ` },
    { content: 'Large', fontSize: 22 },
    { content: ' then H' },
    { content: '2', subscript: true },
    { content: 'O and x' },
    { content: 'n', superscript: true },
    { content: i + 1 < n ? ' end\n' : ' end' },
  ]).flat(),
  props: { spaceBefore },
});

// ---- page helpers --------------------------------------------------------------
/** Loads a document and waits until the pages have settled. */
async function load(doc) {
  await page.evaluate((d) => window.__pgDemo.load(d), doc);
  await settle();
}

/** Fonts ready, two frames, then 1 s without a change of `.pg-*` classes, styles or the sheet count. */
async function settle() {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const snap = () =>
      [...document.querySelectorAll('[class*="pg-"]')].map((e) => `${e.tagName}.${e.className}|${e.getAttribute('style') ?? ''}`).join('\n') +
      `#${document.querySelectorAll('.pg-paper').length}`;
    let last = snap();
    let since = performance.now();
    const end = performance.now() + 20000;
    while (performance.now() - since < 1000) {
      if (performance.now() > end) throw new Error('pages never settled');
      await new Promise((r) => setTimeout(r, 100));
      const now = snap();
      if (now !== last) {
        last = now;
        since = performance.now();
      }
    }
  });
}

/** Everything the test reads from the DOM, in layout pixels from the content top. */
function readPages() {
  return page.evaluate(() => {
    const pm = document.querySelector('.ProseMirror');
    const host = pm.parentElement;
    const wrapper = document.querySelector('[data-testid=zoom-wrapper]');
    const zoom = wrapper.getBoundingClientRect().width / wrapper.offsetWidth || 1;
    const top = pm.getBoundingClientRect().top;
    const y = (v) => (v - top) / zoom;
    // Line starts of a block, character by character through ranges: a glyph
    // starts a line when it lies below the line so far (its top more than 1 px
    // below every top on it, its middle below the line's bottom).
    const lineStarts = (el) => {
      const out = [];
      const line = { top: -Infinity, bottom: -Infinity };
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      const r = document.createRange();
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        for (let i = 0; i < n.data.length; i++) {
          r.setStart(n, i);
          r.setEnd(n, i + 1);
          const rect = r.getClientRects()[0];
          if (!rect || (rect.width === 0 && rect.height === 0)) continue;
          const t = y(rect.top);
          const b = y(rect.bottom);
          if (!out.length || (t > line.top + 1 && (t + b) / 2 > line.bottom)) out.push({ top: t, text: n.data.slice(i, i + 8), bottom: b });
          line.top = Math.max(line.top, t);
          line.bottom = Math.max(line.bottom, b);
        }
      }
      return out;
    };
    const blocks = [...pm.children].map((el) => {
      const rect = el.getBoundingClientRect();
      return { tag: el.tagName.toLowerCase(), cls: el.className, top: y(rect.top), bottom: y(rect.bottom), lines: lineStarts(el), marginTop: getComputedStyle(el).marginTop, marginBottom: getComputedStyle(el).marginBottom };
    });
    const hostTop = host.getBoundingClientRect().top;
    const papers = [...document.querySelectorAll('.pg-paper')].map((p) => {
      const r = p.getBoundingClientRect();
      return { top: (r.top - hostTop) / zoom, width: r.width / zoom, height: r.height / zoom };
    });
    const widgets = [...pm.querySelectorAll('.pg-linebreak')].map((w) => ({ mt: parseFloat(getComputedStyle(w).marginTop), top: y(w.getBoundingClientRect().top) }));
    return { blocks, papers, widgets, stats: { ...window.__pgStats }, zoom };
  });
}

/** No line box starts in the blank band between two pages. */
function assertNoLineInBand(pages, { per, step } = A4) {
  for (const b of pages.blocks)
    for (const l of b.lines) {
      // Glyph boxes of other faces (bold) may start a pixel above their line box.
      const r = ((l.top % step) + step) % step;
      assert.ok(!(r > per + 0.5 && r < step - 1.5), `line "${l.text}" starts at ${l.top}, in a blank band`);
    }
}

const near = (a, b, tol = 1) => Math.abs(a - b) <= tol;

/** A real press 40 px into the page container's left edge at `y` px below its top, scrolled into view first. */
async function pressAt(y, { double = false } = {}) {
  await page.evaluate((yy) => {
    const scroll = document.querySelector('[data-testid=doc-scroll]');
    const box = document.querySelector('[data-testid=page-container]');
    scroll.scrollTop += box.getBoundingClientRect().top + yy - 400;
  }, y);
  const box = await page.locator('[data-testid=page-container]').boundingBox();
  if (double) await page.mouse.dblclick(box.x + 40, box.y + y);
  else await page.mouse.click(box.x + 40, box.y + y);
}

// ---- tests ---------------------------------------------------------------------
test('paper sizes: sheet sizes, gaps, content heights and steps', async () => {
  const cases = [
    ['A4', 11906, 16838, 'portrait', 794, 1123, 34, 931],
    ['A3', 16838, 23811, 'portrait', 1123, 1587, 48, 1395],
    ['A5', 8391, 11906, 'portrait', 559, 794, 24, 602],
    ['B5', 9979, 14175, 'portrait', 665, 945, 28, 753],
    ['Letter', 12240, 15840, 'portrait', 816, 1056, 32, 864],
    ['Legal', 12240, 20160, 'portrait', 816, 1344, 40, 1152],
    ['A4 landscape', 16838, 11906, 'landscape', 1123, 794, 24, 602],
  ];
  for (const [name, w, h, orientation, width, height, gap, per] of cases) {
    const step = height + gap;
    await load(docOf([lines(Math.ceil(per / 20) + 10)], { pageSetup: { widthTwips: w, heightTwips: h, orientation } }));
    const p = await readPages();
    assert.equal(p.papers.length, 2, name);
    assert.deepEqual(p.papers.map((s) => [Math.round(s.top), Math.round(s.width), Math.round(s.height)]), [[0, width, height], [step, width, height]], name);
    // The last line on sheet 1 ends inside its content height; the next starts on sheet 2's content top.
    const ls = p.blocks[0].lines;
    const moved = ls.findIndex((l) => l.top >= step - 1);
    assert.ok(moved > 0, name);
    assert.ok(ls[moved - 1].top + 20 <= per + 5.5 && ls[moved - 1].top + 40 > per + 5.5, `${name}: content height ${per}`);
    assert.ok(near(ls[moved].top, step), `${name}: step ${step}, got ${ls[moved].top}`);
  }
});

test('a 120-line paragraph at A4: the first widget is 237 px, line 47 starts at 1157, three sheets', async () => {
  await load(docOf([lines(120)]));
  const p = await readPages();
  assert.equal(p.widgets[0].mt, 237);
  const ls = p.blocks[0].lines;
  assert.equal(ls.length, 120);
  assert.equal(ls[46].text.trim(), 'Line 47');
  assert.ok(near(ls[46].top, 1157), `line 47 at ${ls[46].top}`);
  assert.ok(near(ls[92].top, 2314), `line 93 at ${ls[92].top}`);
  assert.deepEqual(p.papers.map((s) => Math.round(s.top)), [0, 1157, 2314]);
  assertNoLineInBand(p);
  assert.equal(p.stats.pageCount, 3);
});

/** Loads [picture, ...rest] with the picture's height chosen so that `measure(pages)` lands on `target`. */
async function loadAdjusted(rest, measure, target) {
  await load(docOf([image(100), ...rest]));
  const at = measure(await readPages());
  await load(docOf([image(100 + (target - at)), ...rest]));
  return readPages();
}

test('tolerances: a line 5 px past the content bottom stays, 6 px moves; a row 0.3 px above it moves, 0.5 px stays', async () => {
  for (const [over, moves] of [[5, false], [6, true]]) {
    // The paragraph's second line ends `over` px below the content bottom of page 1.
    const p = await loadAdjusted([lines(2)], (pg) => pg.blocks[1].lines[1].top + 20, A4.per + over);
    const second = p.blocks[1].lines[1];
    assert.equal(near(second.top, A4.step), moves, `over ${over}: second line at ${second.top}`);
    if (!moves) assert.ok(near(second.top + 20, A4.per + over, 0.6));
  }
  for (const [above, moves] of [[0.3, true], [0.5, false]]) {
    // Measured as the engine does, with its displacements off; the table breaks
    // in every state here (its last row never fits), so it keeps one border model.
    const rowBottom = () =>
      page.evaluate(() => {
        const pm = document.querySelector('.ProseMirror');
        pm.classList.add('pg-measuring');
        const v = pm.querySelectorAll('tr')[1].getBoundingClientRect().bottom - pm.getBoundingClientRect().top;
        pm.classList.remove('pg-measuring');
        return v;
      });
    await load(docOf([image(880), tableOf(3)]));
    const at = await rowBottom();
    await load(docOf([image(880 + (A4.per - above - at)), tableOf(3)]));
    const row = await page.evaluate(() => {
      const pm = document.querySelector('.ProseMirror').getBoundingClientRect().top;
      const tr = document.querySelectorAll('.ProseMirror tr')[1];
      return { top: tr.getBoundingClientRect().top - pm, bottom: tr.getBoundingClientRect().bottom - pm, cls: tr.className };
    });
    assert.equal(/pg-brk-row/.test(row.cls), moves, `row ${above} px above: ${JSON.stringify(row)}`);
    if (moves) assert.ok(near(row.top, A4.step), `moved row at ${row.top}`);
    else assert.ok(near(row.bottom, A4.per - above, 0.1), `row stays ending at ${row.bottom}`);
  }
});

test('whole blocks: a tall picture, a first page break, trailing empty paragraphs, a heading kept with its paragraph', async () => {
  // A picture taller than a page moves one page on and overflows its sheet.
  await load(docOf([lines(3), image(1500), text('after')]));
  let p = await readPages();
  const pic = p.blocks[1];
  assert.ok(near(pic.top, A4.step, 1.5), `picture at ${pic.top}`);
  assert.ok(pic.bottom > A4.step + A4.per);
  assert.deepEqual(p.stats.blockPages.slice(0, 2), [0, 1]);

  // A page break first leaves sheet 1 empty.
  await load(docOf([{}, lines(3)]));
  p = await readPages();
  assert.equal(p.papers.length, 2);
  assert.ok(p.blocks.every((b) => b.top >= A4.step - 1), JSON.stringify(p.blocks.map((b) => b.top)));

  // Ten empty paragraphs at the end add no sheet and never break.
  await load(docOf([lines(44), ...Array.from({ length: 10 }, () => text(''))]));
  p = await readPages();
  assert.equal(p.papers.length, 1);
  assert.equal(p.blocks.filter((b) => /pg-brk/.test(b.cls)).length, 0);
  assert.ok(p.blocks.at(-1).top > A4.per, 'the empty paragraphs reach past the content bottom');

  // A keepWithNext heading on the last line of a page goes with its paragraph.
  await load(docOf([lines(45), { level: 2, inline: [{ content: 'Kept heading' }], props: { keepWithNext: true } }, lines(3, 1, 'Body')]));
  p = await readPages();
  assert.ok(near(p.blocks[1].top, A4.step), `heading at ${p.blocks[1].top}`);
  assert.ok(near(p.blocks[2].top, A4.step + 20), `paragraph at ${p.blocks[2].top}`);
  assertNoLineInBand(p);
});

test('a 60-row table: one translation on every row after the break, the same bottom margin, borders drawn once', async () => {
  await load(docOf([tableOf(60)]));
  const t = await page.evaluate(() => {
    const pm = document.querySelector('.ProseMirror');
    const top = pm.getBoundingClientRect().top;
    const rows = [...pm.querySelectorAll('tr')].map((tr) => ({
      transform: getComputedStyle(tr).transform,
      cls: tr.className,
      top: tr.getBoundingClientRect().top - top,
      cells: [...tr.children].map((c) => ({ right: getComputedStyle(c).borderRightColor, bottom: getComputedStyle(c).borderBottomColor })),
    }));
    const table = pm.querySelector('table');
    // The table's node view wraps it: the displacement sits on the wrapper then.
    const carrier = pm.querySelector('.pg-brk-table') ?? table;
    // A wrapper's margin collapses with the table's own, so it keeps that gap on top of the shift.
    const kept = carrier === table ? 0 : parseFloat(getComputedStyle(table).marginBottom) || 0;
    return { rows, marginBottom: getComputedStyle(carrier).marginBottom, kept, collapse: getComputedStyle(table).borderCollapse };
  });
  const shifts = t.rows.map((r) => (r.transform === 'none' ? 0 : Number(/matrix\(1, 0, 0, 1, 0, ([\d.-]+)\)/.exec(r.transform)[1])));
  // The table spans three sheets: every row after a break carries that break's whole shift.
  const breaks = shifts.map((s, i) => (i > 0 && s !== shifts[i - 1] ? i : -1)).filter((i) => i > 0);
  assert.equal(breaks.length, 2, JSON.stringify(shifts));
  assert.ok(shifts[0] === 0 && shifts.every((s, i) => i === 0 || s >= shifts[i - 1]));
  breaks.forEach((row, k) => assert.ok(near(t.rows[row].top, (k + 1) * A4.step), `row ${row} lands at ${t.rows[row].top}`));
  assert.equal(new Set(shifts.slice(breaks[0], breaks[1])).size, 1);
  assert.equal(parseFloat(t.marginBottom), shifts.at(-1) + t.kept);
  assert.equal(t.collapse, 'separate');
  const clear = 'rgba(0, 0, 0, 0)';
  for (let r = 0; r < t.rows.length; r++) {
    const lastOnPage = breaks.includes(r + 1) || r === t.rows.length - 1;
    t.rows[r].cells.forEach((c, i, all) => {
      assert.equal(c.right === clear, i < all.length - 1, `row ${r} cell ${i} right`);
      assert.equal(c.bottom === clear, !lastOnPage, `row ${r} cell ${i} bottom`);
    });
  }
  // Rows translated past the table's own box are drawn where they were put, and bringing one into view moves the page, not the rows.
  const last = await page.evaluate(async () => {
    const table = document.querySelector('.ProseMirror table');
    const row = [...table.querySelectorAll('tr')].at(-1);
    const at = () => row.getBoundingClientRect().top - document.querySelector('.ProseMirror').getBoundingClientRect().top;
    const before = at();
    row.scrollIntoView({ block: 'center' });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const rect = row.getBoundingClientRect();
    const hit = document.elementFromPoint(rect.left + 10, rect.top + rect.height / 2);
    // Where tables have receiving layers, the press there lands on the layer (the embedded view gives tables none).
    const layers = document.querySelectorAll('.pm-table-clickbridge').length > 0;
    return { before, after: at(), scrolled: table.scrollTop, shown: layers ? !!hit?.classList.contains('pm-table-clickbridge') : hit?.closest('tr') === row };
  });
  assert.deepEqual({ moved: last.after - last.before, scrolled: last.scrolled, shown: last.shown }, { moved: 0, scrolled: 0, shown: true }, JSON.stringify(last));
});

test('tables that lay out anew once they break: a sheet under every page of content, the last block on the last sheet', async () => {
  // Forty tables crossing breaks grow by more than a page and a half after the first pass.
  await load(docOf(Array.from({ length: 40 }, (_, i) => [text(`Before ${i}`), tableOf(50)]).flat()));
  const { count, sheets, lastBottom, lastSheet } = await page.evaluate(async () => {
    // Far sheets are drawn only near the view.
    const scroll = document.querySelector('[data-testid=doc-scroll]');
    scroll.scrollTop = scroll.scrollHeight;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const pm = document.querySelector('.ProseMirror');
    const papers = [...document.querySelectorAll('.pg-paper')];
    const last = papers.at(-1).getBoundingClientRect();
    return { count: window.__pgStats.pageCount, sheets: papers.length, lastBottom: pm.lastElementChild.getBoundingClientRect().bottom, lastSheet: { top: last.top, bottom: last.bottom } };
  });
  assert.ok(count > 70, `${count} pages`);
  assert.equal(sheets, count);
  assert.ok(lastBottom > lastSheet.top && lastBottom <= lastSheet.bottom, `last block ends at ${lastBottom}, last sheet ${lastSheet.top}–${lastSheet.bottom}`);
});

test('stability: recomputing changes nothing, idle brings no dispatch or record, a picture height moves the break, zoom keeps the pages', async () => {
  const mixed = docOf([
    { level: 2, inline: [{ content: 'Heading' }] },
    lines(30),
    tableOf(20),
    text('A paragraph with words that wrap across the width of the page a few times over. '.repeat(8)),
    { items: Array.from({ length: 12 }, (_, i) => [text(`item ${i}`)]) },
    lines(40, 1, 'Tail'),
  ]);
  await load(mixed);
  const snapshot = () => page.evaluate(() => [...document.querySelectorAll('[class*="pg-"]')].map((e) => `${e.className}|${e.getAttribute('style') ?? ''}`).join('\n'));
  const before = await snapshot();
  for (let i = 0; i < 3; i++) {
    await page.evaluate(() => window.__pgRecompute());
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
  await settle();
  assert.equal(await snapshot(), before);
  assertNoLineInBand(await readPages());

  const idle = async () => {
    const a = await page.evaluate(() => ({ d: window.__pgStats.dispatches, logs: 0 }));
    const n = logs.length;
    await page.waitForTimeout(3000);
    const b = await page.evaluate(() => window.__pgStats.dispatches);
    assert.equal(b, a.d, 'no dispatch while idle');
    assert.equal(logs.length, n, 'no record while idle');
  };
  await idle();

  // The check disagrees with the pass: a block that drifts only after measurement.
  await page.addStyleTag({ content: '.ProseMirror:not(.pg-measuring) > p[data-style="Drift"] { margin-bottom: 173px !important; }' });
  await load(docOf([lines(20), text('drift', { style: 'Drift' }), ...Array.from({ length: 12 }, (_, i) => lines(5, i * 5 + 1, 'More'))]));
  assert.ok((await page.evaluate(() => window.__pgStats.checkDispatches)) >= 1, 'the check moved something');
  await idle();

  // A picture's height changed without moving any position still moves the break.
  await load(docOf([image(100), lines(60)]));
  const w1 = (await readPages()).widgets[0];
  await page.evaluate(() => {
    const { view } = window.__pgEditorView();
    const node = view.state.doc.child(0);
    view.dispatch(view.state.tr.setNodeMarkup(0, undefined, { ...node.attrs, height: node.attrs.height + 7 }));
  });
  await settle();
  const p2 = await readPages();
  assert.ok(near(p2.widgets[0].mt, w1.mt - 7, 0.5), `margin ${w1.mt} then ${p2.widgets[0].mt}`);
  assertNoLineInBand(p2);

  // 150 % zoom: the same block pages.
  await load(mixed);
  const at100 = (await readPages()).stats.blockPages;
  await page.evaluate(() => window.__pgDemo.setZoom(150));
  await settle();
  const z = await readPages();
  assert.deepEqual(z.stats.blockPages, at100);
  assertNoLineInBand(z);
  await page.evaluate(() => window.__pgDemo.setZoom(100));
  await settle();
});

test('line fragments and keystroke passes give the decorations of the per-character reference', async () => {
  const rich = docOf([
    { level: 2, inline: [{ content: 'Mixed runs' }] },
    { inline: [{ content: 'Plain words then ' }, { content: 'bold words', bold: true }, { content: ' and ' }, { content: 'italic ones that run on', italic: true }, { content: ' across lines. '.repeat(30) }] },
    lines(38),
    { inline: [{ content: 'Wrapping text near the bottom of the page, long enough to cross onto the next sheet of paper. '.repeat(6) }] },
    tableOf(12),
    lines(50, 1, 'Later'),
    // Lines mixing sizes and sub/superscripts, after hard breaks and wrapped, across page bottoms.
    mixedLines(40),
    { inline: Array.from({ length: 60 }, (_, i) => [{ content: `wrapped ${i} ` }, { content: 'Big', fontSize: 18 + (i % 3) * 4 }, { content: ' x' }, { content: 'i', subscript: true }, { content: ' y' }, { content: '2', superscript: true }, { content: ' ' }]).flat() },
    // Lines of very unequal width per character in one text node (hard breaks
    // after runs of wide and of narrow letters, wrapped words), across several
    // page bottoms: a line seldom starts where the width of the line before says.
    text(Array.from({ length: 420 }, (_, i) => [`${'w'.repeat(3 + ((i * 17) % 70))}\n`, `${'il'.repeat(2 + ((i * 7) % 40))}\n`, 'x mid y z longer words here and there'][i % 3]).join('')),
  ]);
  await load(rich);
  const irregular = (await readPages()).stats.blockPages;
  assert.ok(irregular.at(-1) - irregular.at(-2) >= 2, `the last paragraph spans pages ${irregular.at(-2)} to ${irregular.at(-1)}`);
  const fast = (await readPages()).stats.signature;
  await page.evaluate(() => {
    window.__pgReferenceMeasure = true;
    window.__pgRecompute(true);
  });
  await settle();
  const reference = (await readPages()).stats.signature;
  await page.evaluate(() => {
    window.__pgReferenceMeasure = false;
    window.__pgRecompute(true);
  });
  await settle();
  assert.ok(fast.length > 0);
  assert.equal(fast, reference);

  // A keystroke re-measures only its block and gives what a full pass gives.
  await page.click('.ProseMirror > p:nth-child(4)', { position: { x: 30, y: 5 } });
  const missesBefore = await page.evaluate(() => window.__pgStats.cacheMisses);
  await page.keyboard.type('typed words ');
  await settle();
  const stats = (await readPages()).stats;
  assert.ok(stats.cacheMisses - missesBefore <= 14, `re-measured ${stats.cacheMisses - missesBefore} blocks`);
  await page.evaluate(() => window.__pgRecompute(true));
  await settle();
  assert.equal((await readPages()).stats.signature, stats.signature);
});

test('a line mixing sizes and sub/superscripts is one line: a page bottom inside it moves it whole', async () => {
  const n = 45;
  // For each hard-break segment of the first block, the tops of its glyphs as the browser lays them out.
  const segments = () =>
    page.evaluate(() => {
      const pm = document.querySelector('.ProseMirror');
      const top = pm.getBoundingClientRect().top;
      const out = [[]];
      const r = document.createRange();
      const walker = document.createTreeWalker(pm.children[0], NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.nodeType === 1) {
          if (node.tagName === 'BR' && !node.closest('.pg-linebreak')) out.push([]);
          continue;
        }
        if (node.parentElement.closest('.pg-linebreak')) continue;
        for (let k = 0; k < node.data.length; k++) {
          r.setStart(node, k);
          r.setEnd(node, k + 1);
          const rect = r.getClientRects()[0];
          if (rect && rect.height > 0) out.at(-1).push(rect.top - top);
        }
      }
      return out.filter((s) => s.length);
    });
  await load(docOf([mixedLines(n)]));
  // Where the lines start before any break: the first two lie on page 1 and give the pitch.
  const [first, second] = (await segments()).map((s) => s[0]);
  const pitch = second - first;
  logs.length = 0;
  await page.evaluate(() => localStorage.setItem('quillmere_debug_pagination', '1'));
  try {
    // The page bottom falls 4, 10 and 16 px below the top of a line's first glyph.
    for (const into of [4, 10, 16]) {
      const k = Math.floor((A4.per - into - first) / pitch);
      const shift = A4.per - into - (first + k * pitch);
      await load(docOf([mixedLines(n, shift * 0.75)]));
      const segs = await segments();
      assert.equal(segs.length, n);
      // The line before stays where the shift put it, so this line's top was `into` above the page bottom.
      assert.ok(near(segs[k - 1][0], A4.per - into - pitch, 1), `into ${into}: line ${k} at ${segs[k - 1][0]}`);
      segs.forEach((s, j) => assert.ok(Math.max(...s) - Math.min(...s) < pitch + 10, `into ${into}: line ${j + 1} split, glyph tops ${Math.min(...s)} to ${Math.max(...s)}`));
      assert.ok(near(segs[k][0], A4.step, 1), `into ${into}: line ${k + 1} starts page 2 at ${segs[k][0]}`);
      const p = await readPages();
      assert.equal(p.widgets.length, 1, `into ${into}: one break`);
      const record = JSON.parse(logs.filter((l) => l.startsWith('PAGINATION_DEBUG ')).at(-1).slice('PAGINATION_DEBUG '.length));
      assert.equal(record.firstBlockLineCount, n, `into ${into}: the lines the engine read`);
    }
  } finally {
    await page.evaluate(() => localStorage.removeItem('quillmere_debug_pagination'));
  }
});

test('passes after edits read only the changed blocks and give what a full reading gives', async () => {
  await load(docOf([
    { level: 2, inline: [{ content: 'Edits' }] },
    lines(36),
    { inline: [{ content: 'A paragraph that wraps across the bottom of the first sheet and on to the next one. '.repeat(5) }] },
    tableOf(30),
    { items: Array.from({ length: 20 }, (_, i) => [text(`item ${i}`)]) },
    lines(40, 1, 'Tail'),
  ]));
  // Read before the full pass that confirms a pause in editing comes.
  const quiet = () =>
    page.evaluate(async () => {
      for (let q = 0; q < 10; ) {
        await new Promise((r) => requestAnimationFrame(r));
        q = window.__pgStats.pending ? 0 : q + 1;
      }
      return window.__pgStats.signature;
    });
  const full = async () => {
    const partial = await quiet();
    await page.evaluate(() => window.__pgRecompute(true));
    await settle();
    assert.equal((await readPages()).stats.signature, partial);
  };
  const before = await page.evaluate(() => window.__pgStats.partialPasses);
  const edits = [
    // Typing in the paragraph that crosses the break, then a new paragraph and its removal.
    async () => {
      await page.click('.ProseMirror > p:nth-child(3)', { position: { x: 30, y: 5 } });
      await page.keyboard.type('more words in front ');
    },
    async () => page.keyboard.press('Enter'),
    async () => page.keyboard.press('Backspace'),
    // A cell of the table that breaks grows by a line.
    async () => {
      await page.evaluate(() => {
        const { view } = window.__pgEditorView();
        let at = -1;
        let cells = 0;
        view.state.doc.descendants((n, pos) => {
          if (at < 0 && n.type.name === 'table_cell' && ++cells === 4) at = pos + 1 + n.firstChild.nodeSize - 1;
          return at < 0;
        });
        const Sel = view.state.selection.constructor;
        view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(at), -1)));
        view.focus();
      });
      await page.keyboard.press('Enter');
      await page.keyboard.type('second line');
    },
    // The heading becomes a paragraph.
    async () => page.evaluate(() => {
      const { view } = window.__pgEditorView();
      view.dispatch(view.state.tr.setNodeMarkup(0, view.state.schema.nodes.paragraph));
    }),
  ];
  for (const edit of edits) {
    await edit();
    await full();
  }
  assert.ok((await page.evaluate(() => window.__pgStats.partialPasses)) > before, 'edits took partial passes');
  assertNoLineInBand(await readPages());
});

test('a keystroke that keeps every block in place keeps the plan: nothing planned or dispatched, the decorations of a full pass', async () => {
  await load(docOf([
    lines(30),
    // Hard lines, so a letter typed at the end of one never wraps.
    lines(30, 1, 'Across'),
    lines(20, 1, 'Middle'),
    tableOf(60),
    lines(10, 1, 'Tail'),
  ]));
  const caretAfter = (token) =>
    page.evaluate((t) => {
      const { view } = window.__pgEditorView();
      let at = -1;
      view.state.doc.descendants((n, pos) => {
        if (at < 0 && n.isText && n.text.includes(t)) at = pos + n.text.indexOf(t) + t.length;
        return at < 0;
      });
      const Sel = view.state.selection.constructor;
      view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(at))));
      view.focus();
    }, token);
  // Typed keys are read before the full pass that confirms a pause in editing
  // comes; the reading before them waits for any such pass still to come (after
  // the load or the last case), or it would fall among the keys.
  const quiet = (confirmed = false) =>
    page.evaluate(async (confirmed) => {
      for (let q = 0; q < 10; ) {
        await new Promise((r) => requestAnimationFrame(r));
        q = window.__pgStats.pending || (confirmed && window.__pgStats.confirming) ? 0 : q + 1;
      }
      const { passes, keptPlans, dispatches, signature } = window.__pgStats;
      return { planned: passes - keptPlans, keptPlans, dispatches, signature };
    }, confirmed);
  const cases = [
    // The paragraph the first break splits (between "Across 5" and "Across 6"), a paragraph inside a page, a cell after the table's break.
    { name: 'line across the break', at: 'Across 30', keys: ['e', 'e'], kept: true },
    { name: 'line before the break', at: 'Across 3', keys: ['x'], kept: true },
    { name: 'paragraph inside a page', at: 'Middle 10', keys: ['e', 'Space', 'e'], kept: true },
    { name: 'cell after the table breaks', at: 'r50c1', keys: ['e', 'e'], kept: true },
    { name: 'a new paragraph', at: 'Middle 20', keys: ['Enter'], kept: false },
    { name: 'a cell grows by a line', at: 'r10c1', keys: Array(40).fill('m'), kept: false },
  ];
  for (const c of cases) {
    await caretAfter(c.at);
    const before = await quiet(true);
    for (const k of c.keys) await page.keyboard.press(k);
    const typed = await quiet();
    if (c.kept) {
      assert.ok(typed.keptPlans > before.keptPlans, `${c.name}: plan kept`);
      assert.equal(typed.planned, before.planned, `${c.name}: nothing planned`);
      assert.equal(typed.dispatches, before.dispatches, `${c.name}: nothing dispatched`);
    } else assert.ok(typed.planned > before.planned, `${c.name}: planned afresh`);
    await page.evaluate(() => window.__pgRecompute(true));
    await settle();
    const full = await quiet();
    assert.equal(full.signature, typed.signature, `${c.name}: the decorations of a full pass`);
    assert.equal(full.dispatches, typed.dispatches, `${c.name}: a full pass changes nothing`);
  }
  assertNoLineInBand(await readPages());
});

test('an edited block that carries breaks is read as shown only where its breaks cannot have moved', async () => {
  const words = (n, w) => Array.from({ length: n }, (_, i) => `${w}${i}`).join(' ');
  await load(docOf([lines(38), text(words(150, 'wrap')), lines(20, 1, 'After'), tableOf(60), lines(10, 1, 'Tail')]));
  const widgetAt = () =>
    page.evaluate(() => {
      // Where the widget is now: the position it was made at is not moved by later edits.
      const w = document.querySelector('.ProseMirror .pg-linebreak');
      return w ? window.__pgEditorView().view.posAtDOM(w, 0) : -1;
    });
  const caret = (pos) =>
    page.evaluate((p) => {
      const { view } = window.__pgEditorView();
      const Sel = view.state.selection.constructor;
      view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(p))));
      view.focus();
    }, pos);
  const endOfWrapped = () =>
    page.evaluate(() => {
      const { view } = window.__pgEditorView();
      let at = -1;
      view.state.doc.forEach((n, pos) => {
        if (at < 0 && n.textContent.startsWith('wrap0')) at = pos + n.nodeSize - 1;
      });
      return at;
    });
  const afterText = (t) =>
    page.evaluate((tt) => {
      const { view } = window.__pgEditorView();
      let at = -1;
      view.state.doc.descendants((n, pos) => {
        if (at < 0 && n.isText && n.text === tt) at = pos + tt.length;
        return at < 0;
      });
      return at;
    }, t);
  // Read before the full pass that confirms a pause in editing comes; the
  // reading before the keys waits for any such pass still to come from the
  // last case, or it would fall among the keys and read every block afresh.
  const quiet = (confirmed = false) =>
    page.evaluate(async (confirmed) => {
      for (let q = 0; q < 10; ) {
        await new Promise((r) => requestAnimationFrame(r));
        q = window.__pgStats.pending || (confirmed && window.__pgStats.confirming) ? 0 : q + 1;
      }
      const { shownKept, keptPlans, signature } = window.__pgStats;
      return { shownKept, keptPlans, signature };
    }, confirmed);
  assert.ok((await widgetAt()) > 0, 'the paragraph crosses the break');
  const cases = [
    // After every widget: the second and later keys need no natural reading.
    { name: 'typing at the end', at: endOfWrapped, keys: ['e', 'e', 'Space', 'e', 'e'], shown: true },
    // The text before the break changed: whether the first word after it would fit there is for a natural reading to say.
    { name: 'deleting before the break', at: async () => (await widgetAt()) - 1, keys: Array(12).fill('Backspace'), shown: false },
    // The first word after the break grows: whether it still fits is for a natural reading to say.
    { name: 'typing in the first word after the break', at: async () => (await widgetAt()) + 2, keys: ['e', 'e'], shown: false },
    // Rows that show as they did keep the table's translations.
    { name: 'typing in a cell after the table breaks', at: () => afterText('r50c1'), keys: ['e', 'e', 'e'], shown: true },
    // The keys before the cell wraps are read as shown, the one that wraps it is not: the rows below move.
    { name: 'a cell that grows by a line', at: () => afterText('r10c1'), keys: Array(40).fill('m') },
  ];
  // Each key is read by a pass of its own: keys that fall into one pass (a
  // slow frame under load) leave no later key to be read as shown.
  const passed = () =>
    page.evaluate(async () => {
      for (let q = 0; q < 2; ) {
        await new Promise((r) => requestAnimationFrame(r));
        q = window.__pgStats.pending ? 0 : q + 1;
      }
    });
  for (const c of cases) {
    await caret(await c.at());
    const before = await quiet(true);
    for (const k of c.keys) {
      await page.keyboard.press(k);
      await passed();
    }
    const typed = await quiet();
    if (c.shown !== undefined) assert.equal(typed.shownKept > before.shownKept, c.shown, `${c.name}: read as shown ${before.shownKept} -> ${typed.shownKept}`);
    await page.evaluate(() => window.__pgRecompute(true));
    await settle();
    const full = await quiet();
    assert.equal(full.signature, typed.signature, `${c.name}: the decorations of a full pass`);
  }
  assertNoLineInBand(await readPages());
});

test('a key that moves a break is one dispatch: every break lands on its page top to the layout grid and the check finds nothing', async () => {
  const words = (n, w) => Array.from({ length: n }, (_, i) => `${w}${i}`).join(' ');
  // Lines 20.3 px apart: every push before the edited blocks is a fraction of a pixel, and a page fifteen breaks down shows whether they add up.
  await page.addStyleTag({ content: '.ProseMirror p[data-style="Odd"] { line-height: 20.3px !important; }' });
  const odd = Array.from({ length: 15 }, (_, k) => text(Array.from({ length: 37 }, (_, i) => `Odd ${k}.${i}`).join('\n'), { style: 'Odd' }));
  await load(docOf([...odd, lines(10), text(words(150, 'wrap')), lines(20, 1, 'After'), tableOf(60), lines(10, 1, 'Tail')]));
  const quiet = () =>
    page.evaluate(async () => {
      for (let q = 0; q < 10; ) {
        await new Promise((r) => requestAnimationFrame(r));
        q = window.__pgStats.pending ? 0 : q + 1;
      }
      const { dispatches, checkDispatches, checks, signature, shownKept } = window.__pgStats;
      return { dispatches, checkDispatches, checks, signature, shownKept };
    });
  const caretAfter = (t) =>
    page.evaluate((tt) => {
      const { view } = window.__pgEditorView();
      let at = -1;
      view.state.doc.descendants((n, pos) => {
        if (at < 0 && n.isText && n.text.includes(tt)) at = pos + n.text.indexOf(tt) + tt.length;
        return at < 0;
      });
      const Sel = view.state.selection.constructor;
      view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(at))));
      view.focus();
    }, t);
  // Where breaks land, in layout pixels off the nearest page top: the first glyph after each widget, each block moved whole.
  const landings = () =>
    page.evaluate((step) => {
      const pm = document.querySelector('.ProseMirror');
      const top = pm.getBoundingClientRect().top;
      const off = (y) => {
        const r = (((y - top) % step) + step) % step;
        return Math.min(r, step - r);
      };
      const out = [];
      for (const w of pm.querySelectorAll('.pg-linebreak')) {
        const walker = document.createTreeWalker(w.parentElement, NodeFilter.SHOW_TEXT);
        walker.currentNode = w;
        const t = walker.nextNode();
        const r = document.createRange();
        r.setStart(t, 0);
        r.setEnd(t, 1);
        out.push({ what: `line "${t.data.slice(0, 8)}"`, off: off(r.getBoundingClientRect().top) });
      }
      for (const el of pm.querySelectorAll(':scope > .pg-brk')) out.push({ what: el.tagName, off: off(el.getBoundingClientRect().top) });
      return out;
    }, A4.step);
  const cases = [
    // Its lines are read as shown, less the widget's margin: no natural reading either.
    { name: 'typing in the paragraph that crosses a break', at: 'wrap149', keys: Array.from({ length: 90 }, (_, i) => (i % 6 === 5 ? 'Space' : 'e')), shown: true },
    // The table is read as shown, its rows less their translations: no natural reading, and the decorations of a full pass.
    { name: 'a cell that grows by a line above a table break', at: 'r10c1', keys: Array(40).fill('m'), shown: true },
  ];
  for (const c of cases) {
    await caretAfter(c.at);
    let moved = 0;
    let last = await quiet();
    for (const k of c.keys) {
      await page.keyboard.press(k);
      const now = await quiet();
      if (now.dispatches !== last.dispatches) {
        moved++;
        assert.equal(now.dispatches - last.dispatches, 1, `${c.name}: one dispatch for the key`);
        assert.equal(now.checkDispatches, last.checkDispatches, `${c.name}: the check dispatched after the pass`);
        assert.equal(now.checks - last.checks, 1, `${c.name}: one check round`);
        if (c.shown) assert.ok(now.shownKept > last.shownKept, `${c.name}: the key that moved the break was read as shown`);
      } else if (c.shown && moved) assert.ok(now.shownKept > last.shownKept, `${c.name}: a key after the break moved was read as shown`);
      last = now;
    }
    assert.ok(moved >= 1, `${c.name}: a break moved`);
    for (const l of await landings()) assert.ok(l.off <= 1 / 64, `${c.name}: ${l.what} lands ${l.off} px off its page top`);
    await page.evaluate(() => window.__pgRecompute(true));
    await settle();
    assert.equal((await quiet()).signature, last.signature, `${c.name}: the decorations of a full pass`);
  }
});

test('a block pushed to a new page right after a breaking table lands at the page top from the pass, leaving the check nothing to fix', async () => {
  const before = await page.evaluate(() => window.__pgStats.checkDispatches);
  await load(docOf([lines(20), tableOf(60), image(900), lines(3, 1, 'After')]));
  const facts = await page.evaluate(() => {
    const pm = document.querySelector('.ProseMirror');
    const top = pm.getBoundingClientRect().top;
    const [table, pic] = [pm.children[1], pm.children[2]];
    const y = (el) => el.getBoundingClientRect().top - top;
    return { breaking: table.classList.contains('pg-brk-table'), pushed: pic.classList.contains('pg-brk'), picTop: y(pic), checks: window.__pgStats.checkDispatches };
  });
  assert.ok(facts.breaking && facts.pushed, JSON.stringify(facts));
  assert.ok(near(((facts.picTop % A4.step) + A4.step) % A4.step, 0, 1.5), `the picture starts at ${facts.picTop}, not at a page top`);
  assert.equal(facts.checks - before, 0, 'the check fixed what the pass had placed');
});

test('a break follows the text: after deleting before it, the pages are those of the edited text loaded afresh', async () => {
  const words = (n, w) => Array.from({ length: n }, (_, i) => `${w}${i}`).join(' ');
  const blocks = (wrapped) => [lines(38), text(wrapped), lines(20, 1, 'After')];
  await load(docOf(blocks(words(150, 'wrap'))));
  const state = () =>
    page.evaluate(() => {
      const { view } = window.__pgEditorView();
      const w = document.querySelector('.ProseMirror .pg-linebreak');
      return { widget: w ? view.posAtDOM(w, 0) : -1, text: view.state.doc.child(1).textContent, signature: window.__pgStats.signature };
    });
  const start = await state();
  assert.ok(start.widget > 0, 'the paragraph crosses the break');
  // Twelve characters off the last line before the break: its first words after the break now fit above it.
  await page.evaluate((p) => {
    const { view } = window.__pgEditorView();
    view.dispatch(view.state.tr.delete(p - 12, p));
  }, start.widget - 1);
  await settle();
  const edited = await state();
  await load(docOf(blocks(edited.text)));
  const fresh = await state();
  assert.equal(edited.widget, fresh.widget, 'the break stands where a fresh load puts it');
  assert.equal(edited.signature, fresh.signature);
});

test('collapsing by double-click, restoring at a separator, page numbers, a press on blank paper, a footnote on its page', async () => {
  await load(docOf(
    [
      lines(60),
      { inline: [{ content: 'Note here' }, { type: 'footnote', num: 1, content: 'The note text' }] },
      {},
      lines(10, 1, 'Third'),
      { type: 'footnote_section', items: [{ num: 1, inline: [{ content: 'The note text' }] }] },
    ],
    { pageNumber: { enabled: true, format: '{N}/{TOTAL}' } },
  ));
  let p = await readPages();
  assert.equal(p.papers.length, 3);
  const numbers = await page.$$eval('[data-testid=page-number]', (els) => els.map((e) => e.textContent));
  assert.deepEqual(numbers, ['1/3', '2/3', '3/3']);
  const notes = await page.$$eval('[data-testid=page-footnotes]', (els) => els.map((e) => [e.dataset.page, e.textContent]));
  assert.equal(notes.length, 1);
  assert.equal(notes[0][0], '1');
  assert.match(notes[0][1], /1\.The note text/);

  // A press on blank paper: below the first top margin puts the caret at the end, on it at the start.
  await pressAt(A4.step + 300);
  const caret = await page.evaluate(() => {
    const { $from } = window.__pgEditorView().view.state.selection;
    return { text: $from.parent.textContent.slice(-8), atEnd: $from.pos === $from.end() };
  });
  assert.deepEqual(caret, { text: 'Third 10', atEnd: true });
  await pressAt(30);
  assert.equal(await page.evaluate(() => window.__pgEditorView().view.state.selection.from), 1);

  // Double-click in the white space between sheets 1 and 2 hides it.
  const bodyTop = await page.evaluate(() => window.__pgBodyTop.bodyTop);
  await pressAt(bodyTop + 96 + A4.per + 60, { double: true });
  await settle();
  assert.equal(await page.getAttribute('[data-testid=page-container]', 'data-collapsed'), '1');
  p = await readPages();
  assert.deepEqual(p.papers.slice(0, 2).map((s) => [Math.round(s.top), Math.round(s.height)]), [[0, 96 + 931], [96 + 931, 931]]);
  assert.equal(await page.locator('[data-testid=page-number]').count(), 0);
  assertNoLineInBand(p, { per: A4.per, step: A4.per });
  // Within 4 px of a separator restores it.
  await pressAt(bodyTop + 96 + A4.per + 3, { double: true });
  await settle();
  assert.equal(await page.getAttribute('[data-testid=page-container]', 'data-collapsed'), '0');
  assert.equal((await readPages()).papers[1].top, A4.step);
});

test('logs: no debug record with the switch off; with it on, typed words are in no record', async () => {
  logs.length = 0;
  await load(docOf([lines(80), text('Plain paragraph')]));
  assert.equal(logs.filter((l) => l.startsWith('PAGINATION_DEBUG')).length, 0);
  assert.equal(logs.filter((l) => l.startsWith('PAGINATION_RENDER')).length, 0);

  await page.evaluate(() => localStorage.setItem('quillmere_debug_pagination', '1'));
  await load(docOf([lines(80, 1, 'Other'), text('Plain paragraph')]));
  await page.click('.ProseMirror > p:last-child');
  await page.keyboard.press('End');
  await page.keyboard.type(' Zebrafish');
  await settle();
  await page.waitForTimeout(400);
  await page.evaluate(() => localStorage.removeItem('quillmere_debug_pagination'));
  const debug = logs.filter((l) => l.startsWith('PAGINATION_DEBUG '));
  assert.ok(debug.length >= 1);
  const record = JSON.parse(debug.at(-1).slice('PAGINATION_DEBUG '.length));
  assert.equal(record.pageCount, 2);
  assert.ok(!('pv' in record.blocks[0]));
  assert.ok(logs.every((l) => !/Zebrafish|Other \d/.test(l)), logs.join('\n').slice(0, 2000));
  assert.ok(!logs.some((l) => l.startsWith('PAGINATION_DECO_FAIL')));
  assert.deepEqual(errors, []);
});
