// Tables of the document editor in Chromium, with real mouse input through the
// click bridge's layers: border and row drags, edge selection, the select-all
// handle, row moves, the tools bar and the presses the bridge re-implements.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveTestbed, waitFor } from './lib/harness.mjs';

let browser;
let testbed;
let page;
const errors = [];

before(async () => {
  testbed = await serveTestbed();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${testbed.url}/?demo=doc-editor`);
  await page.waitForSelector('[data-testid=document-host] .ProseMirror');
});
after(async () => {
  await browser?.close();
  await testbed?.close();
});

const cell = (t, extra = {}) => ({ inline: [{ content: t }], ...extra });
const grid = (rows, cols, name = (r, c) => `r${r}c${c}`) =>
  Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => cell(name(r, c))));

/** Loads a document of blocks at a zoom; waits for the tables' layers. */
async function load(blocks, zoom = 100) {
  await page.mouse.up();
  await page.evaluate(
    ([blocks, zoom]) => {
      window.__docEditor.setZoom(zoom);
      window.__docEditor.load({ meta: { title: 't' }, blocks });
    },
    [blocks, zoom],
  );
  await waitFor(
    () =>
      page.evaluate((n) => {
        const wrappers = document.querySelectorAll('.ProseMirror .tableWrapper');
        const layers = [...document.querySelectorAll('.pm-table-clickbridge')].filter((l) => l.style.display !== 'none');
        if (wrappers.length !== n || layers.length !== n) return false;
        // Layers are placed once they cover their tables.
        return [...wrappers].every((w, i) => {
          const a = w.getBoundingClientRect();
          const b = layers[i].getBoundingClientRect();
          return Math.abs(a.left - b.left) < 1.5 && Math.abs(a.top - b.top) < 1.5 && Math.abs(a.width - b.width) < 1.5;
        });
      }, blocks.filter((b) => b.rows).length),
    'the table layers',
  );
}

// Facts about the editor state, read in the page.
const tableFacts = (index = 0) =>
  page.evaluate((index) => {
    const view = window.__docEditor.handle.view;
    const tables = [];
    view.state.doc.forEach((n) => n.type.name === 'table' && tables.push(n));
    const t = tables[index];
    const rows = [];
    t.forEach((r) => {
      const cells = [];
      r.forEach((c) => cells.push({ text: c.textContent, colwidth: c.attrs.colwidth, rs: c.attrs.rowspan, cs: c.attrs.colspan, borders: c.attrs.borders, align: c.attrs.align, vAlign: c.attrs.vAlign }));
      rows.push({ height: r.attrs.height, cells });
    });
    return { align: t.attrs.align, rows, last: view.state.doc.lastChild.type.name };
  }, index);

const selection = () =>
  page.evaluate(() => {
    const s = window.__docEditor.handle.view.state.selection;
    const ranges = s.ranges.length;
    return {
      type: s.constructor.name === 'CellSelection' || s.$anchorCell ? 'cell' : s.empty ? 'caret' : 'text',
      from: s.from,
      to: s.to,
      text: s.$anchorCell ? '' : window.__docEditor.handle.view.state.doc.textBetween(s.from, s.to),
      ranges,
      rows: s.$anchorCell ? s.isRowSelection() : false,
      cols: s.$anchorCell ? s.isColSelection() : false,
    };
  });

/** The screen rectangle of the cell at a row and child index of a table. */
const cellBox = (r, c, t = 0) =>
  page.evaluate(
    ([r, c, t]) => {
      const table = document.querySelectorAll('.ProseMirror .tableWrapper > table')[t];
      const b = table.rows[r].cells[c].getBoundingClientRect();
      return { x: b.left, y: b.top, w: b.width, h: b.height, right: b.right, bottom: b.bottom };
    },
    [r, c, t],
  );

const widths = async (t = 0) => (await tableFacts(t)).rows[0].cells.flatMap((c) => c.colwidth ?? [null]);

async function drag(x0, y0, x1, y1) {
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move((x0 + x1) / 2, (y0 + y1) / 2, { steps: 3 });
  await page.mouse.move(x1, y1, { steps: 3 });
  await page.waitForTimeout(50);
  await page.mouse.up();
}

/** Gives every cell of the first table per-column widths, outside the history. */
const setWidths = (ws) =>
  page.evaluate((ws) => {
    const view = window.__docEditor.handle.view;
    const tr = view.state.tr.setMeta('addToHistory', false);
    view.state.doc.forEach((t, pos) => {
      if (t.type.name !== 'table') return;
      t.forEach((row, rowOff) => {
        let col = 0;
        row.forEach((c, cellOff) => {
          tr.setNodeMarkup(pos + 1 + rowOff + 1 + cellOff, undefined, { ...c.attrs, colwidth: ws.slice(col, col + c.attrs.colspan) });
          col += c.attrs.colspan;
        });
      });
    });
    view.dispatch(tr);
  }, ws);

const undo = () => page.evaluate(() => window.__docEditor.handle.exec('undo'));

test('column drags set widths at every zoom, and one undo restores them', async () => {
  const blocks = [{ rows: grid(3, 3), width: [100, 100, 100] }, cell('after')];
  for (const [zoom, dx, expected] of [
    [100, 30, [130, 70, 100]],
    [100, 90, [190, 24, 100]],
    [200, 30, [115, 85, 100]],
  ]) {
    await load(blocks, zoom);
    await setWidths([100, 100, 100]);
    const b = await cellBox(1, 0);
    await drag(b.right, b.y + b.h / 2, b.right + dx, b.y + b.h / 2);
    assert.deepEqual(await widths(), expected, `drag by ${dx} at ${zoom} %`);
    await undo();
    assert.deepEqual(await widths(), [100, 100, 100], `undo at ${zoom} %`);
  }
});

test('row drags set the height with a minimum, and one undo restores it', async () => {
  const blocks = [{ rows: grid(3, 2), rowHeights: [40, 40, 40] }, cell('after')];
  // The row renders a little over 40 px (its text needs more); the drag starts from what it renders.
  for (const dy of [10, -30]) {
    await load(blocks);
    const b = await cellBox(0, 0);
    assert.ok(b.h >= 40 && b.h < 54, `rendered height ${b.h}`);
    await drag(b.x + b.w / 2, b.bottom, b.x + b.w / 2, b.bottom + dy);
    const h = (await tableFacts()).rows[0].height;
    assert.equal(h, dy > 0 ? Math.round(b.h + dy) : 24, `height for ${dy}`);
    await undo();
    assert.equal((await tableFacts()).rows[0].height, 40);
  }
});

test('a press on the border of an automatic table that never moves writes only the width fix', async () => {
  await load([{ rows: grid(2, 3) }, cell('after')]);
  const b = await cellBox(0, 0);
  const before = await page.evaluate(() => window.__docEditor.changes.length);
  await page.mouse.move(b.right, b.y + b.h / 2);
  await page.mouse.down();
  await page.mouse.up();
  const ws = await widths();
  assert.equal(ws.length, 3);
  assert.ok(ws.every((w) => w >= 24), JSON.stringify(ws));
  // The fix is outside the history: undo has nothing of it to take back.
  await undo();
  assert.deepEqual(await widths(), ws);
  assert.ok((await page.evaluate(() => window.__docEditor.changes.length)) - before <= 1);
});

test('edges select rows and columns, the handle selects the table, and a final table keeps a paragraph after it', async () => {
  await load([{ rows: grid(4, 3) }]);
  assert.equal((await tableFacts()).last, 'paragraph');
  const r1 = await cellBox(1, 0);
  const r2 = await cellBox(2, 0);
  await drag(r1.x + 5, r1.y + r1.h / 2, r2.x + 5, r2.y + r2.h / 2);
  let s = await selection();
  assert.equal(s.type, 'cell');
  assert.equal(s.rows, true);
  assert.equal(s.ranges, 6);
  const c1 = await cellBox(0, 1);
  await page.mouse.move(c1.x + c1.w / 2, c1.y + 5);
  await page.mouse.down();
  await page.mouse.up();
  s = await selection();
  assert.equal(s.cols, true);
  assert.equal(s.ranges, 4);
  // The select-all handle shows near the top-left corner.
  const t = await cellBox(0, 0);
  await page.mouse.move(t.x + 2, t.y + 2);
  await page.waitForSelector('.pm-table-handle.pm-shown');
  const h = await page.locator('.pm-table-handle').boundingBox();
  await page.mouse.click(h.x + h.width / 2, h.y + h.height / 2);
  s = await selection();
  assert.equal(s.ranges, 12);
});

test('selected rows dragged with the indicator move to the drop place', async () => {
  await load([{ rows: grid(5, 2, (r, c) => `${r + 1}${'ab'[c]}`) }, cell('after')]);
  const r1 = await cellBox(1, 0);
  const r2 = await cellBox(2, 0);
  await drag(r1.x + 5, r1.y + r1.h / 2, r2.x + 5, r2.y + r2.h / 2);
  assert.equal((await selection()).rows, true);
  const last = await cellBox(4, 1);
  const mid = await cellBox(1, 1);
  await page.mouse.move(mid.x + mid.w / 2, mid.y + mid.h / 2);
  await page.mouse.down();
  await page.mouse.move(mid.x + mid.w / 2, last.y + last.h * 0.5, { steps: 4 });
  await page.mouse.move(last.x + last.w / 2, last.y + last.h * 0.8, { steps: 2 });
  assert.equal(await page.$eval('.pm-row-move-indicator', (e) => e.style.display), 'block');
  await page.mouse.up();
  assert.equal(await page.$$eval('.pm-row-move-indicator', (e) => e.length), 0);
  const order = (await tableFacts()).rows.map((r) => r.cells[0].text[0]).join('');
  assert.equal(order, '14523');
});

/** Records the selection-setting transactions of the next presses. */
const recordTransactions = () =>
  page.evaluate(() => {
    const view = window.__docEditor.handle.view;
    window.__trs = [];
    if (!view.__recording) {
      const dispatch = view.dispatch.bind(view);
      view.dispatch = (tr) => {
        window.__trs?.push({ pointer: !!tr.getMeta('pointer'), selection: tr.selectionSet, doc: tr.docChanged });
        dispatch(tr);
      };
      view.__recording = true;
    }
  });
const pointerTransactions = () => page.evaluate(() => window.__trs.filter((t) => t.pointer && t.selection).length);

/** The screen point of a character of a cell's text. */
const charPoint = (r, c, offset) =>
  page.evaluate(
    ([r, c, offset]) => {
      const cell = document.querySelector('.ProseMirror .tableWrapper > table').rows[r].cells[c];
      const text = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT).nextNode();
      const range = document.createRange();
      range.setStart(text, offset);
      range.setEnd(text, offset + 1);
      const b = range.getBoundingClientRect();
      return { x: b.left + 1, y: b.top + b.height / 2 };
    },
    [r, c, offset],
  );

test('the bridge: caret, word, cell and shift presses, each set once by the pointer', async () => {
  await load([{ rows: [[cell('alpha beta gamma'), cell('two')], [cell('three'), cell('four')]] }, cell('after')]);
  await recordTransactions();
  const p = await charPoint(0, 0, 7);
  await page.mouse.click(p.x, p.y);
  let s = await selection();
  assert.equal(s.type, 'caret');
  assert.equal(await page.evaluate(() => window.__docEditor.handle.view.state.selection.$from.parentOffset), 7);
  assert.equal(await pointerTransactions(), 1);

  await page.waitForTimeout(600);
  await recordTransactions();
  // Playwright's click of count n is n presses with growing counts.
  await page.mouse.click(p.x, p.y, { clickCount: 2 });
  s = await selection();
  assert.equal(s.text, 'beta');
  assert.equal(await pointerTransactions(), 2);

  await page.waitForTimeout(600);
  await recordTransactions();
  await page.mouse.click(p.x, p.y, { clickCount: 3 });
  s = await selection();
  assert.equal(s.type, 'cell');
  assert.equal(s.ranges, 1);
  assert.equal(await pointerTransactions(), 3);

  await page.waitForTimeout(600);
  await page.mouse.click(p.x, p.y);
  await recordTransactions();
  const q = await charPoint(1, 1, 1);
  await page.keyboard.down('Shift');
  await page.mouse.click(q.x, q.y);
  await page.keyboard.up('Shift');
  s = await selection();
  assert.equal(s.type, 'cell');
  assert.equal(s.ranges, 4);
  assert.equal(await pointerTransactions(), 1);
  // No other handler took up the presses as a drag of its own.
  assert.equal(await page.evaluate(() => document.body.style.cursor), '');
  assert.equal(await page.$$eval('.pm-row-move-indicator', (e) => e.length), 0);

  // A drag inside a cell selects text; across cells it selects cells. (A
  // press inside a cell selection would move its rows, so it goes first.)
  await page.click('.ProseMirror > p:last-child');
  await page.waitForTimeout(600);
  const a = await charPoint(0, 0, 0);
  const b = await charPoint(0, 0, 4);
  await drag(a.x, a.y, b.x + 6, b.y);
  assert.equal((await selection()).text, 'alpha');
  await page.click('.ProseMirror > p:last-child');
  await page.waitForTimeout(600);
  const d = await charPoint(1, 0, 2);
  await drag(a.x, a.y, d.x, d.y);
  s = await selection();
  assert.equal(s.type, 'cell');
  assert.equal(s.ranges, 2);
});

test('the tools bar runs the table commands and its two menus', async () => {
  await load([{ rows: grid(3, 3) }, cell('after')]);
  const p = await cellBox(0, 0);
  await page.mouse.click(p.x + p.w / 2, p.y + p.h / 2);
  await page.waitForSelector('[data-testid=table-tools]');
  const q = await cellBox(1, 1);
  await drag(p.x + p.w / 2, p.y + p.h / 2, q.x + q.w / 2, q.y + q.h / 2);
  await page.click('[data-testid=tbl-merge]');
  let f = await tableFacts();
  assert.deepEqual([f.rows[0].cells[0].rs, f.rows[0].cells[0].cs], [2, 2]);
  await page.click('[data-testid=tbl-split]');
  f = await tableFacts();
  assert.deepEqual(f.rows.map((r) => r.cells.length), [3, 3, 3]);
  await page.click('[data-testid=tbl-addRow]');
  await page.click('[data-testid=tbl-addColumn]');
  f = await tableFacts();
  assert.deepEqual(f.rows.map((r) => r.cells.length), [4, 4, 4, 4]);
  await page.click('[data-testid=tbl-deleteRow]');
  await page.click('[data-testid=tbl-deleteColumn]');
  f = await tableFacts();
  assert.deepEqual(f.rows.map((r) => r.cells.length), [3, 3, 3]);
  await page.click('[data-testid=tbl-alignCenter]');
  await page.click('[data-testid=tbl-vAlignBottom]');
  await page.click('[data-testid=tbl-tableRight]');
  f = await tableFacts();
  assert.equal(f.align, 'right');
  assert.ok(f.rows.some((r) => r.cells.some((c) => c.align === 'center' && c.vAlign === 'bottom')));
  assert.equal(await page.getAttribute('[data-testid=tbl-vAlignBottom]', 'aria-pressed'), 'true');

  await page.click('[data-testid=tbl-borders]');
  await page.selectOption('[data-testid=tbl-border-width]', '2');
  await page.click('[data-testid=tbl-border-none]');
  assert.equal(await page.$('[data-testid=tbl-border-menu]'), null);
  f = await tableFacts();
  assert.ok(f.rows.some((r) => r.cells.some((c) => c.borders === '0000')));

  await page.click('[data-testid=tbl-autofit]');
  await page.click('[data-testid=tbl-autofit-window]');
  const ws = await widths();
  const sum = ws.reduce((a, b) => a + b, 0);
  // The default page's text width.
  assert.ok(ws.every((w) => w >= 24) && sum === 554, JSON.stringify(ws));
  await page.click('[data-testid=tbl-autofit]');
  await page.mouse.click(5, 890);
  assert.equal(await page.$('[data-testid=tbl-autofit-menu]'), null);
});

test('copying cells through a merged width-set cell and pasting cells into it do not throw', async () => {
  await load([{ rows: [[cell('A', { colSpan: 2 }), cell('B')], grid(1, 3)[0], grid(1, 3)[0]], width: [100, 120, 90] }, cell('after')]);
  errors.length = 0;
  const a = await cellBox(0, 0);
  const b = await cellBox(1, 2);
  await drag(a.x + a.w / 2, a.y + a.h / 2, b.x + b.w / 2, b.y + b.h / 2);
  assert.equal((await selection()).type, 'cell');
  const html = await page.evaluate(() => {
    const data = new DataTransfer();
    document.querySelector('.ProseMirror').dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
    return data.getData('text/html');
  });
  assert.match(html, /<td|<th/);
  const c = await cellBox(1, 1);
  await page.mouse.click(c.x + c.w / 2, c.y + c.h / 2);
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/html', '<table><tr><td>p</td><td>q</td></tr><tr><td>r</td><td>s</td></tr></table>');
    document.querySelector('.ProseMirror').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  const f = await tableFacts();
  assert.ok(f.rows.flatMap((r) => r.cells.map((x) => x.text)).includes('s'));
  assert.deepEqual(errors, []);
});

test('Tab and Shift+Tab move between cells and keep the focus; Tab in the last cell adds a row', async () => {
  await load([{ rows: [[cell('a'), cell('b')], [cell('c'), cell('d')]] }, cell('after')]);
  const p = await charPoint(0, 0, 0);
  await page.mouse.click(p.x, p.y);
  const focused = () => page.evaluate(() => document.activeElement?.classList.contains('ProseMirror') ?? false);
  // Each key selects the next cell's text, which the typed word replaces.
  await page.keyboard.press('Tab');
  assert.equal(await focused(), true);
  await page.keyboard.type('B');
  await page.keyboard.press('Tab');
  await page.keyboard.type('C');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.type('X');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.type('D');
  // The last cell: a new row, typing into its first cell.
  await page.keyboard.press('Tab');
  await page.keyboard.type('new');
  // Shift+Tab in the first cell stays there (a press soon after the first would count as its second).
  await page.waitForTimeout(600);
  await page.mouse.click(p.x, p.y);
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), true);
  await page.keyboard.type('!');
  const facts = await tableFacts();
  assert.deepEqual(facts.rows.map((r) => r.cells.map((c) => c.text)), [['!a', 'X'], ['C', 'D'], ['new', '']]);
  assert.deepEqual(errors, []);
});
