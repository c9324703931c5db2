// Cell writes as the pure operations produce them: a key and the new cell,
// or undefined to remove it. The store applies them as one undo step.
import type { Cell, CellMap } from '../../../types/sheet';
import { readCell } from './cell';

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
  return out;
}

/** The cell with a plain value: the formula goes, every other field stays. */
export function withValue(cell: Cell, value: string): Cell {
  const out: Cell = { ...cell, value };
  delete out.formula;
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
