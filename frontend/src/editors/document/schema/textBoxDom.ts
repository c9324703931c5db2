// The look of text boxes, and how a pasted box's style is read back.
import { colorToHex, pxValue, safeColor, styleOf } from '../cssValues';
import type { AttrValues } from './dataAttrs';

export const TEXT_BOX_SHAPES: Record<string, string> = {
  rect: 'border-radius: 0;',
  roundRect: 'border-radius: 12px;',
  ellipse: 'border-radius: 50%;',
  triangle: 'border-radius: 0; clip-path: polygon(50% 0, 100% 100%, 0 100%);',
  diamond: 'border-radius: 0; clip-path: polygon(50% 0, 100% 50%, 50% 100%, 0 50%);',
  rightArrow: 'border-radius: 0; clip-path: polygon(0 40%, 60% 40%, 60% 15%, 100% 50%, 60% 85%, 60% 60%, 0 60%);',
  star5:
    'border-radius: 0; clip-path: polygon(50% 0, 61% 35%, 98% 35%, 68% 57%, 79% 91%, 50% 70%, 21% 91%, 32% 57%, 2% 35%, 39% 35%);',
  heart:
    'border-radius: 0; clip-path: path("M50,90 C35,70 0,50 0,25 C0,10 10,0 25,0 C35,0 45,5 50,15 C55,5 65,0 75,0 C90,0 100,10 100,25 C100,50 65,70 50,90 Z");',
};

const V_ALIGN: Record<string, string> = { middle: 'center', bottom: 'flex-end', top: 'flex-start' };

const pos = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);

/** The inline CSS of a `text_box` node; colours that are not plain colours are left out. */
export function textBoxDomStyle(a: AttrValues): string {
  const line = a.lineStyle === 'dot' ? 'dotted' : a.lineStyle === 'dash' || a.lineStyle === 'dashDot' ? 'dashed' : 'solid';
  const bg = safeColor(a.bgColor);
  const bc = safeColor(a.borderColor);
  const bw = typeof a.borderW === 'number' && Number.isFinite(a.borderW) && a.borderW >= 0 ? a.borderW : 1;
  let s = bg ? `background: ${bg}; ` : '';
  s += `border: ${bw}px ${line}${bc ? ` ${bc}` : ''}; padding: 12px 16px; margin: 8px 0; min-width: 120px; min-height: 80px;`;
  s += ` ${TEXT_BOX_SHAPES[String(a.shape)] ?? TEXT_BOX_SHAPES.rect}`;
  if (pos(a.width)) s += ` width: ${pos(a.width)}px;`;
  if (pos(a.height)) s += ` height: ${pos(a.height)}px;`;
  if (a.float === 'left') s += ' float: left; margin-right: 16px;';
  else if (a.float === 'right') s += ' float: right; margin-left: 16px;';
  const va = V_ALIGN[String(a.vAlign)];
  if (va) s += ` display: flex; flex-direction: column; justify-content: ${va};`;
  if (a.textDirection === 'vertical') s += ' writing-mode: vertical-rl; text-orientation: mixed;';
  else if (a.textDirection === 'verticalLeft') s += ' writing-mode: vertical-lr; text-orientation: mixed; rotate: 180deg;';
  return s;
}

/** Attributes of a `div.text-box` from elsewhere, read from its style. */
export function textBoxAttrsFromStyle(dom: HTMLElement): AttrValues {
  const st = styleOf(dom);
  const out: AttrValues = {};
  const bg = st['background-color'] ?? (st.background && safeColor(st.background) ? st.background : undefined);
  out.bgColor = bg ? colorToHex(bg) : '#fef3c7';
  // Blanks inside rgb(…) do not separate the shorthand's parts.
  const tokens = (st.border ?? '').match(/[^\s(]+(?:\([^)]*\))?/g) ?? [];
  let borderW = 1;
  let style = '';
  let color = st['border-color'];
  for (const t of tokens) {
    const px = /^(\d+(?:\.\d+)?)px$/i.exec(t);
    if (px) borderW = Number(px[1]);
    else if (/^(?:solid|dashed|dotted|double|none|groove|ridge|inset|outset)$/i.test(t)) style = t.toLowerCase();
    else if (!color) color = t;
  }
  if (st['border-style']) style = st['border-style'].toLowerCase();
  out.borderColor = color ? colorToHex(color) : '#f59e0b';
  out.borderW = borderW;
  out.lineStyle = style === 'dotted' ? 'dot' : style === 'dashed' || style === '' ? 'dash' : 'solid';
  out.shape = 'rect';
  out.width = Math.trunc(pxValue(st.width) ?? 0);
  out.height = Math.trunc(pxValue(st.height) ?? 0);
  out.float = st.float === 'left' || st.float === 'right' ? st.float : '';
  return out;
}
