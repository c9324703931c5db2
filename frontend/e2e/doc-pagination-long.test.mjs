// A long document in Chromium: blocks far from the view and the selection
// stand in without their text. The breaks, the sheets and the scroll height
// must be those of the document with every block rendered, before and after
// typing deep inside it; caret moves, find, select all + Bold, copy and
// printing must reach the far blocks' text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveTestbed } from './lib/harness.mjs';
import { installHost } from './lib/hostDouble.mjs';
import { decodePng } from './lib/png.mjs';

let browser;
let server;
let page;
const errors = [];

before(async () => {
  server = await serveTestbed();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await installHost(page, async () => null, ['LogError']);
  await page.goto(`${server.url}/?demo=doc-pagination`);
  await page.waitForSelector('.ProseMirror');
  await page.evaluate(() => document.fonts.load('17px KaTeX_Main'));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// ---- the document ------------------------------------------------------------
// 1 000 blocks, about 87 A4 pages: paragraphs of one to nine lines with
// margins that collapse in every combination, headings and small tables.
// Every block carries a token of its own ("P17", "T37r1c2", "H50").
const WORDS = ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', 'theta', 'kappa', 'lambda'];
function longDoc() {
  const blocks = [];
  for (let i = 0; i < 1000; i++) {
    if (i % 50 === 25) {
      blocks.push({ level: 2, inline: [{ content: `H${i} heading` }] });
      continue;
    }
    if (i % 37 === 11) {
      blocks.push({ rows: Array.from({ length: 3 }, (_, r) => Array.from({ length: 3 }, (_, c) => ({ inline: [{ content: `T${i}r${r}c${c}` }] }))) });
      continue;
    }
    const n = 6 + ((i * 7) % 60);
    const words = Array.from({ length: n }, (_, k) => WORDS[(i + k) % WORDS.length]).join(' ');
    const props = i % 3 === 0 ? { spaceBefore: 6 } : i % 3 === 1 ? { spaceAfter: 9 } : {};
    blocks.push({ inline: [{ content: `P${i} ${words}` }], props });
  }
  return { meta: { title: 'Long' }, blocks };
}
const DOC = longDoc();

// ---- page helpers --------------------------------------------------------------
/** Fonts, two frames, then 1 s without a pass pending and without a change of `.pg-*` classes or styles. */
async function settle() {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const snap = () => [...document.querySelectorAll('[class*="pg-"]')].map((e) => `${e.className}|${e.getAttribute('style') ?? ''}`).join('\n');
    let last = snap();
    let since = performance.now();
    const end = performance.now() + 60000;
    while (performance.now() - since < 1000) {
      if (performance.now() > end) throw new Error('pages never settled');
      await new Promise((r) => setTimeout(r, 100));
      const now = snap();
      if (now !== last || window.__pgStats?.pending) {
        last = now;
        since = performance.now();
      }
    }
  });
}

async function load(doc, { window: windowed }) {
  await page.evaluate(([d, w]) => {
    window.__pgNoWindow = !w;
    window.__pgDemo.load(d);
  }, [doc, windowed]);
  await settle();
}

/** The engine's record and what the DOM shows of it. */
const snapshot = () =>
  page.evaluate(() => {
    const pm = document.querySelector('.ProseMirror');
    const top = pm.getBoundingClientRect().top;
    return {
      signature: window.__pgStats.signature,
      blockPages: window.__pgStats.blockPages.join(','),
      pageCount: window.__pgStats.pageCount,
      height: pm.getBoundingClientRect().height,
      sheets: document.querySelectorAll('.pg-paper').length,
      // Every block's top as rendered, whether it stands in or not (in a run of stand-ins, its own place in the run's box).
      tops: [...pm.children].map((el) => Math.round(((window.__pgBlockRect ?? ((e) => e.getBoundingClientRect()))(el).top - top) * 64) / 64).join(','),
      standIns: pm.querySelectorAll(':scope > .pg-standin').length,
    };
  });

/** Caret at the end of the first paragraph on or after `pageNo`; returns its block index. */
const caretOnPage = (pageNo) =>
  page.evaluate((p) => {
    const view = window.__pgEditorView().view;
    const bp = window.__pgStats.blockPages;
    let at = -1;
    let index = -1;
    view.state.doc.forEach((node, offset, i) => {
      if (at < 0 && bp[i] >= p && node.type.name === 'paragraph') {
        at = offset + node.nodeSize - 1;
        index = i;
      }
    });
    const Sel = view.state.selection.constructor;
    view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(at), -1)).scrollIntoView());
    view.focus();
    return index;
  }, pageNo);

/** Top-level blocks that intersect the viewport: none may stand in, each shows its text. */
const visibleBlocks = () =>
  page.evaluate(() => {
    const pm = document.querySelector('.ProseMirror');
    const scroller = document.querySelector('[data-testid=doc-scroll]') ?? document.documentElement;
    const box = scroller.getBoundingClientRect();
    return [...pm.children]
      .filter((el) => {
        const r = el.getBoundingClientRect();
        return r.height > 0 && r.bottom > Math.max(0, box.top) && r.top < Math.min(innerHeight, box.bottom);
      })
      .map((el) => ({ standIn: el.classList.contains('pg-standin'), text: el.textContent.slice(0, 12) }));
  });

/** Starts taking, frame by frame, the most top-level blocks rendered at once (see `renderedMost`). */
const sampleRendered = () =>
  page.evaluate(() => {
    const pm = document.querySelector('.ProseMirror');
    window.__mostRendered = 0;
    window.__sampling = true;
    const tick = () => {
      window.__mostRendered = Math.max(window.__mostRendered, pm.childElementCount - pm.querySelectorAll(':scope > .pg-standin').length);
      if (window.__sampling) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });

/** Stops the sampling: the most blocks rendered at once, and those rendered now. */
const renderedMost = () =>
  page.evaluate(() => {
    window.__sampling = false;
    const pm = document.querySelector('.ProseMirror');
    return { most: window.__mostRendered, rendered: pm.childElementCount - pm.querySelectorAll(':scope > .pg-standin').length };
  });

/** The windowed document typed in ends with the breaks, sheets, height and block tops of the fully rendered one. */
function assertTypedAlike(win, all) {
  for (const key of ['signature', 'blockPages', 'pageCount', 'sheets']) assert.equal(win[key], all[key], `${key} after typing`);
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1 / 32, `${what}: ${a} against ${b}`);
  near(win.height, all.height, 'height');
  const tops = win.tops.split(',').map(Number);
  all.tops.split(',').map(Number).forEach((t, i) => near(tops[i], t, `block ${i} top`));
}

const TYPED = 'typed words here '.repeat(6);

