// The chrome around the editors over the built page: start-up lines, the
// error overlay, tabs, counts and zoom, the spelling panel, the API dialog
// and the narrow layout, with the test double of the bound host object.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { distDir, launchBrowser, serveStatic, toastSays, waitFor } from './lib/harness.mjs';
import { emit, fileHost, installHost } from './lib/hostDouble.mjs';

let browser;
let server;
let dir;

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'qm-chrome-'));
  for (const name of ['a-very-long-file-name-here.md', 'b.md', 'c.md']) await writeFile(join(dir, name), `# ${name}\n`);
  server = await serveStatic();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

async function openShell({ width = 1280, host = fileHost(), wrap = (h) => h, ops, context } = {}) {
  const page = await (context ?? browser).newPage({ viewport: { width, height: 800 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await installHost(page, wrap(host.handler), ops);
  await page.goto(server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  return { page, host, errors };
}

const logs = (host) => host.named('LogError').map((c) => c.args[0]);
const labels = (page) => page.$$eval('[data-testid=tab-label]', (ls) => ls.map((l) => l.textContent));

const EDITOR = '[data-testid=document-host] .ProseMirror';
const selectedText = (page) => page.evaluate(() => window.getSelection().toString());

/** Replaces the editor's text: lines become paragraphs. */
async function retype(page, text) {
  await page.click(EDITOR);
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Backspace');
  for (const [i, line] of text.split('\n').entries()) {
    if (i) await page.keyboard.press('Enter');
    if (line) await page.keyboard.type(line);
  }
}

async function newDocument(page, text) {
  await page.click('[data-testid=files-button]');
  await page.click('[data-testid=new-document]');
  await page.waitForSelector(EDITOR);
  if (!text) return;
  // Typed: a key press before the editor's first hand-back keeps that
  // hand-back from becoming the saved state.
  await page.click(EDITOR);
  await page.keyboard.type(text);
}

test('start-up lines reach the host in order; without the bound start-up call the page says so', async () => {
  const file = join(dir, 'b.md');
  const { page, host } = await openShell({ host: fileHost({ startupArgs: [file] }) });
  await waitFor(() => logs(host).includes('FRONTEND_RENDERED_OK'), 'FRONTEND_RENDERED_OK');
  assert.deepEqual(logs(host), ['MOUNT_OK', `STARTUP_ARGS: ${JSON.stringify([file])}`, `STARTUP_OPEN_OK: ${file}`, 'FRONTEND_RENDERED_OK']);
  await page.close();

  const bare = fileHost();
  const { page: page2 } = await openShell({ host: bare, ops: ['LogError'] });
  await waitFor(() => logs(bare).includes('STARTUP_NO_BINDING'), 'STARTUP_NO_BINDING');
  assert.deepEqual(logs(bare), ['MOUNT_OK', 'FRONTEND_RENDERED_OK', 'STARTUP_NO_BINDING']);
  await page2.close();
});

test('errors raised before the host object exists each get an overlay and reach LogError once it appears', async () => {
  const page = await browser.newPage();
  const received = [];
  await page.exposeBinding('__qmTestLog', (_s, text) => received.push(text));
  await page.goto(server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  await page.evaluate(() => {
    setTimeout(() => { throw new Error('boom <b>one</b>'); });
    setTimeout(() => { throw new Error('boom two'); });
    void Promise.reject(new Error('refused three'));
  });
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=error-overlay]').length === 3);
  const overlays = await page.$$eval('[data-testid=error-overlay]', (os) =>
    os.map((o) => ({ text: o.textContent, markup: o.children.length, z: getComputedStyle(o).zIndex, colour: getComputedStyle(o).color })));
  for (const o of overlays) {
    assert.match(o.text, /^前端错误：\n/);
    assert.equal(o.markup, 0); // the message is text, never parsed as markup
    assert.equal(o.z, '99999');
    assert.equal(o.colour, 'rgb(255, 68, 68)');
  }
  assert.ok(overlays.some((o) => o.text.includes('window.error: Error: boom <b>one</b>')));
  assert.ok(overlays.some((o) => o.text.includes('unhandledrejection: Error: refused three')));
  assert.deepEqual(received, []);

  // The host object shows up late: every held report is delivered.
  await page.evaluate(() => {
    window.host = { App: { LogError: async (t) => window.__qmTestLog(t) } };
  });
  await waitFor(() => received.length >= 3 && received.includes('FRONTEND_RENDERED_OK'), 'the held reports');
  const reports = received.filter((r) => r !== 'FRONTEND_RENDERED_OK');
  assert.equal(reports.length, 3);
  assert.ok(reports.some((r) => r.startsWith('window.error: Error: boom <b>one</b>')));
  assert.ok(reports.some((r) => r.startsWith('window.error: Error: boom two')));
  assert.ok(reports.some((r) => r.startsWith('unhandledrejection: Error: refused three')));
  await page.close();
});

test('tab strip: long titles are cut with a tooltip, tabs move by dragging, the wheel scrolls sideways', async () => {
  const { page, errors } = await openShell({ width: 900 });
  for (const name of ['a-very-long-file-name-here.md', 'b.md', 'c.md']) {
    await emit(page, 'second-instance-open', [join(dir, name)]);
    await page.waitForFunction((n) => document.querySelector('[data-testid=tab][data-active=true]')?.title === n, name);
  }
  assert.deepEqual(await labels(page), ['MD：a-very-long-file-n…', 'MD：b.md', 'MD：c.md']);
  assert.equal(await page.getAttribute('[data-testid=tab] >> nth=0', 'title'), 'a-very-long-file-name-here.md');
  const widths = await page.$$eval('[data-testid=tab]', (ts) => ts.map((t) => t.getBoundingClientRect().width));
  assert.ok(widths.every((w) => w <= 200), widths.join());

  // Dropped onto another tab, a tab takes that tab's place, immediately before it.
  await page.dragAndDrop('[data-testid=tab] >> nth=0', '[data-testid=tab] >> nth=2');
  assert.deepEqual(await labels(page), ['MD：b.md', 'MD：a-very-long-file-n…', 'MD：c.md']);
  await page.dragAndDrop('[data-testid=tab] >> nth=2', '[data-testid=tab] >> nth=0');
  assert.deepEqual(await labels(page), ['MD：c.md', 'MD：b.md', 'MD：a-very-long-file-n…']);
  assert.equal(await page.$('[data-testid=drop-overlay]'), null);
  // The moved tab is still the active one and shows its own file.
  assert.equal(await page.getAttribute('[data-testid=tab][data-active=true]', 'title'), 'c.md');
  assert.equal(await page.inputValue('[data-testid=md-source]'), '# c.md\n');

  // Many tabs on a narrow strip: a vertical wheel turn scrolls it sideways.
  await page.setViewportSize({ width: 600, height: 800 });
  for (let i = 0; i < 5; i++) {
    await page.click('[data-testid=menu-button]');
    await page.click('[data-testid=new-markdown]');
  }
  const strip = await page.$('[data-testid=tab-strip]');
  assert.ok(await strip.evaluate((s) => s.scrollWidth > s.clientWidth));
  const box = await strip.boundingBox();
  await page.mouse.move(box.x + 20, box.y + box.height / 2);
  await page.evaluate(() => { document.querySelector('[data-testid=tab-strip]').scrollLeft = 0; });
  await page.mouse.wheel(0, 120);
  await page.waitForFunction(() => document.querySelector('[data-testid=tab-strip]').scrollLeft > 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('document tabs count words and characters; the zoom field clamps and resets', async () => {
  const { page } = await openShell();
  const counts = () => page.textContent('[data-testid=status-counts]');
  await newDocument(page, 'Hello brave new world');
  await page.waitForFunction(() => document.querySelector('[data-testid=status-counts]')?.textContent === '4 words · 21 chars');
  // The characters of the text, as Review counts them: nothing between blocks.
  await retype(page, 'Hello world\n  two  lines ');
  await page.waitForFunction(() => document.querySelector('[data-testid=status-counts]')?.textContent === '4 words · 24 chars');
  await retype(page, '');
  await page.waitForFunction(() => document.querySelector('[data-testid=status-counts]')?.textContent === '0 words · 0 chars');
  assert.equal(await counts(), '0 words · 0 chars');
  // A document that is one table counts its cells, as Review's word count does.
  const answers = ['1', '2'];
  const answer = (d) => d.accept(answers.shift());
  page.on('dialog', answer);
  await page.click('[data-testid=doc-tab-insert]');
  await page.click('[data-testid=doc-btn-insertTable]');
  page.off('dialog', answer);
  await page.keyboard.type(' and more');
  await page.waitForFunction(() => document.querySelector('[data-testid=status-counts]')?.textContent === '4 words · 13 chars');
  await page.click('[data-testid=doc-tab-review]');
  await page.waitForFunction(() => document.querySelector('[data-testid=doc-count-words]')?.textContent === '4');
  assert.equal(await page.textContent('[data-testid=doc-count-chars]'), '13');

  const field = '[data-testid=zoom-field]';
  const scale = () => page.$eval('[data-testid=zoom-wrapper]', (w) => w.style.transform);
  assert.equal(await page.inputValue(field), '100');
  for (const [typed, shown] of [['20', '50'], ['400', '300'], ['x', '100'], ['150', '150']]) {
    await page.fill(field, typed);
    await page.press(field, 'Enter');
    assert.equal(await page.inputValue(field), shown, typed);
  }
  assert.equal(await scale(), 'scale(1.5)'); // the editor follows the zoom
  await page.click('[data-testid=zoom-in]');
  assert.equal(await page.inputValue(field), '160');
  await page.click('[data-testid=zoom-reset]');
  await page.click('[data-testid=zoom-out]');
  assert.equal(await page.inputValue(field), '90');
  await page.fill(field, '55');
  await page.press(field, 'Enter');
  await page.click('[data-testid=zoom-out]');
  assert.equal(await page.inputValue(field), '50');

  // Other tabs show neither counts nor zoom.
  await page.click('[data-testid=files-button]');
  await page.click('[data-testid=new-markdown]');
  assert.equal(await page.$('[data-testid=status-counts]'), null);
  assert.equal(await page.$(field), null);
  await page.close();
});

// A host whose dictionary knows what it learned: every word of the checked
// text that is not learned and is in `wrong` comes back as an error.
function spellHost(wrong) {
  const learned = new Set();
  const host = fileHost();
  const handler = async (name, args) => {
    if (name === 'SpellCheck') {
      host.calls.push({ name, args });
      return wrong
        .filter((w) => !learned.has(w.word))
        .map((w) => ({ word: w.word, suggest: w.suggest, lang: 'en', start: 0, end: w.word.length }));
    }
    if (name === 'LearnWord') learned.add(args[0]);
    return host.handler(name, args);
  };
  return { host: { ...host, handler }, learned };
}

const WRONG = [
  { word: 'Helo', suggest: ['Hello', 'Help', 'Hero', 'Halo', 'Held', 'Hell'] },
  { word: 'wrld', suggest: [] },
  { word: 'zzzq', suggest: ['zz'] },
];

test('spelling panel: rows with suggestions, jump, learn re-checks, Escape closes the menu before the panel', async () => {
  const { host } = spellHost(WRONG);
  const { page, errors } = await openShell({ host });
  await newDocument(page, 'Helo big wrld');
  await page.click('[data-testid=doc-tab-review]');
  await page.click('[data-testid=document-spellcheck]');
  await page.waitForSelector('[data-testid=spell-badge]');
  assert.equal(await page.textContent('[data-testid=spell-badge]'), '3');
  assert.equal(await page.textContent('[data-testid=status-spell]'), '3 spelling errors');
  assert.deepEqual(host.named('SpellCheck').map((c) => c.args), [['Helo big wrld', 'en']]);

  await page.click('[data-testid=spell-badge]');
  await page.waitForSelector('[data-testid=spell-panel][data-layout=side]');
  const rows = await page.$$eval('[data-testid=spell-row]', (rs) => rs.map((r) => ({
    word: r.querySelector('[data-testid=spell-word]').textContent,
    suggestions: r.querySelector('[data-testid=spell-suggestions]').textContent,
    title: r.title,
  })));
  assert.deepEqual(rows.map((r) => [r.word, r.suggestions]), [
    ['Helo', 'HelloHelpHeroHaloHeld'],
    ['wrld', 'No suggestions'],
    ['zzzq', 'zz'],
  ]);
  assert.equal(rows[0].title, '点击定位到文档中的位置');

  // Jump: the word is selected in the document; a word not in it is reported.
  await page.click('[data-testid=spell-row] >> nth=1');
  assert.equal(await selectedText(page), 'wrld');
  await page.click('[data-testid=spell-row] >> nth=2');
  await toastSays(page, '未在文档中找到「zzzq」');

  // Learning re-runs the check on the same text; the word leaves the list.
  await page.click('[data-testid=spell-row] >> nth=0 >> [data-testid=spell-learn]');
  await toastSays(page, 'Added to dictionary: Helo');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=spell-row]').length === 2);
  assert.deepEqual(host.named('LearnWord').map((c) => c.args), [['Helo', 'en', 'manual']]);
  assert.deepEqual(host.named('SpellCheck').map((c) => c.args[0]), ['Helo big wrld', 'Helo big wrld']);

  // Escape: the Files menu first, the panel with the next press.
  await page.click('[data-testid=files-button]');
  await page.waitForSelector('[data-testid=files-menu]');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid=files-menu]', { state: 'detached' });
  assert.ok(await page.$('[data-testid=spell-panel]'));
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid=spell-panel]', { state: 'detached' });

  // An edit clears the list.
  await page.click(EDITOR);
  await page.keyboard.type('!');
  await page.waitForSelector('[data-testid=spell-badge]', { state: 'detached' });
  assert.deepEqual(errors, []);
  await page.close();
});

test('narrow layout at 768 px, wide at 769 px, followed on resize', async () => {
  const { host } = spellHost(WRONG);
  const { page } = await openShell({ width: 768, host });
  assert.equal(await page.$('[data-testid=files-button]'), null);
  await page.click('[data-testid=menu-button]');
  await page.waitForSelector('[data-testid=narrow-menu]');
  await page.click('[data-testid=narrow-menu] [data-testid=new-document]');
  await page.waitForSelector('[data-testid=narrow-menu]', { state: 'detached' });
  await page.click(EDITOR);
  await page.keyboard.type('Helo wrld');
  await page.click('[data-testid=doc-tab-review]');
  await page.click('[data-testid=document-spellcheck]');
  await page.click('[data-testid=spell-badge]');
  await page.waitForSelector('[data-testid=spell-panel][data-layout=sheet]');
  // A row of the sheet closes it and jumps.
  await page.click('[data-testid=spell-row] >> nth=1');
  await page.waitForSelector('[data-testid=spell-sheet]', { state: 'detached' });
  assert.equal(await selectedText(page), 'wrld');
  // Escape closes the narrow menu too.
  await page.click('[data-testid=menu-button]');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid=narrow-menu]', { state: 'detached' });

  await page.setViewportSize({ width: 769, height: 800 });
  await page.waitForSelector('[data-testid=files-button]');
  assert.equal(await page.$('[data-testid=menu-button]'), null);
  await page.click('[data-testid=spell-badge]');
  await page.waitForSelector('[data-testid=spell-panel][data-layout=side]');
  assert.equal(await page.$eval('[data-testid=spell-panel]', (p) => p.getBoundingClientRect().width), 320);
  await page.close();
});

test('the API dialog copies the guide with the live address; without a port there is no note', async () => {
  const guide = await readFile(join(distDir, 'Quillmere-API.md'), 'utf8');
  const note = '\n> **当前运行实例**：BASE = http://127.0.0.1:12345 （立即可用，health 检查 GET http://127.0.0.1:12345/api/health）\n';
  for (const port of [12345, 0]) {
    const context = await browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
    const { page } = await openShell({ host: fileHost({ port }), context });
    await page.click('[data-testid=api-button]');
    await page.waitForSelector('[data-testid=api-dialog]');
    await toastSays(page, 'API reference copied to clipboard');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, guide + '\n---\n' + (port ? note : ''));
    assert.equal(await page.textContent('[data-testid=api-text]'), copied);
    if (port) assert.equal(await page.textContent('[data-testid=api-base]'), 'http://127.0.0.1:12345');
    else assert.equal(await page.$('[data-testid=api-base]'), null);
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid=api-dialog]', { state: 'detached' });
    await context.close();
  }
});

test('window buttons go through the bridge; the close button asks about unsaved work', async () => {
  const { page, host } = await openShell();
  await page.click('[data-testid=window-minimize]');
  await page.click('[data-testid=window-maximize]');
  await page.click('[data-testid=files-button]');
  await page.click('[data-testid=menu-new-window]');
  await waitFor(() => host.named('NewWindow').length === 1, 'NewWindow');
  assert.equal(host.named('WindowMinimize').length, 1);
  assert.equal(host.named('WindowMaximize').length, 1);
  const marks = await page.$eval('[data-testid=title-bar]', (bar) => ({
    bar: getComputedStyle(bar).getPropertyValue('--window-drag').trim(),
    tabs: getComputedStyle(bar.querySelector('[data-testid=tab-strip]')).getPropertyValue('--window-drag').trim(),
    close: getComputedStyle(bar.querySelector('[data-testid=window-close]')).getPropertyValue('--window-drag').trim(),
  }));
  assert.deepEqual(marks, { bar: 'drag', tabs: 'no-drag', close: 'no-drag' });
  // The language drop-down switches the chrome's texts.
  await page.click('[data-testid=lang-dropdown]');
  await page.click('[data-testid=lang-dropdown-menu] >> text=中文');
  await page.waitForFunction(() => document.querySelector('[data-testid=files-button]').textContent.includes('文件'));
  await page.click('[data-testid=lang-dropdown]');
  await page.click('[data-testid=lang-dropdown-menu] >> text=EN');
  await page.waitForFunction(() => document.querySelector('[data-testid=files-button]').textContent.includes('Files'));
  await newDocument(page, 'unsaved');
  await page.click('[data-testid=window-close]');
  await page.waitForSelector('[data-testid=confirm-dialog]');
  assert.equal(host.named('WindowClose').length, 0);
  await page.click('[data-testid=confirm-discard]');
  await waitFor(() => host.named('WindowClose').length === 1, 'WindowClose');
  await page.close();
});

test('no animation of the idle shell runs forever; the mode dot pulses a few times', { timeout: 60000 }, async () => {
  const { page, errors } = await openShell();
  await page.waitForSelector('[data-testid=mode-dot]');
  const timings = await page.evaluate(() =>
    document.getAnimations().map((a) => {
      const t = a.effect.getComputedTiming();
      return { name: a.animationName ?? '', target: a.effect.target?.dataset?.testid ?? '', iterations: t.iterations, end: t.endTime };
    }));
  assert.ok(timings.every((t) => Number.isFinite(t.end)), JSON.stringify(timings));
  const dot = timings.filter((t) => t.target === 'mode-dot');
  assert.equal(dot.length, 1, JSON.stringify(timings));
  assert.ok(dot[0].iterations >= 2 && dot[0].iterations <= 5, JSON.stringify(dot));
  assert.deepEqual(errors, []);
  await page.close();
});
