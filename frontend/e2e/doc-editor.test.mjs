// The document editor in Chromium: the testbed demo mounts it as the shell
// does, over a host double whose clipboard the test sets; then the shell
// itself saving an edited .docx tab.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { dragCellSelection, launchBrowser, serveStatic, serveTestbed, toastSays, waitFor } from './lib/harness.mjs';
import { emit, fileHost, installHost } from './lib/hostDouble.mjs';

let browser;
let testbed;
let shell;
let dir;

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'qm-doc-editor-'));
  testbed = await serveTestbed();
  shell = await serveStatic();
  browser = await launchBrowser();
  await openDemo();
});
after(async () => {
  await browser?.close();
  await testbed?.close();
  await shell?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const EDITOR = '[data-testid=document-host] .ProseMirror';

// What the host double's clipboard holds: GetClipboardHtml answers `html`,
// the runtime's ClipboardGetText `text`; `refuse` makes SetClipboardHtml fail.
const clip = { html: '', text: '', refuse: false };
const calls = [];
const named = (n) => calls.filter((c) => c.name === n);
let page;
const errors = [];

async function openDemo() {
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await installHost(
    page,
    async (name, args) => {
      calls.push({ name, args });
      if (name === 'SetClipboardHtml' && clip.refuse) throw new Error('clipboard busy');
      if (name === 'GetClipboardHtml') return clip.html;
      if (name === 'runtime.ClipboardGetText') return clip.text;
      return null;
    },
    ['SetClipboardHtml', 'GetClipboardHtml', 'LogError'],
    ['ClipboardGetText'],
  );
  await page.goto(`${testbed.url}/?demo=doc-editor`);
  await page.waitForSelector(EDITOR);
}

/** A fresh copy of the demo's document, a clipboard holding `next`, no calls recorded. */
async function fresh(next = {}) {
  Object.assign(clip, { html: '', text: '', refuse: false }, next);
  calls.length = 0;
  await page.keyboard.press('Escape');
  await page.evaluate(() => window.__docEditor.reset());
  await page.waitForFunction(() => document.querySelector('.ProseMirror > p:last-child')?.textContent === 'Last words' && window.__docEditor.handle?.view);
}

const blockTexts = (page) => page.$$eval(`${EDITOR} > *`, (els) => els.map((e) => e.textContent));

/** Opens the editor's context menu on an element and picks an item. */
async function contextMenu(page, selector, item) {
  const box = await page.locator(selector).first().boundingBox();
  await page.dispatchEvent(selector, 'contextmenu', { clientX: box.x + 5, clientY: box.y + 5, button: 2, bubbles: true });
  await page.waitForSelector('[data-testid=doc-context-menu]');
  await page.click(`[data-testid=ctx-${item}]`);
  await page.waitForSelector('[data-testid=doc-context-menu]', { state: 'detached' });
}

/** Selects "Last" with a double click, once the editor has taken the selection.
 *  On a loaded machine the two clicks can arrive too far apart to count as one
 *  double click, so it is tried again (the tests here are about what follows). */
async function selectFirstWordOfLast() {
  for (let attempt = 1; ; attempt++) {
    await page.dblclick(`${EDITOR} > p:last-child`, { position: { x: 10, y: 8 } });
    try {
      await page.waitForFunction(() => !window.__docEditor.handle.view.state.selection.empty, null, { timeout: 10000 });
      return;
    } catch (e) {
      if (attempt === 3) throw e;
    }
  }
}

/** Puts the caret at the end of the last paragraph. */
async function caretAtEnd(page) {
  await page.click(`${EDITOR} > p:last-child`);
  await page.keyboard.press('End');
}

test('context-menu Copy of a cell selection sends the cells\' text; Cut whose write is refused keeps the text', async () => {
  await fresh({ refuse: true });
  await dragCellSelection(page, EDITOR, 'A1', 'B2', 4);
  await contextMenu(page, `${EDITOR} td >> nth=3`, 'copy');
  await waitFor(() => named('SetClipboardHtml').length === 1, 'SetClipboardHtml');
  assert.equal(named('SetClipboardHtml')[0].args[1], 'A1\n\nB1\n\nA2\n\nB2');
  // The refused copy says so and changes nothing.
  await page.waitForFunction(() => window.__docEditor.toasts.length === 1);

  // Cut of a word: the write is refused, so the word stays.
  await selectFirstWordOfLast();
  assert.equal(await page.evaluate(() => window.getSelection().toString()), 'Last');
  await contextMenu(page, `${EDITOR} > p:last-child`, 'cut');
  await waitFor(() => named('SetClipboardHtml').length === 2, 'the cut');
  assert.equal(named('SetClipboardHtml')[1].args[1], 'Last');
  await toastSays(page, 'Could not write to the clipboard; the text was not copied');
  assert.equal((await blockTexts(page)).at(-1), 'Last words');
  assert.equal(await page.evaluate(() => window.__docEditor.changes.length), 0);
  assert.deepEqual(errors, []);
});

test('Cut deletes the selection once the clipboard holds it', async () => {
  await fresh();
  await selectFirstWordOfLast();
  await contextMenu(page, `${EDITOR} > p:last-child`, 'cut');
  await page.waitForFunction(() => document.querySelector('.ProseMirror > p:last-child').textContent === ' words');
  assert.equal(named('SetClipboardHtml')[0].args[1], 'Last');
});

test('Paste: HTML comes in formatted, plain text as text with lines as paragraphs', async () => {
  await fresh({ html: '<b>x</b>', text: 'x' });
  await caretAtEnd(page);
  await contextMenu(page, `${EDITOR} > p:last-child`, 'paste');
  await page.waitForFunction(() => document.querySelector('.ProseMirror > p:last-child strong')?.textContent === 'x');
  assert.equal((await blockTexts(page)).at(-1), 'Last wordsx');
  const last = await page.evaluate(() => window.__docEditor.changes.at(-1).blocks.at(-1).inline);
  assert.deepEqual(last, [{ content: 'Last words' }, { content: 'x', bold: true }]);

  await fresh({ html: 'a < b\nc', text: 'a < b\nc' });
  await caretAtEnd(page);
  await contextMenu(page, `${EDITOR} > p:last-child`, 'paste');
  await page.waitForFunction(() => document.querySelector('.ProseMirror > p:last-child').textContent === 'c');
  assert.deepEqual((await blockTexts(page)).slice(-2), ['Last wordsa < b', 'c']);
});

const HOSTILE =
  '<p>safe <img src="x" onerror="window.__pwned = (window.__pwned || 0) + 1"> ' +
  '<a href="javascript:window.__pwned=2">link</a> <a href=" jav&#x09;ascript:alert(1)">other</a></p>';

test('pasted HTML runs nothing and keeps no script link, from the menu and from the keyboard', async () => {
  await fresh({ html: HOSTILE, text: 'safe link other' });
  await caretAtEnd(page);
  await contextMenu(page, `${EDITOR} > p:last-child`, 'paste');
  await page.waitForFunction(() => document.querySelector('.ProseMirror').textContent.includes('link'));
  // The keyboard's paste goes through the same cleaning.
  await page.evaluate((h) => {
    const data = new DataTransfer();
    data.setData('text/html', h);
    data.setData('text/plain', 'safe link other');
    document.querySelector('.ProseMirror').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, HOSTILE);
  await page.waitForFunction(() => (document.querySelector('.ProseMirror').textContent.match(/link/g) || []).length === 2);
  await page.waitForTimeout(500);
  const found = await page.evaluate(() => ({
    pwned: window.__pwned ?? null,
    handlers: document.querySelectorAll('[onerror]').length,
    links: [...document.querySelectorAll('.ProseMirror a')].map((a) => a.getAttribute('href')),
    emitted: JSON.stringify(window.__docEditor.changes.at(-1)),
  }));
  assert.equal(found.pwned, null);
  assert.equal(found.handlers, 0);
  assert.deepEqual(found.links, []);
  assert.doesNotMatch(found.emitted, /javascript/i);
  assert.deepEqual(errors, []);
});

test('the font menu lists Default and the built-in names', async () => {
  await fresh();
  await page.click('[data-testid=doc-font]');
  const names = await page.$$eval('[data-testid=doc-font-menu] [role=option]', (os) => os.map((o) => o.textContent));
  assert.deepEqual(names.slice(0, 24), [
    'Default', '宋体', '黑体', '楷体', '仿宋', '微软雅黑', '等线', 'SimSun', 'SimHei', 'KaiTi', 'FangSong', 'Microsoft YaHei',
    'Microsoft JhengHei', 'Arial', 'Times New Roman', 'Calibri', 'Cambria', 'Georgia', 'Verdana', 'Tahoma',
    'Trebuchet MS', 'Courier New', 'Consolas', 'Lucida Console',
  ]);
  // Choosing a name sets it on the selection.
  await selectFirstWordOfLast();
  await page.click('[data-testid=doc-font]');
  await page.click('[data-testid=doc-font-menu] [role=option] >> text=Georgia');
  const last = await page.evaluate(() => window.__docEditor.changes.at(-1).blocks.at(-1).inline);
  assert.deepEqual(last, [{ content: 'Last', font: 'Georgia' }, { content: ' words' }]);
});

test('a formula KaTeX cannot parse shows its error form; a double click opens the formula editor on that node', async () => {
  await fresh();
  const math = `${EDITOR} .qm-math`;
  assert.equal(await page.textContent(`${math} .katex-error`), '\\frac{a');
  const pos = await page.evaluate(() => {
    let at = -1;
    window.__docEditor.handle.view.state.doc.forEach((node, offset) => {
      if (node.type.name === 'math') at = offset;
    });
    return at;
  });
  await page.dblclick(math);
  await page.waitForSelector('[data-testid=formula-editor]');
  assert.equal(await page.getAttribute('[data-testid=formula-editor]', 'data-pos'), String(pos));
  assert.equal(await page.inputValue('[data-testid=formula-latex]'), '\\frac{a');
  await page.fill('[data-testid=formula-latex]', '\\frac{a}{b}');
  await page.click('[data-testid=formula-ok]');
  await page.waitForSelector(`${math} .katex .mfrac`);
  assert.equal(await page.$(`${math} .katex-error`), null);
  // Only KaTeX's HTML form is drawn; the formula is read out as its LaTeX.
  assert.equal(await page.$(`${math} .katex-mathml`), null);
  assert.deepEqual(await page.$eval(math, (el) => [el.getAttribute('role'), el.getAttribute('aria-label')]), ['img', '\\frac{a}{b}']);
  const formulas = await page.evaluate(() => window.__docEditor.changes.at(-1).blocks.filter((b) => 'formula' in b).map((b) => b.formula));
  assert.deepEqual(formulas, ['\\frac{a}{b}']);
});

test('resizing a picture after a wrap change keeps the wrap', async () => {
  await fresh();
  await page.evaluate(() => {
    const view = window.__docEditor.handle.view;
    view.state.doc.forEach((node, pos) => {
      if (node.type.name === 'image') view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, wrapMode: 'left', float: 'left', wrap: true }));
    });
  });
  await page.click(`${EDITOR} .qm-image img`);
  await page.waitForSelector(`${EDITOR} .qm-image.qm-image-selected`);
  const handle = await page.locator('[data-testid=image-resize-handle]').boundingBox();
  await page.mouse.move(handle.x + 6, handle.y + 6);
  await page.mouse.down();
  await page.mouse.move(handle.x + 66, handle.y + 6, { steps: 6 });
  await page.mouse.up();
  const picture = await page.evaluate(() => window.__docEditor.changes.at(-1).blocks.find((b) => 'src' in b));
  assert.equal(picture.width, 180);
  assert.equal(picture.height, 80);
  assert.equal(picture.float, 'left');
  assert.equal(await page.$eval(`${EDITOR} .qm-image`, (el) => el.style.float), 'left');
});

