// What the pagination benchmarks share: the testbed's document editor in
// Chromium, waiting for the engine to settle, the caret on the middle page,
// and keystroke-to-paint times.
import { readFileSync } from 'node:fs';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { installHost } from '../frontend/e2e/lib/hostDouble.mjs';

/** A page with the testbed's document editor, its engine running and the fonts loaded. */
export async function openPaginationPage(browser, server) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await installHost(page, async () => null, ['LogError']);
  await page.goto(`${server.url}/?demo=doc-editor`);
  await page.waitForFunction(() => window.__docEditor?.handle?.view && window.__pgStats);
  await page.evaluate(() => document.fonts.ready);
  // The breaks depend on KaTeX_Main's metrics; without the built page's vendor
  // fonts the browser falls back silently and every figure is of another layout.
  const faces = await page.evaluate(async () => (await document.fonts.load('20px KaTeX_Main').catch(() => [])).length);
  if (!faces) throw new Error('KaTeX_Main is not served: run `npm run build` in frontend/ (its vendor fonts go into dist/vendor)');
  return page;
}

/** Resolves once 30 frames in a row found no pass or check pending. */
export const settle = (page) =>
  page.evaluate(async () => {
    let quiet = 0;
    while (quiet < 30) {
      await new Promise((r) => requestAnimationFrame(r));
      quiet = window.__pgStats.pending ? 0 : quiet + 1;
    }
  });

/** Puts the caret at the end of the first block of `type` (its first text block) on the middle page of `pages`. */
export function caretAtMiddle(page, pages, type) {
  return page.evaluate(
    ([count, kind]) => {
      const view = window.__docEditor.handle.view;
      const bp = window.__pgStats.blockPages;
      const mid = Math.floor(count / 2);
      let pos = -1;
      let found = -1;
      view.state.doc.forEach((node, offset, i) => {
        if (found >= 0 || !(bp[i] >= mid) || node.type.name !== kind) return;
        found = i;
        if (node.isTextblock && node.textContent.length) pos = offset + 1 + node.content.size;
        node.descendants((n, p) => {
          if (pos < 0 && n.isTextblock && n.textContent.length) pos = offset + 1 + p + 1 + n.content.size;
          return pos < 0;
        });
      });
      if (pos < 0) throw new Error(`no ${kind} with text from page ${mid} on (${bp.length} block pages, last ${bp.at(-1)})`);
      const Sel = view.state.selection.constructor;
      view.dispatch(view.state.tr.setSelection(Sel.near(view.state.doc.resolve(pos), -1)).scrollIntoView());
      view.focus();
      return { block: found, page: bp[found] };
    },
    [pages, type],
  );
}

/**
 * Records in `window.__lat`, for every key, the time from its event to the
 * painted end of the first frame after which no pass or check is pending (a
 * task queued from a frame's callbacks runs once that frame has painted).
 */
export const watchKeyToPaint = (page) =>
  page.evaluate(() => {
    window.__lat = [];
    window.addEventListener('keydown', (e) => {
      const t = e.timeStamp;
      const loop = () => requestAnimationFrame(() => setTimeout(() => (window.__pgStats.pending ? loop() : window.__lat.push(performance.now() - t))));
      loop();
    });
  });

/**
 * Types key `i` of the benchmark's sequence (a space every ninth) and waits for its time.
 * The wait for the last key's time ends in a frame's callbacks, so a key pressed at once
 * would always come at the same point of a frame, and every key would wait about as long
 * for its frame (12 or 17 ms, by run). Keys typed by hand come at any point: each key
 * is put off by 0-16 ms, the seventeen offsets taken in turn.
 */
export async function typeKey(page, i) {
  await page.waitForTimeout((i * 7) % 17);
  await page.keyboard.press(i % 9 === 8 ? 'Space' : 'KeyE');
  await page.waitForFunction((n) => window.__lat.length >= n, i + 1);
}

/** The testbed server, a browser and the page with the model file's document paginated and settled. */
export async function openModelPaginated(modelFile) {
  const opened = JSON.parse(readFileSync(modelFile, 'utf8'));
  const server = await serveTestbed();
  const browser = await launchBrowser();
  const page = await openPaginationPage(browser, server);
  await page.evaluate((doc) => window.__docEditor.load(doc), opened.document);
  await page.waitForFunction(() => window.__pgStats.pageCount > 1, null, { timeout: 600000 });
  await settle(page);
  return { server, browser, page };
}
