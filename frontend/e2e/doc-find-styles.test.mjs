// Find and replace and the style gallery in Chromium, on the editor testbed:
// the counter, wrapping, replace all in one undo step, the gallery's search,
// previews, apply, edit and create reaching every use.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { testbedSession, toastSays } from './lib/harness.mjs';

const session = testbedSession();
let page;
const errors = [];
const EDITOR = '[data-testid=document-host] .ProseMirror';

/** The testbed page, opened by the first test. */
async function ready() {
  if (page) return;
  page = await session.browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${session.server.url}/?demo=doc-editor`);
  await page.waitForSelector(EDITOR);
  await page.waitForFunction(() => window.__docEditor?.handle?.view);
}

const para = (text, extra = {}) => ({ inline: [{ content: text }], ...extra });

async function load(doc) {
  await ready();
  await page.evaluate((d) => window.__docEditor.load(d), doc);
  await page.waitForFunction((first) => document.querySelector('.ProseMirror')?.firstElementChild?.textContent === first, doc.blocks[0].inline[0].content);
}

const count = () => page.textContent('[data-testid=find-count]');
const paraTexts = () => page.$$eval('.ProseMirror > *', (els) => els.map((e) => e.textContent));

/** Places the caret at the end of the block with this text. */
async function caretAfter(text) {
  await page.evaluate((t) => {
    const el = [...document.querySelectorAll('.ProseMirror p, .ProseMirror h1, .ProseMirror h2, .ProseMirror h3')].find((e) => e.textContent === t);
    const r = document.createRange();
    r.selectNodeContents(el);
    r.collapse(false);
    const s = window.getSelection();
    s.removeAllRanges();
    s.addRange(r);
    el.closest('.ProseMirror').focus();
  }, text);
}

test('find bar: counter, wrapping, 0/N after an edit, replace all in one undo step', async () => {
  await load({ meta: { title: 'f' }, blocks: [para('The other one'), para('aaa'), para('end')] });
  await page.click('[data-testid=doc-btn-find]');
  await page.waitForSelector('[data-testid=find-bar]');
  await page.fill('[data-testid=find-input]', 'the');
  await page.press('[data-testid=find-input]', 'Enter');
  await page.waitForFunction(() => document.querySelector('[data-testid=find-count]').textContent === '1/2');
  assert.deepEqual(await page.$$eval('.search-match, .search-match-active', (els) => els.map((e) => `${e.className}:${e.textContent}`)), [
    'search-match-active:The',
    'search-match:the',
  ]);
  await page.click('[data-testid=find-next]');
  assert.equal(await count(), '2/2');
  await page.click('[data-testid=find-next]');
  assert.equal(await count(), '1/2');
  await page.click('[data-testid=find-prev]');
  assert.equal(await count(), '2/2');

  // An edit keeps the matches but leaves none active.
  await caretAfter('end');
  await page.keyboard.type(' the');
  await page.waitForFunction(() => document.querySelector('[data-testid=find-count]').textContent === '0/3');
  await page.click('[data-testid=find-next]');
  assert.equal(await count(), '1/3');

  // Replace all: the toast, the text, one Ctrl+Z back.
  await page.fill('[data-testid=find-input]', 'a');
  await page.press('[data-testid=find-input]', 'Enter');
  await page.fill('[data-testid=find-replace-input]', 'bb');
  await page.click('[data-testid=find-replace-all]');
  await toastSays(page, 'Replaced 3 occurrence(s)');
  assert.deepEqual(await paraTexts(), ['The other one', 'bbbbbb', 'end the']);
  assert.equal(await count(), 'No match');
  assert.equal(await page.$('.search-match, .search-match-active'), null);
  assert.equal(await page.isDisabled('[data-testid=find-replace-all]'), true);
  await page.keyboard.press('Control+z');
  assert.deepEqual(await paraTexts(), ['The other one', 'aaa', 'end the']);

  // Escape closes the bar and clears the search; Ctrl+F, the Review tab and the context menu open it.
  await page.fill('[data-testid=find-input]', 'one');
  await page.press('[data-testid=find-input]', 'Enter');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid=find-bar]', { state: 'detached' });
  assert.equal(await page.$('.search-match, .search-match-active'), null);
  await caretAfter('end the');
  await page.keyboard.press('Control+f');
  await page.waitForSelector('[data-testid=find-bar]');
  await page.click('[data-testid=doc-tab-review]');
  await page.click('[data-testid=doc-btn-findReplace]');
  await page.waitForSelector('[data-testid=find-bar]', { state: 'detached' });
  await page.click(`${EDITOR} p >> nth=0`, { button: 'right' });
  await page.click('[data-testid=ctx-find]');
  await page.waitForSelector('[data-testid=find-bar]');
  await page.click('[data-testid=find-close]');
  await page.waitForSelector('[data-testid=find-bar]', { state: 'detached' });
  assert.deepEqual(errors, []);
});

test('style gallery: search, previews, apply, edit reaching every use, create', async () => {
  const NOTE = { name: 'Note', type: 'paragraph', parent: 'Normal', props: { spaceAfter: 6, color: '#2563eb' } };
  const EMPH = { name: 'Emph', type: 'character', props: { italic: true } };
  await load({
    meta: { title: 's' },
    blocks: [para('one', { style: 'Note' }), para('two'), { rows: [[{ blocks: [para('three', { style: 'Note' })] }]] }, para('four')],
    styles: [{ name: 'Normal', type: 'paragraph', props: { fontSize: '18px' } }, NOTE, EMPH],
  });
  await page.click('[data-testid=doc-tab-home]');
  const open = async () => {
    await page.click('[data-testid=doc-btn-styleGallery]');
    await page.waitForSelector('[data-testid=style-gallery]');
  };
  await open();
  const rows = () => page.$$eval('[data-testid=style-row]', (rs) => rs.map((r) => r.querySelector('[data-testid=style-preview]').textContent));
  assert.deepEqual(await rows(), ['Normal', 'Title', 'Heading 1', 'Heading 2', 'Heading 3', 'Heading 4', 'Quote', 'List Paragraph', 'Caption', 'Note *', 'Emph *']);
  const preview = (name) =>
    page.$eval(`[data-testid=style-row][data-style-name="${name}"] [data-testid=style-preview]`, (e) => {
      const s = getComputedStyle(e);
      return [s.fontSize, s.fontWeight, s.fontStyle, s.color, s.textAlign];
    });
  assert.deepEqual(await preview('Normal'), ['18px', '400', 'normal', await page.$eval('[data-testid=style-gallery]', (e) => getComputedStyle(e).color), 'left']);
  assert.deepEqual(await preview('Title'), ['32px', '700', 'normal', 'rgb(17, 17, 17)', 'center']);
  await page.fill('[data-testid=style-search]', 'HEAD');
  assert.deepEqual(await rows(), ['Heading 1', 'Heading 2', 'Heading 3', 'Heading 4']);
  // A press outside the panel closes it.
  await page.mouse.click(20, 880);
  await page.waitForSelector('[data-testid=style-gallery]', { state: 'detached' });

  // Apply: a row click on the caret's block.
  await caretAfter('two');
  await open();
  await page.click('[data-testid=style-row][data-style-name="Heading 2"]');
  await page.waitForSelector('[data-testid=style-gallery]', { state: 'detached' });
  const h2 = await page.$eval('.ProseMirror h2', (e) => [e.textContent, e.getAttribute('data-style'), getComputedStyle(e.querySelector('span') ?? e).fontSize]);
  assert.deepEqual(h2, ['two', 'Heading 2', '20px']);

  // Edit: every use of "Note", inside the table too.
  await open();
  await page.click('[data-testid=style-row][data-style-name="Note"] [data-testid=style-edit]');
  await page.waitForSelector('[data-testid=style-editor]');
  await page.fill('[data-testid=style-edit-size]', '22px');
  await page.check('[data-testid=style-edit-bold]');
  await page.$eval('[data-testid=style-edit-color]', (e) => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(e, '#ff0000');
    e.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.selectOption('[data-testid=style-edit-align]', 'center');
  await page.click('[data-testid=style-edit-save]');
  await page.waitForSelector('[data-testid=style-editor]', { state: 'detached' });
  assert.equal(await page.textContent('[data-testid=style-row][data-style-name="Note"] .qm-style-desc'), '22px · Bold · #ff0000 · center');
  await page.click('[data-testid=style-gallery-close]');
  const uses = await page.$$eval('.ProseMirror [data-style=Note]', (els) =>
    els.map((e) => {
      const inner = e.querySelector('strong span, span strong, strong') ?? e;
      const deepest = [...e.querySelectorAll('*')].pop() ?? e;
      const s = getComputedStyle(deepest);
      return [e.textContent, s.fontSize, s.color, getComputedStyle(inner).fontWeight, getComputedStyle(e).textAlign];
    }),
  );
  assert.deepEqual(uses, [
    ['one', '22px', 'rgb(255, 0, 0)', '700', 'center'],
    ['three', '22px', 'rgb(255, 0, 0)', '700', 'center'],
  ]);
  const last = await page.evaluate(() => window.__docEditor.changes.at(-1).styles);
  assert.deepEqual(last, [
    { name: 'Normal', type: 'paragraph', props: { fontSize: '18px' } },
    { ...NOTE, props: { spaceAfter: 6, color: '#ff0000', fontSize: '22px', bold: true, italic: false, align: 'center' } },
    EMPH,
  ]);

  // Create: the name's number makes a heading of that level.
  await caretAfter('four');
  await open();
  page.once('dialog', (d) => d.accept('Memo 3'));
  await page.click('[data-testid=style-new]');
  await page.waitForSelector('[data-testid=style-gallery]', { state: 'detached' });
  assert.deepEqual(await page.$eval('.ProseMirror h3', (e) => [e.textContent, e.getAttribute('data-style')]), ['four', 'Memo 3']);
  assert.deepEqual((await page.evaluate(() => window.__docEditor.changes.at(-1).styles)).at(-1), { name: 'Memo 3', type: 'paragraph', props: { outlineLevel: 3 } });
  await open();
  assert.equal((await rows()).at(-1), 'Memo 3 *');
  await page.click('[data-testid=style-gallery-close]');
  assert.deepEqual(errors, []);
});
