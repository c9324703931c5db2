// The spreadsheet editor in Debian's Chromium, on the testbed's fixture
// workbooks: keys, mouse, fill handle, clipboard, context menu, rows through
// merged areas, frozen panes, pictures and sheet tabs. What the editor hands
// back is read from window.__sheets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { testbedSession } from './lib/harness.mjs';
import { openSheetDemo } from './lib/sheet.mjs';
import { decodePng } from './lib/png.mjs';

const session = testbedSession();

const open = (fixture, viewport = { width: 1200, height: 800 }) => openSheetDemo(session, fixture, { viewport, clipboard: true });

const cell = (page, key) => page.locator(`[data-testid=sheet-body] [data-cell="${key}"]`);
const grid = (page) => page.locator('[data-testid=sheet-grid]');
const attr = (page, name) => grid(page).getAttribute(`data-${name}`);
/** The value handed back for a cell of the first (or given) sheet. */
const handed = (page, key, sheet = 0) => page.evaluate(([k, s]) => window.__sheets?.[s]?.cells?.[k]?.value ?? '', [key, sheet]);
const handedCell = (page, key, sheet = 0) => page.evaluate(([k, s]) => window.__sheets?.[s]?.cells?.[k] ?? null, [key, sheet]);
const waitHanded = (page, key, value, sheet = 0) =>
  page.waitForFunction(([k, v, s]) => (window.__sheets?.[s]?.cells?.[k]?.value ?? '') === v, [key, value, sheet]);
const centre = async (loc) => {
  const b = await loc.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2, box: b };
};

