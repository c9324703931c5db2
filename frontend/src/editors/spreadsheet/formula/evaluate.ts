// The formula engine's values: numbers, texts (error texts among them) and
// ranges, evaluated against whatever reads a cell's shown value. The engine
// keeps no state; the recalculation (recalc.ts) decides what to evaluate.
import type { CellMap } from '../../../types/sheet';
import { cellKey } from '../model/a1';
import { operandText, readCell } from '../model/cell';
import { parseFormula, resolveCol, resolveRow, type Node, type Parsed } from './parse';

/** The largest range the engine walks; a larger one reads as no values. */
export const MAX_RANGE_CELLS = 200000;

export const ERR_NAME = '#NAME?';
export const ERR_DIV0 = '#DIV/0!';
export const ERR_ERROR = '#ERROR';

/** The shown value of the cell at a 0-based row and column. */
export type ValueAt = (r: number, c: number) => string;

/** A range's cells as numbers, row by row; NaN where a cell is empty or not a number. */
export interface RangeValue {
  list: ArrayLike<number>;
  /** The first error text met in the range, if any. */
  error?: string;
}

export type Value = number | string | RangeValue;

/** Result of a formula: a number or a text; `unreadable` when the engine could not read it. */
export type Outcome = { kind: 'value'; value: number | string } | { kind: 'unreadable' };

const ERROR_TEXTS = new Set(['#DIV/0!', '#ERROR', '#NAME?', '#VALUE!', '#REF!', '#N/A', '#NUM!', '#NULL!']);
export const isErrorText = (s: string) => ERROR_TEXTS.has(s);

const NUMBER_TEXT = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** A text as a number when all of it (trimmed) reads as a decimal number; else null. */
export function readNumber(text: string): number | null {
  // Plain decimals (the common case) are told apart without the regular expression.
  const n = text.length;
  if (n > 0 && n < 24) {
    let i = 0;
    let k = text.charCodeAt(0);
    if (k === 43 || k === 45) k = text.charCodeAt(++i);
    let digits = 0;
    while (i < n && (k = text.charCodeAt(i)) >= 48 && k <= 57) { i++; digits++; }
    if (i < n && k === 46) {
      i++;
      while (i < n && (k = text.charCodeAt(i)) >= 48 && k <= 57) { i++; digits++; }
    }
    if (i === n && digits > 0) return Number(text);
  }
  return readNumberSlow(text);
}

function readNumberSlow(text: string): number | null {
  const t = text.trim();
  if (t === '' || !NUMBER_TEXT.test(t)) return null;
  return Number(t);
}

/** Reads the map: each cell's value, or the number the file stored behind its shown text or date. */
export const mapReader = (cells: CellMap): ValueAt => (r, c) => operandText(readCell(cells, cellKey(r, c)));

/** A single cell: 0 when missing or empty, a number when it reads as one, else its text. */
export function cellValue(ref: { r: number; c: number }, at: ValueAt): number | string {
  const raw = at(ref.r, ref.c);
  if (raw.trim() === '') return 0;
  const n = readNumber(raw);
  return n === null ? raw : n;
}

/** The rectangle between two corners, row by row; a rectangle above the cap reads as no values. */
export function rangeValues(a: { r: number; c: number }, b: { r: number; c: number }, at: ValueAt): RangeValue {
  const r1 = Math.min(a.r, b.r), r2 = Math.max(a.r, b.r), c1 = Math.min(a.c, b.c), c2 = Math.max(a.c, b.c);
  const count = (r2 - r1 + 1) * (c2 - c1 + 1);
  if (count > MAX_RANGE_CELLS) return { list: [] };
  const list = new Float64Array(count);
  const out: RangeValue = { list };
  let i = 0;
  for (let r = r1; r <= r2; r++) {
    for (let c = c1; c <= c2; c++) {
      const raw = at(r, c);
      const n = raw === '' ? null : readNumber(raw);
      if (n === null && out.error === undefined && isErrorText(raw.trim())) out.error = raw.trim();
      list[i++] = n ?? NaN;
    }
  }
  return out;
}

const isRange = (v: Value): v is RangeValue => typeof v === 'object';

/** A value as an operand of arithmetic; NaN when it is not a number. */
function toNumber(v: Value): number {
  if (typeof v === 'number') return v;
  if (typeof v === 'string') return readNumber(v) ?? NaN;
  if (v.list.length === 0) return 0;
  if (v.list.length === 1) return v.error !== undefined ? NaN : firstOf(v);
  return NaN;
}

/** A range's first cell as a number: 0 when it is empty or not a number. */
function firstOf(v: RangeValue): number {
  const n = v.list.length > 0 ? v.list[0] : 0;
  return Number.isNaN(n) ? 0 : n;
}