test('far blocks stand in with the breaks, sheets and block tops of the fully rendered document, before and after typing', async () => {
  const results = [];
  for (const windowed of [false, true]) {
    await load(DOC, { window: windowed });
    const loaded = await snapshot();
    const index = await caretOnPage(75);
    await settle();
    await page.keyboard.type(TYPED);
    await settle();
    const typed = await snapshot();
    const inBlock = await page.evaluate((i) => {
      const el = document.querySelector('.ProseMirror').children[i];
      return { standIn: el.classList.contains('pg-standin'), text: el.textContent };
    }, index);
    results.push({ loaded, typed, index, inBlock });
  }
  const [all, win] = results;
  assert.equal(all.loaded.standIns, 0);
  assert.ok(all.loaded.pageCount >= 80, `${all.loaded.pageCount} pages`);
  assert.ok(win.loaded.standIns > 800, `${win.loaded.standIns} stand-ins after loading`);
  assert.ok(win.typed.standIns > 800, `${win.typed.standIns} stand-ins after typing`);
  assert.equal(win.index, all.index);
  for (const when of ['loaded', 'typed']) {
    for (const key of ['signature', 'blockPages', 'pageCount', 'height', 'sheets', 'tops']) {
      assert.equal(win[when][key], all[when][key], `${key} ${when}`);
    }
  }
  // The typing moved breaks, and the block typed in shows the words.
  assert.notEqual(all.typed.signature, all.loaded.signature);
  assert.equal(win.inBlock.standIn, false);
  assert.ok(win.inBlock.text.endsWith(TYPED.trimEnd()) || win.inBlock.text.includes(TYPED.trim()), win.inBlock.text.slice(-40));
  assert.deepEqual(errors, []);
});

test('a line added near the top moves every break with few far blocks rendered for their lines; while typing goes on, blocks left behind stand in again', async () => {
  const results = [];
  for (const windowed of [false, true]) {
    await load(DOC, { window: windowed });
    // The window around page 75, then the caret on page 2: the blocks there are left behind.
    await caretOnPage(75);
    await settle();
    const index = await caretOnPage(2);
    const loaded = await snapshot();
    await sampleRendered();
    // Steady typing: a key every 60 ms, passes all along, never a quiet stretch.
    await page.keyboard.type(TYPED + TYPED, { delay: 60 });
    const typing = await renderedMost();
    await settle();
    results.push({ index, loaded, typing, typed: await snapshot() });
  }
  const [all, win] = results;
  assert.equal(win.index, all.index);
  // The lines moved every later break.
  assert.notEqual(all.typed.blockPages, all.loaded.blockPages);
  assertTypedAlike(win.typed, all.typed);
  // Lines are read only where a break lands, not on the way to finding out where.
  assert.ok(win.typing.most < 150, `${win.typing.most} blocks rendered at once`);
  // The window left behind on page 75 stands in again before the typing stops.
  assert.ok(win.typing.rendered < 60, `${win.typing.rendered} blocks rendered at the last key`);
  assert.deepEqual(errors, []);
});

// Paragraphs of mixed runs (colour and, with `faces`, bold, italic and a
// larger size), aligned four ways, some with a first-line indent; with
// `notes`, every ninth holds a footnote (not plain text: such a block is
// rendered to be read).
function mixedDoc({ notes: withNotes = true, faces = true } = {}) {
  const blocks = [];
  const notes = [];
  for (let i = 0; i < 900; i++) {
    if (i % 40 === 20) {
      blocks.push({ level: 2, inline: [{ content: `H${i} heading of the part` }] });
      continue;
    }
    const n = 12 + ((i * 11) % 50);
    const words = (k0, m) => Array.from({ length: m }, (_, k) => WORDS[(i + k0 + k) % WORDS.length]).join(' ');
    const inline = [{ content: `P${i} ${words(0, n)} ` }, { content: words(3, 5), bold: faces }, { content: ` ${words(5, 4)} `, italic: faces }];
    if (faces && i % 3 === 0) inline.push({ content: words(1, 3), fontSize: 14 });
    inline.push({ content: ` ${words(2, n >> 1)}.`, color: '2E75B6' });
    if (withNotes && i % 9 === 4) {
      const num = notes.length + 1;
      inline.push({ type: 'footnote', num, content: `Note ${num}` });
      notes.push({ num, inline: [{ content: `Note ${num} text` }] });
    }
    const align = ['', 'justify', 'center', 'right'][i % 4];
    blocks.push({ inline, align, props: i % 5 === 0 ? { firstLine: 2 } : {} });
  }
  if (notes.length) blocks.push({ type: 'footnote_section', items: notes });
  return { meta: { title: 'Mixed' }, blocks };
}

test('a far paragraph read from a copy drawn apart gives the line starts, tops and height it shows rendered', async () => {
  await load(mixedDoc(), { window: false });
  const got = await page.evaluate(() => {
    const view = window.__pgEditorView().view;
    const pm = view.dom;
    const out = { compared: 0, notCopied: 0, bad: [] };
    // The natural layout, as the engine reads it: line-break widgets out of the flow.
    const natural = document.createElement('style');
    natural.textContent = '.pg-linebreak { display: none !important; }';
    document.head.append(natural);
    view.state.doc.forEach((node, offset, i) => {
      if (node.type.name !== 'paragraph' && node.type.name !== 'heading') return;
      const copy = window.__pgLinesApart(i);
      if (!copy) {
        out.notCopied++;
        return;
      }
      // The block as rendered, character by character.
      const el = pm.children[i];
      const top = el.getBoundingClientRect().top;
      const lines = [];
      const r = document.createRange();
      // A glyph starts a line when it lies below the line so far: its top more
      // than 1 px below every top on it and its middle below the line's bottom.
      const line = { top: -Infinity, bottom: -Infinity };
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        if (t.parentElement.closest('.pg-linebreak')) continue;
        for (let c = 0; c < t.data.length; c++) {
          r.setStart(t, c);
          r.setEnd(t, c + 1);
          const b = r.getBoundingClientRect();
          if (!b.width && !b.height) continue;
          const pos = view.posAtDOM(t, c);
          const y = b.top - top;
          if (!lines.length || (y > line.top + 1 && y + b.height / 2 > line.bottom)) lines.push({ pos, top: y });
          line.top = Math.max(line.top, y);
          line.bottom = Math.max(line.bottom, y + b.height);
        }
      }
      out.compared++;
      const height = el.getBoundingClientRect().height;
      const same = lines.length === copy.lines.length && lines.every((l, k) => l.pos === copy.lines[k].pos && Math.abs(l.top - copy.lines[k].top) <= 1 / 32);
      if (!same || Math.abs(copy.height - height) > 1 / 32) out.bad.push({ i, lines: lines.map((l) => l.pos).join(','), copy: copy.lines.map((l) => l.pos).join(','), height, copyHeight: copy.height });
    });
    natural.remove();
    return out;
  });
  assert.ok(got.compared > 700, `${got.compared} blocks compared`);
  assert.ok(got.notCopied >= 90, `${got.notCopied} blocks with a footnote not copied`);
  assert.deepEqual(got.bad.slice(0, 3), []);
  assert.deepEqual(errors, []);
});

