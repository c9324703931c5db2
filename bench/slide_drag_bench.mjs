// Dragging one of 100 shapes on a slide of a 200-slide deck (100 shapes on
// every slide) in the shell's page, in Chromium: the deck is opened through
// the page's HTTP back end as a .pptx is, the shape is pressed and moved with
// the real mouse, and every move goes through the editor to the shell (the
// snapshot handed over, the tab's change check) and to the screen.
//
// Two figures per move: the latency from the pointer event to the end of the
// frame that shows the moved shape (which includes waiting for that frame), and the renderer main
// thread's work for the move (event, render, style, layout, paint) from a
// trace. Needs the built page: `cd frontend && npx vite build`.
// Run: node bench/slide_drag_bench.mjs [runs]
// QM_BENCH_DIST=<folder> serves another build of the page (a copy of main's
// dist, say) to set before against after in the same minutes.
import { readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveStatic } from '../frontend/e2e/lib/harness.mjs';
import { busyPerWindow, pct } from './trace.mjs';

const SLIDES = 200;
const SHAPES = 100;
const MOVES = 120;
const runs = Number(process.argv[2] ?? 3);

function deck() {
  const geoms = ['rect', 'roundRect', 'ellipse', 'triangle', 'star5'];
  const slide = (s) => ({
    kind: 'slide',
    data: {
      title: `Slide ${s + 1}`, bg: s % 7 === 0 ? '#1e293b' : '#ffffff', masterShapes: null, notes: '', pageW: 12192000, pageH: 6858000,
      slideName: `ppt/slides/slide${s + 1}.xml`, slideNum: s + 1, transition: '',
      shapes: Array.from({ length: SHAPES }, (_, i) => ({
        kind: 'text', geom: geoms[i % geoms.length],
        x: 150000 + (i % 10) * 1190000, y: 150000 + Math.floor(i / 10) * 650000, cx: 1000000, cy: 520000,
        fill: i % 3 === 0 ? '#4F46E5' : '', text: `S${i + 1}`, sizePt: 10 + (i % 4) * 2,
        paras: i % 4 === 0 ? [{ align: 'c', runs: [{ text: `S${i + 1}`, sizePt: 12, bold: true }, { text: ' r', sizePt: 10 }] }] : undefined,
        shadow: i % 6 === 0, glow: i % 9 === 0,
      })),
    },
  });
  return { meta: { title: 'Bench' }, blocks: Array.from({ length: SLIDES }, (_, s) => slide(s)) };
}

const body = JSON.stringify({ document: deck(), warnings: [], path: '/tmp/quillmere-uploads/1_bench.pptx' });
function api(req, res) {
  if (!req.url.startsWith('/api/')) return false;
  return new Promise((resolve) => {
    req.resume();
    req.on('end', () => {
      if (req.method === 'POST' && req.url.startsWith('/api/doc/open')) {
        res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
        res.end(body);
      } else {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('404 page not found');
      }
      resolve(true);
    });
  });
}

const server = await serveStatic(process.env.QM_BENCH_DIST || undefined, api);
const browser = await launchBrowser();
const latencies = [];
const work = [];
let moved = null;
try {
  for (let r = 0; r < runs; r++) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto(server.url + '/');
    await page.waitForSelector('[data-testid=about-page]');
    await page.setInputFiles('[data-testid=file-input]', { name: 'bench.pptx', mimeType: 'application/octet-stream', buffer: Buffer.from('PK\x03\x04 deck') });
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid=slide-canvas] [data-testid=slide-shape]').length === n, SHAPES, { timeout: 60000 });
    await page.waitForTimeout(500);
    // Each pointer move marks its start; the end of the frame in which the
    // moved shape is first seen at its new place marks its end (read from
    // its box each frame, so a shift the page applies by style or by an
    // animation counts alike).
    await page.evaluate(() => {
      window.__lat = [];
      window.__waiters = [];
      let i = 0;
      let open = null;
      const shape = document.querySelector('[data-testid=slide-canvas] [data-testid=slide-shape][data-index="44"]');
      const at = () => {
        const r = shape.getBoundingClientRect();
        return `${r.left},${r.top}`;
      };
      window.addEventListener('pointermove', (e) => {
        if (!(e.buttons & 1)) return;
        open = { n: i++, t0: e.timeStamp, from: at() };
        performance.mark(`dr-start-${open.n}`);
      }, true);
      const watch = () => {
        const m = open;
        if (m && at() !== m.from) {
          open = null;
          setTimeout(() => {
            performance.mark(`dr-end-${m.n}`);
            window.__lat.push(performance.now() - m.t0);
            window.__waiters.splice(0).forEach((w) => w());
          });
        }
        requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    const shape = page.locator('[data-testid=slide-canvas] [data-testid=slide-shape][data-index="44"]');
    const a = await shape.boundingBox();
    const x0 = a.x + a.width / 2;
    const y0 = a.y + a.height / 2;
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    const traceFile = join(tmpdir(), `slide-drag-bench-${process.pid}-${r}.json`);
    await browser.startTracing(page, { path: traceFile, categories: ['blink.user_timing', 'devtools.timeline'] });
    for (let i = 1; i <= MOVES; i++) {
      const seen = page.evaluate((n) => new Promise((res) => {
        const check = () => (window.__lat.length >= n ? res() : window.__waiters.push(check));
        check();
      }), i);
      await page.mouse.move(x0 + i, y0 + (i % 40) / 2);
      await seen;
    }
    await browser.stopTracing();
    await page.mouse.up();
    const b = await shape.boundingBox();
    moved = { dx: b.x - a.x, dy: b.y - a.y };
    work.push(...busyPerWindow(JSON.parse(await readFile(traceFile, 'utf8')).traceEvents, 'dr-'));
    if (!process.env.KEEP_TRACE) await rm(traceFile, { force: true });
    latencies.push(...(await page.evaluate(() => window.__lat)));
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
const f = (x) => x.toFixed(1);
console.log(`deck: ${SLIDES} slides x ${SHAPES} shapes, ${runs} runs, ${latencies.length} moves; the last drag moved the shape ${f(moved.dx)}, ${f(moved.dy)} px`);
const wall = work.map((w) => w.wall);
const cpu = work.map((w) => w.cpu);
console.log(`pointer move, main-thread work to paint: p50 ${f(pct(wall, 50))} ms, p95 ${f(pct(wall, 95))} ms; its CPU time p50 ${f(pct(cpu, 50))} ms, p95 ${f(pct(cpu, 95))} ms`);
console.log(`pointer move to end of the frame showing it: p50 ${f(pct(latencies, 50))} ms, p95 ${f(pct(latencies, 95))} ms`);
