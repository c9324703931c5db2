// The spreadsheet ribbon in Debian's Chromium: tabs and panels, the collapse
// flag and named views across reloads, zoom, freezing, view modes, the font
// size lists per language, pictures, the Format Cells dialog and printing
// (the dialog's preview, and the whole sheet printed to PDF).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { solidPng, testbedSession } from './lib/harness.mjs';

const session = testbedSession();

async function open(fixture = 'formats', { lang, extra = '' } = {}) {
  const context = await session.browser.newContext({ viewport: { width: 1300, height: 800 } });
  if (lang) await context.addInitScript((l) => localStorage.getItem('quillmere_lang') || localStorage.setItem('quillmere_lang', l), lang);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(`${session.server.url}/?demo=spreadsheet&fixture=${fixture}${extra}`);
  await page.waitForSelector('[data-testid=sheet-body] [data-cell="0-0"]');
  await page.waitForFunction(() => (window.__sheetChanges ?? 0) > 0);
  return { page, context };
}

const id = (page, testId) => page.locator(`[data-testid="${testId}"]`);
const cellText = (page, key) => page.locator(`[data-testid=sheet-body] [data-cell="${key}"]`).innerText();
const panels = (page) => page.locator('[data-testid^="sheet-panel-"]:not([data-testid="sheet-panel-layer"])').count();
const clickCell = (page, key) => page.locator(`[data-testid=sheet-body] [data-cell="${key}"]`).click();
/** Answers the next prompts in turn (null cancels) and keeps their messages. */
function answerDialogs(page, answers) {
  const seen = [];
  const handler = async (d) => {
    seen.push({ type: d.type(), message: d.message(), value: d.defaultValue() });
    const a = answers.shift();
    if (d.type() === 'alert' || a === null || a === undefined) await d.dismiss();
    else await d.accept(a);
  };
  page.on('dialog', handler);
  return { seen, stop: () => page.off('dialog', handler) };
}

