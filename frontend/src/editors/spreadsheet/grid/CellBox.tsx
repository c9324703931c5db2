// One drawn cell. Memoised on plain props, so a redraw of the grid touches
// only the cells whose look changed.
import { memo, type CSSProperties } from 'react';
import type { Cell } from '../../../types/sheet';
import { fontStack } from '../fonts';
import { overflows } from './measure';

export const TEXT_COLOR = '#1f2937';
const TINT = 'linear-gradient(rgba(59,130,246,0.12),rgba(59,130,246,0.12)),linear-gradient(rgba(59,130,246,0.22),rgba(59,130,246,0.22))';
const BORDER_WIDTH: Record<string, number> = { thin: 1, medium: 2, thick: 3 };

export interface CellBoxProps {
  r: number;
  c: number;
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

function CellBoxView({ r, c, gap, w, h, rowHeight, cell, text, tinted, anchor, showGrid }: CellBoxProps) {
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
  const style: CSSProperties = { width: w };
  if (gap !== 0) style.marginLeft = gap;
  if (h !== rowHeight) style.height = h;
  if (wrap) style.whiteSpace = 'pre-wrap';
  // A cell with its own border is opaque over its whole box, as it hides the lines under it.
  const fill = cell.bg || (bw || anchor ? WHITE : '');
  if (fill) style.backgroundColor = fill;
  if (tinted) style.backgroundImage = TINT;
  // With the lines shown, a fill or tint stops short of them, as the cell's own line was drawn over it.
  if (!bw && showGrid && (fill || tinted)) style.backgroundClip = 'padding-box';
  if (align !== 'left') {
    style.textAlign = align as CSSProperties['textAlign'];
    if (flex) style.justifyContent = JUSTIFY[align] ?? 'flex-start';
  }
  if (flex) {
    if (valign && valign !== 'center') style.alignItems = valign;
  } else {
    if (h !== rowHeight || bw) style.lineHeight = `${Math.max(0, h - (bw ? 2 * bw : 1))}px`;
    if (clip) {
      style.overflow = 'hidden';
      style.textOverflow = 'ellipsis';
    }
  }
  if (cell.color) style.color = cell.color;
  if (cell.bold) style.fontWeight = 700;
  if (cell.italic) style.fontStyle = 'italic';
  if (cell.under || cell.strike) style.textDecoration = [cell.under ? 'underline' : '', cell.strike ? 'line-through' : ''].join(' ').trim();
  if (size !== 14) style.fontSize = size;
  if (cell.fontFamily) style.fontFamily = fontStack(cell.fontFamily);
  if (bw) style.border = `${bw}px solid ${cell.borderColor || (showGrid ? '#000000' : 'transparent')}`;
  const className = BASE + (flex ? FLEX : '') + (bw ? '' : LINE_ROOM);
  return (
    <div className={className} style={style} data-cell={`${r}-${c}`}>
      {flex && text !== '' ? (
        <span
          style={{
            minWidth: 0,
            maxHeight: '100%',
            overflow: clip ? 'hidden' : undefined,
            textOverflow: wrap || !clip ? undefined : 'ellipsis',
            lineHeight: wrap ? 1.3 : 'normal',
            wordBreak: wrap ? 'break-word' : undefined,
          }}
        >
          {text}
        </span>
      ) : (
        text
      )}
    </div>
  );
}

export const CellBox = memo(CellBoxView);
