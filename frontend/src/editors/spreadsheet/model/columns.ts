// A sheet's cells by column, kept beside its map: per column, blocks of rows
// holding the cell records and each value read as a number (NaN for blanks,
// texts and errors; the file's stored number where its shown text hides it). Walking a column or a rectangle, or finding a sheet's
// formulas, then reads arrays instead of enumerating and looking up hundreds
// of thousands of text keys. Built from the map in one walk when first asked
// for, and kept in step by whoever writes the map (as its digest is); a change
// made without noting each cell drops it, to be built again when asked for.
import type { Cell, CellMap } from '../../../types/sheet';
import { isErrorText, readNumber, type RangeValue } from '../formula/evaluate';
import { cellKey, parseKey } from './a1';
import { operandText, readCell, valueText } from './cell';

// Small blocks, so a sparse sheet costs little more than its cells.
const SHIFT = 6;
const SIZE = 1 << SHIFT;
const MASK = SIZE - 1;

interface Block {
  cells: (Cell | undefined)[];
  /** The value as a number; NaN when it is blank, text or an error. */
  nums: Float64Array;
  /** 1 where the value is an error text. */
  errs: Uint8Array | null;
  count: number;
  errors: number;
}

function newBlock(): Block {
  return { cells: new Array<Cell | undefined>(SIZE), nums: new Float64Array(SIZE).fill(NaN), errs: null, count: 0, errors: 0 };
}

/** A value text read as a number; NaN when it is none. */
function readValue(text: string): number {
  if (text === '') return NaN;
  const n = readNumber(text);
  return n === null ? NaN : n;
}

export class CellColumns {
  // column → block index → block; arrays by index, as both are small numbers read for every cell.
  private readonly cols: Array<Array<Block | undefined> | undefined> = [];
  private errorCount = 0;
  // Per column, each row's key text as the map holds it, by place (a move of
  // the cells leaves them where they are). A key taken from the map needs no
  // hashing when it is used again: moving two million cells writes their
  // keys several times faster than with texts made afresh.
  private readonly keys: Array<Array<string | undefined> | undefined> = [];
  /** Cells held. */
  size = 0;

  /** The key of the place, the map's own text when known. */
  keyAt(r: number, c: number): string {
    const col = (this.keys[c] ??= []);
    return (col[r] ??= cellKey(r, c));
  }

  /** Keeps the map's key text of the place. */
  noteKey(r: number, c: number, key: string): void {
    (this.keys[c] ??= [])[r] = key;
  }

  /** The cell's record; undefined when there is none. */
  get(r: number, c: number): Cell | undefined {
    const b = this.cols[c]?.[r >> SHIFT];
    return b ? b.cells[r & MASK] : undefined;
  }

  /** The cell's value as a number; NaN when it is blank, text or an error. */
  num(r: number, c: number): number {
    const b = this.cols[c]?.[r >> SHIFT];
    return b ? b.nums[r & MASK] : NaN;
  }

  /**
   * Records the cell (undefined: removed). `num` is its value as a number
   * when the caller knows it (NaN for none); else it is read from the value.
   */
  set(r: number, c: number, cell: Cell | undefined, num?: number): void {
    let col = this.cols[c];
    let b = col?.[r >> SHIFT];
    const i = r & MASK;
    if (!b) {
      if (cell === undefined) return;
      if (!col) this.cols[c] = col = [];
      col[r >> SHIFT] = b = newBlock();
    }
    const had = b.cells[i] !== undefined;
    if (cell === undefined) {
      if (!had) return;
      b.cells[i] = undefined;
      b.count--;
      this.size--;
      b.nums[i] = NaN;
      this.markError(b, i, false);
      if (b.count === 0) col![r >> SHIFT] = undefined;
      return;
    }
    if (!had) {
      b.count++;
      this.size++;
    }
    b.cells[i] = cell;
    if (num !== undefined) {
      b.nums[i] = num;
      this.markError(b, i, false);
      return;
    }
    const text = valueText(cell);
    // The number behind a formatted text or a date; text that only looks like a number is none.
    const n = cell.storedType === 's' ? NaN : readValue(operandText(cell));
    b.nums[i] = n;
    this.markError(b, i, n !== n && text !== '' && isErrorText(text.trim()));
  }

  private markError(b: Block, i: number, on: boolean): void {
    if (!on) {
      if (b.errs && b.errs[i]) {
        b.errs[i] = 0;
        b.errors--;
        this.errorCount--;
      }
      return;
    }
    b.errs ??= new Uint8Array(SIZE);
    if (b.errs[i]) return;
    b.errs[i] = 1;
    b.errors++;
    this.errorCount++;
  }