test('formatted values, the tab bar and panels: one at a time, the closing layer, Escape', async () => {
  const { page, context } = await open();
  assert.equal(await cellText(page, '1-0'), '¥1,234.50');
  assert.equal(await cellText(page, '1-1'), '12.50%');
  assert.equal(await cellText(page, '1-4'), '-3');
  assert.equal(await id(page, 'sheet-size').innerText(), '32 rows × 14 cols');

  await id(page, 'sheet-btn-color').click();
  assert.equal(await panels(page), 1);
  assert.equal(await id(page, 'sheet-color-panel').getAttribute('data-mode'), 'font');
  await id(page, 'sheet-btn-borderColor').click();
  assert.equal(await panels(page), 1);
  assert.equal(await id(page, 'sheet-color-panel').getAttribute('data-mode'), 'border');
  // A swatch in border mode sets a thin border of that colour, and closes the panel.
  await page.locator('[data-testid=sheet-color-panel] [data-color="#ef4444"]').click();
  assert.equal(await panels(page), 0);
  const a1 = await page.evaluate(() => window.__sheets[0].cells['0-0']);
  assert.equal(a1.border, 'thin');
  assert.equal(a1.borderColor, '#ef4444');

  // Choosing a tab closes the panel; pressing the panel's button again closes it.
  await id(page, 'sheet-btn-color').click();
  await id(page, 'sheet-tab-insert').click();
  assert.equal(await panels(page), 0);
  await id(page, 'sheet-btn-panel-shape').click();
  assert.equal(await panels(page), 1);
  await id(page, 'sheet-btn-panel-shape').click();
  assert.equal(await panels(page), 0);
  // The layer over the editor closes it on a click, and so does Escape.
  await id(page, 'sheet-btn-panel-shape').click();
  await id(page, 'sheet-panel-layer').click({ position: { x: 600, y: 500 } });
  assert.equal(await panels(page), 0);
  await id(page, 'sheet-btn-panel-shape').click();
  await page.keyboard.press('Escape');
  assert.equal(await panels(page), 0);

  // A shape goes into an empty cell; a filled one gives the alert.
  await clickCell(page, '2-12');
  await id(page, 'sheet-btn-panel-shape').click();
  await page.locator('[data-shape="★"]').click();
  await page.waitForFunction(() => window.__sheets[0].cells['2-12']?.value === '★');
  const dialogs = answerDialogs(page, []);
  await clickCell(page, '2-1');
  await id(page, 'sheet-btn-panel-shape').click();
  await page.locator('[data-shape="♥"]').click();
  await page.waitForFunction(() => true);
  assert.deepEqual(dialogs.seen.map((d) => d.message), ['当前单元格已有数据，请先选中空单元格']);
  dialogs.stop();
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('zoom limits, the freeze switch and the view modes', async () => {
  const { page, context } = await open();
  await id(page, 'sheet-tab-view').click();
  const zoom = () => id(page, 'sheet-zoom').innerText();
  for (let i = 0; i < 3; i++) await id(page, 'sheet-btn-zoomOut').click();
  assert.equal(await zoom(), '50%');
  for (let i = 0; i < 5; i++) await id(page, 'sheet-btn-zoomIn').click();
  assert.equal(await zoom(), '150%');
  await id(page, 'sheet-btn-zoomOut').click();
  await id(page, 'sheet-btn-zoomOut').click();
  await id(page, 'sheet-btn-zoomOut').click();
  assert.equal(await zoom(), '75%');
  await id(page, 'sheet-btn-normal').click();
  assert.equal(await zoom(), '100%');

  await clickCell(page, '2-1');
  await id(page, 'sheet-btn-freeze').click();
  await page.waitForFunction(() => window.__sheets[0].freeze === 'B3');
  assert.equal(await id(page, 'sheet-btn-freeze').getAttribute('data-active'), 'true');
  assert.equal(await id(page, 'frozen-rows').count(), 1);
  await id(page, 'sheet-btn-freeze').click();
  await page.waitForFunction(() => !window.__sheets[0].freeze);
  assert.equal(await id(page, 'frozen-rows').count(), 0);
  // At A1 the switch is on with nothing fixed.
  await clickCell(page, '0-0');
  await id(page, 'sheet-btn-freeze').click();
  await page.waitForFunction(() => window.__sheets[0].freeze === 'A1');
  assert.equal(await id(page, 'sheet-btn-freeze').getAttribute('data-active'), 'true');
  assert.equal(await id(page, 'frozen-rows').count(), 0);
  await id(page, 'sheet-btn-freeze').click();
  await page.waitForFunction(() => !window.__sheets[0].freeze);

  await id(page, 'sheet-btn-pageBreak').click();
  assert.equal(await id(page, 'sheet-view-badge').innerText(), 'Page Break Preview');
  assert.equal(await id(page, 'sheet-page-breaks').count(), 1);
  await id(page, 'sheet-btn-pageLayout').click();
  assert.equal(await id(page, 'sheet-view-badge').innerText(), 'Page Layout');
  assert.equal(await id(page, 'sheet-page-breaks').count(), 0);
  assert.equal(await id(page, 'sheet-page-layout').count(), 1);
  await id(page, 'sheet-btn-pageLayout').click();
  assert.equal(await id(page, 'sheet-view-badge').count(), 0);

  // Hidden headings and gridlines.
  await id(page, 'sheet-btn-headings').click();
  assert.equal(await id(page, 'col-heads').count(), 0);
  await id(page, 'sheet-btn-headings').click();
  assert.equal(await id(page, 'col-heads').count(), 1);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('the collapsed ribbon and a named view survive a reload', async () => {
  const { page, context } = await open();
  await id(page, 'sheet-ribbon-collapse').click();
  assert.equal(await id(page, 'sheet-ribbon-home').count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('qm-ribbon-collapsed')), '1');
  await page.reload();
  await page.waitForSelector('[data-testid=sheet-body] [data-cell="0-0"]');
  assert.equal(await id(page, 'sheet-ribbon-home').count(), 0);
  assert.equal(await id(page, 'sheet-ribbon-collapse').getAttribute('title'), 'Expand Ribbon');
  await id(page, 'sheet-ribbon-collapse').click();
  assert.equal(await id(page, 'sheet-ribbon-home').count(), 1);
  assert.equal(await page.evaluate(() => localStorage.getItem('qm-ribbon-collapsed')), '0');

  await id(page, 'sheet-tab-view').click();
  await id(page, 'sheet-btn-zoomOut').click();
  await id(page, 'sheet-btn-gridlines').click();
  await id(page, 'sheet-btn-pageBreak').click();
  let dialogs = answerDialogs(page, ['wide', null]);
  await id(page, 'sheet-btn-customViews').click();
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('qm-xlsx-views') || '{}').wide);
  dialogs.stop();
  assert.equal(dialogs.seen[0].message, '输入视图名称保存当前视图（已有：无）：');
  assert.equal(dialogs.seen[1].message, '输入要恢复的视图名称（留空取消）：');
  assert.equal(dialogs.seen[1].value, 'wide');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qm-xlsx-views')).wide);
  assert.deepEqual(stored, { zoom: 75, showGrid: false, showHeadings: true, showFormulaBar: true, freezeAt: null, viewMode: 'pageBreak' });

  await page.reload();
  await page.waitForSelector('[data-testid=sheet-body] [data-cell="0-0"]');
  await id(page, 'sheet-tab-view').click();
  assert.equal(await id(page, 'sheet-zoom').innerText(), '100%');
  assert.equal(await id(page, 'sheet-btn-customViews').getAttribute('data-active'), 'true');
  dialogs = answerDialogs(page, ['other', 'wide']);
  await id(page, 'sheet-btn-customViews').click();
  await page.waitForFunction(() => document.querySelector('[data-testid=sheet-zoom]')?.textContent === '75%');
  dialogs.stop();
  assert.equal(dialogs.seen[0].message, '输入视图名称保存当前视图（已有：wide）：');
  assert.equal(await id(page, 'sheet-btn-gridlines').getAttribute('data-active'), null);
  assert.equal(await id(page, 'sheet-view-badge').innerText(), 'Page Break Preview');
  await context.close();
});

test('the font size list in each interface language', async () => {
  const want = {
    en: ['Default size', '8', '9', '10', '11', '12', '14', '16', '18', '20', '24', '28', '36', '48'],
    mixed: ['默认字号', '8', '9', '10', '11', '12', '14', '16', '18', '20', '24', '28', '36', '48'],
    zh: ['默认字号', '初号 56', '小初 48', '一号 34.7', '小一 32', '二号 29.3', '小二 24', '三号 21.3', '小三 20', '四号 18.7',
      '小四 16', '五号 14', '小五 12', '六号 10', '小六 8.7', '七号 7.3', '八号 6.7'],
  };
  const { page, context } = await open('formats', { lang: 'en' });
  for (const lang of ['en', 'mixed', 'zh']) {
    if (lang !== 'en') {
      await page.evaluate((l) => localStorage.setItem('quillmere_lang', l), lang);
      await page.reload();
      await page.waitForSelector('[data-testid=sheet-body] [data-cell="0-0"]');
    }
    await id(page, 'sheet-font-size').click();
    const labels = await page.locator('[data-testid="sheet-font-size-menu"] [role=option]').allInnerTexts();
    assert.deepEqual(labels, want[lang], lang);
    // A choice sets the size on the selected cells.
    await page.locator('[data-testid="sheet-font-size-menu"] [role=option]').nth(5).click();
    await page.waitForFunction((n) => window.__sheets?.[0]?.cells['0-0']?.fontSize === n, lang === 'zh' ? 29.3 : 12);
  }
  await context.close();
});

test('a picture of 1000 × 500 at 320 × 160, the Format Cells dialog and the print preview', async () => {
  const { page, context } = await open();
  await clickCell(page, '3-2');
  await id(page, 'sheet-tab-insert').click();
  await id(page, 'sheet-image-input').setInputFiles({ name: 'wide.png', mimeType: 'image/png', buffer: solidPng(1000, 500) });
  await page.waitForFunction(() => (window.__sheets[0].images ?? []).length === 1);
  const img = await page.evaluate(() => window.__sheets[0].images[0]);
  assert.deepEqual([img.row, img.col, img.width, img.height, img.ext], [3, 2, 320, 160, 'png']);
  const box = await page.locator('[data-testid=sheet-image]').boundingBox();
  assert.deepEqual([Math.round(box.width), Math.round(box.height)], [320, 160]);

  // The Format Cells dialog opens on the cell's token and applies what OK produces.
  await id(page, 'sheet-tab-home').click();
  await clickCell(page, '1-0');
  await id(page, 'sheet-btn-formatCells').click();
  assert.equal(await id(page, 'fmt-cat-currency').getAttribute('data-active'), 'true');
  assert.equal(await id(page, 'fmt-sample').innerText(), 'Sample：¥1,234.50');
  await id(page, 'fmt-ok').click();
  await page.waitForFunction(() => window.__sheets[0].cells['1-0'].fmt === '¥#,##0.00');
  assert.equal(await cellText(page, '1-0'), '¥1,234.50');

  await clickCell(page, '1-3');
  await id(page, 'sheet-btn-formatCells').click();
  assert.equal(await id(page, 'fmt-cat-text').getAttribute('data-active'), 'true');
  await id(page, 'fmt-cancel').click();
  assert.equal(await id(page, 'fmt-dialog').count(), 0);

  // Percent with one decimal on 0.125; the backdrop closes the dialog too.
  await clickCell(page, '1-1');
  await id(page, 'sheet-btn-formatCells').click();
  await id(page, 'fmt-backdrop').click({ position: { x: 5, y: 5 } });
  assert.equal(await id(page, 'fmt-dialog').count(), 0);
  await id(page, 'sheet-btn-formatCells').click();
  await id(page, 'fmt-decimals').fill('1');
  assert.equal(await id(page, 'fmt-sample').innerText(), 'Sample：12.5%');
  await id(page, 'fmt-ok').click();
  await page.waitForFunction(() => window.__sheets[0].cells['1-1'].fmt === '0.0%');
  assert.equal(await cellText(page, '1-1'), '12.5%');
  // The ribbon's list shows and sets the named tokens.
  await id(page, 'sheet-num-fmt').click();
  await page.locator('[data-testid="sheet-num-fmt-menu"] [role=option]', { hasText: 'Integer' }).click();
  assert.equal(await cellText(page, '1-1'), '0');

  // The print preview: 12 rows and 8 columns of stored values cut to 10 characters.
  await id(page, 'sheet-tab-view').click();
  await id(page, 'sheet-btn-print').click();
  const preview = id(page, 'sheet-print-preview');
  await preview.waitFor();
  assert.equal(await preview.locator('tbody tr').count(), 12);
  assert.deepEqual(await preview.locator('thead th').allInnerTexts(), ['', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H']);
  const first = await preview.locator('tbody tr').first().locator('td').allInnerTexts();
  assert.deepEqual(first.slice(0, 3), ['1', 'abcdefghij', '1.2']);
  // Stored values, not formatted ones.
  assert.equal(await preview.locator('tbody tr').nth(1).locator('td').nth(1).innerText(), '1234.5');
  await page.keyboard.press('Escape');
  assert.equal(await id(page, 'print-dialog').count(), 0);
  await context.close();
});

test('printing gives the whole sheet: page.pdf() of 500 rows holds the last row', async () => {
  const { page, context } = await open('big', { extra: '&rows=500' });
  await page.evaluate(() => {
    window.print = () => {
      window.__printed = (window.__printed ?? 0) + 1;
    };
  });
  await id(page, 'sheet-tab-view').click();
  await id(page, 'sheet-btn-print').click();
  await id(page, 'print-print').click();
  await page.waitForFunction(() => window.__printed === 1);
  // Every row printed: table rows one by one, blocks of lines by their range and their lines.
  const printedRows = await page.evaluate(() => [...document.querySelectorAll('[data-testid=sheet-print] [data-row], [data-testid=sheet-print] [data-rows]')]
    .reduce((n, el) => {
      if (!el.dataset.rows) return n + 1;
      const [from, to] = el.dataset.rows.split('-').map(Number);
      return el.textContent.split('\n').length === to - from + 1 ? n + to - from + 1 : NaN;
    }, 0));
  assert.equal(printedRows, 500);
  await page.emulateMedia({ media: 'print' });
  const work = mkdtempSync(join(tmpdir(), 'qm-sheet-print-'));
  try {
    const file = join(work, 'sheet.pdf');
    writeFileSync(file, await page.pdf({ format: 'A4' }));
    const text = spawnSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).stdout;
    assert.match(text, /\b9980\b/);
    assert.match(text, /\b0\b/);
    const pages = Number(/Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [file], { encoding: 'utf8' }).stdout)?.[1]);
    assert.ok(pages > 5, `pages: ${pages}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  await context.close();
});