test('a .docx tab: typing marks it "•"; Ctrl+S writes the document-level records as opened', async () => {
  const records = {
    meta: { title: 'Report', author: 'Ann' },
    header: { text: 'Head' },
    footer: { text: 'Foot', align: 'center' },
    // The lock of the password "a": it is lifted before the edit and stays in the saved records.
    protect: { enabled: true, hash: 'e40c292c' },
    pageSetup: { widthTwips: 16838, heightTwips: 11906, orientation: 'landscape', marginTop: 1134, marginRight: 1417, marginBottom: 1190, marginLeft: 1417 },
    pageNumber: { enabled: true, format: 'Page {n} of {total}', align: 'center' },
    styles: [{ name: 'Quote', type: 'paragraph', props: { indentLeft: 2 } }],
  };
  const path = join(dir, 'report.docx');
  await writeFile(path, 'PK-stand-in');
  const host = fileHost({ documents: { 'report.docx': { ...records, blocks: [{ inline: [{ content: 'Words' }] }] } } });
  const tab = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await installHost(tab, host.handler);
  await tab.goto(shell.url + '/');
  await tab.waitForSelector('[data-testid=about-page]');
  await emit(tab, 'second-instance-open', [path]);
  await tab.waitForSelector(EDITOR);
  await tab.fill('[data-testid=doc-unlock-input]', 'a');
  await tab.keyboard.press('Enter');
  await tab.waitForSelector('[data-testid=doc-unlock-dialog]', { state: 'detached' });
  await tab.click(`${EDITOR} > p`);
  await tab.keyboard.press('End');
  await tab.keyboard.type(' more');
  await tab.waitForSelector('[data-testid=tab][data-active=true] [data-testid=tab-dirty]');
  assert.equal(await tab.textContent('[data-testid=tab-dirty]'), '•');
  await tab.keyboard.press('Control+s');
  await toastSays(tab, 'Saved: report.docx');
  const [write] = host.named('WriteDocument');
  assert.equal(write.args[0], path);
  const saved = write.args[2];
  for (const [key, value] of Object.entries(records)) assert.deepEqual(saved[key], value, key);
  assert.equal(saved.blocks[0].inline[0].content, 'Words more');
  await tab.waitForFunction(() => !document.querySelector('[data-testid=tab-dirty]'));
  await tab.close();
});

