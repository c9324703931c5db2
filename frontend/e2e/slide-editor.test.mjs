// The slide editor in Chromium: decks opened through the page's HTTP back end
// (a small API in the test answering as the host's readers do), the canvas's
// drawing rules read back as computed styles, the ribbon's collapsed state
// across a remount, both interface languages, and what a save sends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveStatic, serveTestbed, toastSays, waitFor } from './lib/harness.mjs';
import { fileHost, installHost } from './lib/hostDouble.mjs';

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const box = (i) => ({ x: 200000 + (i % 3) * 3800000, y: 200000 + Math.floor(i / 3) * 2100000, cx: 3600000, cy: 1900000 });

// One slide as the .pptx reader writes it (keys alphabetical, empty keys left out).
const SHAPES = [
  { kind: 'text', geom: 'rect', text: 'from a file', ...box(0) },
  { kind: 'text', geom: 'ellipse', lineColor: '#000000', lineWpt: 0.5, text: 'half a point', ...box(1) },
  { kind: 'text', geom: 'rect', fill: '#4F46E5', glow: true, text: 'glows', ...box(2) },
  { kind: 'pic', img: PNG, glow: true, ...box(3) },
  { kind: 'text', sizePt: 36, text: 'Big', ...box(4) },
  { kind: 'text', text: '', paras: [{ runs: [{ text: 'Only runs', sizePt: 20 }] }], ...box(5) },
  { kind: 'text', text: 'no alignment', link: 'javascript:window.__hacked=1', ...box(6) },
  { kind: 'text', text: 'a web link', link: 'https://example.com/', ...box(7) },
];
const slide = (data) => ({ kind: 'slide', data: { bg: '', masterShapes: null, notes: '', pageH: 6858000, pageW: 12192000, slideName: 'ppt/slides/slide1.xml', slideNum: 1, transition: '', ...data } });
const DECK = {
  meta: { title: 'Presentation' },
  blocks: [
    slide({ title: 'Findings', bullets: null, shapes: SHAPES }),
    slide({ title: 'Second', bullets: ['Speaker words'], shapes: [{ kind: 'text', geom: 'roundRect', text: 'last one', ...box(0) }] }),
  ],
};

function api(req, res) {
  const url = new URL(req.url, 'http://x');
  if (!url.pathname.startsWith('/api/')) return false;
  return new Promise((resolve) => {
    req.resume();
    req.on('end', () => {
      if (req.method === 'POST' && url.pathname === '/api/doc/open') {
        res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
        res.end(JSON.stringify({ document: DECK, warnings: [], path: '/tmp/quillmere-uploads/1_deck.pptx' }));
      } else {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('404 page not found');
      }
      resolve(true);
    });
  });
}

let browser;
let shell;
let testbed;
before(async () => {
  shell = await serveStatic(undefined, api);
  testbed = await serveTestbed();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await shell?.close();
  await testbed?.close();
});

async function openDeck(page, name = 'deck.pptx') {
  const count = await page.locator('[data-testid=tab]').count();
  await page.setInputFiles('[data-testid=file-input]', { name, mimeType: 'application/octet-stream', buffer: Buffer.from('PK\x03\x04 deck') });
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid=tab]').length === n + 1, count);
  await page.waitForSelector('[data-testid=slide-canvas]');
}