test('a line added near the top reads the far paragraphs its breaks cross from copies: no far block is rendered, and the breaks are those of the fully rendered document', async () => {
  const results = [];
  for (const windowed of [false, true]) {
    // Runs of one face: where faces mix on a line, the engine's line reading (a glyph more than 1 px lower starts a line) can take a glyph of another face for a line start, fully rendered or not.
    await load(mixedDoc({ notes: false, faces: false }), { window: windowed });
    await caretOnPage(2);
    await settle();
    const loaded = await snapshot();
    await sampleRendered();
    const before = { apart: await page.evaluate(() => window.__pgStats.apartRead), ...(await renderedMost()) };
    await sampleRendered();
    await page.keyboard.type(TYPED, { delay: 60 });
    await settle();
    const after = { apart: await page.evaluate(() => window.__pgStats.apartRead), ...(await renderedMost()) };
    results.push({ loaded, before, after, typed: await snapshot() });
  }
  const [all, win] = results;
  assert.notEqual(all.typed.blockPages, all.loaded.blockPages);
  assertTypedAlike(win.typed, all.typed);
  // Copies read the far paragraphs: none is rendered for its lines.
  assert.ok(win.after.apart - win.before.apart >= 8, `${win.after.apart - win.before.apart} blocks read from copies`);
  assert.ok(win.after.most - win.before.rendered < 30, `${win.after.most} blocks rendered at once, ${win.before.rendered} before typing`);
  assert.deepEqual(errors, []);
});

test('runs of stand-ins laid out as one box give the pages, sheets, scroll height, block rectangles and pictures of stand-ins laid out one by one', async () => {
  const scroller = '[data-testid=doc-scroll]';
  /** Sheets shown at a scroll position, as pictures of the sheet layer's sheets that meet the view. */
  const sheetPictures = async (y) => {
    await page.evaluate((top) => {
      document.querySelector('[data-testid=doc-scroll]').scrollTop = top;
    }, y);
    await settle();
    const shots = [];
    for (const el of await page.$$('.pg-paper')) {
      const box = await el.boundingBox();
      if (box && box.height > 0 && box.y < 900 && box.y + box.height > 0) shots.push((await page.screenshot({ clip: { x: box.x, y: Math.max(0, box.y), width: box.width, height: Math.min(900, box.y + box.height) - Math.max(0, box.y) } })).toString('base64'));
    }
    return shots;
  };
  const results = [];
  for (const noRuns of [true, false]) {
    await page.evaluate((off) => {
      window.__pgNoRuns = off;
      document.querySelector('[data-testid=doc-scroll]').scrollTop = 0;
    }, noRuns);
    await load(DOC, { window: true });
    const state = async () =>
      page.evaluate((sel) => {
        const pm = document.querySelector('.ProseMirror');
        const top = pm.getBoundingClientRect().top;
        const rect = window.__pgBlockRect ?? ((e) => e.getBoundingClientRect());
        const kids = [...pm.children];
        return {
          blockPages: window.__pgStats.blockPages.join(','),
          pageCount: window.__pgStats.pageCount,
          sheets: document.querySelectorAll('.pg-paper').length,
          scrollHeight: document.querySelector(sel).scrollHeight,
          // Sampled blocks of every kind, stand-ins and rendered, from the content's top.
          rects: kids
            .filter((_, i) => i % 7 === 3 || i === kids.length - 2)
            .map((el) => {
              const r = rect(el);
              return [r.top - top, r.height, r.left, r.width].map((v) => Math.round(v * 64) / 64).join(' ');
            }),
          standIns: pm.querySelectorAll(':scope > .pg-standin').length,
          boxes: kids.filter((el) => el.getBoundingClientRect().height > 0).length,
          // A walk over every block that reads each run's box once finds every block where it lies alone.
          apart: (() => {
            const once = window.__pgBlockRects();
            const edges = (r) => [r.top, r.bottom, r.height, r.left, r.width].join(' ');
            return kids.filter((el) => edges(once(el)) !== edges(rect(el))).length;
          })(),
        };
      }, scroller);
    const loaded = await state();
    await caretOnPage(45);
    await settle();
    await page.keyboard.type(TYPED);
    await settle();
    const typed = await state();
    const mid = await sheetPictures(await page.evaluate((sel) => document.querySelector(sel).scrollTop, scroller));
    const end = await sheetPictures(1e7);
    // The window moved to the end: runs were redrawn around the blocks that left it and came in.
    const scrolled = await state();
    results.push({ loaded, typed, scrolled, shots: [...mid, ...end] });
  }
  await page.evaluate(() => delete window.__pgNoRuns);
  const [one, runs] = results;
  for (const when of ['loaded', 'typed', 'scrolled']) {
    assert.ok(runs[when].standIns > 800, `${runs[when].standIns} stand-ins ${when}`);
    // Far fewer boxes to lay out: a few runs instead of every stand-in.
    assert.ok(runs[when].boxes < one[when].boxes - 700, `${runs[when].boxes} boxes with runs, ${one[when].boxes} without (${when})`);
    for (const key of ['blockPages', 'pageCount', 'sheets', 'scrollHeight']) assert.equal(runs[when][key], one[when][key], `${key} ${when}`);
    assert.deepEqual(runs[when].rects, one[when].rects, `block rectangles ${when}`);
    assert.equal(runs[when].apart, 0, `blocks read apart from their run's box ${when}`);
  }
  assert.ok(one.shots.length >= 2, `${one.shots.length} sheets pictured`);
  assert.equal(runs.shots.length, one.shots.length);
  runs.shots.forEach((s, i) => assert.ok(s === one.shots[i], `sheet picture ${i} differs`));
  assert.deepEqual(errors, []);
});

test('a scroll moves the window without drawing runs again for most moves, every block stays where it lay, and the stand-ins left out join their runs once the scroll stops', async () => {
  await load(DOC, { window: true });
  await page.evaluate(() => {
    document.querySelector('[data-testid=doc-scroll]').scrollTop = 0;
  });
  await settle();
  const r = await page.evaluate(async () => {
    const scroller = document.querySelector('[data-testid=doc-scroll]');
    const pm = document.querySelector('.ProseMirror');
    const rect = window.__pgBlockRect;
    const tops = () => {
      const top = pm.getBoundingClientRect().top;
      return [...pm.children].map((el) => Math.round((rect(el).top - top) * 64) / 64);
    };
    const start = tops();
    const height = scroller.scrollHeight;
    const runChanges = [];
    // A run drawn again: an element that joins or leaves a run, or becomes its box or a member inside it.
    const take = (recs) => {
      for (const m of recs) {
        if (m.target.parentElement !== pm) continue;
        const was = (m.oldValue ?? '').match(/\bpg-run(-in)?\b/)?.[0] ?? '';
        const is = m.target.className.match(/\bpg-run(-in)?\b/)?.[0] ?? '';
        if (was !== is) runChanges.push(m);
      }
    };
    const obs = new MutationObserver(take);
    obs.observe(pm, { attributes: true, attributeFilter: ['class'], attributeOldValue: true, subtree: true });
    const rendered = () => [...pm.children].filter((el) => !el.classList.contains('pg-standin')).length + ':' + [...pm.children].findIndex((el) => !el.classList.contains('pg-standin') && el.previousElementSibling?.classList.contains('pg-standin'));
    let moves = 0;
    let movesWithRuns = 0;
    const moved = [];
    let was = rendered();
    for (let k = 0; k < 60; k++) {
      scroller.scrollTop += 600;
      await new Promise((res) => requestAnimationFrame(res));
      take(obs.takeRecords());
      const now = rendered();
      const changedRuns = runChanges.length;
      runChanges.length = 0;
      if (now !== was) {
        moves++;
        if (changedRuns) movesWithRuns++;
      }
      was = now;
      const t = tops();
      const off = t.findIndex((v, i) => Math.abs(v - start[i]) > 1 / 64);
      if (off >= 0) moved.push(`frame ${k}: block ${off} at ${t[off]}, was ${start[off]}`);
      if (scroller.scrollHeight !== height) moved.push(`frame ${k}: scroll height ${scroller.scrollHeight}, was ${height}`);
    }
    obs.disconnect();
    return { moves, movesWithRuns, moved, start };
  });
  assert.ok(r.moves >= 20, `${r.moves} window moves`);
  assert.ok(r.movesWithRuns <= r.moves / 3, `${r.movesWithRuns} of ${r.moves} window moves drew runs again`);
  assert.deepEqual(r.moved, []);
  await settle();
  const after = await page.evaluate(() => {
    const pm = document.querySelector('.ProseMirror');
    const top = pm.getBoundingClientRect().top;
    const kids = [...pm.children];
    const inRun = (el) => el.classList.contains('pg-run') || el.classList.contains('pg-run-in');
    // A stand-in out of any run whose next block could have joined it in one.
    const loose = kids.filter((el, i) => {
      const next = kids[i + 1];
      return el.classList.contains('pg-standin') && !inRun(el) && !el.classList.contains('pg-brk-table') && next?.classList.contains('pg-standin') && !next.classList.contains('pg-brk');
    }).length;
    return { loose, tops: kids.map((el) => Math.round((window.__pgBlockRect(el).top - top) * 64) / 64) };
  });
  assert.equal(after.loose, 0, 'stand-ins left out of runs after the scroll stopped');
  assert.deepEqual(after.tops, r.start);
  assert.deepEqual(errors, []);
});

