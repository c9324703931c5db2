import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveStatic } from './lib/harness.mjs';

let browser;
let server;
before(async () => {
  server = await serveStatic();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test('the built page loads with its title, vendor scripts and no errors', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url + '/', { waitUntil: 'load' });
  assert.equal(await page.title(), 'Quillmere - 跨平台办公套件');
  await page.waitForSelector('#root *');
  const text = await page.textContent('#root');
  assert.match(text, /Quillmere/);
  const vendors = await page.evaluate(() => ({
    marked: typeof window.marked, hljs: typeof window.hljs, katex: typeof window.katex,
    autoRender: typeof window.renderMathInElement,
  }));
  assert.deepEqual(vendors, { marked: 'object', hljs: 'object', katex: 'object', autoRender: 'function' });
  assert.deepEqual(errors, []);
  await page.close();
});
