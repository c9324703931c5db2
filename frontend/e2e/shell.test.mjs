// The page shell over the built page, with a test double of the bound host
// object that reads and writes real files in a temporary folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveStatic, toastSays, waitFor } from './lib/harness.mjs';
import { emit, fileHost, installHost } from './lib/hostDouble.mjs';

let browser;
let server;
let dir;

// Paragraphs as the host's reader writes them (no `type`), so that undoing an
// edit gives back the opened document's fingerprint.
const para = (text) => ({ inline: [{ content: text }] });
const EDITOR = '[data-testid=document-host] .ProseMirror';
const editorBlocks = (page) => page.$$eval(`${EDITOR} > *`, (els) => els.map((e) => e.textContent));
const DOCS = {
  'a.docx': { meta: { title: 'A' }, blocks: [para('Hello from docx'), para('Second line')] },
  'a.doc': { meta: { title: 'Legacy' }, blocks: [para('Old words')] },
  'b.docx': { meta: { title: 'B' }, blocks: [para('Bee')] },
  'u.docx': { meta: { title: 'U' }, blocks: [para('Kept words')] },
};

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'qm-shell-'));
  await writeFile(join(dir, 'a.md'), '# Title\n\nbody text\n');
  await writeFile(join(dir, 'b.md'), 'bee\n');
  for (const name of Object.keys(DOCS)) await writeFile(join(dir, name), 'PK-stand-in');
  server = await serveStatic();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

async function openShell(options = {}, wrap = (h) => h) {
  const host = fileHost({ documents: DOCS, ...options });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await installHost(page, wrap(host.handler));
  await page.goto(server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  return { page, host, errors };
}

const tabs = (page) => page.$$eval('[data-testid=tab]', (ts) => ts.map((t) => ({
  label: t.querySelector('[data-testid=tab-label]').textContent,
  dirty: !!t.querySelector('[data-testid=tab-dirty]'),
  active: t.dataset.active === 'true',
})));

async function openVia(page, path) {
  const before = (await tabs(page)).length;
  await emit(page, 'second-instance-open', [path]);
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid=tab]').length >= n && document.querySelector('[data-testid=tab][data-active=true]'), before);
  await page.waitForFunction((p) => document.querySelector('[data-testid=status-bar]').textContent.includes(p), path);
}



test('a .md and a .docx open into tabs; typing marks the tab, undo clears the mark', async () => {
  const { page, host, errors } = await openShell({ dialogAnswers: [join(dir, 'a.md')] });
  await page.click('[data-testid=files-button]');
  await page.click('[data-testid=menu-open]');
  await page.waitForSelector('[data-testid=md-source]');
  assert.equal(await page.inputValue('[data-testid=md-source]'), '# Title\n\nbody text\n');
  await openVia(page, join(dir, 'a.docx'));
  await page.waitForSelector(EDITOR);
  assert.deepEqual(await editorBlocks(page), ['Hello from docx', 'Second line']);
  assert.deepEqual(await tabs(page), [
    { label: 'MD：a.md', dirty: false, active: false },
    { label: 'Document：a.docx', dirty: false, active: true },
  ]);
  assert.equal(host.named('OpenFile').length, 2);

  // The document tab: one letter makes it dirty, undo makes it clean again.
  await page.click(`${EDITOR} > p >> nth=0`);
  await page.keyboard.press('End');
  await page.keyboard.type('!');
  await page.waitForSelector('[data-testid=tab][data-active=true] [data-testid=tab-dirty]');
  assert.equal(await page.getAttribute('[data-testid=tab-dirty]', 'title'), 'Unsaved Changes');
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => !document.querySelector('[data-testid=tab-dirty]'));

  // The Markdown tab keeps its text across the switch and marks itself the same way.
  await page.click('[data-testid=tab] >> nth=0');
  await page.waitForSelector('[data-testid=md-source]');
  await page.click('[data-testid=md-source]');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('more');
  await page.waitForSelector('[data-testid=tab-dirty]');
  await page.click('[data-testid=tab] >> nth=1');
  await page.click('[data-testid=tab] >> nth=0');
  assert.equal(await page.inputValue('[data-testid=md-source]'), '# Title\n\nbody text\nmore');
  assert.equal((await tabs(page))[0].dirty, true);
  await page.click('[data-testid=md-source]');
  for (let i = 0; i < 4; i++) await page.keyboard.press('Backspace');
  await page.waitForFunction(() => !document.querySelector('[data-testid=tab-dirty]'));
  assert.deepEqual(errors, []);
  await page.close();
});

