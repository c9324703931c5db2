// The document editor's ribbon and context menu in Chromium, on the testbed
// demo: focus and cell selections surviving presses, panels, the format
// painter with real timers, stored switches, drag regions and texts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { dragCellSelection, launchBrowser, serveTestbed, waitFor } from './lib/harness.mjs';

let browser;
let testbed;
let page;
const errors = [];

const EDITOR = '[data-testid=document-host] .ProseMirror';

before(async () => {
  testbed = await serveTestbed();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await open();
});
after(async () => {
  await browser?.close();
  await testbed?.close();
});

async function open() {
  await page.goto(`${testbed.url}/?demo=doc-editor`);
  await page.waitForSelector(EDITOR);
  await page.waitForFunction(() => window.__docEditor?.handle?.view);
}

async function fresh() {
  await page.keyboard.press('Escape');
  await page.evaluate(() => window.__docEditor.reset());
  await page.waitForFunction(() => document.querySelector('.ProseMirror > p:last-child')?.textContent === 'Last words');
}

const editorFocused = () => page.evaluate(() => !!document.activeElement?.closest('.ProseMirror'));
const selectedCells = () => page.evaluate(() => document.querySelectorAll('.ProseMirror td.selectedCell').length);
/** A context-menu event on the element at a pointer position (a mouse event, so it carries the coordinates). */
const contextAt = (selector, x, y) =>
  page.evaluate(
    ([sel, cx, cy]) => document.querySelector(sel).dispatchEvent(new MouseEvent('contextmenu', { clientX: cx, clientY: cy, button: 2, bubbles: true, cancelable: true })),
    [selector, x, y],
  );
const tab = (id) => page.click(`[data-testid=doc-tab-${id}]`);

const selectCells = () => dragCellSelection(page, EDITOR, 'A1', 'B2', 4);

/** Drags across the whole text of a paragraph. */
async function dragOver(selector) {
  const box = await page.locator(selector).boundingBox();
  const range = await page.evaluate((sel) => {
    const r = document.createRange();
    r.selectNodeContents(document.querySelector(sel));
    const rect = r.getBoundingClientRect();
    return { left: rect.left, right: rect.right };
  }, selector);
  await page.mouse.move(range.left + 1, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(range.right - 1, box.y + box.height / 2, { steps: 10 });
  await page.mouse.up();
}

async function selectLastParagraph(selector = `${EDITOR} > p:last-child`) {
  await page.click(selector);
  await page.keyboard.press('End');
  await page.keyboard.press('Shift+Home');
  await page.waitForFunction(() => !window.__docEditor.handle.view.state.selection.empty);
}

test('bold, a colour swatch and an alignment button keep the focus and a cell selection', async () => {
  await fresh();
  await tab('home');
  await selectCells();
  await page.click('[data-testid=doc-btn-bold]');
  assert.equal(await editorFocused(), true);
  assert.equal(await selectedCells(), 4);
  assert.equal(await page.locator(`${EDITOR} td strong`).count(), 4);
  await page.click('[data-testid=doc-btn-textColor]');
  await page.click('[data-testid=doc-colors-text] [data-color="#C45911"]');
  assert.equal(await editorFocused(), true);
  assert.equal(await selectedCells(), 4);
  assert.equal(await page.locator(`${EDITOR} td [data-color="#C45911"]`).count(), 4);
  await page.click('[data-testid="doc-btn-align:center"]');
  assert.equal(await editorFocused(), true);
  assert.equal(await selectedCells(), 4);
  assert.deepEqual(errors, []);
});

test('one panel at a time; the layer over the editor closes them; the symbols panel stays open', async () => {
  await fresh();
  await tab('home');
  await page.click('[data-testid=doc-btn-textColor]');
  await page.waitForSelector('[data-testid=doc-panel-textColor]');
  await page.click('[data-testid=doc-btn-highlight]');
  await page.waitForSelector('[data-testid=doc-panel-highlight]');
  assert.equal(await page.locator('[data-testid^=doc-panel-]:not([data-testid=doc-panel-layer])').count(), 1);
  await page.click('[data-testid=doc-panel-layer]', { position: { x: 400, y: 300 } });
  await page.waitForSelector('[data-testid=doc-panel-highlight]', { state: 'detached' });
  assert.equal(await page.locator('[data-testid=doc-panel-layer]').count(), 0);

  await page.click(`${EDITOR} > p:last-child`);
  await page.keyboard.press('End');
  await tab('insert');
  await page.click('[data-testid=doc-btn-symbols]');
  await page.click('[data-testid=doc-panel-symbols] [data-testid=doc-symbol] >> nth=0');
  await page.click('[data-testid=doc-panel-symbols] [data-testid=doc-symbol] >> nth=1');
  assert.equal(await page.locator('[data-testid=doc-panel-symbols]').count(), 1);
  assert.equal(await page.textContent(`${EDITOR} > p:last-child`), 'Last wordsαβ');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid=doc-panel-symbols]', { state: 'detached' });
});

