// The review tools of the document editor in Chromium (the testbed):
// recording input-method text and pastes, comment cards beside the pages,
// footnotes at the foot of their pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveTestbed, waitFor } from './lib/harness.mjs';

let browser;
let server;
let page;
const errors = [];
const EDITOR = '[data-testid=document-host] .ProseMirror';

before(async () => {
  server = await serveTestbed();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${server.url}/?demo=doc-review`);
  await page.waitForSelector(EDITOR);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const para = (content) => ({ inline: [{ content }] });
const load = (blocks, extra = {}) => page.evaluate((d) => window.__rvDemo.load(d), { meta: { title: 'Review' }, blocks, ...extra });

/** Selects document positions from..to and focuses the editor. */
const select = (from, to = from) => page.evaluate(([a, b]) => window.__rvDemo.select(a, b), [from, to]);

/** Text runs of a paragraph as "text", "text+" (inserted) or "text-" (deleted). */
const runs = (block = 0) =>
  page.evaluate((i) => {
    const out = [];
    window.__rvDemo.view().state.doc.child(i).forEach((n) => {
      if (!n.isText) return;
      const names = n.marks.map((m) => m.type.name);
      out.push(n.text + (names.includes('insert_track') ? '+' : '') + (names.includes('delete_track') ? '-' : ''));
    });
    return out;
  }, block);

async function recording(on) {
  await page.click('[data-testid=doc-tab-review]');
  const active = await page.getAttribute('[data-testid=doc-btn-trackChangesReview]', 'data-active');
  if (!!active !== on) await page.click('[data-testid=doc-btn-trackChangesReview]');
}

test('input-method text, a composition over a word and a paste are recorded', async () => {
  await load([para('the cat sat')]);
  await recording(true);
  const cdp = await page.context().newCDPSession(page);
  await select(12);
  await cdp.send('Input.imeSetComposition', { text: 'ni', selectionStart: 2, selectionEnd: 2 });
  await cdp.send('Input.imeSetComposition', { text: 'nihao', selectionStart: 5, selectionEnd: 5 });
  await cdp.send('Input.insertText', { text: '你好' });
  await waitFor(async () => (await runs()).join('|') === 'the cat sat|你好+', 'the composed text marked inserted', 5000).catch(async () => {
    assert.deepEqual(await runs(), ['the cat sat', '你好+']);
  });

  // A composition over the selected "cat" leaves it struck through.
  await select(5, 8);
  await cdp.send('Input.imeSetComposition', { text: 'gou', selectionStart: 3, selectionEnd: 3 });
  await cdp.send('Input.insertText', { text: '狗' });
  await waitFor(async () => (await runs()).includes('cat-'), 'the replaced word struck through', 5000).catch(() => {});
  assert.deepEqual(await runs(), ['the ', 'cat-', '狗+', ' sat', '你好+']);

  // A paste (the clipboard event the web view raises) is recorded too.
  await select(1, 4);
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', 'A');
    document.querySelector('[data-testid=document-host] .ProseMirror').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  assert.deepEqual(await runs(), ['the-', 'A+', ' ', 'cat-', '狗+', ' sat', '你好+']);

  // Typing with the switch off is plain.
  await recording(false);
  await select(2);
  await page.keyboard.type('x');
  assert.equal((await runs())[0], 'txhe-');
  await cdp.detach();
});

test('while locked, Bold, a replace of every match and typing change nothing', async () => {
  // The record of the password "a" in its older bare form.
  await load([para('locked text')], { protect: { enabled: true, hash: 'e40c292c' } });
  await page.waitForSelector('[data-testid=doc-unlock-dialog]');
  const before = await page.evaluate(() => JSON.stringify(window.__rvDemo.view().state.doc.toJSON()));
  await select(1, 7);
  await page.evaluate(() => window.__rvDemo.exec('bold'));
  await page.evaluate(() => {
    // What replace-all dispatches: one transaction of text replacements.
    const view = window.__rvDemo.view();
    view.dispatch(view.state.tr.insertText('X', 1, 7));
  });
  await page.focus(EDITOR);
  await page.keyboard.type('typed');
  assert.equal(await page.evaluate(() => JSON.stringify(window.__rvDemo.view().state.doc.toJSON())), before);
  await page.fill('[data-testid=doc-unlock-input]', 'a');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('[data-testid=doc-unlock-dialog]'));
  await page.evaluate(() => window.__rvDemo.exec('bold'));
  assert.notEqual(await page.evaluate(() => JSON.stringify(window.__rvDemo.view().state.doc.toJSON())), before);
});

test('comment cards and their link lines do not overlap after scrolling', async () => {
  const mark = (id, text) => ({ content: 'anchor ', commentId: id });
  const blocks = [];
  for (let i = 0; i < 60; i++) blocks.push(i % 6 === 0 ? { inline: [mark(`c${i}`), { content: `paragraph ${i}` }] } : para(`paragraph ${i}`));
  const comments = blocks.flatMap((b, i) => (i % 6 === 0 ? [{ id: `c${i}`, author: 'Ann', content: `note ${i} `.repeat(1 + (i % 3)) }] : []));
  // Two anchors a few pixels apart in one line.
  blocks[1] = { inline: [{ content: 'x', commentId: 'near1' }, { content: 'y', commentId: 'near2' }, { content: ' close pair' }] };
  comments.push({ id: 'near1', author: 'Bo', content: 'first near' }, { id: 'near2', author: 'Bo', content: 'second near' });
  await load(blocks, { comments });
  await page.waitForSelector('[data-testid=comments-pane]');
  const read = () =>
    page.evaluate(() => {
      const cards = [...document.querySelectorAll('.comment-card')].map((c) => {
        const r = c.getBoundingClientRect();
        return { id: c.dataset.id, top: r.top, bottom: r.bottom, visible: getComputedStyle(c).visibility };
      });
      const lines = [...document.querySelectorAll('.comment-links-layer line')].map((l) => l.getAttribute('data-id'));
      // Anchors in view: each has its link drawn.
      const area = document.querySelector('[data-testid=doc-scroll]').getBoundingClientRect();
      const inView = [...document.querySelectorAll('.comment-mark')]
        .filter((m) => m.getBoundingClientRect().top >= area.top && m.getBoundingClientRect().bottom <= area.bottom)
        .map((m) => m.dataset.commentId);
      return { cards, lines, inView };
    });
  for (const scrollTop of [0, 700, 1500]) {
    await page.evaluate((y) => (document.querySelector('[data-testid=doc-scroll]').scrollTop = y), scrollTop);
    await page.waitForTimeout(120);
    const { cards, lines, inView } = await read();
    assert.equal(cards.length, 12);
    assert.ok(cards.every((c) => c.visible === 'visible'));
    // In document order, each card starts below the previous one's bottom.
    const order = await page.evaluate(() => [...document.querySelectorAll('.comment-card')].map((c) => c.dataset.id));
    const byId = new Map(cards.map((c) => [c.id, c]));
    for (let i = 1; i < order.length; i++) assert.ok(byId.get(order[i]).top >= byId.get(order[i - 1]).bottom, `${order[i]} below ${order[i - 1]} at ${scrollTop}`);
    assert.equal(new Set(lines).size, lines.length);
    assert.ok(inView.length > 0);
    for (const id of inView) assert.ok(lines.includes(id), `the link of ${id} at ${scrollTop}`);
  }
  const near = await page.evaluate(() => {
    const a = document.getElementById('comment-card-near1').getBoundingClientRect();
    const b = document.getElementById('comment-card-near2').getBoundingClientRect();
    return b.top - a.bottom;
  });
  assert.ok(near >= 8, `the second near card ${near} px below the first`);

  // Typing before an anchor in its line moves it sideways and nothing else
  // (the cards stay the same): its link line follows once typing pauses.
  await page.evaluate(() => (document.querySelector('[data-testid=doc-scroll]').scrollTop = 0));
  // Past the passes that follow a new page layout.
  await page.waitForTimeout(1500);
  const link = () =>
    page.evaluate(() => {
      const scroll = document.querySelector('[data-testid=doc-scroll]').getBoundingClientRect();
      const anchor = document.querySelector('.comment-mark[data-comment-id=near2]').getBoundingClientRect();
      return { anchor: anchor.right - scroll.left, line: Number(document.querySelector('.comment-links-layer line[data-id="near2"]')?.getAttribute('x1')) };
    });
  const before = await link();
  await select(await page.evaluate(() => window.__rvDemo.view().state.doc.child(0).nodeSize + 1));
  await page.keyboard.type('www');
  let moved = null;
  await waitFor(async () => {
    moved = await link();
    return moved.anchor - before.anchor > 10 && Math.abs(moved.line - moved.anchor) < 1;
  }, 'the link following its anchor', 5000).catch(() => assert.fail(`anchor ${before.anchor} → ${moved?.anchor}, line ${before.line} → ${moved?.line}`));

  // Clicking an anchor makes its comment active; its link is drawn solid.
  await page.click('.comment-mark[data-comment-id=c12]');
  await waitFor(() => page.evaluate(() => document.getElementById('comment-card-c12').classList.contains('active')), 'the card active');
  await waitFor(() => page.evaluate(() => document.querySelector('.comment-links-layer line[data-id="c12"]')?.getAttribute('stroke') === '#4f46e5'), 'the active link');

  // Edit in the card, leave the field: the text is stored; Escape keeps it.
  await page.click('#comment-card-c12 [data-testid=comment-edit]');
  await page.fill('#comment-card-c12 [data-testid=comment-field]', 'changed text');
  await page.click(EDITOR);
  await waitFor(() => page.evaluate(() => window.__rvDemo.doc().comments.find((c) => c.id === 'c12')?.content === 'changed text'), 'the stored text');
  await page.click('#comment-card-c12 [data-testid=comment-edit]');
  await page.fill('#comment-card-c12 [data-testid=comment-field]', 'not kept');
  await page.keyboard.press('Escape');
  await waitFor(() => page.evaluate(() => !document.querySelector('#comment-card-c12 [data-testid=comment-field]')), 'edit mode over');
  assert.equal(await page.textContent('#comment-card-c12 .comment-card-text'), 'changed text');
  // New lines before every anchor move them all; the card still deletes its own.
  await select(1);
  for (let i = 0; i < 3; i++) await page.keyboard.press('Enter');
  await page.click('#comment-card-c12 [data-testid=comment-delete]');
  await waitFor(() => page.evaluate(() => !document.getElementById('comment-card-c12')), 'the card gone');
  assert.equal(await page.$('.comment-mark[data-comment-id=c12]'), null);
});

test('a footnote referenced on page 2 sits in sheet 2 and deleting it there keeps the number in the text', async () => {
  const blocks = [];
  for (let i = 0; i < 70; i++) blocks.push(para(`Line ${i} of the body text that fills the pages.`));
  blocks[2] = { inline: [{ content: 'early note' }, { type: 'footnote', num: 1, content: 'first' }] };
  blocks[55] = { inline: [{ content: 'late note' }, { type: 'footnote', num: 2, content: 'second' }] };
  blocks.push({ type: 'footnote_section', items: [{ num: 1, inline: [{ content: 'first' }] }, { num: 2, inline: [{ content: 'second' }] }] });
  await load(blocks);
  await waitFor(() => page.evaluate(() => document.querySelectorAll('[data-testid=page-footnotes]').length === 2), 'two footnote areas');
  const areas = () =>
    page.evaluate(() => [...document.querySelectorAll('[data-testid=page-footnotes]')].map((a) => ({ page: a.dataset.page, text: a.textContent })));
  const refPage = await page.evaluate(() => {
    const ref = document.querySelector('sup.footnote-ref[data-footnote-num="2"]').getBoundingClientRect();
    const papers = [...document.querySelectorAll('[data-testid=pg-paper]')].map((p) => p.getBoundingClientRect());
    return papers.findIndex((p) => ref.top >= p.top && ref.top < p.bottom);
  });
  assert.equal(refPage, 1);
  assert.deepEqual((await areas()).map((a) => a.page), ['0', '1']);
  assert.match((await areas())[1].text, /2\.second/);

  // Typing before every note moves them all; the rows act on the notes where they are now.
  await select(1);
  await page.keyboard.type('Typed ');
  await waitFor(() => page.evaluate(() => window.__rvDemo.view().state.doc.child(0).textContent.startsWith('Typed ')), 'the typed text');

  // Double click: the edit dialog; saving replaces the note's text.
  await page.dblclick('[data-testid=page-footnotes][data-page="1"] [data-testid=page-footnote]');
  await page.waitForSelector('[data-testid=doc-footnote-dialog]');
  assert.match(await page.textContent('.qm-review-dialog-title'), /#2$/);
  await page.fill('[data-testid=doc-footnote-text]', '');
  assert.equal(await page.isDisabled('[data-testid=doc-footnote-ok]'), true);
  await page.fill('[data-testid=doc-footnote-text]', 'second, edited');
  await page.keyboard.press('Control+Enter');
  await waitFor(async () => /second, edited/.test((await areas())[1]?.text ?? ''), 'the edited note');

  await page.click('[data-testid=page-footnotes][data-page="1"] button[title="删除脚注"]');
  await waitFor(async () => (await areas()).length === 1, 'the note gone from its page');
  assert.equal(await page.textContent('sup.footnote-ref[data-footnote-num="2"]'), '2');
  assert.deepEqual(errors, []);
});
