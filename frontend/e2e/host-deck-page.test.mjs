// The slide editor in the real window under Xvfb, for what it shows against
// what it saves and prints: hidden slides marked in the panel and passed over
// by the show; a paragraph that sets no alignment drawn left with its bullet
// (a screenshot of the window); a gradient background drawn and saved; a new
// slide's prompts never saved, a typed title replacing its prompt; and slides
// and a sheet printed from the window (its print written as PDF) inside the
// print dialog's margins, the slide centred, no band behind the sheet.
// Page scripts report through the bound LogError and wait for F8, sent with
// real keys, where the test takes a screenshot before they go on.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { appendFileSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import {
  bannerPort, focusHostWindow, makeProfile, startHost, stopAll, stopHost, tagged, waitFor, windowTestSkip, xdotool,
} from './lib/host.mjs';
import { decodePng } from './lib/png.mjs';

const fixtures = join(frontendDir, '..', 'tests', 'fixtures');
const inherit = join(fixtures, 'pptx', 'inherit.pptx');
const workbook = join(fixtures, 'xlsx', 'formats.xlsx');
const skip = windowTestSkip || (!existsSync(inherit) || !existsSync(workbook) ? 'needs tests/fixtures/pptx/inherit.pptx and xlsx/formats.xlsx' : false);
after(stopAll);

const MM = 72 / 25.4;
const A4 = { w: 595.28, h: 841.89 };
const MARGIN = 25 * MM;

// Page code shared by the scripts: logging, waiting, the F8 step.
const PAGE_LIB = `
  const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
  const q = (s) => document.querySelector(s);
  const all = (s) => [...document.querySelectorAll(s)];
  const until = (test, what, n = 300) => new Promise((resolve) => (function poll(k) {
    const v = test();
    if (v) return resolve(v);
    if (k <= 0) { log('E2E_FAIL', 'no ' + what); return; }
    setTimeout(() => poll(k - 1), 100);
  })(n));
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const f8 = () => new Promise((resolve) => window.addEventListener('keydown', function once(e) {
    if (e.key !== 'F8') return;
    window.removeEventListener('keydown', once, true);
    resolve();
  }, true));
  const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const rect = (el) => (({ left, top, width, height }) => ({ left, top, width, height }))(el.getBoundingClientRect());
  const printed = async () => {
    q('[data-testid=slide-tab-view]')?.click();
    await pause(200);
    (q('[data-testid=cmd-print]') || q('[data-testid=sheet-btn-print]')).click();
    (await until(() => q('[data-testid=print-print]'), 'print button')).click();
    log('E2E_PRINTING', true);
  };
`;

const failures = (profile) => tagged(profile, 'E2E_FAIL');
const expect = (profile, host, tag, what, ms = 60000) =>
  waitFor(() => failures(profile)[0] !== undefined ? { failed: failures(profile)[0] } : tagged(profile, tag)[0] ?? (host.exit && { failed: 'the host ended' }), what, ms);
const must = (v) => {
  assert.ok(!v?.failed, v?.failed);
  return v;
};

/** The screen's pixels of a region (window position plus page coordinates), as decoded PNG. */
function grab(profile, host, win, r, name) {
  const pos = /Position: (-?\d+),(-?\d+)/.exec(xdotool('getwindowgeometry', win));
  const x = Number(pos[1]) + Math.round(r.left);
  const y = Number(pos[2]) + Math.round(r.top);
  const file = join(profile.root, `${name}.png`);
  execFileSync('/usr/bin/python3', ['-c',
    'import sys\nfrom PIL import ImageGrab\nx, y, w, h = map(int, sys.argv[2:6])\nImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=sys.argv[1]).convert("RGB").save(sys.argv[6])',
    process.env.DISPLAY, String(x), String(y), String(Math.round(r.width)), String(Math.round(r.height)), file]);
  return decodePng(readFileSync(file));
}

/**
 * The region once the window has drawn it: the window paints a while after
 * the page reports, and may still show the slide before for a frame or two,
 * so the capture is taken again until `drawn` holds and two captures in a
 * row agree.
 */
function samePixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return false;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) if (a.at(x, y).join() !== b.at(x, y).join()) return false;
  }
  return true;
}

