// Inserting and deleting rows and columns: moving cells, carrying merged
// areas along (widened by an insertion inside them, narrowed by a deletion,
// dropped when a corner goes) and shifting row heights and column widths.
import type { Cell, CellMap, SheetTable } from '../../../types/sheet';
import { a1Name, cellKey, parseA1, parseKey } from './a1';
import { shiftIndex, type AxisChange } from '../formula/refs';
import type { CellColumns } from './columns';
import { collectMerges, type MergeArea } from './merges';

export type KeyMap = Map<string, string>;

/** The key's cell after the change; null when its row or column is deleted. */
export function shiftKey(key: string, change: AxisChange): string | null {
  const p = parseKey(key);
  if (!p) return key;
  if (change.axis === 'row') {
    const r = shiftIndex(p.r, change.at, change.count);
    return r === null ? null : cellKey(r, p.c);
  }
  const c = shiftIndex(p.c, change.at, change.count);
  return c === null ? null : cellKey(p.r, c);
}

function rebuild(cells: CellMap, change: AxisChange): { cells: CellMap; keyMap: KeyMap } {
  const out: CellMap = {};
  const keyMap: KeyMap = new Map();
  for (const key in cells) {
    const next = shiftKey(key, change);
    if (next === null) continue;
    out[next] = cells[key];
    keyMap.set(key, next);
  }
  return { cells: out, keyMap };
}

/**
 * count > 0 moves every cell at row ≥ from down by count; count < 0 removes
 * rows from .. from + |count| − 1 and moves the rows below up. The key map
 * gives each kept cell's old and new key.
 */
export const rebuildRows = (cells: CellMap, from: number, count: number) => rebuild(cells, { axis: 'row', at: from, count });

export const rebuildCols = (cells: CellMap, from: number, count: number) => rebuild(cells, { axis: 'col', at: from, count });

/** An area after its corners moved; null when a corner is gone or the result is inverted. */
export function moveArea(area: MergeArea, newKeyOf: (key: string) => string | null | undefined): MergeArea | null {
  const a = newKeyOf(cellKey(area.r, area.c));
  const b = newKeyOf(cellKey(area.r + area.rowSpan - 1, area.c + area.colSpan - 1));
  const pa = a ? parseKey(a) : null;
  const pb = b ? parseKey(b) : null;
  if (!pa || !pb || pb.r < pa.r || pb.c < pa.c) return null;
  return { r: pa.r, c: pa.c, rowSpan: pb.r - pa.r + 1, colSpan: pb.c - pa.c + 1 };
}

const stripMarks = (cell: Cell): Cell => {
  if (cell.mergeRange === undefined && cell.hiddenBy === undefined) return cell;
  const out = { ...cell };
  delete out.mergeRange;
  delete out.hiddenBy;
  return out;
};

/**
 * Carries merged areas through a move of cells: the cells that carry marks
 * (by their new keys) lose them, then each area whose anchor and
 * bottom-right cell survive is marked again between their new keys, empty
 * cells being created where needed. So an insertion inside an area widens
 * it and a deletion of part of its middle narrows it.
 */
export function carryMerges(
  areas: readonly MergeArea[],
  marked: Iterable<string>,
  newKeyOf: (key: string) => string | null | undefined,
  read: (key: string) => Cell | undefined,
  write: (key: string, cell: Cell) => void,
): void {
  for (const key of marked) {
    const cell = read(key);
    if (cell) write(key, stripMarks(cell));
  }
  for (const area of areas) {
    const moved = moveArea(area, newKeyOf);
    if (!moved) continue;
    const anchor = cellKey(moved.r, moved.c);
    for (let i = 0; i < moved.rowSpan; i++) {
      for (let j = 0; j < moved.colSpan; j++) {
        const key = cellKey(moved.r + i, moved.c + j);
        const cell = { ...(read(key) ?? {}) };
        if (i === 0 && j === 0) cell.mergeRange = { rowSpan: moved.rowSpan, colSpan: moved.colSpan };
        else cell.hiddenBy = anchor;
        write(key, cell);
      }
    }
  }
}

/**
 * The new map with the old map's merged areas carried over: every mark is
 * stripped, then each area whose anchor and bottom-right cell survive is
 * marked again between their new keys.
 */
export function migrateMerges(oldCells: CellMap, newCells: CellMap, keyMap: KeyMap | ((key: string) => string | null)): CellMap {
  const areas = collectMerges(oldCells);
  if (areas.length === 0) return newCells;
  const lookup = typeof keyMap === 'function' ? keyMap : (k: string) => keyMap.get(k);
  const out: CellMap = { ...newCells };
  const marked = Object.keys(newCells).filter((k) => newCells[k]?.mergeRange !== undefined || newCells[k]?.hiddenBy !== undefined);
  carryMerges(areas, marked, lookup, (k) => out[k], (k, cell) => {
    out[k] = cell;
  });
  return out;
}

