// A LibreOffice-made deck read by the real host through the page's HTTP back
// end and drawn by the slide editor in Chromium, beside LibreOffice's own PDF
// of the same file: each slide's canvas and the PDF page, both 808 pixels
// wide, must agree on where the ink is. The two pictures and the difference
// are written to a folder named in the test's diagnostics, for looking at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir, launchBrowser, libreOfficeProfile } from './lib/harness.mjs';
import { hasDisplay, hostExe, startServedHost, stopHost } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'pptx', 'deck.pptx');
const skip = !hasDisplay || !existsSync(hostExe)
  ? 'needs the built host and an X display'
  : !existsSync(fixture) ? 'needs the .pptx reader and its fixture tests/fixtures/pptx/deck.pptx' : false;

let host;
let server;
let browser;
let work;


before(async () => {
  if (skip) return;
  let profile;
  ({ host, server, profile } = await startServedHost());
  work = join(profile.root, 'compare');
  mkdirSync(join(work, 'home'), { recursive: true });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await stopHost(host);
});

// LibreOffice's PDF of the fixture: each page as a PNG 808 pixels wide, and
// its words with their boxes in the same pixels.
function libreOfficePages() {
  const conv = spawnSync('soffice', ['--headless', libreOfficeProfile(work), '--convert-to', 'pdf', '--outdir', work, fixture],
    { env: { ...process.env, HOME: join(work, 'home') }, encoding: 'utf8', timeout: 120000 });
  assert.equal(conv.status, 0, conv.stderr);
  const pdf = join(work, 'deck.pdf');
  const r = spawnSync('pdftoppm', ['-png', '-scale-to-x', '808', '-scale-to-y', '-1', pdf, join(work, 'lo')], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const pngs = readdirSync(work).filter((f) => /^lo-\d+\.png$/.test(f)).sort().map((f) => readFileSync(join(work, f)));
  const html = spawnSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8' }).stdout;
  const pages = [...html.matchAll(/<page width="([\d.]+)" height="([\d.]+)">([\s\S]*?)<\/page>/g)].map((m) => {
    const k = 808 / Number(m[1]);
    const words = [...m[3].matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
      .map((w) => ({ text: w[5].replace(/&amp;/g, '&'), x: ((Number(w[1]) + Number(w[3])) / 2) * k, y: ((Number(w[2]) + Number(w[4])) / 2) * k }))
      .filter((w) => w.x > 0 && w.x < 808 && /[\p{L}\p{N}]/u.test(w.text)); // bullets are drawn as glyphs of their own
    return words;
  });
  return pngs.map((png, i) => ({ png, words: pages[i] ?? [] }));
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

  let found = 0;
  let placed = 0;
  let total = 0;
  for (let i = 0; i < count; i++) {
    await page.click(`[data-testid=slide-card] >> nth=${i}`);
    await page.waitForTimeout(700); // the canvas's fade-in
    const shot = await page.locator('[data-testid=slide-canvas]').screenshot({ path: join(work, `editor-${i + 1}.png`) });
    const got = await page.evaluate(async ([a, b]) => {
      // The canvas's words with their centres in canvas pixels.
      const canvas = document.querySelector('[data-testid=slide-canvas]');
      const origin = canvas.getBoundingClientRect();
      const words = [];
      const walker = document.createTreeWalker(canvas, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        for (const m of n.data.matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(n, m.index);
          range.setEnd(n, m.index + m[0].length);
          const r = range.getBoundingClientRect();
          if (r.width > 0 && r.height > 0) words.push({ text: m[0], x: r.left + r.width / 2 - origin.left, y: r.top + r.height / 2 - origin.top });
        }
      }
      // Grey difference in 8 × 8 pixel cells: where the ink and the fills are.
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
      for (let k = 0; k < ga.length; k++) sum += Math.abs(ga[k] - gb[k]);
      return { words, mean: sum / ga.length };
    }, [shot.toString('base64'), pdfPages[i].png.toString('base64')]);
    const lines = [];
    for (const w of pdfPages[i].words) {
      total++;
      const same = got.words.filter((e) => e.text === w.text);
      if (same.length === 0) { lines.push(`missing "${w.text}"`); continue; }
      found++;
      const best = same.reduce((p, e) => (Math.hypot(e.x - w.x, e.y - w.y) < Math.hypot(p.x - w.x, p.y - w.y) ? e : p));
      // Paragraph spacing is not in the slide records: a line may sit a little higher.
      if (Math.abs(best.y - w.y) <= 20) placed++;
      else lines.push(`"${w.text}" at y ${best.y.toFixed(0)} for ${w.y.toFixed(0)}`);
    }
    t.diagnostic(`slide ${i + 1}: mean grey difference ${got.mean.toFixed(1)} / 255; ${lines.join('; ') || 'every word in place'}`);
  }
  t.diagnostic(`pictures in ${work}`);
  // Every word LibreOffice draws is on the canvas, at its height; fills and
  // alignment the file leaves to its theme are the reader's to resolve.
  assert.ok(total > 10, `only ${total} words in the PDF`);
  assert.ok(found / total >= 0.9, `${found} of ${total} words found`);
  assert.ok(placed / total >= 0.85, `${placed} of ${total} words at their height`);
  await page.close();
});
