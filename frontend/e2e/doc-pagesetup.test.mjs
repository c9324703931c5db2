// Page setup, page numbers, contents, ruler, print preview, the formula
// editor and the text-box panel in Chromium, on the editor's testbed demo
// (paginated as in the shell).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveTestbed, waitFor } from './lib/harness.mjs';
import { installHost } from './lib/hostDouble.mjs';

let browser;
let testbed;
let page;
const errors = [];
const EDITOR = '[data-testid=document-host] .ProseMirror';

before(async () => {
  testbed = await serveTestbed();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('dialog', (d) => d.accept(prompts.shift() ?? ''));
  await installHost(page, async () => null, ['LogError']);
  await page.goto(`${testbed.url}/?demo=doc-editor`);
  await page.waitForSelector(EDITOR);
});
after(async () => {
  await browser?.close();
  await testbed?.close();
});

// Answers for the page's prompts, in order.
const prompts = [];
const text = (content, extra = {}) => ({ inline: [{ content }], ...extra });
const DOC = {
  meta: { title: 'Setup' },
  blocks: [
    text('Opening words'),
    { restart: false },
    { level: 1, inline: [{ content: 'Alpha' }] },
    text('Alpha body'),
    { restart: false },
    { level: 2, inline: [{ content: 'Beta' }] },
    text('Beta body'),
  ],
  pageSetup: { widthTwips: 15840, heightTwips: 12240, orientation: 'landscape' },
};

async function load(doc) {
  await page.keyboard.press('Escape');
  await page.evaluate((d) => {
    window.__docEditor.changes.length = 0;
    window.__docEditor.load(JSON.parse(JSON.stringify(d)));
  }, doc);
  await page.waitForFunction(() => window.__docEditor.handle?.view?.state.doc.firstChild?.textContent === 'Opening words');
}
const last = () => page.evaluate(() => window.__docEditor.changes.at(-1));
const sheets = () => page.$$eval('[data-testid=pg-paper]', (els) => els.map((e) => [e.offsetWidth, e.offsetHeight]));
const tab = (id) => page.click(`[data-testid=doc-tab-${id}]`);

test('Letter landscape sheets; page numbers with a first page of its own', async () => {
  await load(DOC);
  await waitFor(async () => (await sheets()).length === 3, 'three sheets');
  assert.deepEqual(await sheets(), [[1056, 816], [1056, 816], [1056, 816]]);

  await tab('layout');
  await page.click('[data-testid=doc-btn-pageNum]');
  await page.check('[data-testid=doc-pn-enabled]');
  await page.selectOption('[data-testid=doc-pn-format]', 'Page {n} of {total}');
  await page.check('[data-testid=doc-pn-first]');
  await page.fill('[data-testid=doc-pn-size]', '10.5');
  assert.equal(await page.textContent('[data-testid=doc-pn-preview]'), 'Page 1 of 3');
  await page.click('[data-testid=doc-pn-ok]');
  await page.waitForSelector('[data-testid=doc-pn-dialog]', { state: 'detached' });
  const numbers = await page.$$eval('[data-testid=page-number]', (els) => els.map((e) => e.textContent));
  assert.deepEqual(numbers, ['Page 2 of 3', 'Page 3 of 3']);
  assert.deepEqual((await last()).pageNumber, {
    enabled: true, format: 'Page {n} of {total}', align: 'center', fontSize: 21, fontColor: '#000000', bold: false, italic: false, firstPageDifferent: true,
  });

  // Paper and orientation menus, margins and columns answer prompts.
  await page.click('[data-testid=doc-btn-paperSize]');
  await page.click('[data-testid=doc-paperSize-A4]');
  await waitFor(async () => (await sheets())[0][0] === 1123, 'A4 landscape');
  // Every entry of both menus is where it shows, below the ribbon's edge too,
  // and takes a press of the pointer there.
  const pressAt = async (sel) => {
    const r = await page.$eval(sel, (e) => {
      const b = e.getBoundingClientRect();
      const x = b.left + b.width / 2;
      const y = b.top + b.height / 2;
      return { x, y, hit: e.contains(document.elementFromPoint(x, y)) };
    });
    assert.ok(r.hit, `${sel} is covered`);
    await page.mouse.click(r.x, r.y);
  };
  for (const [menu, items] of [['paperSize', ['A4', 'A3', 'A5', 'B5', 'Letter', 'Legal']], ['orientation', ['portrait', 'landscape']]]) {
    await page.click(`[data-testid=doc-btn-${menu}]`);
    for (const item of items) {
      const covered = await page.$eval(`[data-testid=doc-${menu}-${item}]`, (e) => {
        const b = e.getBoundingClientRect();
        return !e.contains(document.elementFromPoint(b.left + b.width / 2, b.bottom - 2));
      });
      assert.equal(covered, false, `${menu} ${item}`);
    }
    await page.click(`[data-testid=doc-btn-${menu}]`);
  }
  await page.click('[data-testid=doc-btn-orientation]');
  await pressAt('[data-testid=doc-orientation-portrait]');
  await waitFor(async () => (await sheets())[0][0] === 794, 'A4 portrait');
  await page.click('[data-testid=doc-btn-orientation]');
  await pressAt('[data-testid=doc-orientation-landscape]');
  await waitFor(async () => (await sheets())[0][0] === 1123, 'A4 landscape again');
  prompts.push('2,2,2,2');
  await page.click('[data-testid=doc-btn-margins]');
  await waitFor(async () => (await last()).pageSetup.marginTop === 1140, 'the margins');
  prompts.push('5');
  await page.click('[data-testid=doc-btn-columns]');
  assert.deepEqual((await last()).pageSetup, {
    widthTwips: 16838, heightTwips: 11906, orientation: 'landscape', marginTop: 1140, marginRight: 1140, marginBottom: 1140, marginLeft: 1140, cols: 1,
  });
  assert.equal(await page.$eval('[data-testid=document-host]', (e) => e.style.paddingTop), '76px');

  // Header and footer through their dialog.
  await page.click('[data-testid=doc-btn-header]');
  await page.fill('[data-testid=doc-hf-text]', '  Annual report ');
  await page.click('[data-testid=doc-hf-ok]');
  await page.waitForSelector('[data-testid=doc-page-header]:visible');
  assert.equal(await page.textContent('[data-testid=doc-page-header]'), 'Annual report');
  assert.equal((await last()).header.text, 'Annual report');
  await page.click('[data-testid=doc-btn-footer]');
  await page.fill('[data-testid=doc-hf-text]', 'Confidential');
  await page.click('[data-testid=doc-hf-ok]');
  await waitFor(async () => (await page.$$('.qm-page-footer')).length === 3, 'a footer on every page');
  assert.deepEqual(errors, []);
});

