// The fill handle and fill down / fill right.
import type { Cell } from '../../../types/sheet';
import { cellKey } from './a1';
import { moveFormula } from '../formula/move';
import { formulaText, numberText, valueText } from './cell';
import { normalize, type Rect } from './selection';
import { STORED_FIELDS, movedCopy, settleWrite, withValue, type CellReader, type CellWrite } from './writes';

const PLAIN_NUMBER = /^-?\d+(\.\d+)?$/;
const EPS = 1e-9;

const plainNumber = (text: string): number | null => {
  const t = text.trim();
  return PLAIN_NUMBER.test(t) ? Number(t) : null;
};

/** A generated number: rounded to 9 decimal places, in its shortest plain form. */
export function fillNumberText(x: number): string {
  const r = Number(x.toFixed(9));
  return String(Object.is(r, -0) ? 0 : r);
}

/**
 * The series that a run of values continues, as a generator of the k-th
 * value past its end (k = 1 for the first cell beyond it), or null when the
 * values are not all plain numbers or follow no series. One value steps by
 * +1; equal differences give an arithmetic series; otherwise equal ratios
 * (not 1, first value not 0) give a geometric one.
 */
export function makeFillSeries(values: readonly string[]): ((k: number) => string) | null {
  if (values.length === 0) return null;
  const nums: number[] = [];
  for (const v of values) {
    const n = plainNumber(String(v ?? ''));
    if (n === null) return null;
    nums.push(n);
  }
  const last = nums[nums.length - 1];
  if (nums.length === 1) return (k) => fillNumberText(last + k);
  const d = nums[1] - nums[0];
  if (nums.every((n, i) => i === 0 || Math.abs(n - nums[i - 1] - d) <= EPS)) return (k) => fillNumberText(last + d * k);
  if (nums[0] !== 0) {
    const q = nums[1] / nums[0];
    if (q !== 1 && Number.isFinite(q) && nums.every((n, i) => i === 0 || Math.abs(n / nums[i - 1] - q) <= EPS)) {
      return (k) => fillNumberText(last * Math.pow(q, k));
    }
  }
  return null;
}

const mod = (a: number, n: number) => ((a % n) + n) % n;

/**
 * The writes of a fill from the source rectangle over the target (which
 * holds the source). vdir is +1 (down), -1 (up) or 0; hdir likewise (right,
 * left). Target cells outside the source keep their formatting and take the
 * source cell's formula moved by their distance from it, or else a plain
 * value: the next number of a series, or the repeated source value (with
 * what the file stored behind it). Numbers are read behind their shown text.
 */
export function applyFill(read: CellReader, source: Rect, target: Rect, vdir: number, hdir: number, copyMode = false): CellWrite[] {
  const s = normalize(source);
  const t = normalize(target);
  const h = s.r2 - s.r1 + 1;
  const w = s.c2 - s.c1 + 1;
  const single = h === 1 && w === 1;
  const vertical = vdir !== 0;
  let series: ((k: number) => string) | null = null;
  if (!single && !copyMode) {
    const seq: string[] = [];
    if (vertical) for (let r = s.r1; r <= s.r2; r++) seq.push(numberText(read(cellKey(r, s.c1))));
    else for (let c = s.c1; c <= s.c2; c++) seq.push(numberText(read(cellKey(s.r1, c))));
    series = makeFillSeries(seq);
  }
  const singleNumber = single && !copyMode ? plainNumber(numberText(read(cellKey(s.r1, s.c1)))) : null;
  const out: CellWrite[] = [];
  for (let r = t.r1; r <= t.r2; r++) {
    for (let c = t.c1; c <= t.c2; c++) {
      if (r >= s.r1 && r <= s.r2 && c >= s.c1 && c <= s.c2) continue;
      let sr = r;
      let sc = c;
      if (vertical) sr = vdir > 0 ? s.r1 + mod(r - s.r1, h) : s.r1 + mod(r - s.r2, h);
      else if (hdir !== 0) sc = hdir > 0 ? s.c1 + mod(c - s.c1, w) : s.c1 + mod(c - s.c2, w);
      const key = cellKey(r, c);
      const from = read(cellKey(sr, sc));
      const f = formulaText(from);
      if (f !== '') {
        const moved = moveFormula(f, r - sr, c - sc);
        const own = read(key);
        out.push([key, settleWrite(own, { ...own, formula: moved, value: moved === f ? valueText(from) : '' })!]);
        continue;
      }
      let value: string;
      if (singleNumber !== null) {
        value = fillNumberText(singleNumber + (vertical ? Math.abs(r - s.r1) : Math.abs(c - s.c1)));
      } else if (series) {
        const k = vertical ? (r > s.r2 ? r - s.r2 : s.r1 - r) : c > s.c2 ? c - s.c2 : s.c1 - c;
        value = series(k);
      } else {
        const cell = withValue(read(key), valueText(from));
        for (const k of STORED_FIELDS) {
          if (from[k] !== undefined) cell[k] = from[k];
          else delete cell[k];
        }
        out.push([key, cell]);
        continue;
      }
      out.push([key, withValue(read(key), value)]);
    }
  }
  return out;
}

const MERGE_FIELDS = ['mergeRange', 'hiddenBy'] as const;

// The copied cell with the target's own merge marks: copying an anchor's
// extent onto other cells would let two anchors claim one cell.
function copyInto(from: Cell, target: Cell): Cell {
  const out: Cell = from;
  for (const f of MERGE_FIELDS) {
    if (target[f] !== undefined) out[f] = target[f] as never;
    else delete out[f];
  }
  return out;
}

/**
 * Fill down (Ctrl+D): each column's first-row cell, whole, replaces the
 * other cells of that column within the rectangle, its formula moved to each;
 * a column whose first cell was never written is left alone.
 */
export function fillDownWrites(read: CellReader, has: (key: string) => boolean, rect: Rect): CellWrite[] {
  const s = normalize(rect);
  const out: CellWrite[] = [];
  for (let c = s.c1; c <= s.c2; c++) {
    const top = cellKey(s.r1, c);
    if (!has(top)) continue;
    const from = read(top);
    for (let r = s.r1 + 1; r <= s.r2; r++) out.push([cellKey(r, c), copyInto(movedCopy(from, r - s.r1, 0), read(cellKey(r, c)))]);
  }
  return out;
}

/** Fill right (Ctrl+R): the same with rows and the first column. */
export function fillRightWrites(read: CellReader, has: (key: string) => boolean, rect: Rect): CellWrite[] {
  const s = normalize(rect);
  const out: CellWrite[] = [];
  for (let r = s.r1; r <= s.r2; r++) {
    const left = cellKey(r, s.c1);
    if (!has(left)) continue;
    const from = read(left);
    for (let c = s.c1 + 1; c <= s.c2; c++) out.push([cellKey(r, c), copyInto(movedCopy(from, 0, c - s.c1), read(cellKey(r, c)))]);
  }
  return out;
}