test("a workbook opens with the reader's sheets, not the file's tables; edits and inserted rows mark the tab until undone", async () => {
  await writeFile(join(dir, 'w.xlsx'), 'PK-stand-in');
  const tables = { 'w.xlsx': { blocks: [{ rows: [[{ inline: [{ content: 'from the tables' }] }]], style: 'Tables' }] } };
  const sheets = [{ name: 'Data', cells: { '0-0': { value: 'from the reader' }, '3-1': { value: '7', bold: true } } }, { name: 'More', cells: {} }];
  const { page, host, errors } = await openShell({ documents: { ...DOCS, ...tables } }, (h) => (name, args) =>
    name === 'ReadXLSX' ? (h(name, args), JSON.stringify({ sheets })) : h(name, args));
  // The workbook editor has a status bar of its own, so not through openVia.
  await emit(page, 'second-instance-open', [join(dir, 'w.xlsx')]);
  const cell = (key) => page.locator(`[data-testid=sheet-body] [data-cell="${key}"]`);
  await cell('0-0').waitFor();
  assert.equal(await cell('0-0').textContent(), 'from the reader');
  assert.deepEqual(await page.locator('[data-testid=sheet-tab]').allTextContents(), ['Data', 'More']);
  // Asked for the pieces of the compact form; this host answers with the whole text.
  assert.deepEqual(host.named('ReadXLSX').map((c) => c.args), [[join(dir, 'w.xlsx'), { compact: 1 }]]);
  const dirty = async (want) => {
    if (want) await page.waitForSelector('[data-testid=tab][data-active=true] [data-testid=tab-dirty]');
    else await page.waitForFunction(() => !document.querySelector('[data-testid=tab-dirty]'));
  };
  await dirty(false);
  await cell('1-0').click();
  await page.keyboard.type('typed');
  await page.keyboard.press('Enter');
  await dirty(true);
  await page.keyboard.press('Control+z');
  await dirty(false);
  await cell('0-0').click({ button: 'right' });
  await page.locator('[data-testid=menu-insertRowAbove]').click();
  await cell('1-0').filter({ hasText: 'from the reader' }).waitFor();
  await dirty(true);
  await page.keyboard.press('Control+z');
  await cell('0-0').filter({ hasText: 'from the reader' }).waitFor();
  await dirty(false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('quick save of an opened .md writes the file and clears the mark; a .doc tab asks for a.docx', async () => {
  const { page, host } = await openShell({ dialogAnswers: [join(dir, 'new-a')] });
  await openVia(page, join(dir, 'b.md'));
  await page.waitForSelector('[data-testid=md-source]');
  await page.click('[data-testid=md-source]');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('saved words');
  await page.waitForSelector('[data-testid=tab-dirty]');
  await page.keyboard.press('Control+s');
  await toastSays(page, 'Saved: b.md');
  assert.equal(await readFile(join(dir, 'b.md'), 'utf8'), 'bee\nsaved words');
  await page.waitForFunction(() => !document.querySelector('[data-testid=tab-dirty]'));
  assert.equal(host.named('SaveFileDialog').length, 0);

  // A legacy original is never overwritten: the dialog offers the modern name.
  await openVia(page, join(dir, 'a.doc'));
  await page.waitForSelector(EDITOR);
  await page.keyboard.press('Control+s');
  await toastSays(page, 'Saved: new-a.docx');
  assert.deepEqual(host.named('SaveFileDialog').map((c) => c.args), [['a', 'docx']]);
  const write = host.named('WriteDocument');
  assert.equal(write.length, 1);
  assert.equal(write[0].args[0], join(dir, 'new-a.docx'));
  assert.equal(write[0].args[1], 'docx');
  assert.deepEqual(write[0].args[2].blocks, DOCS['a.doc'].blocks);
  assert.equal(await readFile(join(dir, 'a.doc'), 'utf8'), 'PK-stand-in');
  const t = await tabs(page);
  assert.equal(t[t.length - 1].label, 'Document：new-a.docx');
  const recent = await page.evaluate(() => JSON.parse(localStorage.getItem('quillmere_recent_files')));
  assert.equal(recent[0].path, join(dir, 'new-a.docx'));
  await page.close();
});

test('closing the window with three dirty tabs asks three times; Cancel keeps everything', async () => {
  const { page, host } = await openShell();
  for (const p of ['a.md', 'a.docx', 'b.docx']) {
    await openVia(page, join(dir, p));
    const sel = p.endsWith('.md') ? '[data-testid=md-source]' : EDITOR;
    await page.click(sel);
    await page.keyboard.type('x');
    await page.waitForSelector('[data-testid=tab][data-active=true] [data-testid=tab-dirty]');
  }
  const dialogText = () => page.$eval('[data-testid=confirm-dialog] [role=dialog]', (d) => d.innerText);
  await emit(page, 'app-close-requested');
  await page.waitForSelector('[data-testid=confirm-dialog]');
  let text = await dialogText();
  assert.match(text, /^Unsaved Changes\n/);
  assert.ok(text.includes('You have 3 files with unsaved changes. Do you want to save them?\nDo you want to save the changes you made to "a.md"?'), text);
  assert.ok(text.includes("Your changes will be lost if you don't save them."));
  for (const label of ['Save', "Don't Save", 'Cancel']) assert.ok(text.includes(label));
  await page.click('[data-testid=confirm-cancel]');
  await page.waitForSelector('[data-testid=confirm-dialog]', { state: 'detached' });
  assert.equal((await tabs(page)).filter((x) => x.dirty).length, 3);
  assert.equal(host.named('WindowClose').length, 0);

  await emit(page, 'app-close-requested');
  await page.waitForSelector('[data-testid=confirm-dialog]');
  await page.click('[data-testid=confirm-discard]');
  await page.waitForFunction(() => document.querySelector('[data-testid=confirm-dialog]')?.innerText.includes('You have 2 files'));
  assert.ok((await dialogText()).includes('"a.docx"'));
  await page.click('[data-testid=confirm-discard]');
  await page.waitForFunction(() => !document.querySelector('[data-testid=confirm-dialog]')?.innerText.includes('You have'));
  text = await dialogText();
  assert.ok(text.includes('Do you want to save the changes you made to "b.docx"?'), text);
  assert.equal(host.named('WindowClose').length, 0);
  await page.click('[data-testid=confirm-discard]');
  await waitFor(() => host.named('WindowClose').length === 1, 'WindowClose');
  assert.equal((await tabs(page)).length, 3); // windows of the queue stay until the host closes
  await page.close();
});

test('clean tabs close at once; the same path opened twice keeps one tab; a dirty twin is never replaced', async () => {
  const { page, host } = await openShell();
  await openVia(page, join(dir, 'a.md'));
  await openVia(page, join(dir, 'a.docx'));
  await emit(page, 'app-close-requested');
  await waitFor(() => host.named('WindowClose').length === 1, 'WindowClose');
  assert.equal(await page.$('[data-testid=confirm-dialog]'), null);

  await openVia(page, join(dir, 'a.md'));
  assert.equal((await tabs(page)).length, 2);
  assert.equal((await tabs(page))[0].active, true);

  // Unsaved edits survive a second open of the same file.
  await page.click('[data-testid=md-source]');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('KEEP');
  await page.click('[data-testid=tab] >> nth=1');
  await emit(page, 'second-instance-open', join(dir, 'a.md'));
  await toastSays(page, 'a.md is already open with unsaved changes');
  assert.equal((await tabs(page)).length, 2);
  assert.equal((await tabs(page))[0].active, true);
  assert.ok((await page.inputValue('[data-testid=md-source]')).endsWith('KEEP'));

  // A clean tab's ✕ closes it without a question; a dirty one asks.
  await page.click('[data-testid=tab] >> nth=1 >> [data-testid=tab-close]');
  assert.deepEqual((await tabs(page)).map((x) => x.label), ['MD：a.md']);
  await page.click('[data-testid=tab-close]');
  await page.waitForSelector('[data-testid=confirm-dialog]');
  await page.click('[data-testid=confirm-cancel]');
  assert.equal((await tabs(page)).length, 1);
  await page.close();
});

test('Ctrl+S on the about page and on a PDF tab writes nothing; start-up opens the first argument', async () => {
  await writeFile(join(dir, 'p.pdf'), '%PDF-1.4 not really');
  const { page, host } = await openShell({ startupArgs: [`"${join(dir, 'a.md')}"`, join(dir, 'b.md')] });
  await page.waitForSelector('[data-testid=md-source]');
  assert.deepEqual((await tabs(page)).map((x) => x.label), ['MD：a.md']);
  const logs = () => host.named('LogError').map((c) => c.args[0]);
  await waitFor(() => logs().some((l) => l.startsWith('STARTUP_OPEN_OK')), 'STARTUP_OPEN_OK');
  assert.ok(logs().includes('STARTUP_OPEN_OK: ' + join(dir, 'a.md')), logs().join('|'));
  await page.click('[data-testid=about-button]');
  await page.keyboard.press('Control+s');
  await openVia(page, join(dir, 'p.pdf'));
  await page.keyboard.press('Control+s');
  // Host calls arrive in order: once this open is through, a save would have shown.
  await openVia(page, join(dir, 'b.md'));
  for (const op of ['SaveFileDialog', 'WriteDocument', 'WriteTextFile']) assert.equal(host.named(op).length, 0, op);
  assert.ok((await stat(join(dir, 'a.md'))).size > 0);
  await page.close();
});

test('Ctrl+S and Ctrl+O are ignored while a save is in flight', async () => {
  let release;
  const gate = new Promise((r) => { release = r; });
  const { page, host } = await openShell({}, (h) => async (name, args) => {
    if (name === 'WriteTextFile') await gate;
    return h(name, args);
  });
  await openVia(page, join(dir, 'a.md'));
  await page.click('[data-testid=md-source]');
  await page.keyboard.type('y');
  await page.keyboard.press('Control+s');
  await page.waitForSelector('[data-testid=busy]');
  await page.keyboard.press('Control+s');
  await page.keyboard.press('Control+o');
  release();
  await toastSays(page, 'Saved: a.md');
  await page.waitForSelector('[data-testid=busy]', { state: 'detached' });
  assert.equal(host.named('WriteTextFile').length, 1);
  assert.equal(host.named('OpenFileDialog').length, 0);
  await page.close();
});

test('a file holding what a save cannot keep is never written over: Ctrl+S names it, refuses the opened file, then saves the new file in place', async () => {
  const lost = ['text boxes (2) are not kept', 'embedded objects (1) are not kept'];
  const { page, host, errors } = await openShell({ dialogAnswers: [join(dir, 'u'), join(dir, 'u-copy.docx')] }, (h) => async (name, args) => {
    const answer = await h(name, args);
    if (name !== 'OpenFile' || !args[0].endsWith('u.docx')) return answer;
    const warnings = [...lost.map((message) => ({ level: 'warn', stage: 'map', message, unkept: true })), { level: 'info', stage: 'map', message: 'kept as it is' }];
    return { ...answer, warnings };
  });
  await openVia(page, join(dir, 'u.docx'));
  await page.waitForSelector(EDITOR);
  await page.keyboard.press('Control+s');
  const dialog = page.locator('[data-testid=unkept-dialog]');
  await dialog.waitFor();
  assert.deepEqual(await page.locator('[data-testid=unkept-list] li').allTextContents(), lost);
  assert.match(await dialog.textContent(), /u\.docx holds content that cannot be saved back into it/);
  assert.equal(host.named('SaveFileDialog').length, 0, 'the page asks before the dialog opens');
  // The dialog's answer is the opened file (the extension added): refused, and asked again.
  await page.keyboard.press('Enter');
  await page.locator('[data-testid=unkept-refused]').waitFor();
  assert.match(await page.textContent('[data-testid=unkept-refused]'), /u\.docx is the file you opened: it is not written over/);
  assert.equal(host.named('WriteDocument').length, 0);
  await page.click('[data-testid=unkept-save-as]');
  await toastSays(page, 'Saved: u-copy.docx');
  assert.deepEqual(host.named('WriteDocument').map((c) => c.args[0]), [join(dir, 'u-copy.docx')]);
  assert.equal(await readFile(join(dir, 'u.docx'), 'utf8'), 'PK-stand-in');
  assert.equal(await dialog.count(), 0);
  assert.equal((await tabs(page)).at(-1).label, 'Document：u-copy.docx');
  // The new file holds all of the tab: Ctrl+S writes it without asking.
  await page.keyboard.press('Control+s');
  await waitFor(() => host.named('WriteDocument').length === 2, 'the second save');
  assert.equal(host.named('WriteDocument')[1].args[0], join(dir, 'u-copy.docx'));
  assert.equal(host.named('SaveFileDialog').length, 2);
  assert.equal(await dialog.count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a file handed over that cannot be opened stays in view in red with its name and reason until dismissed', async () => {
  const { page } = await openShell({}, (h) => async (name, args) => {
    // The host's own messages for these.
    if (name === 'OpenFile' && args[0].endsWith('secret.docx')) throw new Error('the file is encrypted');
    if (name === 'OpenFile' && args[0].endsWith('gone.docx')) throw new Error(`open ${args[0]}: No such file or directory`);
    return h(name, args);
  });
  await emit(page, 'second-instance-open', [join(dir, 'secret.docx')]);
  await emit(page, 'second-instance-open', [join(dir, 'gone.docx')]);
  const notes = page.locator('[data-testid=open-error]');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=open-error]').length === 2);
  assert.deepEqual(await page.locator('[data-testid=open-error-title]').allTextContents(), ['Could not open secret.docx', 'Could not open gone.docx']);
  assert.deepEqual(await page.locator('[data-testid=open-error-reason]').allTextContents(), ['the file is encrypted', 'No such file or directory']);
  // Longer than a toast lasts: still there, on the about page, with no toast beside it.
  await new Promise((r) => setTimeout(r, 3000));
  assert.equal(await notes.count(), 2);
  assert.equal(await page.locator('[data-testid=toast]').count(), 0);
  await page.waitForSelector('[data-testid=about-page]');
  await notes.first().locator('[data-testid=open-error-dismiss]').click();
  assert.deepEqual(await page.locator('[data-testid=open-error-title]').allTextContents(), ['Could not open gone.docx']);
  await page.click('[data-testid=open-error-dismiss]');
  assert.equal(await notes.count(), 0);
  await page.close();
});

test('a workbook built from the cut tables because the native read failed asks before Ctrl+S and writes nothing when cancelled', async () => {
  await writeFile(join(dir, 'cut.xlsx'), 'PK-stand-in');
  const tables = { 'cut.xlsx': { blocks: [{ rows: [[{ inline: [{ content: 'first rows only' }] }]], style: 'Data' }] } };
  const { page, host, errors } = await openShell({ documents: { ...DOCS, ...tables } }, (h) => async (name, args) => {
    if (name === 'ReadXLSX') throw new Error('open xlsx: unreadable');
    return h(name, args);
  });
  await emit(page, 'second-instance-open', [join(dir, 'cut.xlsx')]);
  await page.locator('[data-testid=sheet-body] [data-cell="0-0"]').filter({ hasText: 'first rows only' }).waitFor();
  await page.keyboard.press('Control+s');
  await page.locator('[data-testid=unkept-dialog]').waitFor();
  assert.deepEqual(await page.locator('[data-testid=unkept-list] li').allTextContents(), [
    'rows past the first 1 000 of each sheet, number formats, column widths and pictures (the workbook could be read only as plain tables)',
  ]);
  await page.keyboard.press('Escape');
  await page.locator('[data-testid=unkept-dialog]').waitFor({ state: 'detached' });
  for (const op of ['SaveFileDialog', 'WriteXLSX']) assert.equal(host.named(op).length, 0, op);
  assert.equal(await readFile(join(dir, 'cut.xlsx'), 'utf8'), 'PK-stand-in');
  assert.deepEqual(errors, []);
  await page.close();
});
