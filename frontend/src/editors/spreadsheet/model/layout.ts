// Positions along one axis of the grid: each row (column) has its set size
// or the default, hidden rows take no room. Offsets are prefix sums, so
// finding the rows in view is a binary search and never touches a cell.
import type { HiddenLines } from './hiddenLines';

export class AxisLayout {
  private readonly offsets: Float64Array;

  constructor(
    readonly count: number,
    readonly defaultSize: number,
    sizes: ReadonlyMap<number, number>,
    hidden: HiddenLines | null = null,
  ) {
    const offsets = new Float64Array(count + 1);
    let pos = 0;
    for (let i = 0; i < count; i++) {
      offsets[i] = pos;
      if (hidden && hidden.has(i)) continue;
      pos += sizes.get(i) ?? defaultSize;
    }
    offsets[count] = pos;
    this.offsets = offsets;
  }

  /** Start of index i; past the end the default size continues. */
  offset(i: number): number {
    if (i <= 0) return 0;
    if (i <= this.count) return this.offsets[i];
    return this.offsets[this.count] + (i - this.count) * this.defaultSize;
  }

  size(i: number): number {
    return this.offset(i + 1) - this.offset(i);
  }

  isHidden(i: number): boolean {
    return i < this.count && this.size(i) === 0;
  }

  get total(): number {
    return this.offsets[this.count];
  }

  /** The index whose span holds the position (clamped to the axis; hidden indices are never the answer). */
  indexAt(pos: number): number {
    if (this.count === 0) return 0;
    if (pos <= 0) return this.firstVisibleFrom(0);
    if (pos >= this.total) return this.count - 1;
    let lo = 0;
    let hi = this.count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.offsets[mid] <= pos) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  private firstVisibleFrom(i: number): number {
    while (i < this.count - 1 && this.size(i) === 0) i++;
    return i;
  }
}
