// Remote mode against the real host: the built page served on loopback with
// /api forwarded to a running build/quillmere, as `vite preview` does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { frontendDir, launchBrowser, toastSays } from './lib/harness.mjs';
import { hasDisplay, hostExe, startServedHost, stopHost } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'pandoc.docx');
const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;

let host;
let server;
let browser;

before(async () => {
  if (skip) return;
  ({ host, server } = await startServedHost());
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await stopHost(host);
});


test('remote mode over the real host: upload a .docx, download it saved, a 422 shows its reason in red', { skip }, async () => {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  const opened = page.waitForResponse((r) => r.url().endsWith('/api/doc/open'));
  await page.setInputFiles('[data-testid=file-input]', fixture);
  const answer = await (await opened).json();
  assert.equal((await opened).status(), 200);
  await page.waitForSelector('[data-testid=document-host] .ProseMirror');
  assert.equal(await page.textContent('[data-testid=tab-label]'), 'Document：pandoc.docx');

  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
  assert.equal(download.suggestedFilename(), `${answer.document?.meta?.title || 'untitled'}.docx`);
  const bytes = await readFile(await download.path());
  assert.equal(bytes.subarray(0, 2).toString('latin1'), 'PK');
  await toastSays(page, 'Exported DOCX');

  await page.setInputFiles('[data-testid=file-input]', { name: 'broken.docx', mimeType: 'application/octet-stream', buffer: Buffer.from('not a zip at all') });
  await page.waitForSelector('[data-testid=open-error]');
  assert.equal(await page.textContent('[data-testid=open-error-title]'), 'Could not open broken.docx');
  assert.equal(await page.textContent('[data-testid=open-error-reason]'), 'not a zip archive');
  assert.equal((await page.$$('[data-testid=tab]')).length, 1);
  await context.close();
});