async function shellPage({ lang = 'en', width = 1280 } = {}) {
  const context = await browser.newContext({ viewport: { width, height: 860 } });
  await context.addInitScript((l) => localStorage.setItem('quillmere_lang', l), lang);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(shell.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  return { page, context, errors };
}

const canvasShape = (i) => `[data-testid=slide-canvas] [data-testid=slide-shape][data-index="${i}"]`;

test('a deck opened through the HTTP back end is drawn by the editor with the drawing rules', async () => {
  const { page, context, errors } = await shellPage();
  await openDeck(page);
  assert.equal(await page.locator('[data-standin]').count(), 0, 'the editor, not a stand-in');
  assert.equal(await page.locator('[data-testid=slide-card]').count(), 2);

  const styles = await page.evaluate(() => {
    const shapes = [...document.querySelectorAll('[data-testid=slide-canvas] [data-testid=slide-shape]')];
    const thumbs = [...document.querySelectorAll('[data-testid=slide-card][data-active=true] [data-testid=thumb-shape]')];
    const face = (el) => el.querySelector('[data-testid=shape-face]');
    return {
      borders: shapes.map((s) => getComputedStyle(face(s)).borderTopStyle + ' ' + getComputedStyle(face(s)).borderTopWidth),
      filters: shapes.map((s) => getComputedStyle(s).filter),
      bigFont: getComputedStyle(face(shapes[4])).fontSize,
      runsOnCanvas: face(shapes[5]).textContent,
      runsInThumb: thumbs[5].textContent,
      alignCanvas: getComputedStyle(face(shapes[6])).textAlign,
      alignThumb: getComputedStyle(thumbs[6].firstElementChild).textAlign,
      thumbIsPicture: thumbs[3].tagName,
    };
  });
  assert.equal(styles.borders[0], 'none 0px', 'a rectangle from a file has no border');
  assert.equal(styles.borders[1], 'solid 1px', 'a 0.5 pt outline is drawn 1 px');
  assert.match(styles.filters[2], /^drop-shadow\(rgb\(79, 70, 229\) 0px 0px 12px\)$/);
  assert.match(styles.filters[3], /^drop-shadow\(rgb\(129, 140, 248\) 0px 0px 12px\)$/);
  // 36 pt is 30.3 canvas pixels at 16:9, held unrounded.
  assert.ok(Math.abs(parseFloat(styles.bigFont) - 30.3) < 0.05, styles.bigFont);
  assert.equal(styles.runsOnCanvas, '', 'runs without plain text show nothing on the canvas');
  assert.equal(styles.runsInThumb, 'Only runs');
  // Text that sets no alignment is saved left, and drawn left on the canvas as in the thumbnail.
  assert.equal(styles.alignCanvas, 'left');
  assert.equal(styles.alignThumb, 'left');
  assert.equal(styles.thumbIsPicture, 'IMG');

  // Links: only web and mail addresses open, in a window without an opener.
  await page.evaluate(() => {
    window.__opened = [];
    window.open = (...args) => { window.__opened.push(args); return null; };
  });
  await page.click(`${canvasShape(6)} [data-testid=shape-link]`);
  await page.click(`${canvasShape(7)} [data-testid=shape-link]`);
  assert.deepEqual(await page.evaluate(() => [window.__opened, window.__hacked ?? null]), [
    [['https://example.com/', '_blank', 'noopener,noreferrer']], null,
  ]);
  assert.equal(await page.locator('[data-testid=resize-handle]').count(), 0, 'the link mark does not select');

  // A blank slide with one shape has no field; removing the shape brings it back.
  await page.click('[data-testid=slide-card] >> nth=1');
  assert.equal(await page.locator('[data-testid=placeholder-content]').count(), 0);
  await page.hover(canvasShape(0));
  await page.click(`${canvasShape(0)} [data-testid=shape-remove]`);
  assert.equal(await page.inputValue('[data-testid=placeholder-content]'), 'Speaker words');
  assert.deepEqual(errors, []);
  await context.close();
});

test('new shapes, placeholder colours and WordArt sizes on the canvas', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1100 } });
  const px = (v) => v * 8;
  const shape = (type, extra = {}) => ({ type, x: px(20), y: px(20), w: px(100), h: px(60), fill: '', text: 'x', ...extra });
  const draw = async (slide) => {
    await page.addInitScript((s) => { window.__slide = s; }, slide);
    await page.goto(`${testbed.url}/?demo=slide-canvas&n=${Math.random()}`);
    await page.waitForSelector('[data-testid=slide-canvas]');
  };
  const base = { id: 1, title: 'Heading', content: 'Sub', bg: '#ffffff', layout: 'title', transition: '', notes: '', shapes: [], artTexts: [], animations: [] };
  await draw({
    ...base,
    shapes: [shape('rect'), shape('roundRect'), shape('ellipse'), shape('rect', { stroke: '#ff0000', strokeWidth: 0.5 }), shape('rect', { fontSize: 30 })],
    artTexts: [{ text: 'Art', x: px(300), y: px(300), w: px(200), h: px(40), fontSize: 36, color: '#4f46e5', gradient: '', shadow: false, glow: false, outline: '', rotation: 0 }],
  });
  const got = await page.evaluate(() => {
    const faces = [...document.querySelectorAll('[data-testid=slide-canvas] [data-testid=shape-face]')].map(getComputedStyle);
    return {
      borders: faces.map((f) => `${f.borderTopWidth} ${f.borderTopStyle} ${f.borderTopColor}`),
      font: faces[4].fontSize,
      art: getComputedStyle(document.querySelector('[data-testid=art-text]')).fontSize,
      artBox: (({ width, height }) => [width, height])(document.querySelector('[data-testid=slide-art]').getBoundingClientRect()),
      title: getComputedStyle(document.querySelector('[data-testid=placeholder-title]')).color,
    };
  });
  assert.deepEqual(got.borders, [
    '1px solid rgba(0, 0, 0, 0.1)', '1px solid rgba(0, 0, 0, 0.1)', '0px none rgb(31, 41, 55)', '1px solid rgb(255, 0, 0)', '1px solid rgba(0, 0, 0, 0.1)',
  ]);
  assert.equal(got.font, '30px');
  // A WordArt is saved as a text box of its point size in its box, and drawn so: 36 pt as 30.3 canvas px in 200 × 40.
  assert.ok(Math.abs(parseFloat(got.art) - 30.3) < 0.05, got.art);
  assert.deepEqual(got.artBox, [200, 40]);
  assert.equal(got.title, 'rgb(15, 23, 42)');
  const titleColour = async (bg) => {
    await draw({ ...base, bg });
    return page.$eval('[data-testid=placeholder-title]', (el) => getComputedStyle(el).color);
  };
  assert.equal(await titleColour('#1e293b'), 'rgb(241, 245, 249)');
  assert.equal(await titleColour('#0F172A'), 'rgb(15, 23, 42)', 'the Facets background is not one of the dark presets');
  await page.close();
});

