// The review tools inside the page shell, with the test double of the bound
// host: the editing lock of a protected document across tabs, comparison with
// a file the real host reads, and translation through the system browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync } from 'node:crypto';
import { existsSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { frontendDir, launchBrowser, serveStatic, waitFor } from './lib/harness.mjs';
import { emit, fileHost, installHost } from './lib/hostDouble.mjs';
import { bannerPort, hasDisplay, hostExe, makeProfile, startHost, stopHost } from './lib/host.mjs';

const fixtures = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'review');
const EDITOR = '[data-testid=document-host] .ProseMirror';
const para = (text) => ({ inline: [{ content: text }] });
const noHost = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;

// A record as the page makes it, with few rounds so the test stays quick.
const record = (password) => {
  const salt = Buffer.from('00112233445566778899aabbccddeeff', 'hex');
  return `pbkdf2-sha256$1000$${salt.toString('hex')}$${pbkdf2Sync(password, salt, 1000, 32, 'sha256').toString('hex')}`;
};
const DOCS = {
  'locked.docx': { meta: { title: 'Locked' }, blocks: [para('Secret plans'), para('More text')], protect: { enabled: true, hash: record('right one') } },
  'other.docx': { meta: { title: 'Other' }, blocks: [para('Open words')] },
};

let browser;
let server;
let dir;
let host;
let api;

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'qm-review-'));
  for (const name of Object.keys(DOCS)) await writeFile(join(dir, name), 'PK-stand-in');
  server = await serveStatic();
  browser = await launchBrowser();
  if (!noHost) {
    host = startHost(makeProfile(), { args: ['--new-window'] });
    api = `http://127.0.0.1:${await waitFor(() => bannerPort(host), 'the host banner')}`;
  }
});
after(async () => {
  await browser?.close();
  await server?.close();
  await stopHost(host);
  if (dir) await rm(dir, { recursive: true, force: true });
});

/** The shell with the double; files under the fixtures folder are read by the real host. */
async function openShell(options = {}) {
  const files = fileHost({ documents: DOCS, ...options });
  const handler = async (name, args) => {
    if (name === 'OpenFile' && String(args[0]).startsWith(fixtures)) {
      files.calls.push({ name, args });
      const res = await fetch(`${api}/api/doc/local?path=${encodeURIComponent(args[0])}`);
      if (res.status !== 200) throw new Error(await res.text());
      return { ...(await res.json()), path: args[0] };
    }
    return files.handler(name, args);
  };
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await installHost(page, handler, undefined, ['BrowserOpenURL']);
  await page.goto(server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  return { page, files, errors };
}

async function openVia(page, path) {
  const count = await page.$$eval('[data-testid=tab]', (t) => t.length);
  await emit(page, 'second-instance-open', [path]);
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid=tab]').length > n, count);
  await page.waitForSelector(EDITOR);
}

const texts = (page, sel = EDITOR) => page.$$eval(`${sel} > *`, (els) => els.map((e) => e.textContent));