test('automatic contents take their page numbers from pagination; a click jumps; an update replaces them', async () => {
  await load(DOC);
  await page.click(`${EDITOR} > p:first-child`);
  await tab('insert');
  await page.click('[data-testid=doc-btn-autoToc]');
  const entries = () => page.$$eval(`${EDITOR} .qm-toc-link`, (els) => els.map((e) => `${e.querySelector('.qm-toc-text').textContent}|${e.querySelector('.qm-toc-page').textContent}`));
  await waitFor(async () => (await entries()).join() === '1  Alpha|2,\u30001.1  Beta|3', 'entries with pages', 10000);
  await page.click('[data-testid=doc-btn-updateToc]');
  await waitFor(async () => (await entries()).join() === '1  Alpha|2,\u30001.1  Beta|3', 'entries after an update', 10000);
  assert.equal(await page.$$eval(`${EDITOR} > p`, (els) => els.filter((e) => e.textContent === 'Contents').length), 1);
  await page.click(`${EDITOR} .qm-toc-link >> nth=1`);
  await waitFor(() => page.evaluate(() => window.__docEditor.handle.view.state.selection.$from.parent.textContent === 'Beta'), 'the jump');
  const style = await page.evaluate(() => window.__docEditor.changes.at(-1).blocks.filter((b) => b.style === 'TOC Entry').length);
  assert.equal(style, 2);
});

test('the ruler drags the paragraph indents, first line never below 0', async () => {
  await load(DOC);
  await tab('view');
  const on = await page.getAttribute('[data-testid=doc-btn-showRuler]', 'data-active');
  if (!on) await page.click('[data-testid=doc-btn-showRuler]');
  await page.click(`${EDITOR} > p:first-child`);
  const drag = async (handle, dx) => {
    const sel = `[data-testid=ruler-${handle}] > div`;
    // The view may still scroll or lay out after the load and the click, so
    // the handle is pressed only where it stays across frames.
    let seen = null;
    const box = await waitFor(async () => {
      // The ruler scrolls with the page: the click may have left it above the view.
      await page.locator(sel).scrollIntoViewIfNeeded();
      const a = await page.locator(sel).boundingBox();
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const b = await page.locator(sel).boundingBox();
      seen = { a, b };
      if (!a || !b || a.x !== b.x || a.y !== b.y) return null;
      const hit = await page.evaluate(([s, x, y]) => {
        const at = document.elementFromPoint(x, y);
        return document.querySelector(s).contains(at) || `${at?.tagName}.${at?.className} ${at?.dataset?.testid ?? ''}`;
      }, [sel, b.x + b.width / 2, b.y + 2]);
      seen.hit = hit;
      return hit === true && b;
    }, `the ${handle} handle standing still`).catch((e) => {
      throw new Error(`${e.message}: last seen ${JSON.stringify(seen)}`);
    });
    await page.mouse.move(box.x + box.width / 2, box.y + 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + dx, box.y + 2, { steps: 4 });
    await page.mouse.up();
  };
  const attr = (k) => page.evaluate((key) => window.__docEditor.handle.view.state.doc.firstChild.attrs[key], k);
  await drag('firstLine', 32);
  assert.equal(await attr('firstLine'), 2);
  await drag('firstLine', -400);
  assert.equal(await attr('firstLine'), 0);
  await drag('indentLeft', -400);
  assert.equal(await attr('indentLeft'), 0);
  await page.click('[data-testid=doc-btn-showRuler]');
});

