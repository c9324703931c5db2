// Pagination in the real window under Xvfb: a multi-page .docx made by pandoc
// (tests/fixtures/docx/pages.md, by make-docx.sh) opened from the command line
// with the diagnostics switch on writes its pagination record to the data
// folder's boot.log; the same document in Chromium's editor gives the same
// page count and block pages.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync } from 'node:fs';
import { get } from 'node:http';
import { join } from 'node:path';
import { frontendDir, launchBrowser, serveTestbed } from './lib/harness.mjs';
import { bannerPort, hasDisplay, hostExe, makeProfile, readText, startHost, stopAll, waitFor } from './lib/host.mjs';
import { installHost } from './lib/hostDouble.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'docx', 'pages.docx');
const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

const SWITCH_ON = `try { localStorage.setItem('quillmere_debug_pagination', '1'); } catch (e) {}`;
const TAG = 'PAGINATION_DEBUG ';

/** The last debug record once no new one has come for `quiet` ms. */
async function settledRecord(read, quiet = 2500) {
  let count = -1;
  let since = Date.now();
  await waitFor(() => {
    const n = read().length;
    if (n !== count) {
      count = n;
      since = Date.now();
    }
    return n > 0 && Date.now() - since > quiet;
  }, 'a settled pagination record', 60000);
  return JSON.parse(read().at(-1).slice(TAG.length));
}

const fetchJSON = (url) =>
  new Promise((resolve, reject) => {
    get(url, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => {
        try {
          resolve(JSON.parse(body));
        } catch (e) {
          reject(e);
        }
      });
    }).on('error', reject);
  });

test('the window and Chromium paginate the same .docx alike', { skip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.home, 'pages.docx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: SWITCH_ON });
  const log = () => readText(profile.pageLog).split('\n');
  const windowRecord = await settledRecord(() => log().filter((l) => l.startsWith(TAG)));
  assert.equal(host.exit, null, host.stderr);
  assert.ok(!log().some((l) => l.startsWith('PAGINATION_DECO_FAIL')), log().join('\n'));
  assert.ok(windowRecord.pageCount >= 3, JSON.stringify(windowRecord.pageRects));

  // The same file through the host's reader, into the editor in Chromium.
  const port = await waitFor(() => bannerPort(host), 'the banner');
  const opened = await fetchJSON(`http://127.0.0.1:${port}/api/doc/local?path=${encodeURIComponent(file)}`);
  assert.ok(Array.isArray(opened.document?.blocks), JSON.stringify(opened).slice(0, 300));
  const server = await serveTestbed();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const lines = [];
    await installHost(page, async (name, args) => {
      if (name === 'LogError') lines.push(String(args[0]));
      return null;
    }, ['LogError']);
    await page.addInitScript(SWITCH_ON);
    await page.goto(`${server.url}/?demo=doc-editor`);
    await page.waitForFunction(() => window.__docEditor?.handle?.view);
    await page.evaluate((doc) => window.__docEditor.load(doc), opened.document);
    const chromium = await settledRecord(() => lines.filter((l) => l.startsWith(TAG)));
    assert.equal(chromium.pageCount, windowRecord.pageCount);
    assert.deepEqual(chromium.blockPageArr, windowRecord.blockPageArr);
    assert.ok(!lines.some((l) => l.startsWith('PAGINATION_DECO_FAIL')));
  } finally {
    await browser.close();
    await server.close();
  }
});
