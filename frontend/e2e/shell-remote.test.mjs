// The built page without a host object: it speaks the HTTP API at its own
// origin. The API here is a small server in the test that answers the routes
// with the host's statuses and JSON.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { launchBrowser, serveStatic, toastSays } from './lib/harness.mjs';

let browser;
let server;
const requests = [];

const DOC = {
  meta: { title: 'Quarterly' },
  blocks: [
    { type: 'paragraph', inline: [{ content: 'Uploaded words', bold: true }] },
    { type: 'textbox', w: 5, h: 2, blocks: [{ type: 'paragraph', inline: [{ content: 'in a box' }] }] },
    { type: 'pagebreak' },
    { kind: 'slide', data: { title: 'raw' } },
  ],
};

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

function json(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8' });
  res.end(JSON.stringify(body));
}

async function api(req, res) {
  const url = new URL(req.url, 'http://x');
  if (!url.pathname.startsWith('/api/')) return false;
  const body = await readBody(req);
  requests.push({ method: req.method, path: url.pathname, type: req.headers['content-type'] || '', body });
  if (req.method === 'POST' && url.pathname === '/api/doc/open') {
    const name = /filename="([^"]*)"/.exec(body.toString('latin1'))?.[1] ?? '';
    if (!body.includes(Buffer.from('PK'))) return json(res, 422, { error: 'read docx: open zip: not a valid zip file' }), true;
    json(res, 200, { document: DOC, warnings: [], path: `/tmp/quillmere-uploads/1_${name}` });
    return true;
  }
  if (req.method === 'POST' && url.pathname === '/api/doc/save') {
    const doc = JSON.parse(body.toString('utf8'));
    const title = doc.meta?.title || 'untitled';
    res.writeHead(200, {
      'Content-Type': 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
      'Content-Disposition': `attachment; filename="${title}.docx"`,
    });
    res.end(Buffer.concat([Buffer.from('PK\x03\x04'), Buffer.alloc(64)]));
    return true;
  }
  res.writeHead(404, { 'Content-Type': 'text/plain' });
  res.end('404 page not found');
  return true;
}

before(async () => {
  server = await serveStatic(undefined, api);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});


test('remote mode: an uploaded .docx becomes a document tab and saves as a download of <title>.docx', async () => {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  assert.equal(await page.textContent('[data-testid=mode-badge]'), 'Remote');
  await page.setInputFiles('[data-testid=file-input]', { name: 'report.docx', mimeType: 'application/octet-stream', buffer: Buffer.from('PK\x03\x04 docx bytes') });
  await page.waitForSelector('[data-testid=document-host] .ProseMirror');
  assert.equal((await page.textContent('[data-testid=tab-label]')), 'Document：report.docx');
  assert.equal(await page.textContent('[data-testid=document-host] .ProseMirror > p:first-child strong'), 'Uploaded words');
  const upload = requests.find((r) => r.path === '/api/doc/open');
  assert.match(upload.type, /^multipart\/form-data; boundary=/);
  assert.match(upload.body.toString('latin1'), /name="file"; filename="report.docx"/);

  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
  assert.equal(download.suggestedFilename(), 'Quarterly.docx');
  const bytes = await readFile(await download.path());
  assert.equal(bytes.subarray(0, 2).toString('latin1'), 'PK');
  await toastSays(page, 'Exported DOCX');
  const save = requests.find((r) => r.path === '/api/doc/save');
  assert.equal(save.type, 'application/json');
  // Sent unchanged: text boxes, page breaks and raw blocks are the host's to decode.
  assert.deepEqual(JSON.parse(save.body.toString('utf8')), DOC);
  // A download leaves the tab as it was.
  assert.equal(await page.textContent('[data-testid=tab-label]'), 'Document：report.docx');
  await context.close();
});

test("remote mode: a 422 upload shows the host's reason in red with the file's name; a .md file is read in the page", async () => {
  const page = await browser.newPage();
  await page.goto(server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  const before = requests.length;
  await page.setInputFiles('[data-testid=file-input]', { name: 'broken.docx', mimeType: 'application/octet-stream', buffer: Buffer.from('not a zip') });
  await page.waitForSelector('[data-testid=open-error]');
  assert.equal(await page.textContent('[data-testid=open-error-title]'), 'Could not open broken.docx');
  assert.equal(await page.textContent('[data-testid=open-error-reason]'), 'not a valid zip file');
  assert.equal(await page.$('[data-testid=tab]'), null);
  assert.equal(requests.length, before + 1);

  await page.setInputFiles('[data-testid=file-input]', { name: 'notes.md', mimeType: 'text/markdown', buffer: Buffer.from('# My own notes\n\n你好\n') });
  await page.waitForSelector('[data-testid=md-source]');
  assert.equal(await page.inputValue('[data-testid=md-source]'), '# My own notes\n\n你好\n');
  assert.equal(requests.length, before + 1); // no upload for text files
  assert.equal(await page.$('[data-testid=tab-dirty]'), null);
  await page.setInputFiles('[data-testid=file-input]', { name: 'page.html', mimeType: 'text/html', buffer: Buffer.from('<h1>Mine</h1>') });
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=tab]').length === 2);
  assert.equal(await page.inputValue('[data-testid=md-source]'), '<h1>Mine</h1>');
  await page.close();
});
