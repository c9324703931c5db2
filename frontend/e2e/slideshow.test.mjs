// The slideshow and slide printing in Chromium (the editor on the testbed
// page): the transition class on each new slide element, the box scaled to
// fit the window at two sizes, the control bar's arrows, an exit that ends
// invisible; and printing through the dialog to PDF: full slides, handouts of
// six, notes pages and the outline, each read back with pdfinfo and pdftotext.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { testbedSession } from './lib/harness.mjs';

const session = testbedSession();
const W = 12192000;
const H = 6858000;

const slide = (n, over = {}) => ({
  title: `Title ${n}`, content: '', notes: `Spoken words ${n}`, pageW: W, pageH: H, transition: '',
  shapes: [{ kind: 'text', geom: 'rect', x: 600000, y: 400000, cx: 9000000, cy: 1200000, text: `Title ${n}`, sizePt: 28 }],
  ...over,
});

async function editor(deck, viewport = { width: 1280, height: 800 }) {
  const page = await session.browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript((d) => { window.__deck = d; }, deck);
  await page.goto(`${session.server.url}/?demo=slide-editor`);
  await page.waitForSelector('[data-testid=slide-canvas]', { timeout: 60000 });
  return { page, errors };
}

test('each slide comes up as a new element with its transition; the box fits the window; the arrows end at the ends', async () => {
  const deck = [slide(1, { transition: 'fade' }), slide(2, { transition: 'push' }), slide(3)];
  const { page, errors } = await editor(deck);
  // An exit on the last slide's shape, to see it end invisible.
  await page.click('[data-testid=slide-card] >> nth=2');
  await page.click('[data-testid=slide-tab-animations]');
  await page.click('[data-testid=slide-canvas] [data-testid=slide-shape]', { position: { x: 20, y: 20 } });
  await page.click('[data-testid=cmd-anim]');
  await page.click('[data-testid=anim-exit-zoom]');
  await page.click('[data-testid=slide-card] >> nth=0');
  await page.click('[data-testid=slide-play]');

  const current = () => page.$eval('[data-testid=show-slide]', (el) => {
    const cs = getComputedStyle(el);
    const seen = el.__seen === true;
    el.__seen = true;
    return { cls: el.className, name: cs.animationName, duration: cs.animationDuration, fill: cs.animationFillMode, timing: cs.animationTimingFunction, seen };
  });
  const first = await current();
  assert.deepEqual(first, { cls: 'sl-trans-fade', name: 'slFade', duration: '0.6s', fill: 'both', timing: 'cubic-bezier(0.16, 1, 0.3, 1)', seen: false });
  const disabled = () => page.evaluate(() => ['show-prev', 'show-next'].map((id) => document.querySelector(`[data-testid=${id}]`).disabled));
  assert.deepEqual(await disabled(), [true, false]);
  assert.equal((await current()).seen, true, 'the same element while the slide stays');

  // Space on the Play button that still had the focus: the show's, not the button's.
  await page.keyboard.press('Space');
  assert.deepEqual(await current(), { cls: 'sl-trans-push', name: 'slPush', duration: '0.5s', fill: 'both', timing: 'cubic-bezier(0.16, 1, 0.3, 1)', seen: false });
  assert.deepEqual(await disabled(), [false, false]);
  await page.click('[data-testid=show-next]');
  const third = await current();
  assert.equal(third.cls, 'sl-trans-none');
  assert.equal(third.seen, false);
  assert.deepEqual(await disabled(), [false, true]);
  assert.equal(await page.textContent('[data-testid=show-position]'), '3 / 3');

  // Scaled about the centre by min(width / 808, height / canvas height).
  const box = () => page.$eval('[data-testid=show-box]', (el) => el.getBoundingClientRect().toJSON());
  const canvasH = 455;
  const check = async (w, h) => {
    const b = await box();
    const s = Math.min(w / 808, h / canvasH);
    assert.ok(Math.abs(b.width - 808 * s) < 1 && Math.abs(b.height - canvasH * s) < 1, JSON.stringify(b));
    assert.ok(Math.abs(b.left + b.width / 2 - w / 2) < 1 && Math.abs(b.top + b.height / 2 - h / 2) < 1, JSON.stringify(b));
  };
  await check(1280, 800);
  // The window takes its new size at once, but the page hears of it (the
  // resize event) only with its next frame: the box must fit in that frame.
  await page.setViewportSize({ width: 700, height: 900 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  await check(700, 900);

  // The exit plays on a click on the slide and, filling forwards, ends invisible.
  await page.mouse.click(350, 300);
  const exit = await page.waitForFunction(() => {
    const el = document.querySelector('[data-testid=show-shape]');
    const a = el?.getAnimations()[0];
    return a && a.playState === 'finished' && { cls: el.className, opacity: getComputedStyle(el).opacity };
  });
  assert.deepEqual(await exit.jsonValue(), { cls: 'sl-anim-exit-zoom', opacity: '0' });
  // Past the last step of the last slide the show ends; the editor is as it was.
  await page.mouse.click(350, 300);
  await page.waitForSelector('[data-testid=slideshow]', { state: 'detached' });
  assert.equal(await page.getAttribute('[data-testid=slide-card] >> nth=0', 'data-active'), 'true');
  assert.deepEqual(errors, []);
  await page.close();
});

async function pickDropdown(page, testId, label) {
  await page.click(`[data-testid=${testId}]`);
  await page.getByRole('option', { name: label }).click();
}

test('printing puts the content the dialog shows on paper: 14 full slides, 3 handout sheets, 14 notes pages, the outline', async () => {
  const deck = Array.from({ length: 14 }, (_, i) => slide(i + 1, i === 4 ? { notes: '' } : {}));
  const { page, errors } = await editor(deck, { width: 1400, height: 900 });
  await page.evaluate(() => { window.print = () => { window.__printed = (window.__printed ?? 0) + 1; }; });
  const dir = await mkdtemp(join(tmpdir(), 'qm-slide-print-'));
  const printed = async (content, per, name) => {
    await page.click('[data-testid=slide-tab-view]');
    await page.click('[data-testid=cmd-print]');
    await page.click('[data-testid=print-tab-advanced]');
    await pickDropdown(page, 'print-ppt-content', content);
    if (per) await page.getByText(`${per} per sheet`).click();
    const before = await page.evaluate(() => window.__printed ?? 0);
    await page.click('[data-testid=print-print]');
    await page.waitForFunction((n) => window.__printed === n + 1, before);
    await page.waitForSelector('[data-testid=print-dialog]', { state: 'detached' });
    const file = join(dir, `${name}.pdf`);
    await writeFile(file, await page.pdf({ preferCSSPageSize: true }));
    const info = spawnSync('pdfinfo', [file], { encoding: 'utf8' }).stdout;
    const pages = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
    const text = spawnSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).stdout;
    return { pages, text };
  };
  const titles = Array.from({ length: 14 }, (_, i) => `Title ${i + 1}`);
  const hasAll = (text, words, what) => {
    for (const w of words) assert.ok(new RegExp(`${w}(?!\\d)`).test(text), `${what}: ${w} missing in\n${text}`);
  };

  const full = await printed('Full Page Slides', 1, 'full');
  assert.equal(full.pages, 14);
  hasAll(full.text, titles, 'full');
  // One slide per page, in order.
  const perPage = full.text.split('\f').filter((p) => p.trim() !== '');
  assert.deepEqual(perPage.map((p) => /Title (\d+)/.exec(p)?.[1]), titles.map((_, i) => String(i + 1)));

  const handout = await printed('Handouts', 6, 'handout');
  assert.equal(handout.pages, 3);
  hasAll(handout.text, titles, 'handouts');

  const notes = await printed('Notes Pages', 0, 'notes');
  assert.equal(notes.pages, 14);
  hasAll(notes.text, titles, 'notes');
  hasAll(notes.text, titles.map((_, i) => `Spoken words ${i + 1}`).filter((_, i) => i !== 4), 'notes');
  assert.match(notes.text.split('\f')[4], /—/);

  const outline = await printed('Outline', 0, 'outline');
  assert.equal(outline.pages, 1);
  hasAll(outline.text, titles.map((t, i) => `${i + 1}\\. ${t}`), 'outline');

  assert.deepEqual(errors, []);
  await rm(dir, { recursive: true, force: true });
  await page.close();
});
