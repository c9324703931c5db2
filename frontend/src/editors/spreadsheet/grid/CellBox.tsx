// One drawn cell. Memoised on plain props, so a redraw of the grid touches
// only the cells whose look changed.
import { memo, type CSSProperties } from 'react';
import type { Cell } from '../../../types/sheet';

export const TEXT_COLOR = '#1f2937';
const TINT = 'linear-gradient(rgba(59,130,246,0.12),rgba(59,130,246,0.12)),linear-gradient(rgba(59,130,246,0.22),rgba(59,130,246,0.22))';
const BORDER_WIDTH: Record<string, number> = { thin: 1, medium: 2, thick: 3 };

export interface CellBoxProps {
  r: number;
  c: number;
  x: number;
  y: number;
  w: number;
  h: number;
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
    fontFamily: cell.fontFamily || undefined,
  };
}

const JUSTIFY: Record<string, string> = { left: 'flex-start', center: 'center', right: 'flex-end' };
const ALIGN_ITEMS: Record<string, string> = { top: 'flex-start', middle: 'center', bottom: 'flex-end' };

function CellBoxView({ r, c, x, y, w, h, cell, text, tinted, anchor, showGrid }: CellBoxProps) {
  const bw = cell.border ? BORDER_WIDTH[String(cell.border)] : undefined;
  const grid = showGrid ? 'var(--color-border)' : 'transparent';
  const align = String(cell.align || (anchor ? 'center' : 'left'));
  const wrap = !!cell.wrap;
  const style: CSSProperties = {
    position: 'absolute',
    left: x,
    top: y,
    width: w,
    height: h,
    boxSizing: 'border-box',
    backgroundColor: cell.bg || '#ffffff',
    backgroundImage: tinted ? TINT : undefined,
    display: 'flex',
    justifyContent: JUSTIFY[align] ?? 'flex-start',
    alignItems: ALIGN_ITEMS[String(cell.valign)] ?? 'center',
    padding: '0 8px',
    overflow: 'hidden',
    textAlign: align as CSSProperties['textAlign'],
    ...cellFontStyle(cell),
  };
  if (bw) style.border = `${bw}px solid ${cell.borderColor || (showGrid ? '#000000' : 'transparent')}`;
  else {
    style.borderRight = `1px solid ${grid}`;
    style.borderBottom = `1px solid ${grid}`;
  }
  return (
    <div style={style} data-cell={`${r}-${c}`}>
      <span
        style={{
          minWidth: 0,
          overflow: 'hidden',
          whiteSpace: wrap ? 'pre-wrap' : 'pre',
          textOverflow: wrap ? undefined : 'ellipsis',
          lineHeight: wrap ? 1.3 : 'normal',
          wordBreak: wrap ? 'break-word' : undefined,
          maxHeight: '100%',
        }}
      >
        {text}
      </span>
    </div>
  );
}

export const CellBox = memo(CellBoxView);
