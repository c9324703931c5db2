// A LibreOffice-made deck read by the real host through the page's HTTP back
// end and drawn by the slide editor in Chromium, beside LibreOffice's own PDF
// of the same file: each slide's canvas and the PDF page, both 808 pixels
// wide, must agree on where the ink is. The two pictures and the difference
// are written to a folder named in the test's diagnostics, for looking at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { frontendDir, launchBrowser, serveStatic } from './lib/harness.mjs';
import { bannerPort, hasDisplay, hostExe, makeProfile, startHost, stopHost, waitFor } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'pptx', 'deck.pptx');
const skip = !hasDisplay || !existsSync(hostExe)
  ? 'needs the built host and an X display'
  : !existsSync(fixture) ? 'needs the .pptx reader and its fixture tests/fixtures/pptx/deck.pptx' : false;

let host;
let server;
let browser;
let work;

function forwardTo(port) {
  return (req, res) => {
    if (!req.url.startsWith('/api/')) return false;
    return new Promise((resolve) => {
      const up = request({ host: '127.0.0.1', port, path: req.url, method: req.method, headers: { ...req.headers, host: `127.0.0.1:${port}` } }, (r) => {
        res.writeHead(r.statusCode, r.headers);
        r.pipe(res);
        r.on('end', () => resolve(true));
      });
      up.on('error', () => { res.writeHead(502); res.end(); resolve(true); });
      req.pipe(up);
    });
  };
}

before(async () => {
  if (skip) return;
  const profile = makeProfile();
  work = join(profile.root, 'compare');
  mkdirSync(join(work, 'home'), { recursive: true });
  host = startHost(profile, { args: ['--new-window'] });
  const port = await waitFor(() => bannerPort(host), 'the host banner');
  server = await serveStatic(undefined, forwardTo(port));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await stopHost(host);
});

// LibreOffice's PDF of the fixture, each page as a PNG 808 pixels wide.
function libreOfficePages() {
  const conv = spawnSync('soffice', ['--headless', `-env:UserInstallation=file://${work}/profile`, '--convert-to', 'pdf', '--outdir', work, fixture],
    { env: { ...process.env, HOME: join(work, 'home') }, encoding: 'utf8', timeout: 120000 });
  assert.equal(conv.status, 0, conv.stderr);
  const r = spawnSync('pdftoppm', ['-png', '-scale-to-x', '808', '-scale-to-y', '-1', join(work, 'deck.pdf'), join(work, 'lo')], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return readdirSync(work).filter((f) => /^lo-\d+\.png$/.test(f)).sort().map((f) => readFileSync(join(work, f)));
}

test('a LibreOffice deck drawn by the editor matches LibreOffice\'s PDF of it', { skip, timeout: 240000 }, async (t) => {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(server.url + '/');
  await page.waitForSelector('[data-testid=about-page]');
  const opened = page.waitForResponse((r) => r.url().endsWith('/api/doc/open'));
  await page.setInputFiles('[data-testid=file-input]', fixture);
  const answer = await opened;
  if (answer.status() === 422 && /pptx reader not available/.test(await answer.text())) {
    t.skip('the host has no .pptx reader yet');
    return;
  }
  assert.equal(answer.status(), 200);
  await page.waitForSelector('[data-testid=slide-canvas]');
  const pdfPages = libreOfficePages();
  const count = await page.locator('[data-testid=slide-card]').count();
  assert.equal(count, pdfPages.length, 'one canvas per PDF page');

  for (let i = 0; i < count; i++) {
    await page.click(`[data-testid=slide-card] >> nth=${i}`);
    await page.waitForTimeout(700); // the canvas's fade-in
    const shot = await page.locator('[data-testid=slide-canvas]').screenshot({ path: join(work, `editor-${i + 1}.png`) });
    // Compared in 8 × 8 pixel cells of grey: where the ink is, not the glyphs' shapes.
    const diff = await page.evaluate(async ([a, b, out]) => {
      const load = (b64) => new Promise((res) => { const im = new Image(); im.onload = () => res(im); im.src = 'data:image/png;base64,' + b64; });
      const [ia, ib] = await Promise.all([load(a), load(b)]);
      const w = 101;
      const h = Math.round((w * ia.height) / ia.width);
      const grey = (im) => {
        const c = document.createElement('canvas');
        c.width = w; c.height = h;
        const g = c.getContext('2d');
        g.drawImage(im, 0, 0, w, h);
        const d = g.getImageData(0, 0, w, h).data;
        return Array.from({ length: w * h }, (_, k) => (d[4 * k] + d[4 * k + 1] + d[4 * k + 2]) / 3);
      };
      const ga = grey(ia);
      const gb = grey(ib);
      let sum = 0;
      let far = 0;
      for (let k = 0; k < ga.length; k++) {
        const d = Math.abs(ga[k] - gb[k]);
        sum += d;
        if (d > 64) far++;
      }
      return { mean: sum / ga.length, farCells: far / ga.length, out };
    }, [shot.toString('base64'), pdfPages[i].toString('base64'), i + 1]);
    t.diagnostic(`slide ${i + 1}: mean grey difference ${diff.mean.toFixed(1)} / 255, cells far apart ${(100 * diff.farCells).toFixed(1)} %`);
    assert.ok(diff.mean < 24 && diff.farCells < 0.08, `slide ${i + 1} differs: ${JSON.stringify(diff)}`);
  }
  t.diagnostic(`pictures in ${work}`);
  await page.close();
});
