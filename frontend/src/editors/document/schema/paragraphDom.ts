// How paragraphs and headings look (their inline style) and how a pasted
// paragraph's style is read back into attributes.
import { cssAlign, lengthParts, safeColor, safeLength, safeNumber, styleOf } from '../cssValues';
import type { AttrValues } from './dataAttrs';

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function lineHeightOf(a: AttrValues, withLineHeight: boolean): string | null {
  switch (a.lineSpacingKind) {
    case 'single':
      return '1';
    case '1.5':
      return '1.5';
    case 'double':
      return '2';
    case 'multiple':
      return String(num(a.lineSpacingValue) || 1);
    case 'exact':
    case 'atLeast':
      return `${num(a.lineSpacingValue)}pt`;
    default:
      return withLineHeight && a.lineHeight ? safeLength(a.lineHeight) : null;
  }
}

function borderDecls(border: unknown): string[] {
  if (typeof border !== 'string' || !border.trim()) return [];
  if (border === 'redBottom') return ['border-bottom: 2px solid #d40000', 'padding-bottom: 2px'];
  const sides = new Set(border.split(/\s+/));
  const all = sides.has('all');
  const out: string[] = [];
  for (const side of ['top', 'right', 'bottom', 'left']) {
    if (!all && !sides.has(side)) continue;
    out.push(`border-${side}: ${side === 'left' ? '3px solid #4f46e5' : '1px solid #ccc'}`);
  }
  if (out.length) out.push('padding: 4px');
  return out;
}

/**
 * The inline style of a paragraph (or, with `heading`, of a heading: no
 * `lineHeight` fallback, no `indent` steps, no border).
 */
export function paragraphDomStyle(a: AttrValues, heading = false): string {
  const s: string[] = [];
  const align = a.align ? cssAlign(a.align) : null;
  if (align) s.push(`text-align: ${align}`);
  const lh = lineHeightOf(a, !heading);
  if (lh) s.push(`line-height: ${lh}`);
  const indentLeft = num(a.indentLeft);
  const indent = heading ? 0 : num(a.indent);
  if (indentLeft) s.push(`margin-left: ${indentLeft}em`);
  else if (indent > 0) s.push(`margin-left: ${indent * 2}em`);
  if (num(a.indentRight)) s.push(`margin-right: ${num(a.indentRight)}em`);
  if (num(a.firstLine)) s.push(`text-indent: ${num(a.firstLine)}em`);
  const hanging = num(a.hanging);
  if (hanging) s.push(`text-indent: -${hanging}em; margin-left: ${hanging}em`);
  if (num(a.spaceBefore) > 0) s.push(`margin-top: ${num(a.spaceBefore)}pt`);
  if (num(a.spaceAfter) > 0) s.push(`margin-bottom: ${num(a.spaceAfter)}pt`);
  const shading = a.shading ? safeColor(a.shading) : null;
  if (shading) s.push(`background-color: ${shading}`);
  if (!heading) s.push(...borderDecls(a.border));
  const ls = a.letterSpacing ? safeLength(a.letterSpacing) : null;
  if (ls) s.push(`letter-spacing: ${ls}`);
  if (a.rtl) s.push('direction: rtl');
  if (a.keepWithNext) s.push('break-after: avoid');
  if (a.keepLines) s.push('break-inside: avoid');
  if (a.pageBreakBefore) s.push('break-before: page');
  return s.join('; ');
}

/** A pasted indent in characters: em as it is, px at 32 px a character (16 px text, 2 em steps). */
function chars(value: string | undefined): number {
  const p = lengthParts(value);
  if (!p) return 0;
  if (p[1] === 'em') return p[0];
  if (p[1] === 'px') return Math.round(p[0] / 32);
  return 0;
}

/** Attributes of a `p` read from its inline style (HTML from elsewhere reads this far only). */
export function paragraphAttrsFromStyle(dom: HTMLElement): AttrValues {
  const st = styleOf(dom);
  const out: AttrValues = {};
  if (st['text-align']) out.align = st['text-align'];
  if (st['line-height']) out.lineHeight = st['line-height'];
  const ml = lengthParts(st['margin-left']);
  out.indent = ml && ml[1] === 'em' && ml[0] > 0 ? Math.max(1, Math.round(ml[0] / 2)) : 0;
  out.indentLeft = chars(st['margin-left']);
  out.indentRight = chars(st['margin-right']);
  const ti = lengthParts(st['text-indent']);
  if (ti && ti[0] < 0) out.hanging = chars(st['text-indent'].replace(/^-/, ''));
  else out.firstLine = chars(st['text-indent']);
  out.spaceBefore = Math.trunc(safeNumber(lengthParts(st['margin-top'])?.[0]) ?? 0);
  out.spaceAfter = Math.trunc(safeNumber(lengthParts(st['margin-bottom'])?.[0]) ?? 0);
  if (st['background-color']) out.shading = st['background-color'];
  const bb = st['border-bottom'] ?? '';
  if (bb.toLowerCase().includes('d40000') && bb.includes('2px')) out.border = 'redBottom';
  else {
    const sides = ['top', 'right', 'bottom', 'left'].filter((side) => {
      const v = st[`border-${side}`] ?? st.border;
      return v !== undefined && !/^(?:none|0|hidden)\b/i.test(v);
    });
    if (sides.length) out.border = sides.join(' ');
  }
  if (st['letter-spacing']) out.letterSpacing = st['letter-spacing'];
  if (st.direction === 'rtl') out.rtl = true;
  const outline = Number(dom.getAttribute('data-outline'));
  if (Number.isInteger(outline) && outline > 0) out.outlineLevel = outline;
  return out;
}
