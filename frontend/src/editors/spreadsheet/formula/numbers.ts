// The numbers of a sheet by column, in blocks of rows, for walking ranges
// fast: a column sum over 100 000 rows reads typed arrays instead of looking
// up 100 000 text keys. Kept in step with the map by the recalculation,
// which sees every change.
import { isErrorText, readNumber, type RangeValue } from './evaluate';

const SHIFT = 12;
const SIZE = 1 << SHIFT;
const MASK = SIZE - 1;

export class NumberColumns {
  // column → block index → numbers (NaN: blank, text or error); arrays by
  // index, as columns and blocks are small numbers read for every cell.
  private readonly cols: Array<Array<Float64Array | undefined> | undefined> = [];
  /** Error texts by key "r-c". */
  private readonly errors = new Map<string, { r: number; c: number; text: string }>();

  /** The cell's number; NaN when it is blank, text or an error. */
  get(r: number, c: number): number {
    const block = this.cols[c]?.[r >> SHIFT];
    return block ? block[r & MASK] : NaN;
  }

  /** Records the cell's shown text; true when it reads as a number. */
  set(r: number, c: number, key: string, text: string): boolean {
    let col = this.cols[c];
    if (text === '' && !col && this.errors.size === 0) return false;
    const num = text === '' ? null : readNumber(text);
    let block = col?.[r >> SHIFT];
    if (num !== null || block) {
      if (!col) this.cols[c] = col = [];
      if (!block) {
        block = new Float64Array(SIZE).fill(NaN);
        col[r >> SHIFT] = block;
      }
      block[r & MASK] = num ?? NaN;
    }
    const t = num === null ? text.trim() : '';
    if (num === null && isErrorText(t)) this.errors.set(key, { r, c, text: t });
    else if (this.errors.size > 0) this.errors.delete(key);
    return num !== null;
  }

  /** The rectangle's values row by row, as the engine reads a range. */
  range(r1: number, c1: number, r2: number, c2: number): RangeValue {
    const list = new Float64Array((r2 - r1 + 1) * (c2 - c1 + 1));
    const w = c2 - c1 + 1;
    for (let c = c1; c <= c2; c++) {
      const col = this.cols[c];
      let i = c - c1;
      for (let r = r1; r <= r2; ) {
        const b = r >> SHIFT;
        const end = Math.min(r2, (b << SHIFT) + MASK);
        const block = col?.[b];
        if (!block) {
          for (; r <= end; r++, i += w) list[i] = NaN;
          continue;
        }
        for (; r <= end; r++, i += w) {
          list[i] = block[r & MASK];
        }
      }
    }
    const out: RangeValue = { list };
    const error = this.firstError(r1, c1, r2, c2);
    if (error !== undefined) out.error = error;
    return out;
  }

  /** The first error text of the rectangle in row order, if any. */
  firstError(r1: number, c1: number, r2: number, c2: number): string | undefined {
    if (this.errors.size === 0) return undefined;
    let best: { r: number; c: number; text: string } | null = null;
    for (const e of this.errors.values()) {
      if (e.r < r1 || e.r > r2 || e.c < c1 || e.c > c2) continue;
      if (!best || e.r < best.r || (e.r === best.r && e.c < best.c)) best = e;
    }
    return best?.text;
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
        const b = r >> SHIFT;
        const end = Math.min(r2, (b << SHIFT) + MASK);
        const block = col[b];
        if (!block) {
          r = end + 1;
          continue;
        }
        for (; r <= end; r++) {
          const v = block[r & MASK];
          if (v === v) s += v;
        }
      }
      return s;
    }
    for (let r = r1; r <= r2; r++) {
      const b = r >> SHIFT;
      const i = r & MASK;
      for (let c = c1; c <= c2; c++) {
        const block = this.cols[c]?.[b];
        if (!block) continue;
        const v = block[i];
        if (v === v) s += v;
      }
    }
    return s;
  }
}