test('each frame of a steady scroll renders the blocks that frame brought near the view, not those of two frames at once', async () => {
  await load(DOC, { window: true });
  const r = await page.evaluate(async () => {
    const scroller = document.querySelector('[data-testid=doc-scroll]');
    const pm = document.querySelector('.ProseMirror');
    scroller.scrollTop = 0;
    await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    // By index: a block that comes into the window gets a new element.
    const standing = () => [...pm.children].map((el) => el.classList.contains('pg-standin'));
    const step = 600;
    let tallest = 0;
    const frames = [];
    let before = standing();
    while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - step) {
      scroller.scrollTop += step;
      await new Promise((res) => requestAnimationFrame(res));
      let height = 0;
      [...pm.children].forEach((el, i) => {
        const h = el.getBoundingClientRect().height;
        tallest = Math.max(tallest, h);
        if (before[i] && !el.classList.contains('pg-standin')) height += h;
      });
      frames.push(height);
      before = standing();
    }
    scroller.scrollTop = 0;
    return { step, tallest, frames };
  });
  assert.ok(r.frames.length > 60, `${r.frames.length} frames`);
  // Blocks meet the edge of the rendered screens anywhere: a frame renders up to one block more than its step.
  const most = Math.max(...r.frames);
  assert.ok(most <= r.step + r.tallest, `a frame rendered ${most} px of blocks for a ${r.step} px step (tallest block ${r.tallest} px)`);
  const idle = r.frames.filter((h) => h === 0).length;
  assert.ok(idle <= r.frames.length / 10, `${idle} of ${r.frames.length} frames rendered nothing`);
  await settle();
  assert.deepEqual(errors, []);
});

test('the tables\' receiving layers are left as they are in the frames of a scroll, and cover the rendered tables once it stops', async () => {
  await load(DOC, { window: true });
  const r = await page.evaluate(async () => {
    const scroller = document.querySelector('[data-testid=doc-scroll]');
    const host = document.querySelector('.ProseMirror').parentElement;
    let changes = 0;
    const obs = new MutationObserver((recs) => {
      changes += recs.filter((m) => (m.type === 'childList' ? [...m.addedNodes, ...m.removedNodes].some((n) => n.classList?.contains('pm-table-clickbridge')) : m.target.classList?.contains('pm-table-clickbridge'))).length;
    });
    obs.observe(host, { childList: true, attributes: true, attributeFilter: ['style'], subtree: true });
    // A scroll that goes on for 0.8 s, a frame at a time, through tables that come into the window.
    const end = performance.now() + 800;
    while (performance.now() < end) {
      scroller.scrollTop += 300;
      await new Promise((res) => requestAnimationFrame(res));
    }
    obs.takeRecords();
    const during = changes;
    // Once it has stopped, the layers follow within a few of their periods:
    // every table rendered around the view has one over it.
    const cover = () => {
      const layers = [...host.querySelectorAll(':scope > .pm-table-clickbridge')].filter((l) => l.style.display !== 'none');
      const tables = [...host.querySelectorAll('.ProseMirror .tableWrapper')];
      return tables.length > 0 && tables.every((w) => {
        const a = w.getBoundingClientRect();
        return layers.some((l) => {
          const b = l.getBoundingClientRect();
          return Math.abs(a.left - b.left) < 1.5 && Math.abs(a.top - b.top) < 1.5 && Math.abs(a.width - b.width) < 1.5;
        });
      });
    };
    const t0 = performance.now();
    while (!cover() && performance.now() - t0 < 3000) await new Promise((res) => setTimeout(res, 20));
    obs.disconnect();
    return { during, covered: cover(), after: performance.now() - t0 };
  });
  assert.equal(r.during, 0, 'layer changes during the scroll');
  assert.ok(r.covered, 'the rendered tables have their layers after the scroll');
  assert.ok(r.after < 1000, `layers placed ${r.after} ms after the scroll`);
});

test('stale stand-ins are looked for only around changed blocks, and a look at every block finds none left', async () => {
  await load(DOC, { window: true });
  // Each look the pass makes is followed by a look at every block: what that one still finds, the first missed.
  await page.evaluate(() => {
    const view = window.__pgEditorView().view;
    const store = view.state.plugins.find((p) => p.key.startsWith('pageWindow')).getState(view.state).store;
    const own = store.fixStale;
    window.__stale = { looks: 0, missed: 0 };
    store.fixStale = (all) => {
      const poked = own(all);
      if (!all) {
        window.__stale.looks++;
        if (own(true)) window.__stale.missed++;
      }
      return poked;
    };
  });
  /** The first paragraph on or after a page: its content range. */
  const paragraphOn = (p) =>
    page.evaluate((pageNo) => {
      const view = window.__pgEditorView().view;
      const bp = window.__pgStats.blockPages;
      let found = null;
      view.state.doc.forEach((node, offset, i) => {
        if (!found && bp[i] >= pageNo && node.type.name === 'paragraph' && node.content.size > 20) found = { from: offset + 1, to: offset + node.nodeSize - 1 };
      });
      return found;
    }, p);
  const edit = (fn, arg) =>
    page.evaluate(
      ([f, a]) => {
        const view = window.__pgEditorView().view;
        const tr = view.state.tr;
        new Function('tr', 'a', f)(tr, a);
        view.dispatch(tr);
      },
      [fn, arg],
    );
  await caretOnPage(40);
  await settle();
  await page.keyboard.type('more words typed in the middle ');
  await settle();
  // Far blocks changed while the caret stays: a longer paragraph, an emptied one, a joined pair.
  await edit("tr.insertText(' added far away'.repeat(12), a.to)", await paragraphOn(10));
  await settle();
  const p60 = await paragraphOn(60);
  await edit('tr.delete(a.from, a.to)', p60);
  await settle();
  await edit('tr.join(a.from - 1)', await paragraphOn(70));
  await settle();
  await page.keyboard.type('and after them ');
  await page.keyboard.press('Enter');
  await page.keyboard.type('a new paragraph');
  await settle();
  const stale = await page.evaluate(() => window.__stale);
  assert.ok(stale.looks >= 10, `${stale.looks} looks`);
  assert.equal(stale.missed, 0);
  assert.deepEqual(errors, []);
});

