// The data tools as pure operations over a cell reader: sorting, the
// auto-filter's values and hidden rows, conditional colours, the linear
// forecast, find and replace, removing duplicates, text to columns, table
// styling, imports and the status bar's figures. Each returns the cell
// writes (the store applies them as one undo step) or plain figures.
import type { Cell } from '../../../types/sheet';
import { cellKey } from '../model/a1';
import { formulaText, isOccupied, valueText } from '../model/cell';
import type { Rect } from '../model/selection';
import { withValue, type CellReader, type CellWrite } from '../model/writes';
import { readNumber } from '../formula/evaluate';
import { moveFormula } from '../formula/move';

export interface SortLevel {
  col: number;
  asc: boolean;
}

/** Stands for empty cells in a filter's lists. */
export const BLANK_KEY = '\u0000blank';

export interface AutoFilterState {
  headerRow: number;
  /** Column → allowed values; a column absent here is not filtered. */
  filters: Record<number, string[]>;
}

export type CondKind = 'aboveAvg' | 'belowAvg' | 'top10' | 'dataBar' | 'colorScale';

const collator = new Intl.Collator('zh-Hans-CN');
const trimmed = (read: CellReader, r: number, c: number) => valueText(read(cellKey(r, c))).trim();

/** The number a text begins with (as parseFloat reads it); NaN when none. */
export const leadingNumber = (text: string): number => parseFloat(text);

/** Rounded to two decimals, halves upwards, in shortest form. */
export const round2 = (x: number): string => String(Math.round(x * 100) / 100);

// ---- header row and sorting -------------------------------------------------

function rowHasData(read: CellReader, r: number, cols: number): boolean {
  for (let c = 0; c < cols; c++) if (isOccupied(read(cellKey(r, c)))) return true;
  return false;
}

/** The first row of the data block around the active row. */
export function detectHeaderRow(read: CellReader, activeRow: number, cols: number): number {
  let r = activeRow;
  while (r > 0 && !rowHasData(read, r, cols)) r--;
  while (r > 0 && rowHasData(read, r - 1, cols)) r--;
  return r;
}

/** The sorted order of rows start..end (source rows, in their new order). */
export function sortOrder(read: CellReader, levels: readonly SortLevel[], start: number, end: number): number[] {
  const rows: number[] = [];
  for (let r = start; r <= end; r++) rows.push(r);
  const numeric = levels.map((l) => rows.every((r) => {
    const v = trimmed(read, r, l.col);
    return v === '' || readNumber(v) !== null;
  }));
  const compare = (a: number, b: number) => {
    for (let i = 0; i < levels.length; i++) {
      const l = levels[i];
      const x = trimmed(read, a, l.col);
      const y = trimmed(read, b, l.col);
      if (x === '' || y === '') {
        if (x === y) continue;
        return x === '' ? 1 : -1;
      }
      let d = numeric[i] ? leadingNumber(x) - leadingNumber(y) : collator.compare(x, y);
      if (!l.asc) d = -d;
      if (d !== 0) return d;
    }
    return a - b;
  };
  return rows.sort(compare);
}

/** Whether rows start..end hold a merged anchor or a covered cell. */
export function hasMerges(read: CellReader, start: number, end: number, cols: number): boolean {
  for (let r = start; r <= end; r++) {
    for (let c = 0; c < cols; c++) {
      const cell = read(cellKey(r, c));
      if (cell.mergeRange || cell.hiddenBy !== undefined) return true;
    }
  }
  return false;
}

/**
 * Moves rows start..end into sorted order, whole rows over the grid's
 * columns; merge marks in them go. Formulas move as a copy would move them.
 */
export function sortWrites(read: CellReader, levels: readonly SortLevel[], start: number, end: number, cols: number): CellWrite[] {
  if (levels.length === 0 || end < start) return [];
  const order = sortOrder(read, levels, start, end);
  const writes: CellWrite[] = [];
  for (let i = 0; i < order.length; i++) {
    const dest = start + i;
    const src = order[i];
    for (let c = 0; c < cols; c++) {
      const from = read(cellKey(src, c));
      const before = read(cellKey(dest, c));
      let cell: Cell | undefined = { ...from };
      delete cell.mergeRange;
      delete cell.hiddenBy;
      const f = formulaText(cell);
      if (f !== '' && dest !== src) cell.formula = moveFormula(f, dest - src);
      if (Object.keys(cell).length === 0) cell = undefined;
      if (src === dest && !before.mergeRange && before.hiddenBy === undefined) continue;
      if (cell === undefined && Object.keys(before).length === 0) continue;
      writes.push([cellKey(dest, c), cell]);
    }
  }
  return writes;
}

// ---- auto-filter ----------------------------------------------------------------

const filterKey = (v: string) => (v === '' ? BLANK_KEY : v);

