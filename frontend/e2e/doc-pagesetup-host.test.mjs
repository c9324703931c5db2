// A document set up in the editor (Letter, 2 cm margins, header, footer,
// "Page {n} of {total}" with a first page of its own, automatic contents)
// saved through the real host's writer and read by other tools: python-docx,
// LibreOffice and pdftotext, the host's own reader, and the editor again.
// First in remote mode over the real host, then in the real window with Ctrl+S.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir, launchBrowser, libreOfficeProfile, waitFor } from './lib/harness.mjs';
import {
  focusHostWindow, hasDisplay, hostExe, makeProfile, readText, saveByKeys, startHost, startServedHost, stopAll, stopHost, windowTestSkip,
} from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'setup.docx');
const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;

let served;
let browser;
before(async () => {
  if (skip) return;
  served = await startServedHost();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await served?.server?.close();
  await stopHost(served?.host);
  await stopAll();
});

const EDITOR = '[data-testid=document-host] .ProseMirror';
const facts = (file) => {
  const r = spawnSync('/usr/bin/python3', [join(frontendDir, 'e2e', 'lib', 'docx_facts.py'), file], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
};

/** What python-docx must read from the set-up, saved either way. */
function checkSaved(saved) {
  assert.deepEqual(saved.page, [12240, 15840]);
  assert.deepEqual(saved.margins, [1140, 1140, 1140, 1140]);
  assert.equal(saved.header, 'Quarterly report');
  assert.equal(saved.firstPageHeader, 'Quarterly report');
  assert.equal(saved.footerTexts[0], 'Confidential');
  assert.match(saved.footerTexts[1], /^Page \S* of \S*$/);
  assert.equal(saved.firstPageFooterTexts[0], 'Confidential');
  assert.equal(saved.differentFirstPage, true);
  const toc = saved.paragraphs.filter((p) => /^toc 1$/i.test(p.style));
  assert.deepEqual(toc.map((p) => p.text), ['1  Alpha\t2', '2  Beta\t3']);
}

test('set up in the editor in remote mode, saved as .docx: python-docx, LibreOffice, the reader and the editor agree', { skip, timeout: 240000 }, async () => {
  const work = mkdtempSync(join(served.profile.root, 'setup-'));
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const answers = [];
  page.on('dialog', (d) => d.accept(answers.shift() ?? ''));
  await page.goto(served.server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  await page.setInputFiles('[data-testid=file-input]', fixture);
  await page.waitForSelector(`${EDITOR} h1`);

  await page.click('[data-testid=doc-tab-layout]');
  await page.click('[data-testid=doc-btn-paperSize]');
  await page.click('[data-testid=doc-paperSize-Letter]');
  answers.push('2,2,2,2');
  await page.click('[data-testid=doc-btn-margins]');
  await page.click('[data-testid=doc-btn-header]');
  await page.fill('[data-testid=doc-hf-text]', 'Quarterly report');
  await page.click('[data-testid=doc-hf-ok]');
  await page.click('[data-testid=doc-btn-footer]');
  await page.fill('[data-testid=doc-hf-text]', 'Confidential');
  await page.click('[data-testid=doc-hf-ok]');
  await page.click('[data-testid=doc-btn-pageNum]');
  await page.check('[data-testid=doc-pn-enabled]');
  await page.selectOption('[data-testid=doc-pn-format]', 'Page {n} of {total}');
  await page.check('[data-testid=doc-pn-first]');
  await page.click('[data-testid=doc-pn-ok]');
  await page.click(`${EDITOR} > p:first-child`);
  await page.click('[data-testid=doc-tab-insert]');
  await page.click('[data-testid=doc-btn-autoToc]');
  const pages = () => page.$$eval(`${EDITOR} .qm-toc-page`, (els) => els.map((e) => e.textContent).join());
  await waitFor(async () => (await pages()) === '2,3', 'contents page numbers', 15000);
  assert.deepEqual(await page.$$eval('[data-testid=page-number]', (els) => els.map((e) => e.textContent)), ['Page 2 of 3', 'Page 3 of 3']);

  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
  const file = join(work, 'setup.docx');
  writeFileSync(file, readFileSync(await download.path()));
  checkSaved(facts(file));

  // LibreOffice lays the pages out itself: header and footer on each, no number on page 1.
  const lo = mkdtempSync(join(work, 'lo-'));
  const conv = spawnSync('soffice', ['--headless', libreOfficeProfile(lo), '--convert-to', 'pdf', '--outdir', lo, file],
    { encoding: 'utf8', timeout: 120000, env: { ...process.env, HOME: lo } });
  assert.equal(conv.status, 0, conv.stderr);
  const pdf = join(lo, 'setup.pdf');
  const pageText = (n) => spawnSync('pdftotext', ['-layout', '-f', String(n), '-l', String(n), pdf, '-'], { encoding: 'utf8' }).stdout;
  const texts = [1, 2, 3].map(pageText);
  for (const t of texts) {
    assert.match(t, /Quarterly report/);
    assert.match(t, /Confidential/);
  }
  assert.doesNotMatch(texts[0], /Page \d/);
  assert.match(texts[1], /Page 2 of 3/);
  assert.match(texts[2], /Page 3 of 3/);

  // The host's reader gives the set-up back; a second save and reopen changes none of it.
  const open = async (path) => (await (await fetch(`${served.server.url}/api/doc/local?path=${encodeURIComponent(path)}`)).json()).document;
  const first = await open(file);
  const kept = (d) => ({ pageSetup: d.pageSetup, header: d.header?.text, footer: d.footer?.text, format: d.pageNumber?.format, firstPageDifferent: d.pageNumber?.firstPageDifferent });
  assert.deepEqual(kept(first), {
    pageSetup: { widthTwips: 12240, heightTwips: 15840, marginTop: 1140, marginRight: 1140, marginBottom: 1140, marginLeft: 1140 },
    header: 'Quarterly report',
    footer: 'Confidential',
    format: 'Page {n} of {total}',
    firstPageDifferent: true,
  });
  const again = await fetch(`${served.server.url}/api/doc/save`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(first) });
  assert.equal(again.status, 200);
  const file2 = join(work, 'again.docx');
  writeFileSync(file2, Buffer.from(await again.arrayBuffer()));
  assert.deepEqual(kept(await open(file2)), kept(first));

  // Reopened in the editor, "update contents" replaces the contents in place.
  await page.setInputFiles('[data-testid=file-input]', file2);
  await waitFor(async () => (await page.$$('[data-testid=tab]')).length === 2, 'the second tab');
  await page.waitForSelector(`${EDITOR} h1`);
  await page.click(`${EDITOR} h1 >> nth=1`);
  await page.click('[data-testid=doc-tab-insert]');
  await page.click('[data-testid=doc-btn-updateToc]');
  await waitFor(async () => (await pages()) === '2,3', 'updated contents', 15000);
  const blocks = await page.$$eval(`${EDITOR} > *`, (els) => els.map((e) => e.textContent));
  assert.equal(blocks.filter((t) => t === 'Contents').length, 1);
  assert.equal(blocks.filter((t) => /Alpha\s*2$|Alpha2$/.test(t)).length, 1);
  await context.close();
});

// In the real window: the page-side script sets the document up through the
// ribbon and dialogs, then Ctrl+S saves it in place.
const SETUP = `(function () {
  const log = (m) => window.host.App.LogError(m);
  const q = (s) => document.querySelector(s);
  const wait = (fn, n = 300) => new Promise((res, rej) => (function poll(k) { const v = fn(); if (v) res(v); else if (k > 0) setTimeout(() => poll(k - 1), 100); else rej(new Error('timed out')); })(n));
  const click = async (s) => (await wait(() => q(s))).click();
  const setValue = async (s, v) => {
    const el = await wait(() => q(s));
    const proto = el.tagName === 'SELECT' ? HTMLSelectElement.prototype : el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, v);
    el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
  };
  window.prompt = () => '2,2,2,2';
  (async () => {
    await wait(() => q('[data-testid=document-host] .ProseMirror h1'));
    await click('[data-testid=doc-tab-layout]');
    await click('[data-testid=doc-btn-paperSize]');
    await click('[data-testid=doc-paperSize-Letter]');
    await click('[data-testid=doc-btn-margins]');
    for (const [kind, text] of [['header', 'Quarterly report'], ['footer', 'Confidential']]) {
      await click('[data-testid=doc-btn-' + kind + ']');
      await setValue('[data-testid=doc-hf-text]', text);
      await click('[data-testid=doc-hf-ok]');
    }
    await click('[data-testid=doc-btn-pageNum]');
    await click('[data-testid=doc-pn-enabled]');
    await setValue('[data-testid=doc-pn-format]', 'Page {n} of {total}');
    await click('[data-testid=doc-pn-first]');
    await click('[data-testid=doc-pn-ok]');
    // The caret is still at the start: the contents follow the first paragraph.
    await click('[data-testid=doc-tab-insert]');
    await click('[data-testid=doc-btn-autoToc]');
    await wait(() => [...document.querySelectorAll('.qm-toc-page')].map((e) => e.textContent).join() === '2,3');
    q('[data-testid=document-host] .ProseMirror').focus();
    log('E2E_READY');
    (function toast(m) {
      const t = q('[data-testid=toast]');
      if (t && /Saved|failed/i.test(t.textContent)) log('E2E_TOAST: ' + t.textContent);
      else if (m > 0) setTimeout(() => toast(m - 1), 100);
    })(600);
  })().catch((e) => log('E2E_FAIL: ' + e.message));
})();`;

test('the same set-up in the real window, saved in place with Ctrl+S, reads back in python-docx', { skip: windowTestSkip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'setup.docx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: SETUP });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().some((l) => l === 'E2E_READY' || l.startsWith('E2E_FAIL')) || host.exit, 'the set-up', 90000);
  assert.equal(lines().find((l) => l.startsWith('E2E_FAIL')), undefined);
  await focusHostWindow(host);
  assert.equal(await saveByKeys(lines), 'E2E_TOAST: Saved: setup.docx');
  await stopHost(host);
  checkSaved(facts(file));
});
