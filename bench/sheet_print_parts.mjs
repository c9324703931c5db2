// What Chromium's PDF output of a long sheet costs, part by part: bare
// pages (no editor) holding 10 000 rows × 10 columns of the print benchmark's
// kinds of texts in different shapes, each printed with page.pdf() (A4) in a
// fresh page; ms, pages and bytes per shape.
//
//   node bench/sheet_print_parts.mjs [rows] [shape,shape,...]
//
// Shapes: base (the table as cells with borders, blocks of 40 rows), noborder,
// notext (borders, no text), row (one cell per row, texts joined by tabs),
// cls (base with a class instead of inline styles), pre / pregrid (lines in
// one block per page, tab-separated; with a drawn grid), abs / absgrid (each
// text placed absolutely), cols (a block of lines per column), rowsp / linesp
// (one text per row, texts placed with fixed-width spaces: in a table / as
// lines), pages200 (200 nearly empty pages), onepre / lines (rows as plain
// lines, one text each). TRACE=1 writes a Chromium trace per shape.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from '../frontend/e2e/lib/harness.mjs';
const out = mkdtempSync(join(tmpdir(), 'qm-sheet-print-parts-'));
const ROWS = Number(process.argv[2] ?? 10000);
const variants = (process.argv[3] ?? 'base,notext,row,rowsp,onepre').split(',');
const TRACE = process.env.TRACE;
const words = 'north south east west river bridge county harvest season report'.split(' ');
let seed = 11; const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
const data = [];
for (let r = 0; r < ROWS; r++) {
  const row = [];
  for (let c = 0; c < 10; c++) {
    if (c === 0 || c === 7) row.push(String(r * 10 + c));
    else if (c === 6 || c === 9) row.push(words[Math.floor(rnd() * 10)] + ' ' + words[Math.floor(rnd() * 10)]);
    else if (c === 5) row.push('2009-07-' + String(1 + r % 28).padStart(2, '0'));
    else if (c === 4) row.push((rnd() * 100).toFixed(2) + '%');
    else row.push((rnd() * 100000).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 }));
  }
  data.push(row);
}
const FONT = `font-family:'Liberation Sans';font-size:12px;color:#1f2937`;
const cellLine = 'border:1px solid #d1d5db;padding:2px 4px;white-space:pre;';
function table(o) {
  const col = '<colgroup>' + '<col style="width:80px">'.repeat(10) + '</colgroup>';
  const open = `<table style="border-collapse:collapse;table-layout:fixed;${FONT}">${col}<tbody>`;
  const p = [open];
  for (let r = 0; r < ROWS; r++) {
    if (r && r % 40 === 0) p.push('</tbody></table>', open);
    p.push('<tr>');
    if (o.row) p.push(`<td colspan=10 style="border:none;padding:2px 4px;white-space:pre;tab-size:80px">${data[r].join('\t')}</td>`);
    else for (let c = 0; c < 10; c++) p.push(`<td style="${o.cls ? '' : o.noborder ? 'padding:2px 4px;white-space:pre;' : cellLine}"${o.cls ? ' class=c' : ''}>${o.notext ? '' : data[r][c]}</td>`);
    p.push('</tr>');
  }
  p.push('</tbody></table>');
  return p.join('');
}
// Grid drawn once per page chunk; cells as positioned-free inline-block runs.
function pageChunks(o) {
  const PER = o.per ?? 48; const H = 18;
  const p = [];
  for (let s = 0; s < ROWS; s += PER) {
    const n = Math.min(PER, ROWS - s);
    p.push(`<div style="position:relative;break-inside:avoid;width:800px;height:${n * H}px;${FONT};${o.grid ? `background-image:linear-gradient(#d1d5db 1px,transparent 1px),linear-gradient(90deg,#d1d5db 1px,transparent 1px);background-size:80px ${H}px;` : ''}">`);
    if (o.mode === 'pre') {
      p.push(`<div style="white-space:pre;tab-size:80px;line-height:${H}px;padding-left:4px">`);
      for (let r = s; r < s + n; r++) p.push(data[r].join('\t') + '\n');
      p.push('</div>');
    } else if (o.mode === 'abs') {
      for (let r = s; r < s + n; r++) for (let c = 0; c < 10; c++) p.push(`<span style="position:absolute;left:${c * 80 + 4}px;top:${(r - s) * H}px">${data[r][c]}</span>`);
    } else if (o.mode === 'cols') {
      for (let c = 0; c < 10; c++) {
        p.push(`<div style="position:absolute;left:${c * 80 + 4}px;top:0;white-space:pre;line-height:${H}px">`);
        for (let r = s; r < s + n; r++) p.push(data[r][c] + '\n');
        p.push('</div>');
      }
    }
    p.push('</div>');
  }
  return p.join('');
}
const V = {
  base: () => table({}),
  noborder: () => table({ noborder: true }),
  notext: () => table({ notext: true }),
  row: () => table({ row: true }),
  cls: () => `<style>td.c{border:1px solid #d1d5db;padding:2px 4px;white-space:pre}</style>` + table({ cls: true }),
  pre: () => pageChunks({ mode: 'pre' }),
  pregrid: () => pageChunks({ mode: 'pre', grid: true }),
  abs: () => pageChunks({ mode: 'abs' }),
  absgrid: () => pageChunks({ mode: 'abs', grid: true }),
  cols: () => pageChunks({ mode: 'cols' }),
  empty: () => '<div>x</div>',
  pages200: () => '<div style="break-after:page">x</div>'.repeat(200),
  lines: () => data.map((r) => `<div>${r.join(' ')}</div>`).join(''),
  onepre: () => `<pre style="${FONT}">${data.map((r) => r.join('  ')).join('\n')}</pre>`,
};
const browser = await launchBrowser();
const SPACE_JS = `
const ctx = document.createElement('canvas').getContext('2d'); ctx.font = "400 12px 'Liberation Sans'";
const W = (t) => ctx.measureText(t).width;
const SP = ['\u2003','\u2002','\u2004','\u2005','\u2006','\u2009','\u200a'].map((ch) => [ch, W(ch)]);
function gap(px) { let s = ''; for (const [ch, w] of SP) while (px >= w - 0.25) { s += ch; px -= w; } return s; }
window.composeRow = (texts, widths) => { let s = '', x = 0, target = 0; for (let i = 0; i < texts.length; i++) { const g = gap(target - x); s += g; x += W(g); s += texts[i]; x += W(texts[i]); target += widths[i]; } return s; };
`;
for (const v of variants) {
  const ctx = await browser.newContext();
  const page = await ctx.newPage();
  if (v.endsWith('sp')) {
    await page.setContent(`<!doctype html><html><body style="margin:0"></body></html>`);
    await page.evaluate(({ data, v, SPACE_JS, FONT }) => {
      (0, eval)(SPACE_JS);
      const p = [];
      if (v === 'rowsp') {
        const open = `<table style="border-collapse:collapse;table-layout:fixed;${FONT}"><colgroup>${'<col style="width:80px">'.repeat(10)}</colgroup><tbody>`;
        p.push(open);
        data.forEach((r, i) => { if (i && i % 40 === 0) p.push('</tbody></table>', open); p.push(`<tr><td colspan=10 style="border:none;padding:2px 4px;white-space:pre">${composeRow(r, Array(10).fill(80))}</td></tr>`); });
        p.push('</tbody></table>');
      } else {
        p.push(`<div style="${FONT};white-space:pre;padding-left:4px">`);
        data.forEach((r) => p.push(`<div style="padding:2px 0">${composeRow(r, Array(10).fill(80))}</div>`));
        p.push('</div>');
      }
      document.body.innerHTML = p.join('');
    }, { data, v, SPACE_JS, FONT });
  } else await page.setContent(`<!doctype html><html><body style="margin:0">${V[v]()}</body></html>`);
  await page.emulateMedia({ media: 'print' });
  await page.evaluate(() => document.body.offsetHeight);
  if (TRACE) await browser.startTracing(page, { path: join(out, `${v}.json`), categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'printing', 'skia', 'toplevel', 'cc', 'benchmark', 'loading', 'disabled-by-default-skia'] });
  const t0 = performance.now();
  const pdf = await page.pdf({ format: 'A4' });
  const ms = performance.now() - t0;
  if (TRACE) await browser.stopTracing();
  writeFileSync(join(out, `${v}.pdf`), pdf);
  const pages = /Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [join(out, `${v}.pdf`)], { encoding: 'utf8' }).stdout)?.[1];
  console.log(`${v}: ${ms.toFixed(0)} ms, ${pages} pages, ${pdf.length} bytes`);
  await ctx.close();
}
await browser.close();
if (TRACE) console.log(`traces in ${out}`);
else rmSync(out, { recursive: true, force: true });
