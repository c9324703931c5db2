import { test } from 'node:test';
import assert from 'node:assert/strict';
import { testbedSession } from './lib/harness.mjs';

const session = testbedSession();

async function open(query) {
  const page = await session.browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(`${session.server.url}/?demo=print-dialog&${query}`);
  await page.waitForSelector('[data-testid=print-dialog]');
  return page;
}

async function pickDropdown(page, testId, label) {
  await page.click(`[data-testid=${testId}]`);
  await page.getByRole('option', { name: label }).click();
}

test('A4 landscape: preview paper size and the @page rule in top-right-bottom-left order', async () => {
  const page = await open('lines=10');
  await page.click('[data-testid=print-orientation-landscape]');
  const box = await page.$eval('[data-testid=print-paper]', (el) => el.getBoundingClientRect().toJSON());
  assert.equal(box.width, 445.5);
  assert.equal(box.height, 315);
  await page.click('[data-testid=print-tab-layout]');
  await page.fill('[data-testid=print-margin-top]', '10');
  await page.fill('[data-testid=print-margin-right]', '20');
  await page.fill('[data-testid=print-margin-bottom]', '30');
  await page.fill('[data-testid=print-margin-left]', '40');
  await page.evaluate(() => { window.__printedAt = 0; window.print = () => { window.__printedAt = performance.now(); }; });
  const clicked = await page.evaluate(() => performance.now());
  await page.click('[data-testid=print-print]');
  await page.waitForFunction(() => window.__printedAt > 0);
  const delay = (await page.evaluate(() => window.__printedAt)) - clicked;
  assert.ok(delay >= 190, `printed after ${delay} ms`);
  const css = await page.$eval('#print-dialog-style', (el) => el.textContent);
  assert.match(css, /size: 297mm 210mm; margin: 10mm 20mm 30mm 40mm;/);
  assert.equal(await page.locator('[data-testid=print-dialog]').count(), 0, 'the dialog closes after printing');
  assert.ok(await page.$eval('.doc-to-print', (el) => el.classList.contains('print-content')));
  // The chosen paper reaches the PDF print.
  const pdf = await page.pdf({ preferCSSPageSize: true });
  const m = pdf.toString('latin1').match(/\/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\]/);
  assert.ok(m, 'a MediaBox');
  assert.ok(Math.abs(Number(m[1]) - 841.89) < 2 && Math.abs(Number(m[2]) - 595.28) < 2, `${m[1]} x ${m[2]}`);
  await page.close();
});

test('page count at its boundary and field clamping', async () => {
  // A4 portrait with 25 mm margins: content height 445.5 - 75 = 370.5 px.
  // 19 lines of 20 px = 380 px -> 2 pages; 18 lines = 360 px -> 1 page.
  const p1 = await open('lines=18');
  assert.equal(await p1.textContent('[data-testid=print-pages]'), '1');
  await p1.close();
  const p2 = await open('lines=19');
  assert.equal(await p2.textContent('[data-testid=print-pages]'), '2');
  assert.match(await p2.textContent('[data-testid=print-summary]'), /^2 pages · 1 copies · A4$/);
  await p2.click('[data-testid=print-next]');
  assert.equal(await p2.textContent('[data-testid=print-page]'), '2');
  assert.equal(await p2.isDisabled('[data-testid=print-next]'), true);
  // A taller paper lowers the current page to the new count.
  await p2.click('[data-testid=print-tab-layout]');
  await pickDropdown(p2, 'print-paper', 'A3 (297×420mm)');
  assert.equal(await p2.textContent('[data-testid=print-pages]'), '1');
  assert.equal(await p2.textContent('[data-testid=print-page]'), '1');
  // Margins larger than the paper keep a content height of 60 px.
  await p2.fill('[data-testid=print-margin-top]', '400');
  await p2.fill('[data-testid=print-margin-bottom]', '400');
  assert.equal(await p2.textContent('[data-testid=print-pages]'), String(Math.ceil((380 - 2) / 60)));
  await p2.fill('[data-testid=print-margin-left]', 'x');
  await p2.click('[data-testid=print-tab-general]');
  await p2.fill('[data-testid=print-copies]', '0');
  assert.match(await p2.textContent('[data-testid=print-summary]'), / 1 copies /);
  await p2.fill('[data-testid=print-copies]', 'abc');
  assert.match(await p2.textContent('[data-testid=print-summary]'), / 1 copies /);
  await p2.fill('[data-testid=print-copies]', '1200');
  assert.match(await p2.textContent('[data-testid=print-summary]'), / 1200 copies /);
  await p2.close();
});

test('settings are kept on reopening; Escape closes before editor listeners', async () => {
  const page = await open('lines=5');
  await page.evaluate(() => {
    window.__editorKeys = [];
    window.addEventListener('keydown', (e) => window.__editorKeys.push(e.key));
  });
  await page.click('[data-testid=print-orientation-landscape]');
  await page.click('[data-testid=print-tab-general]');
  await pickDropdown(page, 'print-color', 'Grayscale');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('[data-testid=print-dialog]').count(), 0);
  assert.deepEqual(await page.evaluate(() => window.__editorKeys), []);
  await page.click('[data-testid=reopen]');
  assert.match(await page.textContent('[data-testid=print-caption]'), /Landscape/);
  assert.equal(await page.$eval('[data-testid=print-paper]', (el) => el.style.filter), 'grayscale(100%)');
  await page.close();
});
