// The peer of the deck benchmark: pptxgenjs building the same deck from the
// same PptSpec JSON (same boxes, colours, fonts, cards, KPI cards, pills,
// code blocks and notes; pptxgenjs has no gradient backgrounds or
// transitions, so a theme's first colour is the background).
//   node bench/deck_pptxgenjs.mjs SPEC.json OUT.pptx [--warm N]
// Writes OUT.pptx (deflated, as ours); with --warm N also builds the deck N
// more times in memory and prints the median build + write time in ms.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'frontend', 'package.json'));
const PptxGenJS = require('pptxgenjs');

const [specPath, outPath, flag, count] = process.argv.slice(2);
const spec = JSON.parse(readFileSync(specPath, 'utf8'));
const EMU = 914400;
const inch = (v) => v / EMU;
const hex = (c, d) => (c || d || '').replace(/^#+/, '');
const themeBg = { midnight: '020617', ocean: '0C4A6E', sunset: '431407', minimal: 'FFFFFF', light: 'FFFFFF' };
const bgOf = (name) => themeBg[(name || '').toLowerCase()] || '0B1120';
const box = (x, y, w, h) => ({ x: inch(x), y: inch(y), w: inch(w), h: inch(h) });
// pptxgenjs converts a shadow's units in place: a fresh one each time.
const shadowOf = () => ({ type: 'outer', blur: 3, offset: 1.6, angle: 90, color: '000000', opacity: 0.4 });

function build() {
  const pptx = new PptxGenJS();
  pptx.layout = 'LAYOUT_WIDE';
  pptx.title = spec.title;
  pptx.author = spec.author;
  for (const s of spec.slides) {
    const slide = pptx.addSlide();
    const titleSlide = s.layout === 'title';
    slide.background = { color: s.bgColor ? hex(s.bgColor) : bgOf(s.theme || spec.theme) };
    if (s.title)
      slide.addText(s.title, {
        ...(titleSlide ? box(1838400, 2286000, 8515200, 1828800) : box(914400, 457200, 10363200, 1143000)),
        fontSize: titleSlide ? 40 : 28, bold: true, align: titleSlide ? 'center' : 'left', valign: titleSlide ? 'middle' : 'top',
      });
    if (s.subtitle)
      slide.addText(s.subtitle, {
        ...(titleSlide ? box(1838400, 4114800, 8515200, 1143000) : box(914400, 1828800, 10363200, 1143000)),
        fontSize: 18, align: 'center', valign: 'middle',
      });
    if (s.bullets?.length)
      slide.addText(s.bullets.map((b) => ({ text: b, options: { bullet: true, paraSpaceBefore: 6, breakLine: true } })),
        { ...box(914400, 2057400, 10363200, 4114800), fontSize: 16, valign: 'top' });
    for (const sh of s.shapes || [])
      slide.addText(sh.text || '', {
        shape: pptx.ShapeType.roundRect, ...box(sh.x, sh.y, sh.w, sh.h), fill: { color: hex(sh.fill, '4f46e5') },
        line: { color: '3730a3', width: 1 }, rectRadius: inch(sh.cornerRadius || 0), shadow: sh.shadow ? shadowOf() : undefined,
        fontSize: sh.fontSize || 14, bold: true, color: 'FFFFFF', align: 'center', valign: 'middle',
      });
    for (const c of s.cards || []) {
      slide.addShape(pptx.ShapeType.roundRect, {
        ...box(c.x, c.y, c.w, c.h), fill: { color: hex(c.fill, '4f46e5'), transparency: c.glass ? 100 - c.glassAlpha : 0 },
        line: { color: hex(c.stroke, '3730a3'), width: 0.5 }, rectRadius: inch(160000), shadow: c.shadow ? shadowOf() : undefined,
      });
      if (c.accent)
        slide.addShape(pptx.ShapeType.rect, { ...box(c.x + Math.trunc(0.08 * c.w), c.y + Math.trunc(0.1 * c.h), Math.trunc(0.12 * c.w), 30000), fill: { color: hex(c.accent) } });
      if (c.title)
        slide.addText(c.title, { ...box(c.x + Math.trunc(0.08 * c.w), c.y + Math.trunc(0.22 * c.h), Math.trunc(0.84 * c.w), Math.trunc(0.25 * c.h)),
          fontSize: c.titleSize || 18, bold: true, color: hex(c.titleColor, 'F8FAFC'), fontFace: c.font || 'Space Grotesk', align: 'left', valign: 'top' });
      if (c.body)
        slide.addText(c.body, { ...box(c.x + Math.trunc(0.08 * c.w), c.y + Math.trunc(0.5 * c.h), Math.trunc(0.84 * c.w), Math.trunc(0.4 * c.h)),
          fontSize: c.bodySize || 11, bold: true, color: hex(c.bodyColor, '94A3B8'), fontFace: c.font || 'Inter', align: 'left', valign: 'top' });
    }
    for (const k of s.kpiCards || []) {
      slide.addShape(pptx.ShapeType.roundRect, { ...box(k.x, k.y, k.w, k.h), fill: { color: '1A2540' }, line: { color: '334155', width: 0.5 }, rectRadius: inch(160000), shadow: shadowOf() });
      slide.addShape(pptx.ShapeType.rect, { ...box(k.x + Math.trunc(0.1 * k.w), k.y + Math.trunc(0.15 * k.h), Math.trunc(0.15 * k.w), 30000), fill: { color: hex(k.accentColor, '4f46e5') } });
      slide.addText(k.value, { ...box(k.x, k.y + Math.trunc(0.25 * k.h), k.w, Math.trunc(0.45 * k.h)), fontSize: 36, bold: true, color: hex(k.valueColor, 'FFFFFF'), fontFace: 'Space Grotesk', align: 'center', valign: 'middle' });
      slide.addText(k.label, { ...box(k.x, k.y + Math.trunc(0.72 * k.h), k.w, Math.trunc(0.2 * k.h)), fontSize: 10, bold: true, color: '94A3B8', fontFace: 'Inter', align: 'center', valign: 'middle' });
    }
    for (const c of s.codeBlocks || [])
      slide.addText(c.lines.map((l) => ({ text: l, options: { breakLine: true } })), {
        shape: pptx.ShapeType.roundRect, ...box(c.x, c.y, c.w, c.h), fill: { color: hex(c.bgColor, '0B1120') },
        line: { color: '1e293b', width: 0.6 }, rectRadius: inch(120000), fontFace: 'Consolas', fontSize: c.fontSize || 12,
        color: '86EFAC', align: 'left', valign: 'top', margin: 7.2,
      });
    for (const t of s.texts || [])
      slide.addText(t.text, { ...box(t.x, t.y, t.w, t.h), fontSize: t.fontSize || 14, bold: t.fontBold, color: hex(t.fontColor, 'FFFFFF'), align: t.align === 'l' ? 'left' : 'center' });
    for (const p of s.pills || [])
      slide.addText(p.text, { shape: pptx.ShapeType.roundRect, ...box(p.x, p.y, p.w, p.h), fill: { color: hex(p.color) },
        rectRadius: inch(Math.trunc(p.h / 2)), fontSize: 9, bold: true, color: 'FFFFFF', fontFace: 'Inter', align: 'center', valign: 'middle' });
    if (s.notes) slide.addNotes(s.notes);
  }
  return pptx;
}

await build().writeFile({ fileName: outPath, compression: true });
if (flag === '--warm') {
  const times = [];
  for (let i = 0; i < Number(count || 5); i++) {
    const t0 = process.hrtime.bigint();
    await build().write({ outputType: 'nodebuffer', compression: true });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  console.log(times[Math.floor(times.length / 2)].toFixed(1));
}