test('the print preview shows the content without pagination marks', async () => {
  await load(DOC);
  await tab('view');
  await page.click('[data-testid=doc-btn-printPreview]');
  const preview = await page.waitForSelector('[data-testid=doc-print-preview]');
  const html = await preview.innerHTML();
  assert.match(html, /Alpha body/);
  assert.doesNotMatch(html, /pg-brk|pg-linebreak|contenteditable="true"/);
  await page.keyboard.press('Escape');
});

test('the formula editor previews live and inserts; the text-box panel restyles the box in place', async () => {
  await load(DOC);
  await page.click(`${EDITOR} > p:first-child`);
  await tab('insert');
  await page.click('[data-testid=doc-btn-formula]');
  await page.waitForSelector('[data-testid=formula-editor]');
  assert.equal(await page.textContent('[data-testid=formula-counts]'), '共 69 个公式模板 · 140 个符号');
  await page.click('[data-testid=formula-template][title="\\\\frac{a}{b}"]');
  await page.waitForSelector('[data-testid=formula-preview] .katex .mfrac');
  await page.fill('[data-testid=formula-latex]', '\\frac{a');
  await page.waitForSelector('[data-testid=formula-preview] .katex-error');
  await page.selectOption('[data-testid=formula-size]', '24');
  await page.keyboard.press('Control+Enter');
  await page.waitForSelector('[data-testid=formula-editor]', { state: 'detached' });
  const math = await page.evaluate(() => window.__docEditor.changes.at(-1).blocks.find((b) => 'formula' in b));
  // 24 px is written as 18 points.
  assert.deepEqual(math, { formula: '\\frac{a', inline: false, fontSize: 18 });
  assert.equal(await page.evaluate(() => {
    let size = '';
    window.__docEditor.handle.view.state.doc.forEach((n) => { if (n.type.name === 'math') size = n.attrs.fontSize; });
    return size;
  }), '24');

  await page.click('[data-testid=doc-btn-textBox]');
  // Inserted after the formula, before the page break that follows it: both page breaks stay.
  assert.deepEqual(await page.evaluate(() => {
    const out = [];
    window.__docEditor.handle.view.state.doc.forEach((n) => out.push(n.type.name));
    return out.slice(0, 4);
  }), ['paragraph', 'math', 'text_box', 'page_break']);
  // The context menu's "edit style" selects the box under the pointer.
  await page.$eval(`${EDITOR} .text-box`, (e) => e.scrollIntoView({ block: 'center' }));
  const box = await page.locator(`${EDITOR} .text-box`).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
  await page.click('[data-testid=ctx-editStyle]');
  await page.waitForSelector('[data-testid=textbox-panel]');
  await page.click('[data-testid=tb-shape-ellipse]');
  await page.click('[data-testid=tb-bgColor-none]');
  await page.click('[data-testid=tb-lineStyle-dash]');
  assert.equal(await page.getAttribute(`${EDITOR} .text-box`, 'data-shape'), 'ellipse');
  const saved = await page.evaluate(() => window.__docEditor.changes.at(-1).blocks.find((b) => b.type === 'textbox'));
  assert.equal(saved.shape, 'ellipse');
  assert.equal(saved.lineStyle, 'dash');
  assert.equal(await page.getAttribute('[data-testid=tb-shape-ellipse]', 'data-selected'), 'true');
  assert.equal(await page.inputValue('[data-testid=tb-bgColor]'), '#ffffff');
  await page.click('[data-testid=tb-close]');
  await page.waitForSelector('[data-testid=textbox-panel]', { state: 'detached' });
  assert.deepEqual(errors, []);
});