async function grabDrawn(profile, host, win, r, name, drawn) {
  let last = null;
  return waitFor(() => {
    const shot = grab(profile, host, win, r, name);
    const steady = last && drawn(shot) && samePixels(last, shot);
    last = shot;
    return steady && shot;
  }, `the window's drawing of ${name}`, 20000);
}

/** The words of a PDF's pages with their boxes in points, read by pdftotext. */
function pdfWords(file) {
  const xml = spawnSync('pdftotext', ['-bbox', file, '-'], { encoding: 'utf8' }).stdout;
  return xml.split('<page ').slice(1).map((page) =>
    [...page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
      .map((m) => ({ x0: +m[1], y0: +m[2], x1: +m[3], y1: +m[4], text: m[5] })));
}

/** A PDF page drawn at `dpi` by pdftoppm. */
function pdfPage(file, page, dpi, dir) {
  const base = join(dir, `page-${page}-${dpi}`);
  execFileSync('pdftoppm', ['-r', String(dpi), '-f', String(page), '-l', String(page), '-png', '-singlefile', file, base]);
  return decodePng(readFileSync(`${base}.png`));
}

function assertInsideMargins(pages, what) {
  assert.ok(pages.length > 0 && pages.every((p) => p.length > 0), `${what}: words on every page`);
  for (const [i, words] of pages.entries()) {
    for (const w of words) {
      assert.ok(w.x0 >= MARGIN - 0.5 && w.x1 <= A4.w - MARGIN + 0.5 && w.y0 >= MARGIN - 0.5 && w.y1 <= A4.h - MARGIN + 0.5,
        `${what} page ${i + 1}: "${w.text}" at ${w.x0.toFixed(1)},${w.y0.toFixed(1)}-${w.x1.toFixed(1)},${w.y1.toFixed(1)} lies outside the 25 mm margins`);
    }
  }
}

const dark = ([r, g, b]) => r + g + b < 3 * 110;

/** A fresh profile holding a copy of the fixture, whose window's prints go to `pdf`. */
function withCopy(fixture, name) {
  const profile = makeProfile();
  const file = join(profile.root, name);
  copyFileSync(fixture, file);
  profile.printTo = join(profile.root, 'printed.pdf');
  return { profile, file, pdf: profile.printTo };
}

test('a deck from another program: hidden slides marked and passed over, text without alignment drawn left with its bullet, slides printed inside the margins and centred', { skip, timeout: 240000 }, async () => {
  const { profile, file, pdf } = withCopy(inherit, 'inherit.pptx');
  const script = `(async function () {
    ${PAGE_LIB}
    await until(() => all('[data-testid=slide-card]').length === 7 && q('[data-testid=slide-canvas]'), 'editor');
    log('E2E_CARDS', all('[data-testid=slide-card]').map((c) => ({
      hidden: c.dataset.hidden === 'true', mark: !!c.querySelector('[data-testid=slide-card-hidden]'),
      faded: getComputedStyle(c.querySelector('[data-testid=slide-thumb]').parentElement).opacity,
    })));
    // The show from the first slide, advanced with the arrow key to its end.
    q('[data-testid=slide-play]').click();
    await until(() => q('[data-testid=slideshow]'), 'the show');
    const seen = [];
    for (let k = 0; k < 10 && q('[data-testid=slideshow]'); k++) {
      seen.push(q('[data-testid=show-position]').textContent);
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
      await pause(150);
    }
    log('E2E_SHOW', seen);
    // Slide 7: a body placeholder whose paragraph sets no alignment nor bullet of its own.
    all('[data-testid=slide-card]')[6].click();
    const body = await until(() => all('[data-testid=slide-canvas] [data-testid=slide-shape]').find((s) => /Questions welcome/.test(s.textContent)), 'the body');
    await painted();
    log('E2E_BODY', { face: rect(body.querySelector('[data-testid=shape-face]')), text: rect(body.querySelector('[data-testid=shape-text]')), mark: rect(body.querySelector('[data-testid=shape-text] > div > span')), size: parseFloat(getComputedStyle(body.querySelector('[data-testid=shape-text] span:last-child')).fontSize) });
    await f8();
    await printed();
  })();`;
  const host = startHost(profile, { args: ['--new-window', file], script });
  try {
    must(await expect(profile, host, 'E2E_CARDS', 'the thumbnail cards'));
    const [cards] = tagged(profile, 'E2E_CARDS');
    assert.deepEqual(cards.map((c) => c.hidden), [false, false, true, false, false, true, false]);
    assert.deepEqual(cards.map((c) => c.mark), [false, false, true, false, false, true, false]);
    assert.ok(cards.every((c) => (c.hidden ? Number(c.faded) < 1 : Number(c.faded) === 1)), JSON.stringify(cards));

    must(await expect(profile, host, 'E2E_SHOW', 'the show'));
    assert.deepEqual(tagged(profile, 'E2E_SHOW')[0], ['1 / 7', '2 / 7', '4 / 7', '5 / 7', '7 / 7']);

    // The body's first line on screen: a narrow bullet at the box's left, a gap, then the words.
    const body = must(await expect(profile, host, 'E2E_BODY', 'the body shape'));
    const win = await focusHostWindow(host);
    const face = body.face;
    const band = { left: face.left, top: body.text.top, width: face.width, height: Math.min(body.text.height, body.size * 1.3) };
    const inkedColumns = (shot) => {
      const cols = [];
      for (let x = 0; x < shot.width; x++) {
        let ink = false;
        for (let y = 0; y < shot.height && !ink; y++) ink = dark(shot.at(x, y));
        cols.push(ink);
      }
      return cols;
    };
    const inkRuns = (shot) => {
      const runs = [];
      inkedColumns(shot).forEach((ink, x) => {
        if (!ink) return;
        const last = runs[runs.length - 1];
        if (last && x - last.to <= 2) last.to = x;
        else runs.push({ from: x, to: x });
      });
      return runs;
    };
    // Until the window shows this slide (a loaded machine can keep showing the one before for a
    // while, steady across grabs): its first ink inside the box the page laid the first mark out in.
    const mark = { from: body.mark.left - face.left - 1, to: body.mark.left - face.left + body.mark.width };
    const shot = await grabDrawn(profile, host, win, band, 'body', (s) => {
      const first = inkRuns(s)[0];
      return first && first.from >= mark.from && first.from <= mark.to;
    }).catch((e) => {
      throw new Error(`${e.message}: the first mark laid out at ${JSON.stringify(mark)}, the last grab inked at ${JSON.stringify(inkRuns(grab(profile, host, win, band, 'body')).slice(0, 3))}`);
    });
    const runs = inkRuns(shot);
    assert.ok(runs.length >= 3, `ink runs ${JSON.stringify(runs)}`);
    assert.ok(runs[0].from < face.width * 0.08, `the first ink at ${runs[0].from} px of ${face.width}: not drawn left`);
    assert.ok(runs[0].to - runs[0].from < body.size * 0.5, `the first mark ${JSON.stringify(runs[0])} is no bullet`);
    assert.ok(runs[1].from - runs[0].to >= 4, `no gap after the bullet: ${JSON.stringify(runs.slice(0, 2))}`);

    xdotool('key', 'F8');
    must(await expect(profile, host, 'E2E_PRINTING', 'the print'));
    await waitFor(() => existsSync(pdf), 'the printed PDF', 60000);
  } finally {
    await stopHost(host);
  }
  const info = spawnSync('pdfinfo', [pdf], { encoding: 'utf8' }).stdout;
  assert.match(info, /^Pages:\s+7$/m);
  assert.match(info, /^Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts/m);
  const pages = pdfWords(pdf);
  assertInsideMargins(pages, 'slides');
  // The slide fills the printable width, with its page number under it, the two in the middle of the page.
  const dir = join(profile.root, 'pages');
  mkdirSync(dir);
  const dpi = 144;
  const px = dpi / 72;
  const img = pdfPage(pdf, 7, dpi, dir);
  const cols = [];
  const rows = [];
  for (let y = 0; y < img.height; y++) {
    for (let x = 0; x < img.width; x++) {
      const [r, g, b] = img.at(x, y);
      if (r + g + b < 3 * 245) {
        cols.push(x);
        rows.push(y);
      }
    }
  }
  const left = Math.min(...cols) / px;
  const right = Math.max(...cols) / px;
  const top = Math.min(...rows) / px;
  const bottom = Math.max(...rows) / px;
  assert.ok(Math.abs(left - MARGIN) < 2 && Math.abs(right - (A4.w - MARGIN)) < 2, `slide from ${left.toFixed(1)} to ${right.toFixed(1)} pt, the margins at ${MARGIN.toFixed(1)} and ${(A4.w - MARGIN).toFixed(1)}`);
  // (Within a line: the number's ink is shorter than its line.)
  assert.ok(Math.abs(top - MARGIN - (A4.h - MARGIN - bottom)) < 12, `slide and number from ${top.toFixed(1)} to ${bottom.toFixed(1)} pt: not in the middle`);
  const thanks = pages[6].find((w) => w.text === 'Thank');
  assert.ok(thanks && thanks.y0 > A4.h / 4, 'the slide is not at the top of the page');
});

test('a deck of our own builder: the gradient drawn and saved, a hidden slide kept, a typed title replacing the new slide\'s prompt', { skip, timeout: 240000 }, async () => {
  const profile = makeProfile();
  const file = join(profile.root, 'built.pptx');
  const typed = 'Check the oil stores';
  const script = `(async function () {
    ${PAGE_LIB}
    log('E2E_UP', true);
    await until(() => all('[data-testid=slide-card]').length === 3 && q('[data-testid=slide-canvas]'), 'editor', 900);
    await painted();
    log('E2E_DECK', { hidden: all('[data-testid=slide-card]').map((c) => c.dataset.hidden === 'true'), canvas: rect(q('[data-testid=slide-canvas]')) });
    await f8();
    q('[data-testid=slide-add]').click();
    const title = await until(() => all('[data-testid=slide-card]').length === 4 && q('[data-testid=placeholder-title]'), 'the new title field');
    title.focus();
    log('E2E_TYPE', { value: title.value, prompt: title.placeholder, content: q('[data-testid=placeholder-content]').value, contentPrompt: q('[data-testid=placeholder-content]').placeholder });
    await until(() => title.value === ${JSON.stringify(typed)}, 'the typed title');
    log('E2E_TYPED', title.value);
    const toast = await until(() => /^(Saved|Save failed)/.test(q('[data-testid=toast]')?.textContent ?? '') && q('[data-testid=toast]').textContent, 'the save', 300);
    log('E2E_SAVED', toast);
  })();`;
  const host = startHost(profile, { args: ['--new-window'], script });
  try {
    const port = await waitFor(() => bannerPort(host), 'the host banner');
    const spec = { title: 'Harbour', slides: [{ title: 'Harbour', bgGradient: ['0B1120', '6366F1'] }, { title: 'Backstage', bullets: ['Not for the public'] }, { title: 'End' }] };
    const made = await fetch(`http://127.0.0.1:${port}/api/lib/ppt/create`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(spec) });
    assert.equal(made.status, 200);
    const built = join(profile.root, 'made.pptx');
    writeFileSync(built, Buffer.from(await made.arrayBuffer()));
    // The second slide hidden, as another program marks it.
    execFileSync('/usr/bin/python3', ['-c', `
import sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == "ppt/slides/slide2.xml":
            data = data.replace(b"<p:sld ", b'<p:sld show="0" ', 1)
        zout.writestr(item, data)
`, built, file]);
    // Opened the way outside tools hand a file to the running window (once it runs).
    must(await expect(profile, host, 'E2E_UP', 'the page'));
    appendFileSync(join(profile.cacheFolder, 'pending_open.txt'), file + '\n');

    const deck = must(await expect(profile, host, 'E2E_DECK', 'the deck in the editor', 90000));
    assert.deepEqual(deck.hidden, [false, true, false]);
    // The gradient runs from the first colour at the top right to the second at the bottom left (the file's 135 degrees).
    const win = await focusHostWindow(host);
    const page = [0xf8, 0xfa, 0xfc];
    const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 24);
    // The window may show a frame or two before the canvas has its background: the drawing is
    // taken once both corners are painted (or, failing that, as it stands, for the message below).
    const ends = (s) => near(s.at(s.width - 6, 6), [0x0b, 0x11, 0x20]) && near(s.at(6, s.height - 6), [0x63, 0x66, 0xf1]);
    const shot = await grabDrawn(profile, host, win, deck.canvas, 'gradient', (s) => !s.at(6, 6).every((v, i) => Math.abs(v - page[i]) <= 2) && ends(s))
      .catch(() => grab(profile, host, win, deck.canvas, 'gradient'));
    const corner = (x, y) => shot.at(x, y);
    assert.ok(near(corner(shot.width - 6, 6), [0x0b, 0x11, 0x20]), `top right ${corner(shot.width - 6, 6)}`);
    assert.ok(near(corner(6, shot.height - 6), [0x63, 0x66, 0xf1]), `bottom left ${corner(6, shot.height - 6)}`);

    xdotool('key', 'F8');
    const prompt = must(await expect(profile, host, 'E2E_TYPE', 'the new slide'));
    assert.deepEqual(prompt, { value: '', prompt: 'Slide 4', content: '', contentPrompt: 'Add content here' });
    xdotool('type', '--delay', '40', typed);
    must(await expect(profile, host, 'E2E_TYPED', 'the typed title'));
    xdotool('key', 'ctrl+s');
    const saved = must(await expect(profile, host, 'E2E_SAVED', 'the save'));
    assert.match(saved, /^Saved/);

    // Read back by our reader: the gradient, the hidden slide, and the new slide with the typed text alone.
    const read = await (await fetch(`http://127.0.0.1:${port}/api/doc/local?path=${encodeURIComponent(file)}`)).json();
    const slides = read.document.blocks.filter((b) => b.kind === 'slide').map((b) => b.data);
    assert.equal(slides.length, 4);
    assert.deepEqual(slides[0].bgGradient?.stops.map((s) => s.color.toUpperCase()), ['#0B1120', '#6366F1']);
    assert.deepEqual(slides.map((s) => s.hidden === true), [false, true, false, false]);
    const texts = JSON.parse(execFileSync('/usr/bin/python3', ['-c', `
import json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = sorted((n for n in z.namelist() if re.fullmatch(r"ppt/slides/slide\\d+\\.xml", n)), key=lambda n: int(re.findall(r"\\d+", n)[0]))
print(json.dumps([re.findall(r"<a:t>([^<]*)</a:t>", z.read(n).decode()) for n in names]))
`, file]).toString());
    assert.deepEqual(texts[3], [typed]);
    assert.ok(!texts.flat().some((t) => /^(Slide \d+|Add content here)$/.test(t)), JSON.stringify(texts));
  } finally {
    await stopHost(host);
  }
});