test('the web view moving the selection into a table while an editor update waits leaves the editor mounted', async () => {
  await fresh();
  errors.length = 0;
  const after = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const view = window.__docEditor.handle.view;
        const Sel = view.state.selection.constructor;
        view.focus();
        view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(1))));
        requestAnimationFrame(() =>
          setTimeout(() => {
            // The first listener of the next selection change moves the editor's
            // selection into a cell from an event React gives default priority,
            // so that update still waits when the editor's own listener reports
            // the web view's selection, now in the table, at once.
            document.addEventListener(
              'selectionchange',
              () => {
                window.addEventListener(
                  'qm-later',
                  () => {
                    let at = -1;
                    view.state.doc.descendants((n, pos) => {
                      if (at < 0 && n.type.spec.tableRole === 'cell') at = pos + 2;
                      return at < 0;
                    });
                    view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(at))));
                  },
                  { once: true },
                );
                window.dispatchEvent(new Event('qm-later'));
              },
              { capture: true, once: true },
            );
            const first = document.createTreeWalker(view.dom.querySelector('p'), NodeFilter.SHOW_TEXT).nextNode();
            window.getSelection().collapse(first, 2);
            setTimeout(() => resolve({ mounted: !!document.querySelector('.ProseMirror'), tools: !!document.querySelector('[data-testid=table-tools]') }), 400);
          }, 50),
        );
      }),
  );
  assert.deepEqual(errors, []);
  assert.deepEqual(after, { mounted: true, tools: true });
});
