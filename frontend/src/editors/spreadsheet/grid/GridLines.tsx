// The grid lines of one pane, drawn once under its cells: a line along the
// bottom of every drawn row and down the right of every drawn column, where
// each cell used to draw its own right and bottom border. Cells leave that
// last pixel clear (a transparent border) so the line shows through; a
// merged anchor is white inside it, hiding the lines it spans; a cell with
// a border of its own covers the lines with it.
import { memo, type ReactNode } from 'react';
import type { GridGeometry } from './geometry';

export const GRID_LINE_COLOR = 'var(--color-border)';

export interface GridLinesProps {
  g: GridGeometry;
  /** First and last row and column drawn in the pane (ascending; hidden rows inside take no room). */
  r1: number;
  r2: number;
  c1: number;
  c2: number;
  /** Content position of the pane's top-left. */
  ox: number;
  oy: number;
}

function GridLinesView({ g, r1, r2, c1, c2, ox, oy }: GridLinesProps) {
  const out: ReactNode[] = [];
  if (r2 >= r1 && c2 >= c1) {
    // One device pixel at any zoom, as a cell's border was.
    const t = 1 / g.z;
    const left = g.hw + g.colAxis.offset(c1) - ox;
    const top = g.hh + g.rowAxis.offset(r1) - oy;
    const width = g.colAxis.offset(c2 + 1) - g.colAxis.offset(c1);
    const height = g.rowAxis.offset(r2 + 1) - g.rowAxis.offset(r1);
    let i = 0;
    for (let r = r1; r <= r2; r++) {
      const size = g.rowAxis.size(r);
      if (size === 0) continue;
      const y = g.hh + g.rowAxis.offset(r) + size - t - oy;
      out.push(<div key={`h${i++}`} style={{ position: 'absolute', left, top: y, width, height: t, background: GRID_LINE_COLOR }} />);
    }
    i = 0;
    for (let c = c1; c <= c2; c++) {
      const x = g.hw + g.colAxis.offset(c + 1) - t - ox;
      out.push(<div key={`v${i++}`} style={{ position: 'absolute', left: x, top, width: t, height, background: GRID_LINE_COLOR }} />);
    }
  }
  return (
    <div data-testid="grid-lines" className="pointer-events-none" style={{ position: 'absolute', left: 0, top: 0, width: 0, height: 0, zIndex: 0 }}>
      {out}
    </div>
  );
}

export const GridLines = memo(GridLinesView);
