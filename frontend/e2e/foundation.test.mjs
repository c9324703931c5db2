import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveTestbed } from './lib/harness.mjs';

let browser;
let server;
let pageUrl;
before(async () => {
  server = await serveTestbed();
  pageUrl = server.url + '/?demo=foundation';
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage(options = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(pageUrl, { waitUntil: 'load' });
  await page.waitForSelector('[data-testid=theme-button]');
  // Menus are placed from measured sizes: let the web fonts settle first.
  await page.evaluate(() => document.fonts.ready);
  return { context, page, errors };
}

const themeState = (page) =>
  page.evaluate(() => ({
    mode: document.querySelector('[data-testid=theme-button]').getAttribute('data-theme-mode'),
    title: document.querySelector('[data-testid=theme-button]').title,
    stored: localStorage.getItem('quillmere_theme'),
    dataTheme: document.documentElement.getAttribute('data-theme'),
    lightOn: !document.getElementById('hljs-light').disabled,
    darkOn: !document.getElementById('hljs-dark').disabled,
    text: getComputedStyle(document.body).color,
  }));

test('the theme button cycles light, dark, auto and stores each choice', async () => {
  const { context, page, errors } = await openPage({ colorScheme: 'light' });
  assert.deepEqual(await themeState(page), {
    mode: 'auto', title: 'Theme: System', stored: null, dataTheme: 'light', lightOn: true, darkOn: false, text: 'rgb(15, 23, 42)',
  });
  const want = [
    ['light', 'Theme: Light', 'light'],
    ['dark', 'Theme: Dark', 'dark'],
    ['auto', 'Theme: System', 'light'],
    ['light', 'Theme: Light', 'light'],
  ];
  for (const [mode, title, dataTheme] of want) {
    await page.click('[data-testid=theme-button]');
    const s = await themeState(page);
    assert.deepEqual([s.mode, s.title, s.stored, s.dataTheme], [mode, title, mode, dataTheme]);
    assert.deepEqual([s.lightOn, s.darkOn], [dataTheme === 'light', dataTheme === 'dark']);
  }
  // The stored choice is where the next page starts.
  await page.click('[data-testid=theme-button]');
  await page.reload();
  await page.waitForSelector('[data-testid=theme-button]');
  assert.equal((await themeState(page)).mode, 'dark');
  await page.click('[data-testid=lang-zh]');
  assert.equal((await themeState(page)).title, '主题: 深色');
  assert.deepEqual(errors, []);
  await context.close();
});

// The media-change event arrives with the next rendering step, not synchronously.
const waitTheme = (page, want) =>
  page.waitForFunction((w) => document.documentElement.getAttribute('data-theme') === w, want, { timeout: 5000 });

test('auto follows the system colour scheme and re-applies when it changes', async () => {
  const { context, page, errors } = await openPage({ colorScheme: 'dark' });
  let s = await themeState(page);
  assert.deepEqual(s, {
    mode: 'auto', title: 'Theme: System', stored: null, dataTheme: 'dark', lightOn: false, darkOn: true, text: 'rgb(241, 245, 249)',
  });
  await page.emulateMedia({ colorScheme: 'light' });
  await waitTheme(page, 'light');
  s = await themeState(page);
  assert.deepEqual([s.dataTheme, s.lightOn, s.darkOn, s.text], ['light', true, false, 'rgb(15, 23, 42)']);
  await page.emulateMedia({ colorScheme: 'dark' });
  await waitTheme(page, 'dark');
  s = await themeState(page);
  assert.deepEqual([s.dataTheme, s.lightOn, s.darkOn, s.text], ['dark', false, true, 'rgb(241, 245, 249)']);
  // A fixed choice no longer follows the system.
  await page.click('[data-testid=theme-button]'); // light
  await page.emulateMedia({ colorScheme: 'light' });
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.equal((await themeState(page)).dataTheme, 'light');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the confirmation dialog takes Enter and Escape before an editor sees them', async () => {
  const { context, page, errors } = await openPage();
  const state = () => page.evaluate(() => ({ keys: [...window.editorKeys], choices: [...window.choices] }));
  await page.keyboard.press('x');
  assert.deepEqual(await state(), { keys: ['x', 'x'], choices: [] }, 'the editor listener hears ordinary keys');
  await page.evaluate(() => (window.editorKeys.length = 0));

  await page.click('[data-testid=open-confirm]');
  const dialog = page.getByRole('dialog', { name: 'Unsaved Changes' });
  await dialog.waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'confirm-save');
  assert.equal(await page.locator('[data-testid=confirm-discard]').textContent(), "Don't Save");
  assert.equal((await dialog.innerText()).includes('Line one\nLine two'), true);
  // Enter answers "save" even with the focus on another button.
  await page.focus('[data-testid=confirm-discard]');
  await page.keyboard.press('Enter');
  assert.deepEqual(await state(), { keys: [], choices: ['save'] });
  assert.equal(await page.locator('[data-testid=confirm-dialog]').count(), 0);

  await page.click('[data-testid=open-confirm]');
  await dialog.waitFor();
  await page.keyboard.press('Escape');
  assert.deepEqual(await state(), { keys: [], choices: ['save', 'cancel'] });
  assert.deepEqual(errors, []);
  await context.close();
});

test('an editable drop-down keeps "1." while the owner rewrites its text', async () => {
  const { context, page, errors } = await openPage();
  const input = page.locator('[data-testid=size-input]');
  await input.click();
  await input.selectText();
  const seen = [];
  for (const ch of '1.5') {
    await page.keyboard.type(ch);
    seen.push([await input.inputValue(), await page.locator('[data-testid=owner-size]').textContent()]);
  }
  assert.deepEqual(seen, [['1', '1'], ['1.', '1'], ['1.5', '1.5']]);
  assert.deepEqual(await page.evaluate(() => window.ownerTexts), ['1', '1.', '1.5']);
  // Typing never reaches the editor underneath; Enter leaves the field.
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'BODY');
  assert.deepEqual(await page.evaluate(() => window.editorKeys), []);

  // Choosing from its list replaces the text.
  await page.click('[data-testid=size-toggle]');
  await page.locator('[data-testid=size-menu] [role=option]', { hasText: '24' }).click();
  await page.waitForFunction(() => document.querySelector('[data-testid=size-input]').value === '24', null, { timeout: 5000 });
  assert.equal(await page.locator('[data-testid=size-menu]').count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a drop-down menu near the bottom-right corner stays in the window, above its trigger', async () => {
  const { context, page, errors } = await openPage({ viewport: { width: 800, height: 600 } });
  await page.click('[data-testid=font]');
  const menu = page.locator('[data-testid=font-menu]');
  await menu.waitFor();
  await page.waitForFunction(() => getComputedStyle(document.querySelector('[data-testid=font-menu]')).visibility === 'visible');
  // The options are drawn in their own faces, which load once the menu shows:
  // the menu is placed again when its size changes, a frame after.
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
  const box = await page.evaluate(() => {
    const m = document.querySelector('[data-testid=font-menu]').getBoundingClientRect();
    const t = document.querySelector('[data-testid=font]').getBoundingClientRect();
    return { m: { top: m.top, bottom: m.bottom, right: m.right, width: m.width }, t: { top: t.top }, parent: document.querySelector('[data-testid=font-menu]').parentElement.tagName };
  });
  assert.equal(box.parent, 'BODY');
  assert.ok(box.m.right <= 800, `right ${box.m.right}`);
  // Sub-pixel rounding of the measured menu height is not a placement fault.
  assert.ok(box.m.bottom <= box.t.top + 0.5, `menu ${box.m.bottom} above trigger ${box.t.top}`);
  assert.ok(box.m.width >= 140);
  assert.equal(await page.locator('[data-testid=font-menu] [aria-selected=true]').textContent(), 'Red');
  await page.keyboard.press('Escape');
  assert.equal(await menu.count(), 0);
  await page.click('[data-testid=font]');
  await menu.locator('[role=option]', { hasText: 'Mono' }).click();
  assert.equal(await page.locator('[data-testid=font]').textContent(), 'Mono▾');
  assert.equal(await menu.count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});
