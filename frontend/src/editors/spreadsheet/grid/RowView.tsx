// One row of drawn cells, memoised: scrolling hands the element of a row
// that left the view to one coming into it (its cells rewritten in place) and
// leaves the others alone; an edit redraws only the rows whose cells, tinted
// cells or active cell changed. The row writes its cells' elements itself
// (cellDom.ts), before the browser next lays out.
import { memo, useLayoutEffect, useRef } from 'react';
import type { CellMap } from '../../../types/sheet';
import { cellKey } from '../model/a1';
import { readCell } from '../model/cell';
import type { DisplayText } from '../model/display';
import { isSelected, type SelectionState } from '../model/selection';
import { writeRow } from './cellDom';
import { cellLook, rowLineHeight, type CellLook } from './cellLook';
import { cellBox, type GridGeometry } from './geometry';

export interface RowViewProps {
  r: number;
  /** Columns drawn in this row, in ascending order: covered cells are left out by the caller. */
  cols: readonly number[];
  g: GridGeometry;
  cells: CellMap;
  /** Changes whenever a cell of this row may have changed. */
  stamp: number;
  /** The selection when it may tint cells of this row (several cells selected), else null. */
  sel: SelectionState | null;
  /** The active cell's column when it lies in this row, else -1. */
  activeC: number;
  ox: number;
  oy: number;
  showGrid: boolean;
  display: DisplayText;
}

function RowViewImpl({ r, cols, g, cells, sel, activeC, ox, oy, showGrid, display }: RowViewProps) {
  const row = useRef<HTMLDivElement>(null);
  const height = g.rowAxis.size(r);
  // Written on every draw of the row; the row is drawn only when its props change.
  useLayoutEffect(() => {
    const el = row.current;
    if (!el) return;
    const out: { id: string; look: CellLook }[] = [];
    // The cells sit side by side; a gap (covered or undrawn columns) becomes the next cell's margin.
    let x = 0;
    for (const c of cols) {
      const key = cellKey(r, c);
      const cell = readCell(cells, key);
      const m = cell.mergeRange;
      const b = cellBox(g, r, c, m?.rowSpan ?? 1, m?.colSpan ?? 1);
      const left = b.x - ox;
      out.push({
        id: key,
        look: cellLook({
          gap: left - x,
          w: b.w,
          h: b.h,
          rowHeight: height,
          cell,
          text: display(cell),
          tinted: sel !== null && c !== activeC && isSelected(sel, r, c),
          anchor: !!m,
          showGrid,
        }),
      });
      x = left + b.w;
    }
    writeRow(el, out);
  });
  // The row itself is 0 px wide, its cells overflowing it: a press in a
  // merged anchor reaching down into this row lands on the anchor. Layout
  // containment isolates the row's paint: when rows scroll in, the rows
  // already drawn are painted from the cache instead of afresh (it halves
  // the paint of a scrolled frame).
  return (
    <div
      ref={row}
      data-row={r}
      style={{
        position: 'absolute', left: 0, top: g.hh + g.rowAxis.offset(r) - oy, width: 0, height, display: 'flex',
        lineHeight: rowLineHeight(height), zIndex: 0, contain: 'layout style',
      }}
    />
  );
}

export const RowView = memo(RowViewImpl, (a, b) =>
  a.r === b.r && a.cols === b.cols && a.g === b.g && a.cells === b.cells && a.stamp === b.stamp &&
  a.sel === b.sel && a.activeC === b.activeC && a.ox === b.ox && a.oy === b.oy && a.showGrid === b.showGrid &&
  a.display === b.display,
);