  /** Whether the cell holds a record. */
  has(r: number, c: number): boolean {
    const b = this.cols[c]?.[r >> SHIFT];
    return b !== undefined && b.cells[r & MASK] !== undefined;
  }

  /** Calls out for every cell of the column from row `from` on, in row order or (`down` false) backwards. */
  eachInColumn(c: number, from: number, down: boolean, out: (r: number, cell: Cell) => void): void {
    const col = this.cols[c];
    if (!col) return;
    const first = Math.max(0, from >> SHIFT);
    for (let n = col.length - first, j = 0; j < n; j++) {
      const k = down ? first + j : col.length - 1 - j;
      const b = col[k];
      if (!b) continue;
      const base = k << SHIFT;
      for (let t = 0; t < SIZE; t++) {
        const i = down ? t : MASK - t;
        const cell = b.cells[i];
        if (cell !== undefined && base + i >= from) out(base + i, cell);
      }
    }
  }

  /**
   * Moves the cells at or after `at` along the axis by `count`, as the map's
   * keys move; for a deletion the deleted rows or columns are empty already.
   */
  shift(axis: 'row' | 'col', at: number, count: number): void {
    if (count === 0) return;
    if (axis === 'col') {
      if (at >= this.cols.length) return;
      if (count > 0) this.cols.splice(at, 0, ...new Array<undefined>(count));
      else this.cols.splice(at, -count);
      return;
    }
    for (let c = 0; c < this.cols.length; c++) {
      const col = this.cols[c];
      if (!col || col.length << SHIFT <= at) continue;
      // In place, each place taking what lands on it (nothing: cleared), so
      // the blocks stay and only the ones the cells move into are made.
      const last = (col.length << SHIFT) - 1;
      if (count > 0) for (let p = last + count; p >= at; p--) this.carry(col, p - count >= at ? p - count : -1, p);
      else {
        for (let p = at; p <= last; p++) this.carry(col, p - count <= last ? p - count : -1, p);
      }
    }
  }

  /** Puts the cell at row `from` of the column (none when -1) at row `to`; `from` is left as it was. */
  private carry(col: Array<Block | undefined>, from: number, to: number): void {
    const src = from >= 0 ? col[from >> SHIFT] : undefined;
    const i = from & MASK;
    const cell = src ? src.cells[i] : undefined;
    let b = col[to >> SHIFT];
    const j = to & MASK;
    if (cell === undefined) {
      if (!b || b.cells[j] === undefined) return;
      b.cells[j] = undefined;
      b.nums[j] = NaN;
      if (b.errs && b.errs[j]) {
        b.errs[j] = 0;
        b.errors--;
      }
      if (--b.count === 0) col[to >> SHIFT] = undefined;
      return;
    }
    if (!b) col[to >> SHIFT] = b = newBlock();
    if (b.cells[j] === undefined) b.count++;
    b.cells[j] = cell;
    b.nums[j] = src!.nums[i];
    const err = src!.errs ? src!.errs[i] : 0;
    const had = b.errs ? b.errs[j] : 0;
    if (err !== had) {
      (b.errs ??= new Uint8Array(SIZE))[j] = err;
      b.errors += err ? 1 : -1;
    }
  }

  /** Columns that may hold cells: 0 to this, exclusive. */
  get width(): number {
    return this.cols.length;
  }

  /** Calls out for every cell, column by column, each column in row order. */
  each(out: (r: number, c: number, cell: Cell) => void): void {
    for (let c = 0; c < this.cols.length; c++) {
      const col = this.cols[c];
      if (!col) continue;
      for (let k = 0; k < col.length; k++) {
        const b = col[k];
        if (!b) continue;
        const cells = b.cells;
        const base = k << SHIFT;
        for (let i = 0; i < SIZE; i++) {
          const cell = cells[i];
          if (cell !== undefined) out(base + i, c, cell);
        }
      }
    }
  }

  /** The largest row and column holding a cell (-1 each when there is none). */
  extent(): { rows: number; cols: number } {
    let rows = -1;
    let cols = -1;
    for (let c = 0; c < this.cols.length; c++) {
      const col = this.cols[c];
      if (!col) continue;
      for (let k = col.length - 1; k >= 0; k--) {
        const b = col[k];
        if (!b) continue;
        cols = c;
        let i = SIZE - 1;
        while (b.cells[i] === undefined) i--;
        rows = Math.max(rows, (k << SHIFT) + i);
        break;
      }
    }
    return { rows, cols };
  }

