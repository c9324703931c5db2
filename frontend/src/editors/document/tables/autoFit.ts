// Fitting a table's columns to their content, to the text width, or fixing
// them at what they measure now.
import type { EditorView } from 'prosemirror-view';
import { zoomRatio } from '../editor/zoomRatio';
import { CELL_MIN_W, fitColumnWidths, tableAround, writeColumnWidths } from './commands';
import { rowsOf } from './dom';
import { gridColumnWidths } from './grid';

/** Column widths measured from a table element's first row, in layout px. */
function measureColumns(table: HTMLTableElement, cols: number, zoom: number): number[] {
  const widths: number[] = new Array(cols).fill(0);
  const first = rowsOf(table)[0];
  if (!first) return widths.map(() => CELL_MIN_W);
  const left = table.getBoundingClientRect().left;
  let prev = 0;
  let col = 0;
  for (const cell of Array.from(first.cells)) {
    const right = (cell.getBoundingClientRect().right - left) / zoom;
    const w = Math.max(CELL_MIN_W, Math.round(right - prev));
    prev = right;
    const span = cell.colSpan || 1;
    for (let i = 0; i < span && col < cols; i++) widths[col++] = Math.max(CELL_MIN_W, Math.round(w / span));
  }
  return widths.map((w) => (w > 0 ? w : CELL_MIN_W));
}

/** Measures the natural widths of a copy of the table laid out automatically, off screen. */
function measureContent(table: HTMLTableElement, cols: number, zoom: number): number[] {
  const copy = table.cloneNode(true) as HTMLTableElement;
  copy.style.tableLayout = 'auto';
  copy.style.width = 'auto';
  copy.querySelectorAll('colgroup').forEach((c) => c.remove());
  copy.querySelectorAll<HTMLElement>('td, th').forEach((c) => (c.style.width = ''));
  Object.assign(copy.style, { position: 'absolute', visibility: 'hidden', left: '-99999px', top: '0' });
  document.body.appendChild(copy);
  try {
    return measureColumns(copy, cols, zoom);
  } finally {
    copy.remove();
  }
}

/** Fits the table around the selection ("content", "window" or "fixed"); false without a table or its element. */
export function autoFitTable(view: EditorView, mode: string, contentWidth: number): boolean {
  const at = tableAround(view.state.selection.$from);
  if (!at) return false;
  const wrapper = view.nodeDOM(at.pos) as HTMLElement | null;
  const table = (wrapper?.tagName === 'TABLE' ? wrapper : wrapper?.querySelector?.(':scope > table')) as HTMLTableElement | null;
  if (!table) return false;
  const z = zoomRatio() > 0.1 ? zoomRatio() : 1;
  const grid = gridColumnWidths(at.table);
  const current = grid.every((w) => w !== null && w > 0) ? grid.map((w) => Math.round(w!)) : measureColumns(table, grid.length, z);
  const measured = mode === 'content' ? measureContent(table, grid.length, 1) : null;
  const widths = fitColumnWidths(mode, current, contentWidth, measured);
  const tr = writeColumnWidths(view.state.tr, at.pos, widths);
  if (tr.docChanged) view.dispatch(tr);
  return true;
}
