// The grid lines of one pane, drawn once under its cells: a line along the
// bottom of every drawn row and down the right of every drawn column, where
// each cell used to draw its own right and bottom border. Cells leave that
// last pixel clear (a transparent border) so the line shows through; a
// merged anchor is white inside it, hiding the lines it spans; a cell with
// a border of its own covers the lines with it.
//
// The lines are two stacks of plain boxes laid out in flow (a row's room,
// then its line; a column's room, then its line), not positioned elements:
// each positioned element is a paint layer of its own, and a frame that
// changes anything walks every layer. The column lines run down the pane's
// whole scrolling extent, so a vertical scroll leaves them alone.
import { memo, type ReactNode } from 'react';
import type { GridGeometry } from './geometry';

export const GRID_LINE_COLOR = 'var(--color-border)';

export interface GridLinesProps {
  g: GridGeometry;
  /** Rows drawn in the pane, ascending and one after the other (hidden rows take no room). */
  rows: readonly number[];
  /** First and last column drawn in the pane. */
  c1: number;
  c2: number;
  /** Rows the column lines run through, first and last: the whole scrolling extent for scrolling panes. */
  down: { first: number; last: number };
  /** Content position of the pane's top-left. */
  ox: number;
  oy: number;
}

// One row's or column's room and line, memoised: a scroll that brings rows in
// changes only the boxes whose size differs.
const LineAcross = memo(function LineAcross({ room, t }: { room: number; t: number }) {
  return (
    <>
      <div style={{ height: room }} />
      <div style={{ height: t, background: GRID_LINE_COLOR }} />
    </>
  );
});

const LineDown = memo(function LineDown({ room, t }: { room: number; t: number }) {
  return (
    <>
      <div style={{ flex: 'none', width: room }} />
      <div style={{ flex: 'none', width: t, background: GRID_LINE_COLOR }} />
    </>
  );
});

function GridLinesView({ g, rows, c1, c2, down, ox, oy }: GridLinesProps) {
  let stacks: ReactNode = null;
  if (rows.length > 0 && c2 >= c1) {
    // One device pixel at any zoom, as a cell's border was.
    const t = 1 / g.z;
    const left = g.hw + g.colAxis.offset(c1) - ox;
    const width = g.colAxis.offset(c2 + 1) - g.colAxis.offset(c1);
    const across: ReactNode[] = [];
    for (const r of rows) {
      const size = g.rowAxis.size(r);
      if (size === 0) continue;
      // Keyed by place, not by row: rows of the same height scrolling
      // through keep their boxes as they are.
      across.push(<LineAcross key={across.length} room={Math.max(0, size - t)} t={t} />);
    }
    const columns: ReactNode[] = [];
    for (let c = c1; c <= c2; c++) {
      const size = g.colAxis.size(c);
      if (size === 0) continue;
      columns.push(<LineDown key={c} room={Math.max(0, size - t)} t={t} />);
    }
    const height = g.rowAxis.offset(down.last + 1) - g.rowAxis.offset(down.first);
    stacks = (
      <>
        <div style={{ position: 'absolute', left, top: g.hh + g.rowAxis.offset(rows[0]) - oy, width }}>{across}</div>
        <div style={{ position: 'absolute', left, top: g.hh + g.rowAxis.offset(down.first) - oy, width, height, display: 'flex' }}>{columns}</div>
      </>
    );
  }
  return (
    <div data-testid="grid-lines" className="pointer-events-none" style={{ position: 'absolute', left: 0, top: 0, width: 0, height: 0, zIndex: 0 }}>
      {stacks}
    </div>
  );
}

export const GridLines = memo(GridLinesView);