test('a protected document opens locked; a wrong password keeps the lock, the right one lifts it for the tab', async () => {
  const { page, errors } = await openShell();
  await openVia(page, join(dir, 'other.docx'));
  await openVia(page, join(dir, 'locked.docx'));
  await page.waitForSelector('[data-testid=doc-unlock-dialog]');
  assert.equal(await page.getAttribute(EDITOR, 'contenteditable'), 'false');
  assert.match(await page.textContent('[data-testid=doc-unlock-dialog]'), /not encrypt/);

  // The dialog covers the editor only: the tabs still answer.
  await page.click('[data-testid=tab] >> nth=0');
  await page.waitForFunction(() => !document.querySelector('[data-testid=doc-unlock-dialog]'));
  await page.click('[data-testid=tab] >> nth=1');
  await page.waitForSelector('[data-testid=doc-unlock-dialog]');

  await page.fill('[data-testid=doc-unlock-input]', 'wrong');
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-testid=doc-unlock-error]');
  assert.equal(await page.textContent('[data-testid=doc-unlock-error]'), 'Wrong password, protection remains');
  assert.match(await page.getAttribute('[data-testid=doc-unlock-input]', 'class'), /error/);
  await page.type('[data-testid=doc-unlock-input]', 'x');
  assert.equal(await page.$('[data-testid=doc-unlock-error]'), null);

  await page.fill('[data-testid=doc-unlock-input]', 'right one');
  await page.click('[data-testid=doc-unlock-submit]');
  await page.waitForFunction(() => !document.querySelector('[data-testid=doc-unlock-dialog]'));
  assert.equal(await page.getAttribute(EDITOR, 'contenteditable'), 'true');
  await page.click(`${EDITOR} > p >> nth=0`);
  await page.keyboard.press('End');
  await page.keyboard.type('!');
  assert.deepEqual(await texts(page), ['Secret plans!', 'More text']);

  // Switching tabs and back does not ask again.
  await page.click('[data-testid=tab] >> nth=0');
  await page.waitForFunction(() => document.querySelector('[data-testid=document-host] .ProseMirror')?.textContent.includes('Open words'));
  await page.click('[data-testid=tab] >> nth=1');
  await page.waitForFunction(() => document.querySelector('[data-testid=document-host] .ProseMirror')?.textContent.includes('Secret plans!'));
  await page.waitForTimeout(200);
  assert.equal(await page.$('[data-testid=doc-unlock-dialog]'), null);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a password set twice alike locks the saved record; a blank one removes the lock', async () => {
  const { page, errors } = await openShell();
  await openVia(page, join(dir, 'other.docx'));
  await page.click('[data-testid=doc-tab-review]');
  await page.click('[data-testid=doc-btn-protect]');
  await page.fill('[data-testid=doc-protect-pwd]', 'abc');
  await page.fill('[data-testid=doc-protect-pwd2]', 'abd');
  assert.equal(await page.isDisabled('[data-testid=doc-protect-ok]'), true);
  await page.fill('[data-testid=doc-protect-pwd2]', 'abc');
  await page.click('[data-testid=doc-protect-ok]');
  await page.waitForFunction(() => !document.querySelector('[data-testid=doc-protect-dialog]'));
  // Still editable in this run; the tab is dirty with the new record.
  await page.waitForSelector('[data-testid=tab][data-active=true] [data-testid=tab-dirty]');
  assert.equal(await page.getAttribute(EDITOR, 'contenteditable'), 'true');
  assert.equal(await page.$('[data-testid=doc-unlock-dialog]'), null);

  await page.click('[data-testid=doc-btn-protect]');
  await page.click('[data-testid=doc-protect-ok]');
  await waitFor(() => page.evaluate(() => document.body.textContent.includes('The editing lock was removed')), 'the removal note');
  assert.deepEqual(errors, []);
  await page.close();
});

test('compare with a file the host reads: exactly the extra paragraph is added, nothing deleted', { skip: noHost }, async () => {
  const { page, files, errors } = await openShell({ dialogAnswers: [join(fixtures, 'extra.docx')] });
  await openVia(page, join(fixtures, 'base.docx'));
  await page.click('[data-testid=doc-tab-review]');
  await page.click('[data-testid=doc-btn-compare]');
  await page.waitForSelector('[data-testid=compare-host] .ProseMirror');
  assert.equal(files.named('OpenFileDialog').length, 1);
  assert.match(await page.textContent('[data-testid=compare-pane]'), /extra\.docx/);
  await waitFor(() => page.$('[data-testid=compare-host] .diff-add'), 'the highlight');
  const added = await page.$$eval('[data-testid=compare-host] .diff-add', (els) => els.map((e) => e.textContent));
  assert.deepEqual(added, ['A new paragraph about hiring.']);
  assert.equal(await page.$$eval('.diff-del', (els) => els.length), 0);
  await page.click('[data-testid=compare-close]');
  await page.waitForFunction(() => !document.querySelector('[data-testid=compare-pane]'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('translate asks first: Cancel sends nothing, OK hands the selection to the system browser once', async () => {
  const opened = [];
  const { page } = await openShell();
  await page.exposeFunction('__noteOpen', (u) => opened.push(u));
  await page.evaluate(() => {
    window.host.runtime.BrowserOpenURL = (u) => window.__noteOpen(u);
    window.open = () => {
      throw new Error('no second web view');
    };
  });
  await openVia(page, join(dir, 'other.docx'));
  await page.click('[data-testid=doc-tab-review]');
  await page.click(`${EDITOR} > p >> nth=0`);
  await page.keyboard.press('End');
  for (let i = 0; i < 5; i++) await page.keyboard.press('Shift+ArrowLeft');
  assert.equal(await page.evaluate(() => String(window.getSelection())), 'words');
  await page.click('[data-testid=doc-btn-translate]');
  await page.waitForSelector('[data-testid=doc-translate-ask]');
  assert.match(await page.textContent('[data-testid=doc-translate-ask]'), /Send 5 characters to translate\.google\.com/);
  await page.click('[data-testid=doc-translate-ask-cancel]');
  await page.waitForTimeout(100);
  assert.deepEqual(opened, []);
  await page.click('[data-testid=doc-btn-translate]');
  await page.click('[data-testid=doc-translate-ask-ok]');
  await waitFor(() => opened.length === 1, 'the browser call');
  await page.waitForTimeout(100);
  assert.equal(opened.length, 1);
  const url = new URL(opened[0]);
  assert.equal(url.protocol, 'https:');
  assert.equal(url.searchParams.get('text'), 'words');
  await page.close();
});
