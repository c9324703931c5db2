// Accept all and typing in the page shell (production build), where every
// document the editor emits also redraws the shell around it (tab strip with
// the dirty marks, status bar with the counts). The review benchmark's
// document is opened as the start-up file through a double of the bound host
// object. Measured per press or key, from before it to the end of the next
// frame: wall time and the renderer main thread's own CPU time (Chromium
// timeline trace); for accept all also the time until the tab shows its dirty
// mark. A page for the keys, then a fresh page for each accept all.
// Needs the built page (`cd frontend && npx vite build && node scripts/copy-vendor.mjs`).
// Run: xvfb-run -a node bench/shell_review_bench.mjs [runs] [page dir, default frontend/dist]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { distDir, launchBrowser, serveStatic } from '../frontend/e2e/lib/harness.mjs';
import { fileHost, installHost } from '../frontend/e2e/lib/hostDouble.mjs';
import { reviewDocument } from './doc_page.mjs';
import { busyPerWindow, pct } from './trace.mjs';

const PARAGRAPHS = 3000;
const KEYS = 30;
const runs = Number(process.argv[2] ?? 3);
const root = process.argv[3] ?? distDir;
const dir = mkdtempSync(join(tmpdir(), 'qm-shell-review-'));
const file = join(dir, 'review.docx');
writeFileSync(file, 'x');
const host = fileHost({ documents: { 'review.docx': reviewDocument(PARAGRAPHS) }, startupArgs: [file] });
// The vendor files (fonts) of the tree's own build when another one is timed.
const server = await serveStatic(root === distDir ? distDir : [root, distDir]);
const browser = await launchBrowser();
const TRACE = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing'];
const press = [];
const keys = [];

async function openShell() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await installHost(page, host.handler);
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => Number(document.querySelector('[data-testid=document-editor]')?.getAttribute('data-page-count')) > 1, null, { timeout: 600000 });
  await page.waitForTimeout(2000);
  await page.click('[data-testid=doc-tab-review]');
  await page.waitForTimeout(300);
  return page;
}

// From a mark before `act` to one after the end of the next frame, traced.
async function timed(page, act, count) {
  await browser.startTracing(page, { categories: TRACE });
  const walls = [];
  for (let i = 0; i < count; i++) walls.push(await act(i));
  const per = busyPerWindow(JSON.parse((await browser.stopTracing()).toString()).traceEvents, 'w-');
  return per.map((p, i) => ({ wall: walls[i].wall, cpu: p.cpu, dirty: walls[i].dirty }));
}

try {
  for (let r = -1; r < runs; r++) {
    const page = await openShell();
    if (r < 0) {
      await page.click('[data-testid=document-host] .ProseMirror > p:nth-of-type(3)');
      await page.keyboard.press('End');
      keys.push(
        ...(await timed(
          page,
          async (i) => {
            await page.evaluate((k) => performance.mark(`w-start-${k}`), i);
            const t0 = await page.evaluate(() => performance.now());
            await page.keyboard.press(i % 6 === 5 ? 'Space' : 'KeyA');
            const wall = await page.evaluate(
              ([k, t]) =>
                new Promise((res) => requestAnimationFrame(() => setTimeout(() => (performance.mark(`w-end-${k}`), res(performance.now() - t))))),
              [i, t0],
            );
            await page.waitForTimeout(150);
            return { wall };
          },
          KEYS,
        )),
      );
      await page.close();
      continue;
    }
    press.push(
      ...(await timed(
        page,
        () =>
          page.evaluate(async () => {
            performance.mark('w-start-0');
            const t0 = performance.now();
            document.querySelector('[data-testid=doc-btn-acceptAll]').click();
            await new Promise((res) => requestAnimationFrame(() => setTimeout(res)));
            performance.mark('w-end-0');
            const wall = performance.now() - t0;
            while (!document.querySelector('[data-testid=tab-dirty]')) await new Promise((res) => setTimeout(res, 5));
            return { wall, dirty: performance.now() - t0 };
          }),
        1,
      )),
    );
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}

const f = (x) => `${x.toFixed(1)} ms`;
console.log(`page: ${root}; ${PARAGRAPHS} paragraphs with 500 tracked runs`);
console.log(`keystroke, ${keys.length} keys: wall p50 ${f(pct(keys.map((k) => k.wall), 50))}, p95 ${f(pct(keys.map((k) => k.wall), 95))}; main-thread CPU p50 ${f(pct(keys.map((k) => k.cpu), 50))}, p95 ${f(pct(keys.map((k) => k.cpu), 95))}`);
console.log(`accept all, ${press.length} presses: wall ${press.map((p) => f(p.wall)).join(', ')}; main-thread CPU ${press.map((p) => f(p.cpu)).join(', ')}; dirty mark shown after ${press.map((p) => f(p.dirty)).join(', ')}`);
