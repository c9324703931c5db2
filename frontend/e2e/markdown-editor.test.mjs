import { test } from 'node:test';
import assert from 'node:assert/strict';
import { testbedSession } from './lib/harness.mjs';

const session = testbedSession();

async function openEditor(text, mode = 'markdown') {
  const page = await session.browser.newPage({ viewport: { width: 1300, height: 800 } });
  const alerts = [];
  page.on('dialog', async (d) => { alerts.push(d.message()); await d.dismiss(); });
  await page.addInitScript((t) => {
    window.__mdInitial = t;
    window.__pwned = 0;
  }, text);
  await page.goto(`${session.server.url}/?demo=markdown-editor&mode=${mode}`);
  await page.waitForSelector('[data-testid=md-preview]');
  return { page, alerts };
}

test('formulas, heading ids and the contents panel', async () => {
  const src = [
    '# 你好 世界',
    '## Hello, World!',
    '$$',
    'a +',
    '   b',
    '$$',
    'inline $x  +  y$ here',
    '```',
    '# not a heading',
    '```',
    '### Last ###',
  ].join('\n');
  const { page } = await openEditor(src);
  await page.waitForSelector('.markdown-preview .katex');
  assert.equal(await page.locator('.markdown-preview .katex-display').count(), 1);
  assert.equal(await page.locator('.markdown-preview .katex').count(), 2);
  const inline = await page.$$eval('.markdown-preview annotation', (as) => as.map((a) => a.textContent));
  assert.deepEqual(inline, ['a + b', 'x + y']);
  assert.equal(await page.locator('#hello-world').count(), 1);
  assert.equal(await page.locator('[id="你好-世界"]').count(), 1);
  const toc = await page.$$eval('[data-toc-id]', (bs) => bs.map((b) => b.dataset.tocId));
  assert.deepEqual(toc, ['你好-世界', 'hello-world', 'last']);
  // Tab replaces the selection with two spaces.
  await page.click('[data-testid=md-source]');
  await page.evaluate(() => { const a = document.querySelector('[data-testid=md-source]'); a.setSelectionRange(0, 1); });
  await page.keyboard.press('Tab');
  assert.ok((await page.inputValue('[data-testid=md-source]')).startsWith('   你好'));
  await page.close();
});

test('formula backslashes reach KaTeX: a matrix keeps its rows, braces and thin spaces stay', async () => {
  const src = [
    '$$\\begin{pmatrix}a\\\\b\\end{pmatrix}$$',
    '',
    'set $\\{x \\mid x>0\\}$ and $a\\,b$',
  ].join('\n');
  const { page } = await openEditor(src);
  await page.waitForSelector('.markdown-preview .katex-display');
  const shown = await page.$$eval('.markdown-preview annotation', (as) => as.map((a) => a.textContent));
  assert.deepEqual(shown, ['\\begin{pmatrix}a\\\\b\\end{pmatrix}', '\\{x \\mid x>0\\}', 'a\\,b']);
  // Two rows of one entry each, drawn by KaTeX (no error text in red).
  const rows = await page.$$eval('.markdown-preview .katex-display math mtr', (trs) => trs.map((tr) => tr.textContent));
  assert.deepEqual(rows, ['a', 'b']);
  assert.equal(await page.locator('.markdown-preview .katex-error').count(), 0);
  await page.close();
});

const HOSTILE = [
  '<script>window.__pwned++; alert(1)</script>',
  '<img src=x onerror="window.__pwned++">',
  '<img/onerror="window.__pwned++" src=y>',
  '<a href="JaVaScRiPt:window.__pwned++">mixed case</a>',
  '<a href="&#106;avascript:window.__pwned++">entities</a>',
  '<a href="jav&#x09;ascript:window.__pwned++">tab inside</a>',
  '<iframe srcdoc="<script>parent.__pwned++</script>"></iframe>',
  '[md link](javascript:window.__pwned++)',
  '<a href="data:text/html,<script>alert(1)</script>">data</a>',
  '<svg><script>window.__pwned++</script></svg>',
  '<form action="javascript:window.__pwned++"><button>go</button></form>',
  '- [ ] task',
  '<a href="#hello">fragment</a>',
].join('\n\n');

test('hostile markup runs no script, before and after clicking every link (Markdown and HTML modes)', async () => {
  for (const mode of ['markdown', 'html']) {
    const { page, alerts } = await openEditor(HOSTILE, mode);
    await page.waitForTimeout(300);
    if (mode === 'markdown') {
      for (const a of await page.$$('.markdown-preview a')) await a.click();
      assert.equal(await page.locator('.markdown-preview input, .markdown-preview iframe, .markdown-preview script').count(), 0);
      const hrefs = await page.$$eval('.markdown-preview a', (as) => as.map((a) => a.getAttribute('href')));
      assert.ok(hrefs.every((h) => h === null || /^(#|https?:|mailto:)/.test(h) || !h.includes(':')), hrefs.join(' '));
    } else {
      const frame = page.frameLocator('[data-testid=md-html-frame]');
      for (const a of await frame.locator('a').all()) await a.click({ timeout: 2000 }).catch(() => {});
      assert.equal(await page.getAttribute('[data-testid=md-html-frame]', 'sandbox'), '');
    }
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.__pwned), 0, mode);
    assert.deepEqual(alerts, [], mode);
    assert.match(page.url(), /demo=markdown-editor/);
    await page.close();
  }
});