test('a sheet printed from the window: inside the margins, with no band behind the data', { skip, timeout: 180000 }, async () => {
  const { profile, file, pdf } = withCopy(workbook, 'formats.xlsx');
  const script = `(async function () {
    ${PAGE_LIB}
    await until(() => q('[data-testid=sheet-grid]'), 'grid', 600);
    await until(() => {
      if (!q('[data-testid=sheet-btn-print]')) all('button').find((b) => b.textContent.trim() === 'View')?.click();
      return q('[data-testid=sheet-btn-print]');
    }, 'the print button');
    await printed();
  })();`;
  const host = startHost(profile, { args: ['--new-window', file], script });
  try {
    must(await expect(profile, host, 'E2E_PRINTING', 'the print', 90000));
    await waitFor(() => existsSync(pdf), 'the printed PDF', 60000);
  } finally {
    await stopHost(host);
  }
  const pages = pdfWords(pdf);
  assertInsideMargins(pages, 'sheet');
  assert.ok(pages.flat().some((w) => w.text === 'General'), 'the sheet\'s text is printed');
  // The page's own background (#f8fafc) is nowhere on paper.
  const dir = join(profile.root, 'pages');
  mkdirSync(dir);
  const img = pdfPage(pdf, 1, 36, dir);
  let tinted = 0;
  for (let y = 0; y < img.height; y++) for (let x = 0; x < img.width; x++) {
    const [r, g, b] = img.at(x, y);
    if (Math.abs(r - 0xf8) <= 2 && Math.abs(g - 0xfa) <= 2 && Math.abs(b - 0xfc) <= 2) tinted++;
  }
  assert.ok(tinted < img.width * img.height * 0.005, `${tinted} of ${img.width * img.height} pixels in the page's background colour`);
});