test('sheets far from the view are left out of layout with what the paper overlay draws on them; those the view reaches, and every sheet while printing, are drawn', async () => {
  await load(DOC, { window: true });
  // Per sheet: laid out or not, whether it meets the visible area, and whether its part of the overlay is laid out.
  const sheetsAt = (y) =>
    page.evaluate(async (top) => {
      const scroller = document.querySelector('[data-testid=doc-scroll]');
      if (top !== null) {
        scroller.scrollTop = top;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      }
      const box = scroller.getBoundingClientRect();
      const overlay = document.querySelector('.qm-paper-overlay').children;
      return [...document.querySelectorAll('.pg-paper')].map((el, i) => {
        const r = el.getBoundingClientRect();
        return { drawn: r.height > 0, inView: r.height > 0 && r.bottom > box.top && r.top < box.bottom, overlay: !!overlay[i] && getComputedStyle(overlay[i]).display !== 'none' };
      });
    }, y);
  const overlayFollows = (sheets) => assert.deepEqual(sheets.map((s) => s.overlay), sheets.map((s) => s.drawn), 'the overlay of each sheet is laid out as the sheet is');
  const pages = await page.evaluate(() => window.__pgStats.pageCount);
  const mid = await page.evaluate(() => document.querySelector('[data-testid=doc-scroll]').scrollHeight / 2);
  const atMid = await sheetsAt(mid);
  assert.equal(atMid.length, pages);
  assert.ok(atMid.some((s) => s.inView));
  assert.equal(atMid[0].drawn, false, 'the first sheet is far above');
  assert.equal(atMid.at(-1).drawn, false, 'the last sheet is far below');
  assert.ok(atMid.filter((s) => s.drawn).length < 12, `${atMid.filter((s) => s.drawn).length} sheets drawn`);
  overlayFollows(atMid);
  // Every sheet that meets the view is drawn: its place is blank paper, never the background.
  await page.evaluate(() => {
    window.__undrawnInView = () => {
      const scroller = document.querySelector('[data-testid=doc-scroll]');
      const box = scroller.getBoundingClientRect();
      const layer = document.querySelector('.qm-sheet-layer');
      const lt = layer.getBoundingClientRect().top;
      return [...layer.children].filter((w) => {
        const el = w.querySelector('.pg-paper');
        const top = lt + parseFloat(el.style.top);
        return top < box.bottom && top + parseFloat(el.style.height) > box.top && el.getBoundingClientRect().height === 0;
      }).length;
    };
  });
  assert.equal(await page.evaluate(() => window.__undrawnInView()), 0);
  // So is every sheet a scroll brings into view, in the frame of that scroll, before it paints.
  const undrawnInScrolledFrames = await page.evaluate(async () => {
    const scroller = document.querySelector('[data-testid=doc-scroll]');
    const counts = [];
    for (let k = 0; k < 6; k++) {
      const frame = new Promise((resolve) => scroller.addEventListener('scroll', () => requestAnimationFrame(() => resolve(window.__undrawnInView())), { once: true }));
      scroller.scrollTop += 1500;
      counts.push(await frame);
    }
    return counts;
  });
  assert.deepEqual(undrawnInScrolledFrames, [0, 0, 0, 0, 0, 0]);
  const atTop = await sheetsAt(0);
  assert.deepEqual([atTop[0].drawn, atTop[0].inView, atTop.at(-1).drawn], [true, true, false]);
  overlayFollows(atTop);
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const printing = await sheetsAt(null);
  assert.ok(printing.every((s) => s.drawn && s.overlay), 'every sheet and its overlay while printing');
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  assert.equal((await sheetsAt(null)).at(-1).drawn, false);
  await settle();
});

test('Enter keys that keep the sheets leave the sheet layer as it is', async () => {
  await load(DOC, { window: true });
  await caretOnPage(40);
  await settle();
  await page.evaluate(() => {
    window.__sheetMutations = 0;
    window.__sheetObserver = new MutationObserver((list) => (window.__sheetMutations += list.length));
    window.__sheetObserver.observe(document.querySelector('.qm-sheet-layer'), { subtree: true, childList: true, attributes: true, characterData: true });
  });
  const keys = [];
  for (let i = 0; i < 10; i++) {
    const before = await page.evaluate(() => ({ sheets: document.querySelectorAll('.pg-paper').length, bottom: document.querySelector('.ProseMirror').getBoundingClientRect().height, m: window.__sheetMutations }));
    await page.keyboard.press('Enter');
    await settle();
    const after = await page.evaluate(() => ({ sheets: document.querySelectorAll('.pg-paper').length, bottom: document.querySelector('.ProseMirror').getBoundingClientRect().height, m: window.__sheetMutations }));
    keys.push({ same: after.sheets === before.sheets, moved: after.bottom !== before.bottom, mutations: after.m - before.m });
  }
  await page.evaluate(() => window.__sheetObserver.disconnect());
  // The tests after this one read the document as loaded.
  await load(DOC, { window: true });
  const still = keys.filter((k) => k.same);
  assert.ok(still.filter((k) => k.moved).length >= 2, JSON.stringify(keys));
  // The caret's scroll may show a sheet near the view and hide another; nothing else is touched.
  assert.ok(still.every((k) => k.mutations <= 4), JSON.stringify(keys));
  assert.deepEqual(errors, []);
});

test('a block that grows without an edit is mended once the scroll stops, not in the frames of a scroll', async () => {
  await load(DOC, { window: true });
  const before = await page.evaluate(async () => {
    const scroller = document.querySelector('[data-testid=doc-scroll]');
    scroller.scrollTop = scroller.scrollHeight / 2;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return window.__pgStats.passes;
  });
  // A block in view grows by half a page through a style rule (no change the
  // editor sees, as a picture that loads late): the blocks after it move and
  // some land where no page is.
  const passesWhileScrolling = await page.evaluate(async () => {
    const scroller = document.querySelector('[data-testid=doc-scroll]');
    const box = scroller.getBoundingClientRect();
    const kids = [...document.querySelector('.ProseMirror').children];
    const i = kids.findIndex((el) => !el.classList.contains('pg-standin') && el.tagName === 'P' && el.getBoundingClientRect().top > box.top);
    const style = document.createElement('style');
    style.id = 'grow';
    style.textContent = `.ProseMirror > :nth-child(${i + 1}) { padding-bottom: 520px; }`;
    document.head.append(style);
    const seen = [];
    const end = performance.now() + 2500;
    for (let k = 0; performance.now() < end; k++) {
      scroller.scrollTop += k % 2 ? -40 : 40;
      await new Promise((r) => requestAnimationFrame(r));
      const st = window.__pgStats;
      seen.push(`${st.passes}/${st.checks}/${st.partialPasses}/${st.confirming}/${st.dispatches}`);
    }
    return seen;
  });
  assert.ok(passesWhileScrolling.length > 20);
  assert.ok(passesWhileScrolling.every((n) => +n.split('/')[0] === before), `passes while scrolling: ${[...new Set(passesWhileScrolling)]} (before ${before})`);
  const after = await page.evaluate(async (was) => {
    const end = performance.now() + 5000;
    while (window.__pgStats.passes === was && performance.now() < end) await new Promise((r) => setTimeout(r, 50));
    return window.__pgStats.passes;
  }, before);
  assert.ok(after > before, 'the grown block was found after the scroll stopped');
  await page.evaluate(() => {
    document.getElementById('grow').remove();
    window.__pgRecompute(true);
  });
  await settle();
});