test('format painter: a double click locks it, Escape releases it; unlocked it paints one drag and switches off', async () => {
  await fresh();
  await tab('home');
  await selectLastParagraph();
  await page.click('[data-testid=doc-btn-bold]');
  const painter = '[data-testid=doc-btn-painter]';
  const isOn = () => page.evaluate((s) => document.querySelector(s).dataset.active === 'true', painter);

  await page.dblclick(painter);
  await waitFor(isOn, 'painter on');
  await page.waitForTimeout(500);
  assert.equal(await isOn(), true, 'the clicks inside the double click change nothing');
  assert.match(await page.getAttribute(painter, 'title'), /锁定/);

  // Locked and idle, it dispatches nothing.
  await page.evaluate(() => {
    window.__idleDoc = window.__docEditor.handle.view.state.doc;
    window.__idleChanges = window.__docEditor.changes.length;
  });
  await page.waitForTimeout(3000);
  assert.equal(await page.evaluate(() => window.__idleDoc === window.__docEditor.handle.view.state.doc && window.__idleChanges === window.__docEditor.changes.length), true);

  await page.keyboard.press('Escape');
  await waitFor(async () => !(await isOn()), 'painter released');

  await selectLastParagraph();
  await page.click(painter);
  await waitFor(isOn, 'painter on unlocked');
  await dragOver(`${EDITOR} > p:nth-of-type(1)`);
  await waitFor(async () => !(await isOn()), 'painter switched itself off');
  const plain = await page.evaluate((ed) => {
    const p = document.querySelector(`${ed} > p:nth-of-type(1)`);
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    const out = [];
    for (let n = walker.nextNode(); n; n = walker.nextNode()) if (!n.parentElement.closest('strong')) out.push(n.textContent);
    return out;
  }, EDITOR);
  assert.deepEqual(plain, []);
  // Off, a new selection stays as it is.
  await selectLastParagraph();
  await page.click('[data-testid=doc-btn-bold]');
  await dragOver(`${EDITOR} > p:nth-of-type(1)`);
  await page.waitForTimeout(400);
  assert.equal(await page.locator(`${EDITOR} > p:last-child strong`).count(), 0);
});

test('context menu: inside the window near the edges, cut and copy need a selection, edit style selects the text box', async () => {
  await fresh();
  await page.click(`${EDITOR} > p:last-child`);
  await contextAt(`${EDITOR} > p:last-child`, 1280 - 50, 900 - 50);
  const box = await page.locator('[data-testid=doc-context-menu]').boundingBox();
  assert.ok(box.x >= 8 && box.y >= 8 && box.x + box.width <= 1280 - 8 && box.y + box.height <= 900 - 8, JSON.stringify(box));
  assert.equal(await page.isDisabled('[data-testid=ctx-cut]'), true);
  assert.equal(await page.isDisabled('[data-testid=ctx-copy]'), true);
  assert.equal(await page.locator('[data-testid=ctx-editStyle]').count(), 0);
  await page.click('[data-testid=ctx-insertTable]');
  await page.waitForSelector('[data-testid=doc-context-menu]', { state: 'detached' });
  assert.equal(await page.getAttribute('[data-testid=doc-tab-insert]', 'class'), 'ribbon-tab-btn active');

  await page.evaluate(() => window.__docEditor.handle.exec('textBox'));
  const tb = await page.locator(`${EDITOR} .text-box`).first().boundingBox();
  await contextAt(`${EDITOR} .text-box p`, tb.x + 10, tb.y + 10);
  await page.click('[data-testid=ctx-editStyle]');
  await page.waitForFunction(() => window.__docEditor.handle.view.state.selection.node?.type.name === 'text_box');
  await selectLastParagraph(`${EDITOR} > p:nth-of-type(1)`);
  await contextAt(`${EDITOR} > p:nth-of-type(1)`, 300, 300);
  assert.equal(await page.isDisabled('[data-testid=ctx-copy]'), false);
  await page.keyboard.press('Escape');
});

