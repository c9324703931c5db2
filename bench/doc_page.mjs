// What the document editor benchmarks share: the generated body text and
// opening the testbed's editor on a document, and typing timed keys.
import { busyPerWindow, pct } from './trace.mjs';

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

/**
 * Types `count` keys (`key`, a space every sixth) at the caret, End of the
 * clicked paragraph, under a Chromium trace. Per key, two figures:
 * `latency`, from the key event's time stamp to the end of the next frame
 * (which includes the wait for that frame, 0-16.7 ms at 60 Hz); and `work`,
 * the renderer main thread's busy time (wall and its own CPU time) from the
 * key event through the end of the frame after which no pagination pass or
 * check is pending. The next key is pressed once that frame has painted.
 * `categories` adds trace categories (a CPU profile, say) to the returned `events`.
 */
export async function typeTimed(page, count, key = 'KeyA', categories = []) {
  await page.keyboard.press('End');
  await page.evaluate(() => {
    window.__keyTimes = [];
    window.__keysDone = 0;
    window.__keyMark = 0;
    if (window.__keyTimer) return;
    window.__keyTimer = true;
    window.addEventListener('keydown', (e) => {
      const t0 = e.timeStamp;
      const n = window.__keyMark++;
      performance.mark(`key-start-${n}`);
      requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - t0)));
      // A task queued from a frame's callbacks runs once that frame has painted.
      const settled = () => requestAnimationFrame(() => setTimeout(() => {
        if (window.__pgStats?.pending) return settled();
        performance.mark(`key-end-${n}`);
        window.__keysDone++;
      }));
      settled();
    }, true);
  });
  const browser = page.context().browser();
  await browser.startTracing(page, { categories: ['devtools.timeline', 'blink.user_timing', ...categories] });
  for (let i = 0; i < count; i++) {
    await page.keyboard.press(i % 6 === 5 ? 'Space' : key);
    await page.waitForFunction((n) => window.__keysDone >= n, i + 1, { polling: 'raf' });
    await page.waitForTimeout(40);
  }
  const trace = JSON.parse((await browser.stopTracing()).toString());
  await page.waitForTimeout(300);
  return { latency: await page.evaluate(() => window.__keyTimes), work: busyPerWindow(trace.traceEvents, 'key-'), events: trace.traceEvents };
}

/** Types `count` keys at the end of the document editor's third paragraph (see typeTimed). */
export async function keystrokesToPaint(page, count, key) {
  await page.click('[data-testid=document-host] .ProseMirror > p:nth-of-type(3)');
  return typeTimed(page, count, key);
}

/** Keys typed by typeTimed, gathered over runs. */
export function keystrokes() {
  return { latency: [], work: [], warm: [] };
}

/** Keys at the start of each typing run: the page's key path runs cold (not yet compiled) in them. */
const COLD_KEYS = 5;

/** Adds one typeTimed result to `into`. */
export function addKeystrokes(into, typed) {
  into.latency.push(...typed.latency);
  into.work.push(...typed.work);
  into.warm.push(...typed.work.slice(COLD_KEYS));
  return into;
}

/** "keystroke to paint" (latency) and "keystroke work" (main thread, wall and CPU) at p50 / p95, for one line of a benchmark. */
export function keystrokeFigures(keys) {
  const ms = (x) => `${x.toFixed(1)} ms`;
  const wall = keys.work.map((w) => w.wall);
  const cpu = keys.work.map((w) => w.cpu);
  return `keystroke to paint p50 ${ms(pct(keys.latency, 50))} / p95 ${ms(pct(keys.latency, 95))}; ` +
    `keystroke work p50 ${ms(pct(wall, 50))} / p95 ${ms(pct(wall, 95))} (CPU p50 ${ms(pct(cpu, 50))} / p95 ${ms(pct(cpu, 95))}; ${keys.work.length} keys)` +
    `; past the first ${COLD_KEYS} keys of each run, work p95 ${ms(pct(keys.warm.map((w) => w.wall), 95))}`;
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