test('accepting and rejecting every tracked change far from the view ends with the breaks of the fully rendered document', async () => {
  // Paragraphs of one to nine lines with insertions and deletions of up to a
  // line and a half, so resolving them moves breaks all the way down.
  const blocks = DOC.blocks.map((b, i) => {
    if (!b.inline || b.level || i % 4 !== 1) return b;
    const words = Array.from({ length: 4 + ((i * 5) % 30) }, (_, k) => WORDS[(i + 2 * k) % WORDS.length]).join(' ');
    return { ...b, inline: [...b.inline, { type: 'track', track: i % 8 === 1 ? 'insert' : 'delete', author: 'Ann', content: ` ${words}` }] };
  });
  const doc = { meta: { title: 'Tracked' }, blocks };
  const main = page;
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.goto(`${server.url}/?demo=doc-review`);
    await page.waitForSelector('.ProseMirror');
    await page.click('[data-testid=doc-tab-review]');
    const results = [];
    for (const windowed of [false, true]) {
      for (const button of ['acceptAll', 'rejectAll']) {
        await page.evaluate(([d, w]) => {
          window.__pgNoWindow = !w;
          window.__rvDemo.load(d);
        }, [doc, windowed]);
        await settle();
        const loaded = await snapshot();
        await page.click(`[data-testid=doc-btn-${button}]`);
        await settle();
        results.push({ windowed, button, loaded, done: await snapshot(), left: await page.evaluate(() => window.__rvDemo.view().state.doc.textContent.length) });
      }
    }
    for (const r of results.filter((x) => x.windowed)) {
      const all = results.find((x) => !x.windowed && x.button === r.button);
      assert.ok(r.done.standIns > 500, `${r.done.standIns} stand-ins after ${r.button}`);
      assert.equal(r.left, all.left);
      assert.notEqual(all.done.signature, all.loaded.signature, `${r.button} moved breaks`);
      for (const key of ['signature', 'blockPages', 'pageCount', 'sheets']) assert.equal(r.done[key], all.done[key], `${key} after ${r.button}`);
      // Stand-ins sum heights read on the 1/64 px grid: the bottom may differ by a grid step.
      const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1 / 32, `${what} after ${r.button}: ${a} against ${b}`);
      near(r.done.height, all.done.height, 'height');
      const tops = r.done.tops.split(',').map(Number);
      all.done.tops.split(',').map(Number).forEach((t, i) => near(tops[i], t, `block ${i} top`));
    }
  } finally {
    await page.close();
    page = main;
  }
  assert.deepEqual(errors, []);
});

test('replace all far from the view ends with the breaks of the fully rendered document, and one undo brings the loaded breaks back', async () => {
  // "beta" sits in most paragraphs; three words for one move breaks all the way down.
  const results = [];
  for (const windowed of [false, true]) {
    await load(DOC, { window: windowed });
    await page.keyboard.press('Control+Home');
    const loaded = await snapshot();
    const text = await page.evaluate(() => window.__pgEditorView().view.state.doc.textContent);
    await page.keyboard.press('Control+f');
    await page.waitForSelector('[data-testid=find-bar]');
    await page.fill('[data-testid=find-input]', 'beta');
    await page.press('[data-testid=find-input]', 'Enter');
    await page.fill('[data-testid=find-replace-input]', 'beta beta beta');
    // The frame that shows the replacement leaves far blocks standing in. It is
    // counted from the page once the edit is dispatched: on a loaded machine
    // the click comes back frames later, after the pass that reads them.
    await page.evaluate(() => {
      const view = window.__pgEditorView().view;
      const own = Object.prototype.hasOwnProperty.call(view, 'dispatch') ? view.dispatch : undefined;
      const dispatch = view.dispatch;
      window.__replaceFrame = new Promise((r) => {
        view.dispatch = (tr) => {
          dispatch.call(view, tr);
          if (!tr.docChanged) return;
          if (own) view.dispatch = own;
          else delete view.dispatch;
          requestAnimationFrame(() => setTimeout(() => r(document.querySelectorAll('.ProseMirror > .pg-standin').length)));
        };
      });
    });
    await page.click('[data-testid=find-replace-all]');
    const shown = await page.evaluate(() => window.__replaceFrame);
    await settle();
    const done = await snapshot();
    const replaced = await page.evaluate(() => window.__pgEditorView().view.state.doc.textContent);
    // The lines read where the old ones started are those of the character by character reader.
    await page.evaluate(() => {
      window.__pgReferenceMeasure = true;
      window.__pgRecompute(true);
    });
    await settle();
    const reference = await snapshot();
    await page.evaluate(() => {
      window.__pgReferenceMeasure = false;
      window.__pgRecompute(true);
    });
    await settle();
    await page.keyboard.press('Escape');
    await page.click('.ProseMirror');
    await page.keyboard.press('Control+z');
    await settle();
    const undone = await snapshot();
    const back = await page.evaluate(() => window.__pgEditorView().view.state.doc.textContent);
    results.push({ windowed, loaded, shown, done, reference, undone, same: back === text, grew: replaced.length - text.length });
  }
  const [all, win] = results;
  assert.ok(all.grew > 3000, `${all.grew} characters more`);
  assert.equal(win.grew, all.grew);
  assert.ok(win.shown > 500, `${win.shown} stand-ins in the frame of the replacement`);
  assert.ok(win.done.standIns > 500, `${win.done.standIns} stand-ins after it`);
  assert.notEqual(all.done.signature, all.loaded.signature, 'replace all moved breaks');
  for (const key of ['signature', 'blockPages', 'pageCount', 'sheets']) {
    assert.equal(win.done[key], all.done[key], `${key} after replace all`);
    for (const r of results) assert.equal(r.done[key], r.reference[key], `${key} after replace all against the reference reader`);
    for (const r of results) assert.equal(r.undone[key], r.loaded[key], `${key} after undo (${r.windowed ? 'windowed' : 'all rendered'})`);
  }
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1 / 32, `${what}: ${a} against ${b}`);
  near(win.done.height, all.done.height, 'height');
  const tops = win.done.tops.split(',').map(Number);
  all.done.tops.split(',').map(Number).forEach((t, i) => near(tops[i], t, `block ${i} top`));
  for (const r of results) assert.ok(r.same, 'undo brings the text back');
  assert.deepEqual(errors, []);
  await load(DOC, { window: true });
});

