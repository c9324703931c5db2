// Formulas and data tools of the spreadsheet editor in Debian's Chromium:
// the formula bar, reference picking, AutoSum, the filter panel, the sort
// dialog, the find bar, imports, row groups and table styling. What the
// editor hands back is read from window.__sheets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { writeFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { testbedSession } from './lib/harness.mjs';
import { openSheetDemo } from './lib/sheet.mjs';

const session = testbedSession();

const open = (fixture) => openSheetDemo(session, fixture, { viewport: { width: 1400, height: 800 } });
/** The editor on the ribbon's Data tab. */
async function openOnData(fixture) {
  const opened = await open(fixture);
  await opened.page.locator('[data-testid=sheet-tab-data]').click();
  return opened;
}

const cell = (page, key) => page.locator(`[data-testid=sheet-body] [data-cell="${key}"]`);
const grid = (page) => page.locator('[data-testid=sheet-grid]');
const bar = (page) => page.locator('[data-testid=formula-input]');
const nameBox = (page) => page.locator('[data-testid=name-box]');
const handedCell = (page, key) => page.evaluate((k) => window.__sheets?.[0]?.cells?.[k] ?? null, key);
const waitCell = (page, key, field, value) =>
  page.waitForFunction(([k, f, v]) => (window.__sheets?.[0]?.cells?.[k]?.[f] ?? '') === v, [key, field, value]);
const column = (page, c, rows) =>
  page.evaluate(([c, rows]) => Array.from({ length: rows }, (_, r) => window.__sheets[0].cells[`${r}-${c}`]?.value ?? ''), [c, rows]);
const centre = async (loc) => {
  const b = await loc.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};
const pressDrag = async (page, fromKey, toKey) => {
  const a = await centre(cell(page, fromKey));
  const b = await centre(cell(page, toKey));
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
};

