// The slide editor's commands in Chromium through the shell (the host double
// writes the save request where the dialog points): a real mouse drag at
// zoom 150, a picture through the file chooser, a chart, the media size
// limit, typed backgrounds, and undo and redo from the keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveStatic, solidPng, toastSays, waitFor } from './lib/harness.mjs';
import { fileHost, installHost } from './lib/hostDouble.mjs';

// A real 2 × 2 PNG (red), made here so the test needs no fixture.
const png = () => solidPng(2, 2, [255, 0, 0]);
const PNG = png();

/** Width and height from a PNG data URL's header. */
function pngSize(dataUrl) {
  const m = /^data:image\/png;base64,(.*)$/.exec(dataUrl);
  assert.ok(m, dataUrl.slice(0, 40));
  const bytes = Buffer.from(m[1], 'base64');
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// One page for the whole file (the shell loads once); each test opens a new
// presentation tab in it.
let browser;
let shell;
let dir;
let ctx;
before(async () => {
  shell = await serveStatic();
  browser = await launchBrowser();
  dir = await mkdtemp(join(tmpdir(), 'qm-slide-cmd-'));
  const host = fileHost();
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await context.addInitScript(() => {
    Math.random = () => 0.5;
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const alerts = [];
  const answers = [];
  page.on('dialog', async (d) => {
    if (d.type() === 'alert') {
      alerts.push(d.message());
      await d.accept();
    } else if (d.type() === 'prompt') {
      const a = answers.shift();
      if (a === null || a === undefined) await d.dismiss();
      else await d.accept(a);
    } else await d.accept();
  });
  await installHost(page, host.handler);
  await page.goto(shell.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  ctx = { page, context, host, errors, alerts, answers };
});
after(async () => {
  await browser?.close();
  await shell?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

/** A new presentation tab; `saveAs` answers the next save dialog, `mediaLimit` is the media size setting. */
async function newDeck({ saveAs = null, mediaLimit = null } = {}) {
  const { page, host } = ctx;
  if (saveAs) host.answers.push(saveAs);
  await page.evaluate((limit) => {
    if (limit === null) localStorage.removeItem('quillmere_slide_media_limit');
    else localStorage.setItem('quillmere_slide_media_limit', String(limit));
  }, mediaLimit);
  const tabs = await page.locator('[data-testid=tab]').count();
  await page.click('[data-testid=files-button]');
  await page.click('[data-testid=new-slide]');
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid=tab]').length === n + 1, tabs);
  await page.waitForSelector('[data-testid=slide-canvas]');
  ctx.alerts.length = 0;
  ctx.answers.length = 0;
  return ctx;
}

const shapes = (page) => page.locator('[data-testid=slide-canvas] [data-testid=slide-shape]');

async function save(page, host, target) {
  await page.keyboard.press('Control+s');
  await toastSays(page, 'Saved');
  assert.equal(host.named('WritePPTX').at(-1).args[0], target);
  return JSON.parse(await readFile(target, 'utf8'));
}

test('a real mouse drag at zoom 150 keeps the element under the pointer; Ctrl+Z and Ctrl+Y undo and redo it', async () => {
  const { page, errors } = await newDeck();
  await page.click('[data-testid=slide-tab-insert]');
  await page.click('[data-testid=cmd-shapes]');
  await page.click('[data-testid=shape-pick-rect]');
  await page.click('[data-testid=slide-tab-view]');
  await page.click('[data-testid=cmd-zoom-in]');
  await page.click('[data-testid=cmd-zoom-in]');
  assert.equal(await page.textContent('[data-testid=zoom-value]'), '150%');
  const shape = shapes(page).first();
  await shape.scrollIntoViewIfNeeded();
  const a = await shape.boundingBox();
  // 200 × 120 canvas pixels drawn at 150 %.
  assert.ok(Math.abs(a.width - 300) < 1 && Math.abs(a.height - 180) < 1, JSON.stringify(a));
  const grab = { x: a.x + 40, y: a.y + 30 };
  await page.mouse.move(grab.x, grab.y);
  await page.mouse.down();
  await page.mouse.move(grab.x + 60, grab.y + 25, { steps: 6 });
  await page.mouse.move(grab.x + 120, grab.y + 75, { steps: 6 });
  await page.mouse.up();
  const b = await shape.boundingBox();
  assert.ok(Math.abs(b.x - a.x - 120) < 0.5 && Math.abs(b.y - a.y - 75) < 0.5, JSON.stringify([a, b]));
  // The grabbed spot is still under the pointer.
  const under = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('[data-testid=slide-shape]')?.dataset.index, [grab.x + 120, grab.y + 75]);
  assert.equal(under, '0');
  // Keyboard: one step for the drag, then the insertion.
  await page.keyboard.press('Control+z');
  assert.ok(Math.abs((await shape.boundingBox()).x - a.x) < 0.5);
  await page.keyboard.press('Control+z');
  assert.equal(await shapes(page).count(), 0);
  await page.keyboard.press('Control+y');
  await page.keyboard.press('Control+Shift+z');
  assert.ok(Math.abs((await shapes(page).first().boundingBox()).x - b.x) < 0.5);
  assert.deepEqual(errors, []);
});

test('a picture from the file chooser and a chart are drawn and saved as pictures; an oversized file is refused', async () => {
  const target = join(dir, 'pictures.pptx');
  const { page, host, alerts, errors } = await newDeck({ saveAs: target, mediaLimit: 2048 });
  await page.click('[data-testid=slide-tab-insert]');
  const choose = async (command, file) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(`[data-testid=${command}]`)]);
    await chooser.setFiles(file);
  };
  await choose('cmd-video', { name: 'huge.mp4', mimeType: 'video/mp4', buffer: Buffer.alloc(4096) });
  await waitFor(() => alerts.length > 0, 'the alert');
  assert.deepEqual(alerts, ['This file is larger than 2 KB and cannot be inserted']);
  assert.equal(await shapes(page).count(), 0);

  await choose('cmd-image', { name: 'red.png', mimeType: 'image/png', buffer: PNG });
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=slide-canvas] [data-testid=slide-shape]').length === 1);
  const drawn = await page.$eval('[data-testid=slide-canvas] [data-testid=shape-face]', (f) => {
    const bg = getComputedStyle(f).backgroundImage;
    const src = /url\("(.*)"\)/.exec(bg)?.[1];
    return new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve({ src, w: img.naturalWidth, size: getComputedStyle(f).backgroundSize });
      img.onerror = () => resolve({ src, w: 0 });
      img.src = src;
    });
  });
  assert.equal(drawn.w, 2, 'the picture decodes');
  assert.equal(drawn.size, 'cover');
  assert.equal(drawn.src, 'data:image/png;base64,' + PNG.toString('base64'));

  await page.click('[data-testid=cmd-chart]');
  await page.fill('[data-testid=chart-data]', '3, 9, 4');
  await page.click('[data-testid=chart-line]');
  assert.equal(await shapes(page).count(), 2);
  assert.equal(await page.locator('[data-testid=popup-chart]').count(), 0);

  const request = await save(page, host, target);
  const saved = request.slides[0].shapes;
  assert.deepEqual(saved.map((s) => s.kind), ['pic', 'pic']);
  assert.equal(saved[0].img, drawn.src);
  assert.deepEqual(pngSize(saved[1].img), [420, 260]);
  assert.equal(saved[1].shadow, true);
  assert.equal(saved[1].cx, Math.round((420 * 12192000) / 808));
  assert.deepEqual(errors, []);
});

test('Bg Format stores "red" as "#ff0000" and "nonsense" changes nothing', async () => {
  const target = join(dir, 'background.pptx');
  const { page, host, answers, errors } = await newDeck({ saveAs: target });
  await page.click('[data-testid=slide-tab-design]');
  answers.push('red');
  await page.click('[data-testid=cmd-bg-format]');
  const bg = () => page.$eval('[data-testid=slide-canvas]', (c) => getComputedStyle(c).backgroundColor);
  assert.equal(await bg(), 'rgb(255, 0, 0)');
  answers.push('nonsense');
  await page.click('[data-testid=cmd-bg-format]');
  answers.push('rgba(0, 0, 255, 0.5)');
  await page.click('[data-testid=cmd-bg-format]');
  assert.equal(await bg(), 'rgb(255, 0, 0)');
  const request = await save(page, host, target);
  assert.equal(request.slides[0].bg, '#ff0000');
  answers.push('hsl(120, 100%, 25%)');
  await page.click('[data-testid=cmd-bg-format]');
  assert.equal(await bg(), 'rgb(0, 128, 0)');
  assert.deepEqual(errors, []);
});