test('heading ids given far from the view move no break and keep the far blocks standing in; typing below a renamed heading ends with the breaks of the fully rendered document', async () => {
  // Headings every ten blocks, none with an id yet.
  const blocks = DOC.blocks.map((b, i) => (i % 10 === 5 && b.inline && !b.rows ? { level: 1 + (i % 3), inline: [{ content: `G${i} heading` }] } : b));
  const doc = { meta: { title: 'Headings' }, blocks };
  const main = page;
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.goto(`${server.url}/?demo=doc-editor`);
    await page.waitForFunction(() => window.__docEditor?.handle?.view);
    const results = [];
    for (const windowed of [false, true]) {
      await page.evaluate(([d, w]) => {
        window.__pgNoWindow = !w;
        window.__docEditor.load(d);
      }, [doc, windowed]);
      await settle();
      const loaded = await snapshot();
      const fullPasses = () => page.evaluate(() => window.__pgStats.passes - window.__pgStats.partialPasses);
      const fullBefore = await fullPasses();
      const { ids, drawn } = await page.evaluate(() => {
        const { view } = window.__docEditor.handle;
        // The headings drawn as themselves (not standing in), marked on their elements.
        const shown = [];
        view.state.doc.forEach((n, pos) => {
          const dom = view.nodeDOM(pos);
          if (n.type.name === 'heading' && /^H\d$/.test(dom?.tagName ?? '')) {
            dom.__beforeIds = true;
            shown.push(pos);
          }
        });
        view.dispatch(window.__docEditor.contents.ensureHeadingIds(view.state));
        const out = [];
        view.state.doc.forEach((n) => n.type.name === 'heading' && out.push(n.attrs.id));
        return { ids: out, drawn: { shown: shown.length, kept: shown.filter((pos) => view.nodeDOM(pos)?.__beforeIds).length } };
      });
      await settle();
      const named = await snapshot();
      named.fullReadings = (await fullPasses()) - fullBefore;
      // The caret at the end of the paragraph right below a heading on page 70 or later.
      const index = await page.evaluate(() => {
        const { view } = window.__docEditor.handle;
        const bp = window.__pgStats.blockPages;
        let at = -1;
        let index = -1;
        view.state.doc.forEach((node, offset, i) => {
          const next = view.state.doc.maybeChild(i + 1);
          if (at < 0 && bp[i] >= 70 && node.type.name === 'heading' && next?.type.name === 'paragraph') {
            at = offset + node.nodeSize + next.nodeSize - 1;
            index = i + 1;
          }
        });
        const Sel = view.state.selection.constructor;
        view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(at), -1)).scrollIntoView());
        view.focus();
        return index;
      });
      await settle();
      await page.keyboard.type(TYPED);
      await settle();
      results.push({ loaded, named, ids, drawn, index, typed: await snapshot() });
    }
    const [all, win] = results;
    assert.equal(new Set(win.ids).size, win.ids.length);
    assert.ok(win.ids.length >= 90 && win.ids.every((id) => /^h-[0-9a-z]{7}$/.test(id)), win.ids.join(','));
    assert.ok(win.loaded.standIns > 800, `${win.loaded.standIns} stand-ins after loading`);
    // The ids are no part of the layout: nothing is read again, the far blocks stand in through them.
    assert.equal(win.named.fullReadings, 0);
    // A new id draws nothing: every heading drawn before keeps its element.
    for (const r of [win, all]) assert.ok(r.drawn.shown > 0 && r.drawn.kept === r.drawn.shown, JSON.stringify(r.drawn));
    assert.equal(all.named.fullReadings, 0);
    assert.ok(win.named.standIns >= win.loaded.standIns - 20, `${win.named.standIns} stand-ins after the ids, ${win.loaded.standIns} before`);
    assert.equal(win.index, all.index);
    for (const key of ['signature', 'blockPages', 'pageCount', 'height', 'sheets', 'tops']) {
      assert.equal(win.named[key], win.loaded[key], `${key}: the ids moved something`);
      assert.equal(all.named[key], all.loaded[key], `${key}: the ids moved something, fully rendered`);
    }
    for (const key of ['signature', 'blockPages', 'pageCount', 'sheets']) {
      assert.equal(win.named[key], all.named[key], `${key} after the ids`);
      assert.equal(win.typed[key], all.typed[key], `${key} after typing`);
    }
    // Stand-ins sum heights read on the 1/64 px grid: a top may differ by a grid step.
    const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1 / 32, `${what}: ${a} against ${b}`);
    for (const when of ['named', 'typed']) {
      near(win[when].height, all[when].height, `height ${when}`);
      const tops = win[when].tops.split(',').map(Number);
      all[when].tops.split(',').map(Number).forEach((t, i) => near(tops[i], t, `block ${i} top ${when}`));
    }
    assert.notEqual(all.typed.signature, all.named.signature);
  } finally {
    await page.close();
    page = main;
  }
  assert.deepEqual(errors, []);
});

test('Ctrl+End, Ctrl+Home and Page Down put the caret in rendered text that is shown', async () => {
  await page.keyboard.press('Control+End');
  await settle();
  let state = await page.evaluate(() => {
    const { state } = window.__pgEditorView().view;
    return { head: state.selection.head, end: state.doc.content.size - 1 };
  });
  assert.equal(state.head, state.end);
  let seen = await visibleBlocks();
  assert.ok(seen.length > 0 && seen.every((b) => !b.standIn && b.text.length > 0), JSON.stringify(seen));
  assert.ok(seen.some((b) => b.text.startsWith('P999')), JSON.stringify(seen));

  await page.keyboard.press('Control+Home');
  await settle();
  state = await page.evaluate(() => window.__pgEditorView().view.state.selection.head);
  assert.equal(state, 1);
  for (let i = 0; i < 4; i++) await page.keyboard.press('PageDown');
  await settle();
  seen = await visibleBlocks();
  assert.ok(seen.length > 0 && seen.every((b) => !b.standIn), JSON.stringify(seen));
  const caret = await page.evaluate(() => {
    const sel = window.getSelection();
    const el = sel.anchorNode instanceof Element ? sel.anchorNode : sel.anchorNode?.parentElement;
    const block = el?.closest('.ProseMirror > *');
    return { head: window.__pgEditorView().view.state.selection.head, standIn: !!block?.classList.contains('pg-standin'), text: block?.textContent.slice(0, 6) ?? '' };
  });
  assert.ok(caret.head > 1000, `caret at ${caret.head}`);
  assert.equal(caret.standIn, false);
  assert.match(caret.text, /^[PHT]\d+/);
});

test('find and a jump to a far heading bring the far block into view with its text and the caret', async () => {
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Control+f');
  await page.waitForSelector('[data-testid=find-bar]');
  await page.fill('[data-testid=find-input]', 'P777 ');
  await page.press('[data-testid=find-input]', 'Enter');
  await page.waitForFunction(() => document.querySelector('.search-match-active'));
  await settle();
  const match = await page.evaluate(() => {
    const m = document.querySelector('.search-match-active');
    const block = m.closest('.ProseMirror > *');
    const r = m.getBoundingClientRect();
    return { text: m.textContent, block: block.textContent.slice(0, 5), inView: r.top >= 0 && r.bottom <= innerHeight };
  });
  assert.deepEqual(match, { text: 'P777 ', block: 'P777 ', inView: true });
  await page.keyboard.press('Escape');

  // A jump as the contents and the navigation pane make it: the caret into a far heading.
  const jump = await page.evaluate(async () => {
    const view = window.__pgEditorView().view;
    let at = -1;
    view.state.doc.forEach((node, offset) => {
      if (node.type.name === 'heading' && node.textContent.startsWith('H875')) at = offset + 1;
    });
    const Sel = view.state.selection.constructor;
    view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(at))).scrollIntoView());
    view.focus();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const sel = window.getSelection();
    const el = sel.anchorNode instanceof Element ? sel.anchorNode : sel.anchorNode?.parentElement;
    const block = el?.closest('.ProseMirror > *');
    const r = block?.getBoundingClientRect();
    return { tag: block?.tagName, text: block?.textContent, inView: !!r && r.bottom > 0 && r.top < innerHeight };
  });
  assert.deepEqual(jump, { tag: 'H2', text: 'H875 heading', inView: true });
});

