// What the document editor benchmarks share: the generated body text and
// opening the testbed's editor on a document.

const WORDS = 'the survey counted households in each district and recorded the water supply roads schools and clinics'.split(' ');

/** Forty words of survey text, varied by `i`. */
export const surveyText = (i) => Array.from({ length: 40 }, (_, k) => WORDS[(i * 7 + k) % WORDS.length]).join(' ') + '.';

/** A new page with the testbed's document editor holding `doc`, once at least `blocks` top-level blocks show. */
export async function openDocEditor(browser, server, doc, blocks) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`${server.url}/?demo=doc-editor`);
  await page.waitForFunction(() => window.__docEditor?.handle?.view);
  await page.evaluate((d) => window.__docEditor.load(d), doc);
  await page.waitForFunction((n) => document.querySelector('[data-testid=document-host] .ProseMirror').childElementCount >= n, blocks, { timeout: 120000 });
  return page;
}