/** The distinct values below the header row: blank last, the others by number or by collation. */
export function filterValues(read: CellReader, col: number, headerRow: number, rows: number): string[] {
  const seen = new Set<string>();
  for (let r = headerRow + 1; r < rows; r++) seen.add(filterKey(trimmed(read, r, col)));
  const blank = seen.delete(BLANK_KEY);
  const list = [...seen];
  if (list.every((v) => readNumber(v) !== null)) list.sort((a, b) => Number(a) - Number(b));
  else list.sort(collator.compare);
  if (blank) list.push(BLANK_KEY);
  return list;
}

/** Rows below the header whose value in some filtered column is not allowed. */
export function filteredRows(read: CellReader, f: AutoFilterState, rows: number): Set<number> {
  const hidden = new Set<number>();
  const cols = Object.keys(f.filters).map(Number);
  if (cols.length === 0) return hidden;
  const allowed = cols.map((c) => [c, new Set(f.filters[c])] as const);
  for (let r = f.headerRow + 1; r < rows; r++) {
    for (const [c, ok] of allowed) {
      if (!ok.has(filterKey(trimmed(read, r, c)))) {
        hidden.add(r);
        break;
      }
    }
  }
  return hidden;
}

/** The filter after OK in a column's panel: ticking everything unfilters the column. */
export function withColumnFilter(f: AutoFilterState, col: number, checked: readonly string[], distinct: number): AutoFilterState {
  const filters = { ...f.filters };
  if (checked.length >= distinct) delete filters[col];
  else filters[col] = [...checked];
  return { ...f, filters };
}

// ---- conditional colours, forecast ---------------------------------------------------

/** The finite leading numbers of a column, by row. */
export function columnNumbers(read: CellReader, col: number, rows: number): Array<{ r: number; v: number }> {
  const out: Array<{ r: number; v: number }> = [];
  for (let r = 0; r < rows; r++) {
    const v = leadingNumber(valueText(read(cellKey(r, col))));
    if (Number.isFinite(v)) out.push({ r, v });
  }
  return out;
}

/** The fills a conditional colouring sets, by row; empty when the column holds no numbers. */
export function condFills(kind: CondKind, values: ReadonlyArray<{ r: number; v: number }>): Map<number, string> {
  const out = new Map<number, string>();
  if (values.length === 0) return out;
  const vs = values.map((x) => x.v);
  const mean = vs.reduce((a, b) => a + b, 0) / vs.length;
  let min = Infinity;
  let max = -Infinity;
  for (const v of vs) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  const p = (v: number) => (max === min ? 0.5 : (v - min) / (max - min));
  switch (kind) {
    case 'aboveAvg':
      for (const x of values) if (x.v > mean) out.set(x.r, '#dcfce7');
      break;
    case 'belowAvg':
      for (const x of values) if (x.v < mean) out.set(x.r, '#fef3c7');
      break;
    case 'top10':
      for (const x of [...values].sort((a, b) => b.v - a.v || a.r - b.r).slice(0, 10)) out.set(x.r, '#dbeafe');
      break;
    case 'dataBar':
      for (const x of values) out.set(x.r, `rgba(59,130,246,${String(0.6 * p(x.v) + 0.1)})`);
      break;
    case 'colorScale':
      for (const x of values) {
        const q = p(x.v);
        out.set(x.r, q < 0.5 ? `rgba(239,68,68,${String(1 - 2 * q)})` : `rgba(34,197,94,${String(2 * q - 1)})`);
      }
      break;
  }
  return out;
}

export function condWrites(read: CellReader, kind: CondKind, col: number, rows: number): CellWrite[] | null {
  const values = columnNumbers(read, col, rows);
  if (values.length === 0) return null;
  const fills = condFills(kind, values);
  return [...fills].map(([r, bg]) => {
    const key = cellKey(r, col);
    return [key, { ...read(key), bg }];
  });
}

/**
 * The linear trend of a column continued for 5 rows; null when it has fewer
 * than two numbers or they all sit in one row. `grow` is how many rows the
 * grid must gain.
 */
export function forecastWrites(read: CellReader, col: number, rows: number): { writes: CellWrite[]; grow: number } | null {
  const pts = columnNumbers(read, col, rows);
  const n = pts.length;
  if (n < 2) return null;
  let sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (const { r, v } of pts) {
    sx += r;
    sy += v;
    sxy += r * v;
    sxx += r * r;
  }
  const den = n * sxx - sx * sx;
  if (den === 0) return null;
  const slope = (n * sxy - sx * sy) / den;
  const intercept = (sy - slope * sx) / n;
  const last = pts[n - 1].r;
  const writes: CellWrite[] = [];
  const atEnd = last === rows - 1;
  for (let r = last + 1; r <= last + 5 && (atEnd || r < rows); r++) {
    const key = cellKey(r, col);
    const value = round2(intercept + slope * r);
    writes.push([key, atEnd ? { value } : withValue(read(key), value)]);
  }
  return { writes, grow: atEnd ? 5 : 0 };
}

// ---- find and replace ---------------------------------------------------------------