  /** The rectangle's values row by row, as the engine reads a range. */
  range(r1: number, c1: number, r2: number, c2: number): RangeValue {
    const w = c2 - c1 + 1;
    const list = new Float64Array((r2 - r1 + 1) * w);
    for (let c = c1; c <= c2; c++) {
      const col = this.cols[c];
      let i = c - c1;
      for (let r = r1; r <= r2; ) {
        const k = r >> SHIFT;
        const end = Math.min(r2, (k << SHIFT) + MASK);
        const b = col?.[k];
        if (!b) {
          for (; r <= end; r++, i += w) list[i] = NaN;
          continue;
        }
        const nums = b.nums;
        for (; r <= end; r++, i += w) list[i] = nums[r & MASK];
      }
    }
    const out: RangeValue = { list };
    const error = this.firstError(r1, c1, r2, c2);
    if (error !== undefined) out.error = error;
    return out;
  }

  /** The first error text of the rectangle in row order, if any. */
  firstError(r1: number, c1: number, r2: number, c2: number): string | undefined {
    if (this.errorCount === 0) return undefined;
    for (let k = r1 >> SHIFT; k <= r2 >> SHIFT; k++) {
      let any = false;
      for (let c = c1; c <= c2 && !any; c++) any = (this.cols[c]?.[k]?.errors ?? 0) > 0;
      if (!any) continue;
      const from = Math.max(r1, k << SHIFT);
      const to = Math.min(r2, (k << SHIFT) + MASK);
      for (let r = from; r <= to; r++) {
        for (let c = c1; c <= c2; c++) {
          const b = this.cols[c]?.[k];
          if (b && b.errs && b.errs[r & MASK]) return valueText(b.cells[r & MASK]).trim();
        }
      }
    }
    return undefined;
  }

  /**
   * The rectangle's numbers added row by row, as SUM adds its range's list
   * (the same order, so the same rounding), without making the list.
   */
  sum(r1: number, c1: number, r2: number, c2: number): number {
    let s = 0;
    if (c1 === c2) {
      const col = this.cols[c1];
      if (!col) return 0;
      for (let r = r1; r <= r2; ) {
        const k = r >> SHIFT;
        const end = Math.min(r2, (k << SHIFT) + MASK);
        const b = col[k];
        if (!b) {
          r = end + 1;
          continue;
        }
        const nums = b.nums;
        for (; r <= end; r++) {
          const v = nums[r & MASK];
          if (v === v) s += v;
        }
      }
      return s;
    }
    for (let r = r1; r <= r2; r++) {
      const k = r >> SHIFT;
      const i = r & MASK;
      for (let c = c1; c <= c2; c++) {
        const b = this.cols[c]?.[k];
        if (!b) continue;
        const v = b.nums[i];
        if (v === v) s += v;
      }
    }
    return s;
  }
}

const kept = new WeakMap<object, CellColumns>();

/** The map's cells by column: the ones kept for it, else built in one walk. */
export function cellColumns(cells: CellMap): CellColumns {
  let cols = kept.get(cells);
  if (!cols) {
    cols = new CellColumns();
    for (const key in cells) {
      const at = parseKey(key);
      const v = (cells as Record<string, unknown>)[key];
      if (at && v !== undefined && v !== null) {
        cols.set(at.r, at.c, readCell(cells, key));
        cols.noteKey(at.r, at.c, key);
      }
    }
    kept.set(cells, cols);
  }
  return cols;
}

/** The map's cells by column when they are kept; never builds them. */
export const keptColumns = (cells: CellMap): CellColumns | undefined => kept.get(cells);

/** Records that the cell under the key was replaced in place (undefined: removed). */
export function noteColumnWrite(cells: CellMap, key: string, cell: Cell | undefined): void {
  const cols = kept.get(cells);
  if (!cols) return;
  const at = parseKey(key);
  if (!at) return;
  if (cell !== undefined) cols.noteKey(at.r, at.c, key);
  // A write the recalculation made already holds its record and number.
  if (cell !== undefined && cols.get(at.r, at.c) === cell) return;
  cols.set(at.r, at.c, cell ?? undefined);
}

/** Drops the kept columns after a change made without noting each cell. */
export function forgetColumns(cells: CellMap): void {
  kept.delete(cells);
}
