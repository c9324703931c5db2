// Cell writes as the pure operations produce them: a key and the new cell,
// or undefined to remove it. The store applies them as one undo step.
import type { Cell, CellMap } from '../../../types/sheet';
import { moveFormula } from '../formula/move';
import { formulaText, readCell, valueText } from './cell';

export type CellWrite = [key: string, cell: Cell | undefined];

export type CellReader = (key: string) => Cell;

export const readerOf = (cells: CellMap): CellReader => (key) => readCell(cells, key);

/** The cell holding a typed text: "=…" as the formula (value emptied), any other text as the value (formula gone). */
export function withEntry(cell: Cell, text: string): Cell {
  const out: Cell = { ...cell };
  if (text.startsWith('=')) {
    out.formula = text;
    out.value = '';
  } else {
    out.value = text;
    delete out.formula;
  }
  return settleWrite(cell, out)!;
}

/** The cell with a plain value: the formula goes, every other field stays. */
export function withValue(cell: Cell, value: string): Cell {
  const out: Cell = { ...cell, value };
  delete out.formula;
  return settleWrite(cell, out)!;
}

// A formula as written with or without its "=": the same formula either way.
const formulaBodyOf = (cell: Cell | undefined) => {
  const f = formulaText(cell).trim();
  return f.startsWith('=') ? f.slice(1).trim() : f;
};

/** The two records hold the same: every field alike, a formula with or without its "=". */
export function sameRecord(a: Cell | undefined, b: Cell | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => (k === 'formula' ? formulaBodyOf(a) === formulaBodyOf(b) : JSON.stringify(a[k]) === JSON.stringify(b[k])));
}

/** The file's stored value and its type: they hold only beside the value they came with. */
export const STORED_FIELDS = ['stored', 'storedType'] as const;

/**
 * A write as it is kept. The file's stored value and type describe the value
 * they came with, and its own format code the token it came with, so a write
 * that changes the cell's value or formula drops the stored pair, one that
 * sets or removes `fmt` drops the code, and one that changes the formula
 * drops its stale mark. Only what the cell carried over from its record
 * before goes: a whole cell copied from elsewhere brings its own, which
 * still match.
 */
export function settleWrite(before: Cell | undefined, after: Cell | undefined): Cell | undefined {
  if (!after || (after.stored === undefined && after.storedType === undefined && after.fmtCode === undefined && !after.stale)) {
    return after;
  }
  const formulaChanged = formulaBodyOf(after) !== formulaBodyOf(before);
  const contentChanged = formulaChanged || valueText(after) !== valueText(before);
  let out = after;
  const drop = (field: string) => {
    if (out === after) out = { ...after };
    delete out[field];
  };
  if (contentChanged && (after.stored !== undefined || after.storedType !== undefined) &&
      after.stored === before?.stored && after.storedType === before?.storedType) {
    for (const f of STORED_FIELDS) drop(f);
  }
  if (after.fmtCode !== undefined && after.fmt !== before?.fmt && after.fmtCode === before?.fmtCode) drop('fmtCode');
  if (after.stale && formulaChanged && before?.stale) drop('stale');
  return out;
}

/**
 * A cell copied `dr` rows and `dc` columns away, as a copy moves it: its
 * relative references follow; a formula that changes so has no result yet,
 * so its value (and what the file stored for it) goes.
 */
export function movedCopy(from: Cell, dr: number, dc: number): Cell {
  const f = formulaText(from);
  const moved = f === '' ? f : moveFormula(f, dr, dc);
  if (moved === f) return { ...from };
  const out: Cell = { ...from, formula: moved, value: '' };
  for (const k of STORED_FIELDS) delete out[k];
  delete out.stale;
  return out;
}

/** Writes gathered over a reader: later writes to a key replace earlier ones, and reads see them. */
export class Draft {
  private readonly overlay = new Map<string, Cell | undefined>();

  constructor(private readonly base: CellReader, private readonly exists: (key: string) => boolean) {}

  get(key: string): Cell {
    if (this.overlay.has(key)) return this.overlay.get(key) ?? {};
    return this.base(key);
  }

  has(key: string): boolean {
    return this.overlay.has(key) ? this.overlay.get(key) !== undefined : this.exists(key);
  }

  set(key: string, cell: Cell | undefined): void {
    this.overlay.set(key, cell);
  }

  add(writes: readonly CellWrite[]): void {
    for (const [k, v] of writes) this.overlay.set(k, v);
  }

  writes(): CellWrite[] {
    return [...this.overlay];
  }
}