// Visits the numbers an argument list holds: numeric arguments, and range
// cells that read as numbers; blanks and other texts are left out. An error
// text met on the way is returned: it is the function's result.
function eachNumber(args: Value[], fn: (n: number) => void): string | undefined {
  const err = firstError(args);
  if (err) return err;
  for (const v of args) {
    if (typeof v === 'number') fn(v);
    else if (typeof v === 'string') {
      const n = readNumber(v);
      if (n !== null) fn(n);
    } else {
      const list = v.list;
      for (let i = 0; i < list.length; i++) {
        const n = list[i];
        if (n === n) fn(n);
      }
    }
  }
  return undefined;
}

/** Rounds halves away from zero at d decimals (negative d: tens, hundreds...). */
export function roundHalfAway(x: number, d = 0): number {
  if (!Number.isFinite(x) || !Number.isFinite(d)) return NaN;
  const digits = Math.trunc(d);
  const sign = x < 0 ? -1 : 1;
  const ax = Math.abs(x);
  if (digits >= 0) {
    const f = 10 ** digits;
    // 15 significant digits first, so 1.005 rounds at 2 decimals to 1.01 as typed.
    const scaled = Number((ax * f).toPrecision(15));
    return (sign * Math.round(scaled)) / f;
  }
  const f = 10 ** -digits;
  return sign * Math.round(Number((ax / f).toPrecision(15))) * f;
}

const FUNCS: Record<string, (args: Value[]) => number | string> = {
  SUM: (args) => {
    let s = 0;
    return eachNumber(args, (n) => { s += n; }) ?? s;
  },
  AVERAGE: average,
  AVG: average,
  MIN: (args) => fold(args, (a, b) => (b < a ? b : a)),
  MAX: (args) => fold(args, (a, b) => (b > a ? b : a)),
  COUNT: (args) => {
    // Errors are not numbers, so COUNT passes over them.
    let n = 0;
    for (const v of args) {
      if (typeof v === 'number') n++;
      else if (typeof v === 'string') { if (readNumber(v) !== null) n++; } else {
        for (let i = 0; i < v.list.length; i++) if (v.list[i] === v.list[i]) n++;
      }
    }
    return n;
  },
  ROUND: (args) => {
    const err = firstError(args);
    if (err) return err;
    return roundHalfAway(toNumber(args[0] ?? NaN), args.length > 1 ? toNumber(args[1]) : 0);
  },
  ABS: (args) => {
    const err = firstError(args);
    if (err) return err;
    return Math.abs(toNumber(args[0] ?? NaN));
  },
};

function average(args: Value[]): number | string {
  let s = 0;
  let k = 0;
  const err = eachNumber(args, (n) => { s += n; k++; });
  if (err) return err;
  return k === 0 ? ERR_DIV0 : s / k;
}

// One by one, so ranges of any length up to the cap work.
function fold(args: Value[], pick: (a: number, b: number) => number): number | string {
  let m: number | null = null;
  const err = eachNumber(args, (n) => { m = m === null ? n : pick(m, n); });
  return err ?? m ?? 0;
}

function firstError(args: Value[]): string | undefined {
  for (const v of args) {
    if (typeof v === 'string' && isErrorText(v)) return v;
    if (isRange(v) && v.error !== undefined) return v.error;
  }
  return undefined;
}

/** Applies a function by name (any case) to evaluated arguments; "#NAME?" for a name the engine lacks. */
export function applyFunc(name: string, args: Value[]): number | string {
  const f = FUNCS[name.toUpperCase()];
  return f ? f(args) : ERR_NAME;
}

export const knownFunction = (name: string) => Object.prototype.hasOwnProperty.call(FUNCS, name.toUpperCase());

/**
 * How a compiled formula reads the sheet: a cell's value (0 when empty, a
 * number when it reads as one, else its text) and a rectangle's values.
 */
export interface Reader {
  value(r: number, c: number): number | string;
  /** A rectangle already normalised and within the cap. */
  range(r1: number, c1: number, r2: number, c2: number): RangeValue;
  /** SUM of such a rectangle (its first error, else its numbers added row by row), when the reader can give it without the list. */
  sum?(r1: number, c1: number, r2: number, c2: number): number | string;
}

/** A formula compiled once: evaluated as the formula of the cell r0, c0. */
export type Compiled = (r0: number, c0: number, x: Reader) => Outcome;
type Fn = (r0: number, c0: number, x: Reader) => Value;

const NO_VALUES: RangeValue = { list: [] };

function readRange(x: Reader, ra: number, ca: number, rb: number, cb: number): RangeValue {
  const r1 = ra < rb ? ra : rb, r2 = ra < rb ? rb : ra, c1 = ca < cb ? ca : cb, c2 = ca < cb ? cb : ca;
  if ((r2 - r1 + 1) * (c2 - c1 + 1) > MAX_RANGE_CELLS) return NO_VALUES;
  return x.range(r1, c1, r2, c2);
}

