// What one drawn cell looks like, as plain data: its class list, its own
// inline style properties, its text and, for a flex cell holding text, the
// style of the inner span. The row writes this to its cell elements itself
// (cellDom.ts); the cells are no components of their own, as reconciling
// twenty of them for each row brought into view cost more script than the
// writes it decided on.
import type { CSSProperties } from 'react';
import type { Cell } from '../../../types/sheet';
import { fontStack } from '../fonts';
import { overflows } from './measure';

export const TEXT_COLOR = '#1f2937';
const TINT = 'linear-gradient(rgba(59,130,246,0.12),rgba(59,130,246,0.12)),linear-gradient(rgba(59,130,246,0.22),rgba(59,130,246,0.22))';
const BORDER_WIDTH: Record<string, number> = { thin: 1, medium: 2, thick: 3 };

export interface CellLookInput {
  /** Space left free before the cell in its row: the width of covered or undrawn columns. */
  gap: number;
  w: number;
  h: number;
  /** Height of the row holding the cell. */
  rowHeight: number;
  cell: Cell;
  text: string;
  /** Selected and not the active cell: tinted. */
  tinted: boolean;
  anchor: boolean;
  showGrid: boolean;
}

/** Inline style properties by their CSS names, in the order they are set. */
export type StyleProps = Record<string, string>;

export interface CellLook {
  className: string;
  style: StyleProps;
  text: string;
  /** Style of the span holding the text of a flex cell; null when the text sits in the cell itself. */
  span: StyleProps | null;
}

export function cellFontStyle(cell: Cell): CSSProperties {
  const deco = [cell.under ? 'underline' : '', cell.strike ? 'line-through' : ''].filter(Boolean).join(' ');
  return {
    color: cell.color || TEXT_COLOR,
    fontWeight: cell.bold ? 700 : 400,
    fontStyle: cell.italic ? 'italic' : 'normal',
    textDecoration: deco || 'none',
    fontSize: typeof cell.fontSize === 'number' && cell.fontSize > 0 ? cell.fontSize : 14,
    fontFamily: cell.fontFamily ? fontStack(cell.fontFamily) : undefined,
  };
}

const JUSTIFY: Record<string, string> = { left: 'flex-start', center: 'center', right: 'flex-end' };
const ALIGN_ITEMS: Record<string, string> = { top: 'flex-start', middle: 'center', bottom: 'flex-end' };

const PAD = 8;
// The look every cell shares is one class list; only what a cell sets itself
// goes inline, so a new cell costs the browser a few style writes. Cells are
// laid out side by side in their row, not positioned one by one: a
// positioned box is a paint layer of its own, and hundreds of them make
// every scrolled frame paint and hit-test slowly. A plain cell is a block
// whose line fills the row (the row sets the line height); only wrapping
// cells and cells aligned to the top or bottom are flex boxes. The grid
// lines are drawn once per pane under the cells (GridLines): a cell keeps
// its right and bottom pixel clear for them and paints no background of its
// own unless it has a fill, a tint, a border of its own or is a merged
// anchor (white, over the lines it spans). A cell never shrinks, so it needs
// no minimum width from its text: without one, laying out a row does not
// measure every cell's text a second time.
const BASE = 'flex-none min-w-0 box-border px-2 whitespace-pre text-[14px] text-[#1f2937]';
const FLEX = ' flex items-center';
const LINE_ROOM = ' border-r border-b border-transparent';
const WHITE = '#ffffff';

/** The line height a row gives its plain cells: the row less its bottom grid line. */
export const rowLineHeight = (rowHeight: number) => `${Math.max(0, rowHeight - 1)}px`;

const px = (n: number) => `${n}px`;
// A value written as the page's style writer writes a text: trimmed; empty writes nothing.
const put = (style: StyleProps, name: string, value: string) => {
  const v = value.trim();
  if (v !== '') style[name] = v;
};

export function cellLook({ gap, w, h, rowHeight, cell, text, tinted, anchor, showGrid }: CellLookInput): CellLook {
  const bw = cell.border ? BORDER_WIDTH[String(cell.border)] : undefined;
  const align = String(cell.align || (anchor ? 'center' : 'left'));
  const wrap = !!cell.wrap;
  const valign = ALIGN_ITEMS[String(cell.valign)];
  const flex = wrap || (!!valign && valign !== 'center');
  const size = typeof cell.fontSize === 'number' && cell.fontSize > 0 ? cell.fontSize : 14;
  // Only text that does not fit is clipped (with an ellipsis).
  const clip = text !== '' && (wrap || text.includes('\n') ||
    overflows(text, size, w - 2 * PAD - 2 * (bw ?? 1), !!cell.bold, !!cell.italic, cell.fontFamily && fontStack(cell.fontFamily)));
  // The height comes from the row; a merged anchor is taller than its row
  // and reaches down over the rows below, which leave its columns free.
  const style: StyleProps = { width: px(w) };
  if (gap !== 0) style['margin-left'] = px(gap);
  if (h !== rowHeight) style.height = px(h);
  if (wrap) style['white-space'] = 'pre-wrap';
  // A cell with its own border is opaque over its whole box, as it hides the lines under it.
  const fill = cell.bg || (bw || anchor ? WHITE : '');
  if (fill) put(style, 'background-color', String(fill));
  if (tinted) style['background-image'] = TINT;
  // With the lines shown, a fill or tint stops short of them, as the cell's own line was drawn over it.
  if (!bw && showGrid && (fill || tinted)) style['background-clip'] = 'padding-box';
  if (align !== 'left') {
    put(style, 'text-align', align);
    if (flex) style['justify-content'] = JUSTIFY[align] ?? 'flex-start';
  }
  if (flex) {
    if (valign && valign !== 'center') style['align-items'] = valign;
  } else {
    if (h !== rowHeight || bw) style['line-height'] = px(Math.max(0, h - (bw ? 2 * bw : 1)));
    if (clip) {
      style.overflow = 'hidden';
      style['text-overflow'] = 'ellipsis';
    }
  }
  if (cell.color) put(style, 'color', String(cell.color));
  if (cell.bold) style['font-weight'] = '700';
  if (cell.italic) style['font-style'] = 'italic';
  if (cell.under || cell.strike) style['text-decoration'] = [cell.under ? 'underline' : '', cell.strike ? 'line-through' : ''].join(' ').trim();
  if (size !== 14) style['font-size'] = px(size);
  if (cell.fontFamily) put(style, 'font-family', fontStack(cell.fontFamily));
  if (bw) style.border = `${bw}px solid ${cell.borderColor || (showGrid ? '#000000' : 'transparent')}`;
  const className = BASE + (flex ? FLEX : '') + (bw ? '' : LINE_ROOM);
  let span: StyleProps | null = null;
  if (flex && text !== '') {
    span = { 'min-width': '0', 'max-height': '100%' };
    if (clip) span.overflow = 'hidden';
    if (!wrap && clip) span['text-overflow'] = 'ellipsis';
    span['line-height'] = wrap ? '1.3' : 'normal';
    if (wrap) span['word-break'] = 'break-word';
  }
  return { className, style, text, span };
}
