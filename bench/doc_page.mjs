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

/** Types `count` keys at the caret (End of the clicked paragraph); each key's time from its event to the end of the next frame. */
export async function typeTimed(page, count) {
  await page.keyboard.press('End');
  await page.evaluate(() => {
    window.__keyTimes = [];
    document.addEventListener('keydown', (e) => {
      const t0 = e.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - t0)));
    }, true);
  });
  for (let i = 0; i < count; i++) {
    await page.keyboard.press(i % 6 === 5 ? 'Space' : 'KeyA');
    await page.waitForTimeout(40);
  }
  await page.waitForTimeout(300);
  return page.evaluate(() => window.__keyTimes);
}

/** The review benchmarks' document: `paragraphs` paragraphs, every sixth with a tracked run, every fifteenth a comment, every thirtieth a footnote. */
export function reviewDocument(paragraphs) {
  const words = 'the survey counted households in each district and recorded the water supply roads schools and clinics'.split(' ');
  const text = (i) => Array.from({ length: 36 }, (_, k) => words[(i * 7 + k) % words.length]).join(' ') + '.';
  const blocks = [];
  const comments = [];
  const notes = [];
  for (let i = 0; i < paragraphs; i++) {
    const inline = [{ content: text(i) }];
    if (i % 6 === 1) inline.push({ type: 'track', track: i % 12 === 1 ? 'insert' : 'delete', author: 'Ann', content: ' a tracked phrase' });
    if (i % 15 === 2) {
      const id = `c${i}`;
      inline.push({ content: ' noted', commentId: id });
      comments.push({ id, author: 'Bo', content: `Comment on paragraph ${i}` });
    }
    if (i % 30 === 3) {
      const num = notes.length + 1;
      inline.push({ type: 'footnote', num, content: `Note ${num}` });
      notes.push({ num, inline: [{ content: `Note ${num} text` }] });
    }
    blocks.push({ inline });
  }
  blocks.push({ type: 'footnote_section', items: notes });
  return { meta: { title: 'Bench' }, blocks, comments };
}
