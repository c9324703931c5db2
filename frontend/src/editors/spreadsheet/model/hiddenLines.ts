// The rows and columns a workbook file hides, per sheet: sorted, disjoint
// [first, last] ranges (0-based, inclusive) as workbook JSON carries them.
// They are the file's own, kept apart from the rows the auto-filter and the
// row groups hide (worked out again by the data tools), and they move with
// the cells when rows or columns are inserted or deleted.

export type LineRange = readonly [number, number];
export type LineRanges = readonly LineRange[];

/** What the grid asks of a set of hidden lines. */
export interface HiddenLines {
  has(i: number): boolean;
}

// A sheet's last row and column (0-based): a range moved past them is cut there.
export const LAST_LINE = { row: 1_048_575, col: 16_383 } as const;

export const NO_LINES: LineRanges = [];

/** Sorted ranges with overlapping and adjoining ones joined; `last` caps them. */
export function joinRanges(ranges: Iterable<LineRange>, last: number): LineRange[] {
  const sorted = [...ranges]
    .map(([a, b]): [number, number] => [Math.max(0, a), Math.min(last, b)])
    .filter(([a, b]) => a <= b)
    .sort((x, y) => x[0] - y[0]);
  const out: [number, number][] = [];
  for (const [a, b] of sorted) {
    const prev = out[out.length - 1];
    if (prev && prev[1] + 1 >= a) prev[1] = Math.max(prev[1], b);
    else out.push([a, b]);
  }
  return out;
}

/** The ranges of a sheet record's `hiddenRows` or `hiddenCols`; entries that are no [first, last] pair of indices are passed over. */
export function importRanges(value: unknown, last: number): LineRanges {
  if (!Array.isArray(value)) return NO_LINES;
  const ranges: LineRange[] = [];
  for (const r of value) {
    if (!Array.isArray(r) || r.length !== 2) continue;
    const [a, b] = r.map(Number);
    if (Number.isInteger(a) && Number.isInteger(b) && a >= 0 && b >= a) ranges.push([a, b]);
  }
  return ranges.length > 0 ? joinRanges(ranges, last) : NO_LINES;
}

/** Whether a line lies in one of the ranges (binary search). */
export function rangesHave(ranges: LineRanges, i: number): boolean {
  let lo = 0;
  let hi = ranges.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const [a, b] = ranges[mid];
    if (i < a) hi = mid - 1;
    else if (i > b) lo = mid + 1;
    else return true;
  }
  return false;
}

/**
 * The ranges after `count` lines were inserted at `at` (count > 0) or
 * deleted from `at` on (count < 0), each hidden line going where its cells
 * go: lines at or after an insertion move down by the count (the new lines
 * are shown, so a range the insertion runs through is split), deleted lines
 * go and the ones after them move up.
 */
export function shiftRanges(ranges: LineRanges, at: number, count: number, last: number): LineRanges {
  if (count === 0 || ranges.length === 0) return ranges;
  const out: LineRange[] = [];
  if (count > 0) {
    for (const [a, b] of ranges) {
      if (b < at) out.push([a, b]);
      else if (a >= at) out.push([a + count, b + count]);
      else out.push([a, at - 1], [at + count, b + count]);
    }
  } else {
    const end = at - count; // first line after the deleted ones
    for (const [a, b] of ranges) {
      if (a < at) out.push([a, Math.min(b, at - 1)]);
      if (b >= end) out.push([Math.max(a, end) + count, b + count]);
    }
  }
  return joinRanges(out, last);
}

export function sameRanges(x: LineRanges, y: LineRanges): boolean {
  return x.length === y.length && x.every(([a, b], i) => y[i][0] === a && y[i][1] === b);
}

/**
 * One set over the file's ranges and a set of single lines (the filter's
 * rows); null when both are empty, so the grid lays out without asking.
 */
export function unionLines(ranges: LineRanges, single: ReadonlySet<number> | null): HiddenLines | null {
  const none = !single || single.size === 0;
  if (ranges.length === 0) return none ? null : single;
  if (none) return { has: (i) => rangesHave(ranges, i) };
  return { has: (i) => single.has(i) || rangesHave(ranges, i) };
}