test('the formula bar, reference picking and AutoSum', async () => {
  const { page, context } = await open('formulas');
  // Opened formulas are evaluated; one the engine cannot read keeps the file's value.
  assert.equal((await handedCell(page, '4-3')).value, '10');
  assert.equal((await handedCell(page, '0-5')).value, 'big');

  // The name box: the selection and its extra areas.
  await pressDrag(page, '0-0', '2-1');
  await page.keyboard.down('Control');
  await cell(page, '6-6').click();
  await cell(page, '8-8').click();
  await page.keyboard.up('Control');
  assert.equal(await nameBox(page).textContent(), 'A1:B3 +2');

  // Live writes from the bar: a value, then a formula, one undo step each.
  await cell(page, '6-0').click();
  await page.keyboard.press('Escape');
  await bar(page).click();
  await bar(page).fill('41');
  await waitCell(page, '6-0', 'value', '41');
  await bar(page).fill('=A7+1');
  await waitCell(page, '6-0', 'formula', '=A7+1');
  // It reads itself: the loop ends in "#ERROR".
  await waitCell(page, '6-0', 'value', '#ERROR');
  await bar(page).press('Enter');
  await page.keyboard.press('Control+z');
  await waitCell(page, '6-0', 'value', '41');

  // The automatic range: with only the active cell selected, "=SUM(" takes the selection before it.
  await pressDrag(page, '1-1', '4-1');
  await cell(page, '6-1').click();
  await page.keyboard.press('Escape');
  await bar(page).click();
  await bar(page).pressSequentially('=SUM(');
  await waitCell(page, '6-1', 'formula', '=SUM(B2:B5)');
  await waitCell(page, '6-1', 'value', '10');
  await bar(page).press('Enter');

  // Picking into the cell box: typing "=" then pressing and dragging over C2:C5.
  await cell(page, '6-2').click();
  await page.keyboard.type('=SUM(');
  await pressDrag(page, '1-2', '4-2');
  const box = page.locator('[data-testid=cell-editor]');
  assert.equal(await box.inputValue(), '=SUM(C2:C5');
  assert.equal(await grid(page).getAttribute('data-active'), '6-2');
  await page.keyboard.type(')');
  await page.keyboard.press('Enter');
  await waitCell(page, '6-2', 'value', '13');

  // Picking into the bar with no edit open writes the cell at once.
  await cell(page, '7-2').click();
  await page.keyboard.press('Escape');
  await bar(page).click();
  await bar(page).fill('=2*');
  await cell(page, '1-1').click();
  await waitCell(page, '7-2', 'formula', '=2*B2');
  await waitCell(page, '7-2', 'value', '6');
  // Enter leaves the bar, so presses on cells select again.
  await bar(page).press('Enter');

  // Alt+= sums the numbers above; changing an input updates the chain.
  await cell(page, '5-3').click();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Alt+=');
  await waitCell(page, '5-3', 'formula', '=SUM(D2:D5)');
  await waitCell(page, '5-3', 'value', '25');
  await cell(page, '1-1').click();
  await page.keyboard.type('0');
  await page.keyboard.press('Enter');
  await waitCell(page, '1-3', 'value', '0');
  await waitCell(page, '5-3', 'value', '19');
  // The divisor becomes 0: the error replaces the quotient.
  await cell(page, '8-0').click();
  await page.keyboard.type('=D3/B2');
  await page.keyboard.press('Enter');
  await waitCell(page, '8-0', 'value', '#DIV/0!');

  // The status bar counts the selection.
  await pressDrag(page, '1-1', '4-2');
  const figures = await page.locator('[data-testid=status-figures]').textContent();
  assert.match(figures, /Count: 8.*Sum: 20.*Average: 2\.5/);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('sorting, the filter panel, the sort dialog, find and replace, groups and tables', async () => {
  const { page, context } = await openOnData('formulas');
  // Quick sort descending by Qty from a cell of the column: the header stays, formulas move with their rows.
  await cell(page, '2-1').click();
  await page.keyboard.press('Escape');
  await page.locator('[data-testid=sheet-btn-sortDesc]').click();
  await page.waitForFunction(() => window.__sheets[0].cells['1-1'].value === '4');
  assert.deepEqual(await column(page, 1, 5), ['Qty', '4', '3', '2', '1']);
  assert.equal((await handedCell(page, '1-3')).formula, 'B2*C2');
  assert.deepEqual(await column(page, 3, 5), ['Total', '4', '6', '10', '5']);
  assert.equal(await page.locator('[data-col-head="1"] [data-testid=sort-mark]').textContent(), '▼');
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => window.__sheets[0].cells['1-1'].value === '3');

  // The filter: untick "apple" in column A.
  await page.locator('[data-testid=sheet-btn-filter]').click();
  await page.locator('[data-col-head="0"] [data-testid=filter-button]').click();
  const panel = page.locator('[data-testid=filter-panel]');
  await panel.waitFor();
  assert.deepEqual(await panel.locator('[data-testid=filter-value]').allTextContents(), ['apple', 'fig', 'pear', '(Blanks)']);
  await panel.locator('[data-testid=filter-value]', { hasText: 'apple' }).locator('input').uncheck();
  await panel.locator('[data-testid=filter-ok]').click();
  await panel.waitFor({ state: 'detached' });
  assert.equal(await page.locator('[data-row-head="2"]').count(), 0);
  assert.equal(await page.locator('[data-row-head="3"]').count(), 1);
  await page.locator('[data-testid=sheet-btn-clearFilter]').click();
  await page.locator('[data-row-head="2"]').waitFor();
  await page.locator('[data-testid=sheet-btn-filter]').click();

  // The sort dialog: Name ascending, then Qty descending.
  await cell(page, '1-0').click();
  await page.keyboard.press('Escape');
  await page.locator('[data-testid=sheet-btn-customSort]').click();
  const dialog = page.locator('[data-testid=sort-dialog]');
  await dialog.waitFor();
  assert.equal(await dialog.locator('[data-testid=sort-col] option').nth(1).textContent(), 'B - Qty');
  await dialog.locator('[data-testid=sort-add]').click();
  await dialog.locator('[data-testid=sort-col]').nth(1).selectOption('1');
  await dialog.locator('[data-testid=sort-order]').nth(1).selectOption('desc');
  await dialog.locator('[data-testid=sort-ok]').click();
  await page.waitForFunction(() => window.__sheets[0].cells['1-0'].value === 'apple');
  assert.deepEqual(await column(page, 0, 5), ['Name', 'apple', 'apple', 'fig', 'pear']);
  assert.deepEqual(await column(page, 1, 5), ['Qty', '2', '1', '4', '3']);
  assert.deepEqual(await column(page, 3, 5), ['Total', '10', '5', '4', '6']);

  // Find and Replace All: case counts when replacing.
  await page.keyboard.press('Control+f');
  await page.locator('[data-testid=find-input]').fill('APPLE');
  assert.equal(await page.locator('[data-testid=find-count]').textContent(), '2 match(es)');
  assert.equal(await page.locator('[data-testid=found-tint]').count(), 2);
  await page.locator('[data-testid=find-input]').fill('apple');
  await page.locator('[data-testid=replace-input]').fill('plum');
  await page.locator('[data-testid=replace-all]').click();
  await page.waitForFunction(() => window.__sheets[0].cells['1-0'].value === 'plum');
  await page.locator('[data-testid=find-close]').click();

  // Row groups: rows 2 to 4 collapse under row 2's toggle.
  await pressDrag(page, '1-4', '3-4');
  await page.locator('[data-testid=sheet-btn-group]').click();
  await page.locator('[data-row-head="1"] [data-testid=group-toggle]').click();
  assert.equal(await page.locator('[data-row-head="2"]').count(), 0);
  await page.locator('[data-row-head="1"] [data-testid=group-toggle]').click();
  await page.locator('[data-row-head="2"]').waitFor();

  // Table styling with Ctrl+L, text to columns.
  await pressDrag(page, '0-0', '2-1');
  await page.keyboard.press('Control+l');
  await page.waitForFunction(() => window.__sheets[0].cells['0-0'].bold === true && window.__sheets[0].cells['2-1'].bg === '#eef2ff');
  await cell(page, '10-0').click();
  await page.keyboard.type('a, b;c');
  await page.keyboard.press('Enter');
  await cell(page, '10-0').click();
  await page.keyboard.press('Escape');
  await page.locator('[data-testid=sheet-btn-textToColumns]').click();
  await waitCell(page, '10-2', 'value', 'c');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('imports: a CSV file, and text from an address on loopback', async () => {
  const served = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' });
    res.end('w1\tw2\nw3,=1+2');
  });
  await new Promise((r) => served.listen(0, '127.0.0.1', r));
  const dir = await mkdtemp(join(tmpdir(), 'qm-csv-'));
  const { page, context } = await openOnData('formulas');
  try {
    const csv = join(dir, 'data.csv');
    await writeFile(csv, 'x, y ,z\n\n1,2,3\n');
    await cell(page, '7-7').click();
    await page.keyboard.press('Escape');
    const chooser = page.waitForEvent('filechooser');
    await page.locator('[data-testid=sheet-btn-fromCsv]').click();
    await (await chooser).setFiles(csv);
    await waitCell(page, '1-2', 'value', '3');
    assert.deepEqual(await column(page, 1, 2), ['y', '2']);
    // One undo returns to the sheet before the import.
    await page.keyboard.press('Control+z');
    await waitCell(page, '0-0', 'value', 'Name');

    page.once('dialog', (d) => d.accept(`http://127.0.0.1:${served.address().port}/table.txt`));
    await page.locator('[data-testid=sheet-btn-fromWeb]').click();
    await waitCell(page, '1-1', 'value', '=1+2');
    assert.deepEqual(await column(page, 0, 2), ['w1', 'w3']);
    assert.equal((await handedCell(page, '1-1')).formula, undefined);
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
    await new Promise((r) => served.close(r));
    await rm(dir, { recursive: true, force: true });
  }
});

test('charts, drop-down lists, conditional colours and What-If from the ribbon', async () => {
  const { page, context } = await open('formulas');
  const prompts = [];
  page.on('dialog', async (d) => {
    prompts.push({ type: d.type(), message: d.message(), value: d.defaultValue() });
    if (d.type() === 'prompt') await d.accept(page.whatIfAnswer ?? '');
    else await d.dismiss();
  });
  /** The next dialog after the `seen` first ones. */
  const dialogAfter = async (seen) => {
    for (let i = 0; i < 250 && prompts.length <= seen; i++) await new Promise((r) => setTimeout(r, 20));
    return prompts[seen];
  };

  // A bar chart of Qty from the Insert tab: the header is left out, four bars of 0.7 × 58 px.
  await cell(page, '1-1').click();
  await page.keyboard.press('Escape');
  await page.locator('[data-testid=sheet-tab-insert]').click();
  await page.locator('[data-testid=sheet-btn-panel-chart]').click();
  await page.locator('[data-testid=chart-bar]').click();
  assert.equal(await page.locator('[data-testid^="sheet-panel-"]:not([data-testid="sheet-panel-layer"])').count(), 0);
  const card = page.locator('[data-testid=chart-card]');
  await card.waitFor();
  assert.match(await card.textContent(), /^B - bar/);
  const bars = card.locator('rect[data-bar]');
  assert.equal(await bars.count(), 4);
  assert.equal(Number(await bars.first().getAttribute('width')).toFixed(2), '40.60');
  const heights = await bars.evaluateAll((rs) => rs.map((r) => Number(r.getAttribute('height'))));
  assert.ok(heights[2] > heights[0] && heights[0] > heights[3] && heights[3] > heights[1], String(heights));
  // A doughnut beside it: one slice per value; the chart keeps its copy of the numbers.
  await page.locator('[data-testid=sheet-btn-panel-chart]').click();
  await page.locator('[data-testid=chart-doughnut]').click();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=chart-card]').length === 2);
  assert.equal(await card.nth(1).locator('path').count(), 4);
  await card.first().locator('button').click();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=chart-card]').length === 1);
  await card.first().locator('button').click();
  await page.locator('[data-testid=chart-strip]').waitFor({ state: 'detached' });
  // A column without numbers: the alert, and no chart.
  await cell(page, '1-0').click();
  await page.keyboard.press('Escape');
  await page.locator('[data-testid=sheet-btn-panel-chart]').click();
  let seen = prompts.length;
  await page.locator('[data-testid=chart-line]').click();
  assert.equal((await dialogAfter(seen))?.type, 'alert');
  assert.equal(await page.locator('[data-testid=chart-card]').count(), 0);

  // The function panel writes its formula under the numbers.
  await cell(page, '5-1').click();
  await page.keyboard.press('Escape');
  await page.locator('[data-testid=sheet-btn-panel-function]').click();
  await page.locator('[data-testid=func-AVERAGE]').click();
  await waitCell(page, '5-1', 'formula', '=AVERAGE(B2:B5)');
  await waitCell(page, '5-1', 'value', '2.5');

  // A drop-down list on A2:A3 from the Data tab; an empty text is refused.
  await page.locator('[data-testid=sheet-tab-data]').click();
  await pressDrag(page, '1-0', '2-0');
  await page.locator('[data-testid=sheet-btn-panel-validation]').click();
  seen = prompts.length;
  await page.locator('[data-testid=validation-apply]').click();
  assert.deepEqual(await dialogAfter(seen), { type: 'alert', message: '请输入逗号分隔的选项', value: '' });
  await page.locator('[data-testid=validation-input]').fill(' kiwi, lime ,, ');
  await page.locator('[data-testid=validation-apply]').click();
  await page.locator('[data-testid=validation-panel]').waitFor({ state: 'detached' });
  await waitCell(page, '2-0', 'valid', 'kiwi, lime ,,');
  assert.equal((await handedCell(page, '3-0')).valid, undefined);
  // The panel keeps its text between openings.
  await page.locator('[data-testid=sheet-btn-panel-validation]').click();
  assert.equal(await page.locator('[data-testid=validation-input]').inputValue(), ' kiwi, lime ,, ');
  await page.keyboard.press('Escape');
  // The list on the cell: the current value first, then the choices; picking one writes it.
  await cell(page, '2-0').click();
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('[data-testid=cell-list]').count(), 0);
  await page.locator('[data-testid=list-button]').click();
  const list = page.locator('[data-testid=cell-list] [role=option]');
  assert.deepEqual(await list.allTextContents(), ['apple', 'kiwi', 'lime']);
  await list.nth(2).click();
  await waitCell(page, '2-0', 'value', 'lime');
  // Clearing takes the list off the selection again.
  await pressDrag(page, '1-0', '2-0');
  await page.locator('[data-testid=sheet-btn-panel-validation]').click();
  await page.locator('[data-testid=validation-clear]').click();
  await page.waitForFunction(() => window.__sheets[0].cells['1-0'].valid === undefined && window.__sheets[0].cells['2-0'].valid === undefined);

  // Conditional colours on Qty (mean 2.5), then Reapply after a change.
  await cell(page, '1-1').click();
  await page.keyboard.press('Escape');
  await page.locator('[data-testid=sheet-btn-panel-conditional]').click();
  await page.locator('[data-testid=cond-aboveAvg]').click();
  await waitCell(page, '3-1', 'bg', '#dcfce7');
  assert.equal((await handedCell(page, '1-1')).bg, '#dcfce7');
  assert.equal((await handedCell(page, '2-1')).bg, undefined);
  await cell(page, '2-1').click();
  await page.keyboard.type('9');
  await page.keyboard.press('Enter');
  await page.locator('[data-testid=sheet-btn-reapply]').click();
  await waitCell(page, '2-1', 'bg', '#dcfce7');

  // What-If: the formula's result becomes the active cell's value, not a formula; one undo takes it back.
  await cell(page, '7-4').click();
  await page.keyboard.press('Escape');
  page.whatIfAnswer = '=SUM(B2:B5)*2';
  await page.locator('[data-testid=sheet-btn-whatIf]').click();
  await waitCell(page, '7-4', 'value', '36');
  assert.deepEqual(prompts.at(-1), { type: 'prompt', message: '输入公式（如 =SUM(A1:A5)*2）：', value: '=' });
  assert.equal((await handedCell(page, '7-4')).formula, undefined);
  // An answer without "=" writes nothing; an unreadable one shows "#ERROR".
  page.whatIfAnswer = '42';
  seen = prompts.length;
  await page.locator('[data-testid=sheet-btn-whatIf]').click();
  await dialogAfter(seen);
  assert.equal((await handedCell(page, '7-4')).value, '36');
  page.whatIfAnswer = '=B2>1';
  await page.locator('[data-testid=sheet-btn-whatIf]').click();
  await waitCell(page, '7-4', 'value', '#ERROR');
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => (window.__sheets[0].cells['7-4']?.value ?? '') === '');
  assert.deepEqual(page.errors, []);
  await context.close();
});