test('zoom box and buttons; paper colour and eye care; ribbon collapse — stored and restored after a reload', async () => {
  await fresh();
  await tab('view');
  const zoomInput = '[data-testid=doc-zoom-input]';
  const setZoom = async (text) => {
    await page.fill(zoomInput, text);
    await page.press(zoomInput, 'Enter');
  };
  await setZoom('abc');
  await waitFor(async () => (await page.inputValue(zoomInput)) === '100', 'abc gives 100');
  await setZoom('400');
  await waitFor(async () => (await page.inputValue(zoomInput)) === '300', '400 gives 300');
  assert.equal(await page.isDisabled('[data-testid=doc-zoom-in]'), true);
  for (let i = 0; i < 30 && !(await page.isDisabled('[data-testid=doc-zoom-out]')); i++) await page.click('[data-testid=doc-zoom-out]');
  // The box takes the zoom in an effect after the render that disabled the button.
  await waitFor(async () => (await page.inputValue(zoomInput)) === '50', 'zoom out stops at 50');
  await page.click('[data-testid=doc-zoom-100]');

  await page.click('[data-testid=doc-btn-pageBg]');
  await page.click('[data-testid=doc-bg-c7edcc]');
  await waitFor(() => page.evaluate(() => document.querySelector('[data-testid=doc-btn-eyeCare]').dataset.active === 'true'), 'eye care on');
  await page.click('[data-testid=doc-ribbon-collapse]');
  assert.equal(await page.locator('[data-testid=doc-ribbon-body]').count(), 0);
  const stored = await page.evaluate(() => localStorage.getItem('qm-ribbon-collapsed'));
  assert.ok(stored === 'true' || stored === '1', stored);

  await open();
  assert.equal(await page.locator('[data-testid=doc-ribbon-body]').count(), 0);
  await page.click('[data-testid=doc-ribbon-collapse]');
  await tab('view');
  assert.equal(await page.getAttribute('[data-testid=doc-btn-eyeCare]', 'data-active'), 'true');
  await page.click('[data-testid=doc-btn-eyeCare]');
  await page.click('[data-testid=doc-btn-pageBg]');
  await page.click('[data-testid=doc-bg-f5f5dc]');
  assert.equal(await page.getAttribute('[data-testid=doc-btn-eyeCare]', 'data-active'), null);
  await page.click('[data-testid=doc-btn-eyeCare]');
  await open();
  await tab('view');
  assert.equal(await page.getAttribute('[data-testid=doc-btn-eyeCare]', 'data-active'), 'true');
  assert.equal(await page.evaluate(() => localStorage.getItem('quillmere_bg_color')), '#c7edcc');
  await page.click('[data-testid=doc-btn-eyeCare]');
  assert.equal(await page.evaluate(() => localStorage.getItem('quillmere_bg_color')), '#ffffff');
});

test('every control in the tab bar and ribbon body is no-drag, their empty space drag; no raw key on screen', async () => {
  for (const lang of ['en', 'zh']) {
    await page.evaluate((l) => localStorage.setItem('quillmere_lang', l), lang);
    await open();
    for (const id of ['home', 'insert', 'layout', 'review', 'view']) {
      await tab(id);
      const report = await page.evaluate(() => {
        const drag = (el) => getComputedStyle(el).getPropertyValue('--window-drag').trim();
        const bar = document.querySelector('[data-testid=doc-ribbon-tabs]');
        const body = document.querySelector('[data-testid=doc-ribbon-body]');
        const controls = [...bar.querySelectorAll('button, input, select'), ...body.querySelectorAll('button, input, select')];
        const labels = [...body.querySelectorAll('.qm-doc-group-label')];
        const ribbon = document.querySelector('[data-testid=doc-ribbon]');
        const texts = [ribbon.innerText, ...[...ribbon.querySelectorAll('[title]')].map((e) => e.getAttribute('title'))];
        return {
          count: controls.length,
          dragging: controls.filter((c) => drag(c) !== 'no-drag').map((c) => c.outerHTML.slice(0, 80)),
          spaces: [drag(bar), drag(body), ...labels.map(drag)].filter((v) => v !== 'drag'),
          raw: texts.join('\n').match(/\b(?:doc|ribbon|sym|art|flow)\.[A-Za-z][\w.]*/g) ?? [],
        };
      });
      assert.ok(report.count > 3, `${lang} ${id}: controls found`);
      assert.deepEqual(report.dragging, [], `${lang} ${id}`);
      assert.deepEqual(report.spaces, [], `${lang} ${id}`);
      assert.deepEqual(report.raw, [], `${lang} ${id}`);
    }
  }
  await page.evaluate(() => localStorage.removeItem('quillmere_lang'));
  assert.deepEqual(errors, []);
});
