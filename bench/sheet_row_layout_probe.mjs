// What nine new rows of the spreadsheet grid cost the browser to style and
// lay out (what one 240 px wheel step brings into view), in the grid's own
// page and in a bare page holding only copies of the same rows, and how the
// cost changes with what a row holds:
//
//   drawn      the rows as the grid draws them (one block per cell, its text inside)
//   empty      the same cells without text
//   blocks     the cells as inline blocks in a plain row instead of flex items
//   tabs       each row one text, the cells' texts at tab stops a column apart
//   tabSpans   the same, each cell's text in a span of its own
//   oneText    each row one text, the cells' texts only spaced apart
//
//   (cd frontend && npm run build:testbed) && node bench/sheet_row_layout_probe.mjs [trials]
//
// Each trial copies the first nine drawn rows, gives every cell a new
// seven-digit number, appends them, and times the style pass (a computed
// style read) and then the layout pass (a box read) with performance.now();
// the copies are removed and laid out again before the next trial. The
// medians are printed. The copies of the `tabs` kinds assume the fixture's
// plain cells in 80 px columns.
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';

const TRIALS = Number(process.argv[2] ?? 100);
const ROUNDS = 3;

// Runs in the page: `window.__rowProbe(container, kind)` → medians in ms.
const PROBE = `window.__rowProbe = (container, kind, trials) => {
  const src = [...document.querySelectorAll('#probe-src [data-row], [data-testid=sheet-body] [data-row]')].slice(0, 9);
  const shape = (n) => {
    const cells = [...n.children];
    const texts = cells.map((c) => c.textContent);
    const plainRow = () => {
      n.textContent = '';
      n.style.display = 'block';
      n.style.whiteSpace = 'pre';
      n.style.paddingLeft = '56px';
      n.style.fontSize = '14px';
      n.style.color = '#1f2937';
    };
    if (kind === 'empty') for (const c of cells) c.textContent = '';
    if (kind === 'blocks') {
      n.style.display = 'block';
      n.style.whiteSpace = 'nowrap';
      for (const c of cells) { c.style.display = 'inline-block'; c.style.verticalAlign = 'top'; c.style.height = n.style.height; }
    }
    if (kind === 'tabs' || kind === 'tabSpans') {
      plainRow();
      n.style.tabSize = '80px';
      if (kind === 'tabs') n.textContent = texts.join('\\t');
      else texts.forEach((t, i) => {
        if (i) n.append('\\t');
        const s = document.createElement('span');
        s.dataset.cell = cells[i].dataset.cell;
        s.textContent = t;
        n.append(s);
      });
    }
    if (kind === 'oneText') {
      plainRow();
      n.textContent = texts.join('    ');
    }
  };
  let seed = 1;
  const style = [];
  const layout = [];
  for (let t = 0; t < trials; t++) {
    const added = src.map((r) => {
      const n = r.cloneNode(true);
      for (const c of n.children) c.textContent = String(1000000 + ((seed++ * 7919) % 999999));
      shape(n);
      return n;
    });
    const t0 = performance.now();
    for (const n of added) container.appendChild(n);
    getComputedStyle(added[8].lastElementChild ?? added[8]).color;
    const t1 = performance.now();
    document.body.offsetHeight;
    const t2 = performance.now();
    style.push(t1 - t0);
    layout.push(t2 - t1);
    for (const n of added) n.remove();
    document.body.offsetHeight;
  }
  const med = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  return { style: med(style), layout: med(layout) };
};`;

// A holder like the grid's body pane: fixed in size, laid out on its own.
const HOLDER = 'position:absolute;left:0;top:0;width:0;height:0;contain:layout size style';
const KINDS = ['drawn', 'empty', 'blocks', 'tabs', 'tabSpans', 'oneText'];

const server = await serveTestbed();
const browser = await launchBrowser();
try {
  const grid = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await grid.goto(`${server.url}/?demo=spreadsheet&fixture=big&rows=100000`);
  await grid.waitForFunction(() => window.__mountMs !== undefined, null, { timeout: 120000 });
  await grid.evaluate(() => { document.querySelector('[data-testid=sheet-grid]').scrollTop = 240000; });
  await grid.waitForTimeout(500);
  await grid.evaluate(PROBE);
  const rowsHtml = await grid.evaluate(() => [...document.querySelectorAll('[data-testid=sheet-body] [data-row]')].slice(0, 9).map((r) => r.outerHTML).join(''));
  const css = await grid.evaluate(() => [...document.styleSheets].map((s) => [...s.cssRules].map((r) => r.cssText).join('\n')).join('\n'));
  const family = await grid.evaluate(() => getComputedStyle(document.querySelector('[data-testid=sheet-body] [data-cell]')).fontFamily);

  const bare = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const barePage = (withCss) => `<html><head>${withCss ? `<style>${css}</style>` : ''}</head><body style='font-family:${family.replace(/'/g, '"')}'>` +
    `<div id="probe-src" style="display:none">${rowsHtml}</div><div id="probe-holder" style="${HOLDER}"></div></body></html>`;

  const results = {};
  const note = (where, kind, r) => ((results[`${where} ${kind}`] ??= []).push(r));
  for (let round = 0; round < ROUNDS; round++) {
    for (const kind of KINDS) {
      note('grid page', kind, await grid.evaluate(([holder, k, n]) => {
        const d = document.createElement('div');
        d.style.cssText = holder;
        document.querySelector('[data-testid=sheet-sizer]').appendChild(d);
        const r = window.__rowProbe(d, k, n);
        d.remove();
        return r;
      }, [HOLDER, kind, TRIALS]));
    }
    for (const withCss of [false, true]) {
      await bare.setContent(barePage(withCss));
      await bare.evaluate(PROBE);
      note(withCss ? 'bare page, page styles' : 'bare page', 'drawn', await bare.evaluate(([k, n]) => window.__rowProbe(document.getElementById('probe-holder'), k, n), ['drawn', TRIALS]));
    }
  }
  console.log(`Chromium ${browser.version()}, 9 rows × 20 cells, ${TRIALS} trials, median of each round (${ROUNDS} rounds): style / layout in ms`);
  for (const [k, list] of Object.entries(results)) {
    console.log(`${k.padEnd(34)} ${list.map((r) => `${r.style.toFixed(1)} / ${r.layout.toFixed(1)}`).join('   ')}`);
  }
} finally {
  await browser.close();
  await server.close();
}
