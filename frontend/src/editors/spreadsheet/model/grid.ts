// Grid size, growth and the frozen-pane anchor.
import { colIndex } from './a1';

export const DEFAULT_ROWS = 30;
export const DEFAULT_COLS = 12;
export const GROW_ROWS = 20;
export const GROW_COLS = 6;
export const MAX_GRID_ROWS = 3000;
export const MAX_GRID_COLS = 702;
export const DEFAULT_COL_WIDTH = 80;
export const DEFAULT_ROW_HEIGHT = 28;
export const HEADING_HEIGHT = 32;
export const ROW_HEADING_WIDTH = 48;
export const PAGE_ROWS = 20;
export const MIN_COL_WIDTH = 40;
export const MAX_COL_WIDTH = 600;
export const MIN_ROW_HEIGHT = 20;
export const MAX_ROW_HEIGHT = 400;

export interface GridSize {
  rows: number;
  cols: number;
}

/** The largest row and column index of any "r-c" key (-1 when there is none). */
export function dataExtent(cells: Record<string, unknown>): GridSize {
  let rows = -1;
  let cols = -1;
  for (const key in cells) {
    const i = key.indexOf('-');
    if (i <= 0) continue;
    const r = +key.slice(0, i);
    const c = +key.slice(i + 1);
    if (r > rows) rows = r;
    if (c > cols) cols = c;
  }
  return { rows, cols };
}

/** The size at mount: the data plus 3 each way, at least the minima; never capped. */
export function initialGridSize(maps: Iterable<Record<string, unknown>>, minRows = DEFAULT_ROWS, minCols = DEFAULT_COLS): GridSize {
  return gridSizeOf(Array.from(maps, dataExtent), minRows, minCols);
}

/** The size for data of the given extents (largest row and column, -1 for none). */
export function gridSizeOf(extents: Iterable<GridSize>, minRows = DEFAULT_ROWS, minCols = DEFAULT_COLS): GridSize {
  let rows = minRows;
  let cols = minCols;
  for (const e of extents) {
    if (e.rows >= 0) rows = Math.max(rows, e.rows + 3);
    if (e.cols >= 0) cols = Math.max(cols, e.cols + 3);
  }
  return { rows, cols };
}

/**
 * The grid after asking it to hold minRows × minCols: unchanged when it does;
 * otherwise each short axis grows to the minimum (`exact`) or by a block,
 * never past the caps. A grid already past a cap (from its data) stays.
 */
export function growGrid(size: GridSize, minRows: number, minCols: number, exact = false): GridSize {
  if (minRows <= size.rows && minCols <= size.cols) return size;
  const axis = (cur: number, min: number, block: number, cap: number) => {
    if (min <= cur) return cur;
    const want = exact ? min : Math.max(min, cur + block);
    return Math.max(cur, Math.min(want, cap));
  };
  return {
    rows: axis(size.rows, minRows, GROW_ROWS, MAX_GRID_ROWS),
    cols: axis(size.cols, minCols, GROW_COLS, MAX_GRID_COLS),
  };
}

/** The frozen anchor of a freeze text ("C3" → row 2, column 2); null for none or A1. */
export function parseFreeze(text: string | undefined | null): { r: number; c: number } | null {
  const m = /^([A-Z]+)(\d+)$/.exec(String(text ?? '').trim().toUpperCase());
  if (!m) return null;
  const c = colIndex(m[1]);
  const r = Number(m[2]) - 1;
  if (r < 0 || (r === 0 && c === 0)) return null;
  return { r, c };
}
