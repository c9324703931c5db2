import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { launchBrowser, serveTestbed, frontendDir } from './lib/harness.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'pdf', 'three-pages.pdf');
let browser;
let server;

before(async () => {
  const pdf = await readFile(fixture);
  server = await serveTestbed(async (req, res) => {
    if (req.url === '/fixtures/three-pages.pdf') {
      res.writeHead(200, { 'Content-Type': 'application/pdf' });
      res.end(pdf);
      return true;
    }
    if (req.url === '/fixtures/not-a-pdf.pdf') {
      res.writeHead(200, { 'Content-Type': 'application/pdf' });
      res.end('this is plain text, not a PDF');
      return true;
    }
    return false;
  });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function openViewer(file) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  // Records the options pdf.js receives.
  await page.addInitScript(() => {
    let lib;
    Object.defineProperty(window, 'pdfjsLib', {
      configurable: true,
      get: () => lib,
      set: (v) => {
        lib = new Proxy(v, {
          get(target, key) {
            if (key !== 'getDocument') return target[key];
            return (params) => {
              window.__getDocumentParams = params;
              return target.getDocument(params);
            };
          },
        });
      },
    });
  });
  await page.goto(`${server.url}/?demo=pdf-viewer&file=${encodeURIComponent(file)}`);
  return page;
}

test('a 3-page PDF opens with page boxes, neighbour canvases, thumbnails and safe options', async () => {
  const page = await openViewer('/fixtures/three-pages.pdf');
  await page.waitForSelector('[data-testid=pdf-status]');
  assert.match(await page.textContent('[data-testid=pdf-status]'), /Page 1 of 3/);
  assert.equal(await page.locator('[data-page-box]').count(), 3);
  await page.waitForFunction(() => document.querySelectorAll('[data-page-box] canvas').length === 2);
  const drawn = await page.$$eval('[data-page-box] canvas', (cs) => cs.map((c) => c.dataset.page));
  assert.deepEqual(drawn.sort(), ['1', '2']);
  await page.waitForFunction(() => document.querySelectorAll('[data-thumb]').length === 3);
  const params = await page.evaluate(() => window.__getDocumentParams);
  assert.equal(params.isEvalSupported, false);
  // Per-page sizes: page 2 is landscape.
  const box2 = await page.locator('[data-page-box="2"]').boundingBox();
  assert.ok(box2.width > box2.height);
  await page.close();
});

test('zoom stops at 300 % and 40 %; reset shows 120 %; page field and End key', async () => {
  const page = await openViewer('/fixtures/three-pages.pdf');
  await page.waitForSelector('[data-testid=pdf-zoom]');
  const zoom = () => page.textContent('[data-testid=pdf-zoom]');
  assert.equal(await zoom(), '120%');
  for (let i = 0; i < 12; i++) if (await page.isEnabled('[data-testid=pdf-zoom-in]')) await page.click('[data-testid=pdf-zoom-in]');
  assert.equal(await zoom(), '300%');
  assert.equal(await page.isDisabled('[data-testid=pdf-zoom-in]'), true);
  for (let i = 0; i < 16; i++) if (await page.isEnabled('[data-testid=pdf-zoom-out]')) await page.click('[data-testid=pdf-zoom-out]');
  assert.equal(await zoom(), '40%');
  assert.equal(await page.isDisabled('[data-testid=pdf-zoom-out]'), true);
  await page.click('[data-testid=pdf-zoom-reset]');
  assert.equal(await zoom(), '120%');

  // Arrow keys do nothing while the page field has the focus.
  await page.click('[data-testid=pdf-page-field]');
  await page.keyboard.press('ArrowRight');
  assert.match(await page.textContent('[data-testid=pdf-status]'), /Page 1 of 3/);
  // The jump's smooth scroll passes page 2 on its way; the status never shows it.
  await page.evaluate(() => {
    window.__statuses = new Set();
    const status = document.querySelector('[data-testid=pdf-status]');
    new MutationObserver(() => window.__statuses.add(status.textContent)).observe(status, { subtree: true, childList: true, characterData: true });
  });
  await page.fill('[data-testid=pdf-page-field]', '3');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /Page 3 of 3/.test(document.querySelector('[data-testid=pdf-status]').textContent));
  // Until the scroll has settled.
  await page.waitForFunction(() => new Promise((resolve) => {
    const el = document.querySelector('[data-testid=pdf-scroll]');
    const top = el.scrollTop;
    setTimeout(() => resolve(top > 0 && el.scrollTop === top), 300);
  }), null, { polling: 100 });
  assert.deepEqual([...await page.evaluate(() => [...window.__statuses])].filter((s) => !/Page 3 of 3/.test(s)), []);
  // What is typed into the page field stays while the view scrolls under it.
  await page.fill('[data-testid=pdf-page-field]', '2');
  await page.$eval('[data-testid=pdf-scroll]', (el) => { el.scrollTop = 0; });
  await page.waitForFunction(() => /Page 1 of 3/.test(document.querySelector('[data-testid=pdf-status]').textContent));
  assert.equal(await page.inputValue('[data-testid=pdf-page-field]'), '2');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /Page 2 of 3/.test(document.querySelector('[data-testid=pdf-status]').textContent));
  await page.fill('[data-testid=pdf-page-field]', 'abc');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /Page 1 of 3/.test(document.querySelector('[data-testid=pdf-status]').textContent));
  await page.fill('[data-testid=pdf-page-field]', '9');
  await page.keyboard.press('Enter');
  assert.match(await page.textContent('[data-testid=pdf-status]'), /Page 1 of 3/);
  await page.click('[data-testid=pdf-scroll]');
  await page.keyboard.press('End');
  await page.waitForFunction(() => /Page 3 of 3/.test(document.querySelector('[data-testid=pdf-status]').textContent));
  await page.close();
});

test('bytes that are not a PDF show the failure text and only the open button', async () => {
  const page = await openViewer('/fixtures/not-a-pdf.pdf');
  await page.waitForSelector('[data-testid=pdf-error]');
  assert.match(await page.textContent('[data-testid=pdf-error]'), /Failed to load PDF/);
  assert.equal(await page.locator('[data-testid=pdf-zoom-in]').count(), 0);
  assert.equal(await page.locator('[data-testid=pdf-open]').count(), 1);
  await page.close();
});

test('printing a 3-page file puts every page on its own sheet', async () => {
  const page = await openViewer('/fixtures/three-pages.pdf');
  await page.waitForSelector('[data-testid=pdf-print]');
  await page.evaluate(() => { window.__prints = 0; window.print = () => { window.__prints++; }; });
  await page.click('[data-testid=pdf-print]');
  await page.click('[data-testid=print-print]');
  await page.waitForFunction(() => window.__prints === 1, null, { timeout: 10000 });
  assert.equal(await page.locator('.qm-pdf-print-page').count(), 3);
  const pdf = await page.pdf({ preferCSSPageSize: true });
  const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  assert.equal(pages, 3);
  await page.close();
});