test('copy of a selection across far blocks holds their text; select all + Bold bolds every character', async () => {
  const copied = await page.evaluate(async () => {
    const view = window.__pgEditorView().view;
    const { doc } = view.state;
    const Sel = view.state.selection.constructor;
    let from = -1;
    let to = -1;
    doc.forEach((node, offset, i) => {
      if (i === 3) from = offset + 1;
      if (i === 990) to = offset + node.nodeSize - 1;
    });
    view.dispatch(view.state.tr.setSelection(Sel.create(doc, from, to)));
    view.focus();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    window.__copied = null;
    window.addEventListener('copy', (e) => (window.__copied = e.clipboardData.getData('text/plain')), { once: true });
    return document.querySelectorAll('.ProseMirror > .pg-standin').length;
  });
  assert.ok(copied > 800, `${copied} stand-ins inside the selection`);
  await page.keyboard.press('Control+c');
  const text = await page.evaluate(() => window.__copied);
  for (const token of ['P4 ', 'P500 ', 'T492r2c1', 'H525 heading', 'P989 ']) assert.ok(text?.includes(token), `copied text lacks ${token}`);

  await page.keyboard.press('Control+a');
  await page.keyboard.press('Control+b');
  const bold = await page.evaluate(() => {
    const { doc, schema } = window.__pgEditorView().view.state;
    let plain = 0;
    let total = 0;
    doc.descendants((n) => {
      if (!n.isText) return;
      total += n.text.length;
      if (!schema.marks.bold.isInSet(n.marks)) plain += n.text.length;
    });
    return { plain, total };
  });
  assert.equal(bold.plain, 0);
  assert.ok(bold.total > 100000, `${bold.total} characters`);
  await settle();
  const after = await page.evaluate(() => {
    const pm = document.querySelector('.ProseMirror');
    const rendered = [...pm.querySelectorAll(':scope > p')];
    return { standIns: pm.querySelectorAll(':scope > .pg-standin').length, rendered: rendered.length, unbold: rendered.filter((p) => p.textContent && !p.querySelector('strong')).length };
  });
  assert.ok(after.standIns > 800, `${after.standIns} stand-ins after Bold`);
  assert.ok(after.rendered > 0);
  assert.equal(after.unbold, 0);
  await page.keyboard.press('Control+z');
  await settle();
});

test('printing renders every block: the printed pages hold every block text', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'qm-pg-print-'));
  try {
    await page.evaluate(() => {
      window.__printSeen = null;
      window.addEventListener('beforeprint', () => (window.__printSeen = document.querySelectorAll('.ProseMirror > .pg-standin').length), { once: true });
    });
    // The content as the print dialog prints it: the editor's content alone, unclipped.
    await page.addStyleTag({ content: '@media print { body * { visibility: hidden; } .ProseMirror, .ProseMirror * { visibility: visible; } .ProseMirror { position: absolute; left: 0; top: 0; } * { overflow: visible !important; height: auto; } }' });
    const pdf = await page.pdf({ format: 'A4' });
    const standInsDuringPrint = await page.evaluate(() => [window.__printSeen, document.querySelectorAll('.ProseMirror > .pg-standin').length]);
    const file = join(dir, 'print.pdf');
    writeFileSync(file, pdf);
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
    const missing = [];
    for (let i = 0; i < 1000; i++) {
      const b = DOC.blocks[i];
      const token = b.rows ? `T${i}r2c2` : b.level ? `H${i}` : `P${i}`;
      if (!new RegExp(`${token}\\b`).test(text)) missing.push(token);
    }
    assert.deepEqual(missing, [], `printed text lacks ${missing.length} blocks (stand-ins seen at beforeprint / after: ${standInsDuringPrint})`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await settle();
  assert.ok((await snapshot()).standIns > 800);
  assert.deepEqual(errors, []);
});

test('the sheet layer is composited on its own and looks as it does painted with the text, at 100 % and after a zoom change', async () => {
  await load(DOC, { window: true });
  const cdp = await page.context().newCDPSession(page);
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: (await cdp.send('DOM.getDocument')).root.nodeId, selector: '.qm-sheet-layer' });
  const { node } = await cdp.send('DOM.describeNode', { nodeId });
  const tree = new Promise((resolve) => cdp.on('LayerTree.layerTreeDidChange', (e) => e.layers && resolve(e.layers)));
  await cdp.send('LayerTree.enable');
  await page.evaluate(() => (document.querySelector('[data-testid=doc-scroll]').scrollTop += 1));
  const layers = await tree;
  await cdp.send('LayerTree.disable');
  await cdp.detach();
  assert.ok(layers.some((l) => l.backendNodeId === node.backendNodeId), 'the sheet layer has a compositing layer of its own');
  const scroller = '[data-testid=doc-scroll]';
  // No caret blinking between the pictures.
  await page.evaluate(() => document.activeElement?.blur());
  const shot = async () => {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    return (await page.$(scroller)).screenshot();
  };
  // Blending text over the sheets in two steps may round a channel by one level, never more.
  const largestDifference = (a, b) => {
    const [pa, pb] = [decodePng(a), decodePng(b)];
    assert.deepEqual([pa.width, pa.height], [pb.width, pb.height]);
    let most = 0;
    for (let y = 0; y < pa.height; y++)
      for (let x = 0; x < pa.width; x++) {
        const [u, v] = [pa.at(x, y), pb.at(x, y)];
        for (let k = 0; k < 3; k++) most = Math.max(most, Math.abs(u[k] - v[k]));
      }
    return most;
  };
  for (const zoom of [100, 150]) {
    await page.evaluate((z) => window.__pgDemo.setZoom(z), zoom);
    await settle();
    // A place with sheet edges, gaps and page numbers in view.
    await page.evaluate((sel) => (document.querySelector(sel).scrollTop = document.querySelector(sel).scrollHeight * 0.4), scroller);
    await settle();
    const own = await shot();
    await page.evaluate(() => (document.querySelector('.qm-sheet-layer').style.willChange = 'auto'));
    const painted = await shot();
    await page.evaluate(() => (document.querySelector('.qm-sheet-layer').style.willChange = 'transform'));
    assert.ok(largestDifference(own, painted) <= 1, `the view at ${zoom} % differs with the sheet layer composited`);
  }
  await page.evaluate((sel) => {
    window.__pgDemo.setZoom(100);
    document.querySelector(sel).scrollTop = 0;
  }, scroller);
  await settle();
  assert.deepEqual(errors, []);
});