test('typing, moving with the keys, F2 and Escape, and a drop-down list cell', async () => {
  const { page, context } = await open('basic');
  // The grid has focus at mount, on A1.
  assert.equal(await attr(page, 'active'), '0-0');
  await page.keyboard.type('hello');
  await page.keyboard.press('Enter');
  await waitHanded(page, '0-0', 'hello');
  assert.equal(await attr(page, 'active'), '1-0');
  await page.keyboard.press('Tab');
  assert.equal(await attr(page, 'active'), '1-1');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  assert.equal(await attr(page, 'active'), '2-2');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await attr(page, 'active'), '1-1');

  // Ctrl+arrows run to the edges of the data blocks of column A (rows 1-4, then 8).
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Control+ArrowDown');
  assert.equal(await attr(page, 'active'), '3-0');
  await page.keyboard.press('Control+ArrowDown');
  assert.equal(await attr(page, 'active'), '7-0');
  await page.keyboard.press('Control+ArrowDown');
  assert.equal(await attr(page, 'active'), '29-0');
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('PageDown');
  assert.equal(await attr(page, 'active'), '20-0');
  // Down past the last row grows the grid by 20 rows.
  await page.keyboard.press('Control+ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await attr(page, 'rows'), '50');
  assert.equal(await attr(page, 'active'), '30-0');

  // F2 edits with the caret at the end; Escape leaves the cell as it was.
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('F2');
  const editor = page.locator('[data-testid=cell-editor]');
  await editor.waitFor();
  assert.equal(await editor.inputValue(), 'hello');
  await page.keyboard.type('!');
  assert.equal(await editor.inputValue(), 'hello!');
  await page.keyboard.press('Escape');
  await editor.waitFor({ state: 'detached' });
  assert.equal(await handed(page, '0-0'), 'hello');
  // A formula read from a file is edited with "=" in front and survives a click away.
  await page.keyboard.press('Control+ArrowDown');
  await page.keyboard.press('F2');
  assert.equal(await editor.inputValue(), '=SUM(A1:A3)');
  await cell(page, '8-3').click();
  assert.equal((await handedCell(page, '3-0')).formula, '=SUM(A1:A3)');

  // The list cell: its ▾ button opens the list; a choice is stored.
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.locator('[data-testid=list-button]').click();
  const options = page.locator('[data-testid=cell-list] [role=option]');
  assert.deepEqual(await options.allTextContents(), ['Yes', 'No', 'Maybe']);
  await options.filter({ hasText: 'Maybe' }).click();
  await waitHanded(page, '0-2', 'Maybe');
  // A typed character starts an edit that the list does not refuse.
  await page.keyboard.press('Escape');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.type('Other');
  assert.deepEqual(await options.allTextContents(), ['Other', 'Yes', 'No', 'Maybe']);
  await page.keyboard.press('Enter');
  await waitHanded(page, '0-2', 'Other');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('mouse: a click edits, drags select cells and headings, Ctrl-click adds and removes areas', async () => {
  const { page, context } = await open('basic');
  // A plain click opens the cell with its text selected, so typing replaces it.
  await cell(page, '1-0').click();
  await page.keyboard.type('20');
  await page.keyboard.press('Enter');
  await waitHanded(page, '1-0', '20');

  const a1 = await centre(cell(page, '0-0'));
  const c3 = await centre(cell(page, '2-2'));
  await page.mouse.move(a1.x, a1.y);
  await page.mouse.down();
  await page.mouse.move(c3.x, c3.y, { steps: 4 });
  await page.mouse.up();
  assert.equal(await attr(page, 'selection'), 'A1:C3');
  assert.equal(await page.locator('[data-testid=cell-editor]').count(), 0);

  // Column headings B to D, then rows 2 to 4.
  const head = (sel) => centre(page.locator(sel));
  const b = await head('[data-col-head="1"]');
  const d = await head('[data-col-head="3"]');
  await page.mouse.move(b.x - 10, b.y);
  await page.mouse.down();
  await page.mouse.move(d.x, d.y, { steps: 4 });
  await page.mouse.up();
  assert.equal(await attr(page, 'selection'), 'B1:D30');
  const r2 = await head('[data-row-head="1"]');
  const r4 = await head('[data-row-head="3"]');
  await page.mouse.move(r2.x, r2.y);
  await page.mouse.down();
  await page.mouse.move(r4.x, r4.y, { steps: 4 });
  await page.mouse.up();
  assert.equal(await attr(page, 'selection'), 'A2:L4');
  // Shift+click on a heading runs from its anchor.
  await page.keyboard.down('Shift');
  await page.locator('[data-row-head="5"]').click();
  await page.keyboard.up('Shift');
  assert.equal(await attr(page, 'selection'), 'A2:L6');

  // Ctrl-click areas: add two cells, remove one, bold both areas at once.
  await cell(page, '0-0').click();
  await page.keyboard.press('Escape');
  await page.keyboard.down('Control');
  await cell(page, '2-3').click();
  await cell(page, '4-4').click();
  await page.keyboard.up('Control');
  assert.equal(await attr(page, 'extras'), '2');
  await page.keyboard.down('Control');
  await cell(page, '4-4').click();
  await page.keyboard.up('Control');
  assert.equal(await attr(page, 'extras'), '1');
  await page.keyboard.press('Control+b');
  await page.waitForFunction(() => window.__sheets[0].cells['2-3']?.bold === true && window.__sheets[0].cells['0-0']?.bold === true);
  await page.keyboard.press('Escape');
  assert.equal(await attr(page, 'extras'), '0');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('the fill handle counts up from 5, and copies with Ctrl', async () => {
  const { page, context } = await open('basic');
  const dragHandle = async (to, ctrl) => {
    const h = await centre(page.locator('[data-testid=fill-handle]'));
    const target = await centre(cell(page, to));
    if (ctrl) await page.keyboard.down('Control');
    await page.mouse.move(h.x, h.y);
    await page.mouse.down();
    if (ctrl) await page.keyboard.up('Control');
    await page.mouse.move(target.x, target.y, { steps: 5 });
    await page.locator('[data-testid=fill-preview]').waitFor();
    await page.mouse.up();
  };
  // B1 holds 5: down three cells.
  await cell(page, '0-1').click();
  await page.keyboard.press('Escape');
  await dragHandle('3-1', false);
  for (const [k, v] of [['1-1', '6'], ['2-1', '7'], ['3-1', '8']]) await waitHanded(page, k, v);
  assert.equal(await attr(page, 'selection'), 'B1:B4');
  // D1 gets 5 and is dragged down with Ctrl held at the press.
  await cell(page, '0-3').click();
  await page.keyboard.type('5');
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowUp');
  await dragHandle('3-3', true);
  for (const k of ['1-3', '2-3', '3-3']) await waitHanded(page, k, '5');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('copy, cut and paste through the system clipboard, and the context menu', async () => {
  const { page, context } = await open('basic');
  const readClip = () => page.evaluate(() => navigator.clipboard.readText());
  // Copy A1:A3 as tab-separated text.
  await cell(page, '0-0').click();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('Control+c');
  await page.waitForFunction(async () => (await navigator.clipboard.readText()) === '1\n2\n3');
  // Text from another program pastes as text at the active cell.
  await page.evaluate(() => navigator.clipboard.writeText('x\ty\r\nz\t=A1\r\n'));
  await cell(page, '10-3').click();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+v');
  await waitHanded(page, '11-3', 'z');
  assert.equal(await handed(page, '10-4'), 'y');
  assert.equal((await handedCell(page, '11-4')).formula, '=A1');
  assert.equal(await attr(page, 'selection'), 'D11:E12');
  // Cut A1:A3 (the formula row too) and paste: the cells move with their formats.
  await cell(page, '0-0').click();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+b');
  for (let i = 0; i < 3; i++) await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('Control+x');
  assert.equal(await readClip(), '1\n2\n3\n6');
  await cell(page, '0-5').click();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+v');
  await page.waitForFunction(() => window.__sheets?.[0]?.cells?.['3-5']?.formula === 'SUM(A1:A3)');
  assert.equal((await handedCell(page, '0-5')).bold, true);
  // The moved formula still reads A1:A3, which the cut emptied.
  assert.equal(await handed(page, '3-5'), '0');
  assert.equal(await handedCell(page, '0-0'), null);

  // The context menu: copy B1, paste it at H1 from the menu, clear it, merge and unmerge.
  await cell(page, '0-1').click({ button: 'right' });
  const menu = page.locator('[data-testid=sheet-menu]');
  await menu.waitFor();
  await page.locator('[data-testid=menu-copy]').click();
  await menu.waitFor({ state: 'detached' });
  await cell(page, '0-7').click({ button: 'right' });
  await page.locator('[data-testid=menu-paste]').click();
  await waitHanded(page, '0-7', '5');
  await cell(page, '0-7').click({ button: 'right' });
  await page.locator('[data-testid=menu-clearContent]').click();
  await waitHanded(page, '0-7', '');
  // A press elsewhere closes the menu.
  await cell(page, '2-7').click({ button: 'right' });
  await menu.waitFor();
  await cell(page, '5-8').click();
  await menu.waitFor({ state: 'detached' });
  await page.keyboard.press('Escape');
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  await cell(page, '5-8').click({ button: 'right' });
  await page.locator('[data-testid=menu-merge]').click();
  await page.waitForFunction(() => window.__sheets[0].cells['5-8']?.mergeRange?.colSpan === 2);
  assert.equal((await handedCell(page, '6-9')).hiddenBy, '5-8');
  await cell(page, '5-8').click({ button: 'right' });
  await page.locator('[data-testid=menu-unmerge]').click();
  await page.waitForFunction(() => !window.__sheets[0].cells['5-8']?.mergeRange);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('rows inserted and deleted through a merged area, with formulas following', async () => {
  const { page, context } = await open('basic');
  const menuAt = async (key, item) => {
    await cell(page, key).click({ button: 'right' });
    await page.locator(`[data-testid=menu-${item}]`).click();
  };
  // B5:C6 is merged; a row inserted above row 6 runs through it.
  await menuAt('5-0', 'insertRowAbove');
  await page.waitForFunction(() => window.__sheets[0].cells['4-1']?.mergeRange?.rowSpan === 3);
  assert.equal((await handedCell(page, '6-2')).hiddenBy, '4-1');
  assert.equal(await handed(page, '8-0'), 'below');
  // The merged anchor spans three rows on screen.
  const anchor = await cell(page, '4-1').boundingBox();
  assert.ok(Math.abs(anchor.height - 84) <= 1 && Math.abs(anchor.width - 160) <= 1, JSON.stringify(anchor));
  assert.equal(await cell(page, '5-1').count(), 0);
  // A row above the sum moves its references.
  await menuAt('0-0', 'insertRowAbove');
  await page.waitForFunction(() => window.__sheets[0].cells['4-0']?.formula === 'SUM(A2:A4)');
  // Deleting the middle of the area narrows it; deleting its top unmerges it.
  await menuAt('6-0', 'deleteRows');
  await page.waitForFunction(() => window.__sheets[0].cells['5-1']?.mergeRange?.rowSpan === 2);
  await menuAt('5-0', 'deleteRows');
  await page.waitForFunction(() => Object.values(window.__sheets[0].cells).every((c) => !c.mergeRange && !c.hiddenBy));
  // Deleting a summed row leaves the range without it.
  await menuAt('1-0', 'deleteRows');
  await page.waitForFunction(() => window.__sheets[0].cells['3-0']?.formula === 'SUM(A2:A3)');
  // Undo brings each step back.
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => window.__sheets[0].cells['5-1']?.mergeRange?.rowSpan === 2);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a freeze at C3 keeps two rows and two columns in place while the grid scrolls, and a merged area whose anchor scrolled away still shows', async () => {
  const { page, context } = await open('freeze');
  const cellIn = (sel, key) => page.locator(`${sel} [data-cell="${key}"]`);
  const a1Before = await cellIn('[data-testid=frozen-corner]', '0-0').boundingBox();
  const b2Before = await cellIn('[data-testid=frozen-corner]', '1-1').boundingBox();
  const c3Before = await cell(page, '2-2').boundingBox();
  const headBefore = await page.locator('[data-row-head="0"]').boundingBox();
  const headABefore = await page.locator('[data-col-head="0"]').boundingBox();
  assert.equal(c3Before.y, b2Before.y + b2Before.height);
  await page.mouse.move(600, 400);
  await page.mouse.wheel(0, 1000);
  await page.mouse.wheel(600, 0);
  await page.waitForFunction(() => {
    const g = document.querySelector('[data-testid=sheet-grid]');
    return g.scrollTop >= 900 && g.scrollLeft >= 500;
  });
  await page.waitForTimeout(100);
  assert.deepEqual(await cellIn('[data-testid=frozen-corner]', '0-0').boundingBox(), a1Before);
  assert.deepEqual(await cellIn('[data-testid=frozen-corner]', '1-1').boundingBox(), b2Before);
  assert.deepEqual(await page.locator('[data-row-head="0"]').boundingBox(), headBefore);
  assert.deepEqual(await page.locator('[data-col-head="0"]').boundingBox(), headABefore);
  // Row 40 of column A shows beside the frozen columns, M1 above the scrolled rows.
  const a40 = await cellIn('[data-testid=row-heads]', '39-0').boundingBox();
  assert.equal(a40.x, a1Before.x);
  const m1 = await cellIn('[data-testid=frozen-rows]', '0-12').boundingBox();
  assert.equal(m1.y, a1Before.y);
  // The unfrozen C3 scrolled away, up and left.
  const c3 = (await cell(page, '2-2').count()) ? await cell(page, '2-2').boundingBox() : null;
  assert.ok(!c3 || c3.y < c3Before.y - 500, JSON.stringify(c3));
  // The merged P5:Q60 still shows through to row 60 though its anchor row is far above the drawn rows.
  const tall = await cell(page, '4-15').boundingBox();
  const below = await cell(page, '60-15').boundingBox();
  assert.ok(tall.y < a1Before.y && Math.abs(tall.y + tall.height - below.y) <= 1, JSON.stringify([tall, below]));
  assert.equal(await cell(page, '40-15').count(), 0);
  assert.equal(await page.locator('[data-testid=sheet-body] [data-cell="20-0"]').count(), 0);
  // Only the cells in view exist.
  const drawn = await page.locator('[data-cell]').count();
  assert.ok(drawn < 2500, `${drawn} cells drawn`);
  // Clicking a visible body cell selects it by its real position.
  const target = page.locator('[data-testid=sheet-body] [data-cell="45-12"]');
  await target.click();
  assert.equal(await attr(page, 'active'), '45-12');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('pictures are selected and deleted, and sheet tabs add, switch, rename and delete', async () => {
  const { page, context } = await open('pictures');
  const images = page.locator('[data-testid=sheet-image]');
  assert.equal(await images.count(), 2);
  // A picture sits 2 px inside its anchor cell's top-left corner.
  const b2 = await cell(page, '1-1').boundingBox();
  const pic = await images.first().boundingBox();
  assert.deepEqual([pic.x - b2.x, pic.y - b2.y, pic.width, pic.height], [2, 2, 60, 40]);
  await images.first().click();
  assert.equal(await images.first().getAttribute('data-selected'), 'true');
  await page.keyboard.press('Delete');
  await page.waitForFunction(() => window.__sheets[0].images.length === 1);
  assert.equal(await page.evaluate(() => window.__sheets[0].images[0].row), 4);
  assert.equal(await images.count(), 1);
  // Delete without a picture selected clears the cell.
  await cell(page, '0-0').click();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Delete');
  await waitHanded(page, '0-0', '');

  const tabs = page.locator('[data-testid=sheet-tab]');
  const names = () => tabs.allTextContents();
  await page.locator('[data-testid=sheet-add]').click();
  assert.deepEqual(await names(), ['Pictures', 'Second', 'Sheet3']);
  assert.equal(await page.locator('[data-testid=sheet-tab][data-active=true]').textContent(), 'Sheet3');
  await page.keyboard.type('on three');
  await page.keyboard.press('Enter');
  await waitHanded(page, '0-0', 'on three', 2);
  // Undo after a switch does nothing.
  await tabs.nth(1).click();
  await tabs.nth(2).click();
  await page.keyboard.press('Control+z');
  await page.waitForTimeout(100);
  assert.equal(await handed(page, '0-0', 2), 'on three');
  // Rename: a duplicate name is refused with an alert; a good one is taken.
  const answers = ['second', 'Summary'];
  const seen = [];
  page.on('dialog', async (d) => {
    seen.push(`${d.type()}: ${d.message()}`);
    if (d.type() === 'prompt') await d.accept(answers.shift());
    else await d.accept();
  });
  await tabs.nth(2).dblclick();
  await page.waitForFunction(() => true);
  await page.waitForTimeout(100);
  assert.deepEqual(await names(), ['Pictures', 'Second', 'Sheet3']);
  await tabs.nth(2).dblclick();
  await page.waitForFunction(() => window.__sheets[2].name === 'Summary');
  assert.equal(seen[0], 'prompt: Rename sheet:');
  assert.match(seen[1], /^alert: This name cannot be used/);
  // Delete the active sheet after confirming; the first sheet becomes active.
  await page.locator('[data-testid=sheet-delete]').click();
  await page.waitForFunction(() => window.__sheets.length === 2);
  assert.ok(seen.includes('confirm: Delete sheet "Summary"?'), seen.join('\n'));
  assert.equal(await page.locator('[data-testid=sheet-tab][data-active=true]').textContent(), 'Pictures');
  await page.keyboard.press('Control+PageDown');
  assert.equal(await page.locator('[data-testid=sheet-tab][data-active=true]').textContent(), 'Second');
  assert.deepEqual(page.errors, []);
  await context.close();
});

// The 'styled' fixture: "r:c" (1-based) everywhere, a fill in B of every third row, bold in C of every fourth.
const STYLED_FILL = 'rgb(253, 230, 138)';
const styledLook = (r, c) => (r < 400 && c < 12
  ? { text: `${r + 1}:${c + 1}`, bg: c === 1 && r % 3 === 0 ? STYLED_FILL : '', bold: c === 2 && r % 4 === 0 }
  : { text: '', bg: '', bold: false });

/** Every drawn row of the body: its index, and per cell its key, text, fill, weight and tint. */
const bodyRows = (page) => page.evaluate(() => [...document.querySelectorAll('[data-testid=sheet-body] [data-row]')].map((row) => ({
  r: Number(row.dataset.row),
  marked: row.__marked === true,
  cells: [...row.querySelectorAll('[data-cell]')].map((el) => ({
    key: el.dataset.cell, text: el.textContent, bg: el.style.backgroundColor, bold: el.style.fontWeight === '700',
    tinted: el.style.backgroundImage !== '',
  })),
})));

/** Each drawn row shows its own cells as the fixture has them; tinted exactly where `tinted(r, c)` says. */
function checkRows(rows, tinted = () => false) {
  for (const row of rows) {
    if (row.r <= 3) continue; // the merged area and the bordered cell are checked by the grid-line test
    const cols = row.cells.map((x) => x.key);
    assert.deepEqual(cols, Array.from({ length: cols.length }, (_, i) => `${row.r}-${i}`), `row ${row.r}`);
    row.cells.forEach((x, c) => {
      const want = styledLook(row.r, c);
      assert.deepEqual({ text: x.text, bg: x.bg, bold: x.bold, tinted: x.tinted }, { ...want, tinted: tinted(row.r, c) }, x.key);
    });
  }
}

test('scrolling hands row elements that left the view to the rows coming into it, drawn with those rows\' cells, looks and selection', async () => {
  const { page, context } = await open('styled');
  const before = await bodyRows(page);
  assert.ok(before.some((row) => row.r === 5));
  await page.evaluate(() => { document.querySelector('[data-testid=sheet-body] [data-row="5"]').__marked = true; });
  const scrollTo = async (top) => {
    await grid(page).evaluate((el, y) => { el.scrollTop = y; }, top);
    await page.waitForFunction((y) => {
      const rows = [...document.querySelectorAll('[data-testid=sheet-body] [data-row]')].map((el) => Number(el.dataset.row));
      const first = Math.floor(y / 28);
      return rows.includes(first + 3) && rows.every((r) => r >= first - 10);
    }, top);
  };
  // 100 rows down: every row drawn before has left the view.
  await scrollTo(2800);
  const after = await bodyRows(page);
  const marked = after.find((row) => row.marked);
  assert.ok(marked && marked.r >= 95, `the element of row 6 is still in the page, now row ${marked?.r + 1}`);
  // The view and its margins: about 30 rows of 28 px and 6 more above and below.
  assert.ok(after.length <= 45, `${before.length} row elements before, ${after.length} after`);
  checkRows(after);
  // A selection over the reused row tints its cells but the active one (where the Shift+click landed).
  const R = marked.r;
  await cell(page, `${R}-1`).click();
  await page.keyboard.press('Escape');
  await cell(page, `${R + 2}-3`).click({ modifiers: ['Shift'] });
  assert.equal(await attr(page, 'selection'), `B${R + 1}:D${R + 3}`);
  const inArea = (r, c) => r >= R && r <= R + 2 && c >= 1 && c <= 3 && !(r === R + 2 && c === 3);
  const selected = await bodyRows(page);
  assert.ok(selected.find((row) => row.r === R).marked);
  checkRows(selected, inArea);
  // Back to the top: the first rows are drawn afresh, through reused elements, without the tint.
  await page.keyboard.press('Escape');
  await scrollTo(0);
  const top = await bodyRows(page);
  assert.ok(top.some((row) => row.r === 5) && top.some((row) => row.marked));
  checkRows(top);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('grid lines are drawn once under the cells: as each cell drew them, hidden inside a merged area, covered by a border, gone with the lines off', async () => {
  const { page, context } = await open('styled');
  const LINE = [226, 232, 240];
  const WHITE = [255, 255, 255];
  const shot = async () => decodePng(await page.screenshot());
  const box = async (key) => {
    const b = await cell(page, key).boundingBox();
    return { x: Math.round(b.x), y: Math.round(b.y), w: Math.round(b.width), h: Math.round(b.height) };
  };
  const a6 = await box('5-0'); // plain
  const c9 = await box('8-2'); // plain, in the middle of B8:D10 below
  const b4 = await box('3-1'); // filled
  const d2 = await box('1-3'); // merged D2:E4
  const g3 = await box('2-6'); // thick red border
  const RED = [239, 68, 68];
  const FILL = [253, 230, 138];
  let img = await shot();
  const px = (x, y) => img.at(x, y);
  // A plain cell: white inside, the line along its right and bottom pixel.
  assert.deepEqual(px(a6.x + 2, a6.y + 2), WHITE);
  assert.deepEqual(px(a6.x + a6.w - 1, a6.y + 3), LINE);
  assert.deepEqual(px(a6.x + 3, a6.y + a6.h - 1), LINE);
  assert.deepEqual(px(a6.x + a6.w - 2, a6.y + a6.h - 2), WHITE);
  // A filled cell keeps the lines at its edges.
  assert.deepEqual(px(b4.x + 2, b4.y + 2), FILL);
  assert.deepEqual(px(b4.x + b4.w - 1, b4.y + 3), LINE);
  assert.deepEqual(px(b4.x + 3, b4.y + b4.h - 1), LINE);
  // The merged area is white across the lines of the cells it covers, lined at its own edges.
  assert.equal(d2.w, 160);
  assert.equal(d2.h, 84);
  assert.deepEqual(px(d2.x + 79, d2.y + 3), WHITE);
  assert.deepEqual(px(d2.x + 3, d2.y + 27), WHITE);
  assert.deepEqual(px(d2.x + 79, d2.y + 55), WHITE);
  assert.deepEqual(px(d2.x + d2.w - 1, d2.y + 40), LINE);
  assert.deepEqual(px(d2.x + 40, d2.y + d2.h - 1), LINE);
  // The cell with a border of its own shows its border over the lines, 3 px on every side.
  for (const [x, y] of [[g3.x, g3.y + 10], [g3.x + 2, g3.y + 10], [g3.x + g3.w - 1, g3.y + 10], [g3.x + 10, g3.y + g3.h - 1], [g3.x + 10, g3.y]]) {
    assert.deepEqual(px(x, y), RED, `${x - g3.x},${y - g3.y}`);
  }
  assert.deepEqual(px(g3.x + 4, g3.y + 4), WHITE);
  // A selection tint stops at the lines too.
  await cell(page, '7-1').click();
  await page.keyboard.press('Escape');
  await cell(page, '9-3').click({ modifiers: ['Shift'] });
  img = await shot();
  const tint = px(c9.x + 2, c9.y + 2);
  assert.ok(tint[2] > tint[0] + 20, `tinted ${tint}`);
  assert.deepEqual(px(c9.x + c9.w - 1, c9.y + 3), LINE);
  assert.deepEqual(px(c9.x + 3, c9.y + c9.h - 1), LINE);
  await page.keyboard.press('Escape');
  // With the grid lines off nothing draws them: fills run to the cell's edge.
  await page.locator('[data-testid=sheet-tab-view]').click();
  await page.locator('[data-testid=sheet-btn-gridlines]').click();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=grid-lines]').length === 0);
  // The View tab may be taller than Home: the cells are found again.
  const [a6v, b4v, d2v] = [await box('5-0'), await box('3-1'), await box('1-3')];
  img = await shot();
  assert.deepEqual(px(a6v.x + a6v.w - 1, a6v.y + 3), WHITE);
  assert.deepEqual(px(a6v.x + 3, a6v.y + a6v.h - 1), WHITE);
  assert.deepEqual(px(b4v.x + b4v.w - 1, b4v.y + 3), FILL);
  assert.deepEqual(px(b4v.x + 3, b4v.y + b4v.h - 1), FILL);
  assert.deepEqual(px(d2v.x + d2v.w - 1, d2v.y + 40), WHITE);
  assert.deepEqual(page.errors, []);
  await context.close();
});