// Each node becomes a closure once; references stay relative to the cell the
// closure is evaluated for, so formulas filled down share one.
function compileNode(n: Node): Fn {
  switch (n.k) {
    case 'num': {
      const v = n.v;
      return () => v;
    }
    case 'ref': {
      const { r, c, ar, ac } = n.p;
      return (r0, c0, x) => x.value(ar ? r : r0 + r, ac ? c : c0 + c);
    }
    case 'range': {
      const a = n.a, b = n.b;
      return (r0, c0, x) => readRange(x, resolveRow(a, r0), resolveCol(a, c0), resolveRow(b, r0), resolveCol(b, c0));
    }
    case 'neg': {
      const a = compileNode(n.a);
      return (r0, c0, x) => -toNumber(a(r0, c0, x));
    }
    case 'call': {
      // A reference argument is read as a one-cell range, so COUNT(A1) of a blank is 0.
      const args: Fn[] = n.args.map((a) => {
        if (a.k !== 'ref') return compileNode(a);
        const p = a.p;
        return (r0, c0, x) => {
          const r = resolveRow(p, r0), c = resolveCol(p, c0);
          return x.range(r, c, r, c);
        };
      });
      const f = FUNCS[n.name.toUpperCase()];
      if (!f) return () => ERR_NAME;
      const only = n.args.length === 1 ? n.args[0] : null;
      if (f === FUNCS.SUM && only && only.k === 'range') {
        // SUM over one range, the common case, summed where the numbers are.
        const a = only.a, b = only.b;
        const slow = args[0];
        return (r0, c0, x) => {
          if (!x.sum) return f([slow(r0, c0, x)]);
          const ra = resolveRow(a, r0), ca = resolveCol(a, c0), rb = resolveRow(b, r0), cb = resolveCol(b, c0);
          const r1 = ra < rb ? ra : rb, r2 = ra < rb ? rb : ra, c1 = ca < cb ? ca : cb, c2 = ca < cb ? cb : ca;
          if ((r2 - r1 + 1) * (c2 - c1 + 1) > MAX_RANGE_CELLS) return 0;
          return x.sum(r1, c1, r2, c2);
        };
      }
      if (args.length === 1) {
        const a0 = args[0];
        return (r0, c0, x) => f([a0(r0, c0, x)]);
      }
      return (r0, c0, x) => f(args.map((a) => a(r0, c0, x)));
    }
    case 'bin': {
      const a = compileNode(n.a);
      const b = compileNode(n.b);
      switch (n.op) {
        case '+': return (r0, c0, x) => toNumber(a(r0, c0, x)) + toNumber(b(r0, c0, x));
        case '-': return (r0, c0, x) => toNumber(a(r0, c0, x)) - toNumber(b(r0, c0, x));
        case '*': return (r0, c0, x) => toNumber(a(r0, c0, x)) * toNumber(b(r0, c0, x));
        case '/': return (r0, c0, x) => {
          const u = toNumber(a(r0, c0, x));
          const v = toNumber(b(r0, c0, x));
          return v === 0 && !Number.isNaN(u) ? ERR_DIV0 : u / v;
        };
        case '^': return (r0, c0, x) => toNumber(a(r0, c0, x)) ** toNumber(b(r0, c0, x));
      }
    }
  }
}

const EMPTY_RESULT: Outcome = { kind: 'value', value: '' };
const UNREADABLE: Outcome = { kind: 'unreadable' };

/** Compiles a parsed formula once. */
export function compileParsed(p: Parsed): Compiled {
  if (p.empty) return () => EMPTY_RESULT;
  if (!p.node) return () => UNREADABLE;
  const fn = compileNode(p.node);
  return (r0, c0, x) => {
    const v = fn(r0, c0, x);
    let out: number | string;
    if (isRange(v)) out = v.error ?? firstOf(v);
    else out = v;
    if (typeof out === 'number' && !Number.isFinite(out)) out = ERR_ERROR;
    return { kind: 'value', value: out };
  };
}

/** A reader over a function that gives a cell's shown value. */
export function textReader(at: ValueAt): Reader {
  return {
    value: (r, c) => cellValue({ r, c }, at),
    range: (r1, c1, r2, c2) => rangeValues({ r: r1, c: c1 }, { r: r2, c: c2 }, at),
  };
}

/** Evaluates formula text against a cell map; never fails ("#ERROR" for what it cannot read). */
export function evalFormula(text: string, cells: CellMap): number | string {
  try {
    const o = compileParsed(parseFormula(text))(0, 0, textReader(mapReader(cells)));
    return o.kind === 'value' ? o.value : ERR_ERROR;
  } catch {
    return ERR_ERROR;
  }
}

/** A result as the text a cell shows: numbers in their shortest decimal form. */
export const resultText = (v: number | string): string => (typeof v === 'number' ? String(v) : v);
