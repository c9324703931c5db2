// Spelling marks and style definitions against the real host, in Chromium in
// remote mode (the built page served with /api forwarded): the host's
// offsets after an emoji and a CJK Extension B character place the marks,
// the panel's jump selects a word split across formatting, a keystroke clears
// them; styles applied, edited and created in the gallery go out with the
// save and come back from the saved .docx.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir, launchBrowser, serveStatic, toastSays, waitFor } from './lib/harness.mjs';
import { bannerPort, forwardTo, hasDisplay, hostExe, makeProfile, startHost, stopHost } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'spelling.docx');
const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
const EDITOR = '[data-testid=document-host] .ProseMirror';
// Nothing warms the dictionaries: the first check over HTTP loads them, as an
// agent or a remote page that never touches the bindings would see it.

let host;
let profile;
let server;
let browser;

before(async () => {
  if (skip) return;
  profile = makeProfile();
  host = startHost(profile, { args: ['--new-window'] });
  const port = await waitFor(() => bannerPort(host), 'the host banner');
  server = await serveStatic(undefined, forwardTo(port));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await stopHost(host);
});

async function openFixture(page) {
  await page.goto(server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  await page.setInputFiles('[data-testid=file-input]', fixture);
  await page.waitForSelector(EDITOR);
  await page.waitForFunction(() => document.querySelector('.ProseMirror')?.textContent.includes('wrold'));
}

const marks = (page) => page.$$eval('.spell-error', (els) => els.map((e) => [e.textContent, !!e.closest('strong') || !!e.querySelector('strong')]));

test('the host\'s offsets place the marks; the panel\'s jump selects the word; a keystroke clears them', { skip, timeout: 90000 }, async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await openFixture(page);
  await page.click('[data-testid=doc-tab-review]');
  const checked = page.waitForResponse((r) => r.url().includes('/api/dict/check'));
  await page.click('[data-testid=document-spellcheck]');
  const answer = await checked;
  const sent = new URL(answer.url()).searchParams.get('text');
  assert.equal(sent, '😀 teh Tehran 𠀀 wrold\nSecond line.');
  // The host counts code points: the emoji and the Extension B character are one each.
  const errors = (await answer.json()).errors.map((e) => [e.word, e.start, e.end]);
  assert.deepEqual(errors, [['teh', 2, 5], ['wrold', 15, 20]]);
  await page.waitForSelector('.spell-error');
  assert.deepEqual(await marks(page), [['teh', false], ['wr', true], ['old', false]]);

  await page.click('[data-testid=spell-badge]');
  await page.click('[data-testid=spell-row] >> nth=1');
  assert.equal(await page.evaluate(() => window.getSelection().toString()), 'wrold');

  await page.keyboard.press('End');
  await page.keyboard.type('s');
  await page.waitForFunction(() => !document.querySelector('.spell-error'));
  assert.deepEqual(pageErrors, []);
  await page.close();
});

test('styles from the gallery go out with the save and come back from the saved .docx', { skip, timeout: 90000 }, async () => {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  page.on('dialog', (d) => d.accept('Memo 3'));
  await openFixture(page);
  const caretIn = (text) =>
    page.evaluate((t) => {
      const el = [...document.querySelectorAll('.ProseMirror > *')].find((e) => e.textContent.includes(t));
      const r = document.createRange();
      r.selectNodeContents(el);
      r.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
      el.closest('.ProseMirror').focus();
    }, text);
  const gallery = async () => {
    await page.click('[data-testid=doc-btn-styleGallery]');
    await page.waitForSelector('[data-testid=style-gallery]');
  };
  // "Heading 2" on the first paragraph, a new "Memo 3" on the second, then "Memo 3" made red.
  await caretIn('wrold');
  await gallery();
  await page.click('[data-testid=style-row][data-style-name="Heading 2"]');
  await caretIn('Second line.');
  await gallery();
  await page.click('[data-testid=style-new]');
  await page.waitForSelector('[data-testid=style-gallery]', { state: 'detached' });
  await gallery();
  await page.click('[data-testid=style-row][data-style-name="Memo 3"] [data-testid=style-edit]');
  await page.$eval('[data-testid=style-edit-color]', (e) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, '#c00000');
    e.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.click('[data-testid=style-edit-save]');
  await page.click('[data-testid=style-gallery-close]');

  const saved = page.waitForRequest((r) => r.url().endsWith('/api/doc/save'));
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
  await toastSays(page, 'Exported DOCX');
  const sentDoc = JSON.parse((await saved).postData()).document ?? JSON.parse((await saved).postData());
  assert.deepEqual(sentDoc.styles, [
    { name: 'Memo 3', type: 'paragraph', props: { outlineLevel: 3, bold: false, italic: false, color: '#c00000', align: 'left' } },
  ]);
  assert.deepEqual(sentDoc.blocks.slice(0, 2).map((b) => [b.level ?? 0, b.style ?? '']), [[2, 'Heading 2'], [3, 'Memo 3']]);

  // The saved file, as python-docx reads it.
  const file = await download.path();
  const facts = spawnSync('/usr/bin/python3', ['-c', `
import docx, json, sys
d = docx.Document(sys.argv[1])
out = []
for p in d.paragraphs:
    runs = [(r.text, bool(r.bold), str(r.font.color.rgb) if r.font.color and r.font.color.type else '') for r in p.runs]
    out.append([p.style.name, p.text, runs])
print(json.dumps(out))
`, file], { encoding: 'utf8' });
  assert.equal(facts.status, 0, facts.stderr);
  // (The editor keeps an empty paragraph after a closing heading.)
  const paras = JSON.parse(facts.stdout).filter((p) => p[1]);
  assert.deepEqual(paras.map((p) => [p[0], p[1]]), [['Heading 2', '😀 teh Tehran 𠀀 wrold'], ['Heading 3', 'Second line.']]);
  // The styles' character formatting is in the runs.
  assert.ok(paras[0][2].every((r) => r[1] && r[2] === '1F2937'), JSON.stringify(paras[0][2]));
  assert.ok(paras[1][2].every((r) => !r[1] && r[2] === 'C00000'), JSON.stringify(paras[1][2]));
  await context.close();
});