/** Sizes by index after the change: later indices move; deleted ones are dropped. */
export function shiftSizes(sizes: ReadonlyMap<number, number>, from: number, count: number): Map<number, number> {
  const out = new Map<number, number>();
  for (const [i, v] of sizes) {
    const j = shiftIndex(i, from, count);
    if (j !== null) out.set(j, v);
  }
  return out;
}

/**
 * Moves the cells of a map in place. For a deletion the deleted rows or
 * columns must already be empty: this only moves what lies beyond them.
 * With the map's cells by column (`cols`, as they were before the move) the
 * cells move in an order where each lands on a key already vacated, so a
 * key is deleted only when nothing lands on it: a row inserted above two
 * million cells rewrites their keys instead of deleting and adding each.
 * Returns how many cells moved.
 */
export function shiftCellsInPlace(cells: CellMap, change: AxisChange, cols?: CellColumns): number {
  const { axis, at, count } = change;
  if (count === 0) return 0;
  if (cols) return shiftByColumns(cells, change, cols);
  const first = count > 0 ? at : at - count;
  const moved: [string, Cell][] = [];
  for (const key in cells) {
    const i = key.indexOf('-');
    if (i <= 0) continue;
    const idx = axis === 'row' ? +key.slice(0, i) : +key.slice(i + 1);
    if (idx >= first) moved.push([key, cells[key]]);
  }
  for (const [key] of moved) delete cells[key];
  for (const [key, cell] of moved) {
    const next = shiftKey(key, change);
    if (next !== null) cells[next] = cell;
  }
  return moved.length;
}

function shiftByColumns(cells: CellMap, { axis, at, count }: AxisChange, cols: CellColumns): number {
  // An insertion moves the farthest cells first, a deletion the nearest; a
  // cell's old key is left to the cell that lands on it, if any.
  const down = count < 0;
  const first = down ? at - count : at;
  let moved = 0;
  if (axis === 'row') {
    for (let c = 0; c < cols.width; c++) {
      cols.eachInColumn(c, first, down, (r, cell) => {
        cells[cols.keyAt(r + count, c)] = cell;
        const from = r - count;
        if (!(from >= first && cols.has(from, c))) delete cells[cols.keyAt(r, c)];
        moved++;
      });
    }
    return moved;
  }
  for (let n = cols.width - first, j = 0; j < n; j++) {
    const c = down ? first + j : cols.width - 1 - j;
    const from = c - count;
    cols.eachInColumn(c, 0, true, (r, cell) => {
      cells[cols.keyAt(r, c + count)] = cell;
      if (!(from >= first && cols.has(r, from))) delete cells[cols.keyAt(r, c)];
      moved++;
    });
  }
  return moved;
}

/**
 * Table definitions after rows or columns were inserted or deleted: a table
 * wholly before the change stays, one wholly after it moves with its cells,
 * and one the change runs through (an insertion inside it, a deletion of any
 * of its lines) is dropped, as its range no longer is the one defined.
 * Definitions whose range cannot be read stay as they are.
 */
export function tablesAfterLines(tables: readonly SheetTable[], change: AxisChange): { kept: SheetTable[]; dropped: SheetTable[] } {
  const kept: SheetTable[] = [];
  const dropped: SheetTable[] = [];
  for (const t of tables) {
    const [a, b] = typeof t.ref === 'string' ? t.ref.split(':') : [];
    const p = a ? parseA1(a) : null;
    const q = b ? parseA1(b) : p;
    if (!p || !q) {
      kept.push(t);
      continue;
    }
    const rows = change.axis === 'row';
    const lo = Math.min(rows ? p.r : p.c, rows ? q.r : q.c);
    const hi = Math.max(rows ? p.r : p.c, rows ? q.r : q.c);
    const { at, count } = change;
    const through = count > 0 ? at > lo && at <= hi : at <= hi && at - count - 1 >= lo;
    if (through) {
      dropped.push(t);
      continue;
    }
    // Not through it: the change lies wholly before the table (it moves) or after it.
    const move = at <= lo ? count : 0;
    if (move === 0) {
      kept.push(t);
      continue;
    }
    const r1 = Math.min(p.r, q.r) + (rows ? move : 0), r2 = Math.max(p.r, q.r) + (rows ? move : 0);
    const c1 = Math.min(p.c, q.c) + (rows ? 0 : move), c2 = Math.max(p.c, q.c) + (rows ? 0 : move);
    kept.push({ ...t, ref: `${a1Name(r1, c1)}:${a1Name(r2, c2)}` });
  }
  return { kept, dropped };
}