test('the ribbon stays collapsed when the editor is made afresh', async () => {
  const { page, context } = await shellPage();
  await openDeck(page, 'one.pptx');
  assert.equal(await page.locator('[data-testid=slide-ribbon-body]').count(), 1);
  await page.click('[data-testid=ribbon-collapse]');
  assert.equal(await page.locator('[data-testid=slide-ribbon-body]').count(), 0);
  await openDeck(page, 'two.pptx');
  assert.equal(await page.locator('[data-testid=slide-ribbon-body]').count(), 0);
  await page.click('[data-testid=tab] >> nth=0');
  await page.waitForSelector('[data-testid=slide-canvas]');
  assert.equal(await page.locator('[data-testid=slide-ribbon-body]').count(), 0);
  assert.equal(await page.getAttribute('[data-testid=ribbon-collapse]', 'title'), 'Expand Ribbon');
  assert.equal(await page.evaluate(() => localStorage.getItem('qm-ribbon-collapsed')), '1');
  await context.close();
});

for (const lang of ['en', 'zh']) {
  test(`no raw translation key shows in ${lang}`, async () => {
    const { page, context } = await shellPage({ lang });
    await openDeck(page);
    await page.click('[data-testid=files-button]');
    await page.click('[data-testid=new-slide]');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=tab]').length === 2);
    await page.waitForSelector('[data-testid=placeholder-content]');
    const texts = await page.evaluate(() => {
      const ed = document.querySelector('[data-testid=slide-editor]');
      const attrs = [...ed.querySelectorAll('[title],[placeholder]')].flatMap((el) => [el.getAttribute('title'), el.getAttribute('placeholder')]);
      return [ed.innerText, ...attrs.filter(Boolean)];
    });
    for (const text of texts) assert.doesNotMatch(text, /\b(slide|anim|transition|color|art|ribbon|doc|print)\.[a-zA-Z]/, text);
    assert.ok(texts[0].includes(lang === 'en' ? 'Slides' : '幻灯片'), texts[0]);
    await context.close();
  });
}

test('text typed into a new presentation goes out in the save request', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'qm-slide-'));
  const target = join(dir, 'typed.pptx');
  const host = fileHost({ dialogAnswers: [target] });
  const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  await installHost(page, host.handler);
  await page.goto(shell.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  await page.click('[data-testid=files-button]');
  await page.click('[data-testid=new-slide]');
  await page.click('[data-testid=placeholder-content]');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('Typed by hand');
  await page.keyboard.press('Control+s');
  await toastSays(page, 'Saved');
  const [call] = host.named('WritePPTX');
  assert.equal(call.args[0], target);
  const request = JSON.parse(await readFile(target, 'utf8'));
  assert.deepEqual([request.pageW, request.pageH, request.slides.length], [12192000, 6858000, 1]);
  const typed = request.slides[0].shapes.filter((s) => s.text === 'Typed by hand');
  assert.equal(typed.length, 1);
  assert.ok(typed[0].x > 0 && typed[0].cy > 0 && typed[0].sizePt > 0, JSON.stringify(typed[0]));
  await waitFor(async () => (await page.locator('[data-testid=tab-dirty]').count()) === 0, 'the tab to show as saved');
  await page.close();
  await rm(dir, { recursive: true, force: true });
});