/** Keys of cells whose value or formula holds the text, ignoring case. */
export function findMatches(cells: Record<string, Cell>, find: string): Set<string> {
  const out = new Set<string>();
  if (find === '') return out;
  const needle = find.toLowerCase();
  for (const key in cells) {
    const cell = cells[key];
    if (!cell || typeof cell !== 'object') continue;
    if (valueText(cell).toLowerCase().includes(needle) || formulaText(cell).toLowerCase().includes(needle)) out.add(key);
  }
  return out;
}

/** Replace All: every occurrence, exactly as typed, in cells without a formula. */
export function replaceAllWrites(cells: Record<string, Cell>, find: string, replace: string): CellWrite[] {
  if (find === '') return [];
  const writes: CellWrite[] = [];
  for (const key in cells) {
    const cell = cells[key];
    if (!cell || typeof cell !== 'object' || formulaText(cell) !== '') continue;
    const v = valueText(cell);
    if (v.includes(find)) writes.push([key, { ...cell, value: v.split(find).join(replace) }]);
  }
  return writes;
}

// ---- rows and cells --------------------------------------------------------------------

/** Rows whose active-column value repeats an earlier row's lose all their cells. */
export function removeDuplicateWrites(read: CellReader, has: (key: string) => boolean, col: number, rows: number, cols: number): CellWrite[] {
  const seen = new Set<string>();
  const writes: CellWrite[] = [];
  for (let r = 0; r < rows; r++) {
    const v = valueText(read(cellKey(r, col)));
    if (v.trim() === '') continue;
    if (!seen.has(v)) {
      seen.add(v);
      continue;
    }
    for (let c = 0; c < cols; c++) if (has(cellKey(r, c))) writes.push([cellKey(r, c), undefined]);
  }
  return writes;
}

/** The active cell's value split at runs of spaces, commas, semicolons and tabs, across to the right. */
export function textToColumnsWrites(read: CellReader, r: number, c: number, cols: number): CellWrite[] {
  const v = valueText(read(cellKey(r, c)));
  if (v === '') return [];
  const pieces = v.split(/[\s,;]+/).filter((p) => p !== '');
  const writes: CellWrite[] = [];
  pieces.forEach((p, i) => {
    if (c + i >= cols) return;
    const key = cellKey(r, c + i);
    writes.push([key, withValue(read(key), p)]);
  });
  return writes;
}

/** Table styling: thin grey borders, a bold first row and zebra fills. */
export function tableWrites(read: CellReader, rect: Rect): CellWrite[] {
  const writes: CellWrite[] = [];
  for (let r = rect.r1; r <= rect.r2; r++) {
    for (let c = rect.c1; c <= rect.c2; c++) {
      const key = cellKey(r, c);
      const cell: Cell = { ...read(key), border: 'thin', borderColor: '#9ca3af' };
      if (r === rect.r1) cell.bold = true;
      const d = r - rect.r1;
      if (d > 0 && d % 2 === 0) cell.bg = '#eef2ff';
      else if (!cell.bg) cell.bg = 'var(--color-surface)';
      writes.push([key, cell]);
    }
  }
  return writes;
}

// ---- imports ----------------------------------------------------------------------------

export type ImportKind = 'web' | 'text' | 'csv';

/** Text read for an import as rows of values (each trimmed), within the grid's limits where they apply. */
export function importRows(text: string, kind: ImportKind, rows: number, cols: number): string[][] {
  if (kind === 'csv') {
    return text.split(/\r?\n/).filter((l) => l.trim() !== '').map((l) => l.split(',').map((v) => v.trim()));
  }
  const split = kind === 'web' ? /[\t,]/ : /[\t,]|\s+/;
  return text.split('\n').slice(0, rows).map((l) => l.split(split).slice(0, cols).map((v) => v.trim()));
}

/** Values from A1 on, formulas dropped, other fields kept. */
export function importWrites(read: CellReader, table: string[][]): CellWrite[] {
  const writes: CellWrite[] = [];
  table.forEach((line, r) => line.forEach((v, c) => {
    const key = cellKey(r, c);
    writes.push([key, withValue(read(key), v)]);
  }));
  return writes;
}

// ---- status bar --------------------------------------------------------------------------

export interface StatusFigures {
  count: number;
  numCount: number;
  sum: string;
  avg: string;
}

/** The statistics of the selected cells with a value, leaving out hidden rows. */
export function statusFigures(values: Iterable<string>): StatusFigures | null {
  let count = 0;
  let numCount = 0;
  let sum = 0;
  for (const raw of values) {
    const t = raw.trim();
    if (t === '') continue;
    count++;
    const n = readNumber(t);
    if (n !== null && Number.isFinite(n)) {
      numCount++;
      sum += n;
    }
  }
  if (count === 0) return null;
  return { count, numCount, sum: round2(sum), avg: numCount > 0 ? round2(sum / numCount) : '' };
}