test('the navigation pane on a long document: rows in view only; a far row reached by scrolling or Tab jumps; typing and a new heading show', async () => {
  const HEADINGS = 200;
  const blocks = [text('Opening words')];
  for (let h = 0; h < HEADINGS; h++) blocks.push({ level: (h % 2) + 1, inline: [{ content: `Heading ${h + 1}` }] }, text(`Body ${h + 1}`));
  await load({ meta: { title: 'Long' }, blocks });
  await tab('view');
  if (!(await page.getAttribute('[data-testid=doc-btn-showNav]', 'data-active'))) await page.click('[data-testid=doc-btn-showNav]');
  const pane = '[data-testid=doc-nav-pane]';
  const item = (i) => `${pane} [data-testid=doc-nav-item][data-index="${i}"]`;
  await page.waitForSelector(item(0));
  const drawn = () => page.$$eval(`${pane} [data-testid=doc-nav-item]`, (els) => els.map((e) => Number(e.dataset.index)));
  const first = await drawn();
  assert.ok(first.length > 5 && first.length < 60, `${first.length} rows drawn`);
  assert.equal(await page.textContent(item(0)), 'Heading 1');
  // Levels indent by 12 px, and the rows sit where the whole list would put them.
  const [r0, r1] = await Promise.all([item(0), item(1)].map((s) => page.locator(s).boundingBox()));
  assert.equal(r1.y - r0.y, r0.height);
  assert.deepEqual(await page.$$eval([item(0), item(1)].join(','), (els) => els.map((e) => e.style.paddingLeft)), ['4px', '16px']);
  const caretIn = () => page.evaluate(() => {
    const { view } = window.__docEditor.handle;
    return view.hasFocus() && view.state.selection.$from.parent.type.name === 'heading' ? view.state.selection.$from.parent.textContent : null;
  });

  // The last row, drawn once scrolled to, jumps to its heading.
  await page.$eval(pane, (el) => (el.scrollTop = el.scrollHeight));
  await page.waitForSelector(item(HEADINGS - 1));
  assert.ok(!(await drawn()).includes(0), 'rows scrolled out are gone');
  assert.equal(await page.textContent(item(HEADINGS - 1)), `Heading ${HEADINGS}`);
  await page.click(item(HEADINGS - 1));
  await waitFor(async () => (await caretIn()) === `Heading ${HEADINGS}`, 'the jump to the last heading');
  // Typing there redraws its row.
  await page.keyboard.press('End');
  await page.keyboard.type('Z');
  await waitFor(async () => (await page.textContent(item(HEADINGS - 1))) === `Heading ${HEADINGS}Z`, 'the typed row');
  // A row is one line whatever its text; a long one ends in an ellipsis and shows whole as the row's title.
  await page.keyboard.type(' and a much longer heading than the pane is wide');
  const long = `Heading ${HEADINGS}Z and a much longer heading than the pane is wide`;
  await waitFor(async () => (await page.getAttribute(item(HEADINGS - 1), 'title')) === long, 'the long row');
  assert.equal((await page.locator(item(HEADINGS - 1)).boundingBox()).height, r0.height);

  // Tab walks the rows past the ones first drawn; Enter jumps.
  await page.$eval(pane, (el) => (el.scrollTop = 0));
  await page.waitForSelector(item(0));
  await page.focus(item(0));
  const steps = first.length + 10;
  for (let k = 0; k < steps; k++) {
    await page.keyboard.press('Tab');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.index), String(steps));
  await page.keyboard.press('Enter');
  await waitFor(async () => (await caretIn()) === `Heading ${steps + 1}`, 'the jump by keyboard');

  // A heading added at the top moves every row down one.
  await page.evaluate(() => {
    const { view } = window.__docEditor.handle;
    const { schema } = view.state;
    view.dispatch(view.state.tr.insert(0, schema.nodes.heading.create({ level: 1 }, schema.text('Preface'))));
  });
  await page.$eval(pane, (el) => (el.scrollTop = 0));
  await waitFor(async () => (await page.textContent(item(0))) === 'Preface', 'the new first row');
  assert.equal(await page.textContent(item(1)), 'Heading 1');
  // Scrolled to the end, most headings removed: the rows left show.
  await page.$eval(pane, (el) => (el.scrollTop = el.scrollHeight));
  await page.waitForSelector(item(HEADINGS));
  await page.evaluate(() => {
    const { view } = window.__docEditor.handle;
    const { doc } = view.state;
    let cut = 0;
    for (let i = 0; i < 8; i++) cut += doc.child(i).nodeSize;
    view.dispatch(view.state.tr.delete(cut, doc.content.size - doc.lastChild.nodeSize));
  });
  await waitFor(async () => (await drawn()).join() === '0,1,2,3', 'the rows left');
  await page.click('[data-testid=doc-btn-showNav]');
  await page.waitForSelector(pane, { state: 'detached' });
  assert.deepEqual(errors, []);
});
