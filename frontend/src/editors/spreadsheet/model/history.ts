// Undo history. A step records what it changed, never a copy of the sheet:
// the cells it wrote with their contents before and after, and the rows or
// columns it shifted (undone by the opposite shift).
import type { Cell } from '../../../types/sheet';
import type { AxisChange } from '../formula/refs';
import type { LineRanges } from './hiddenLines';

export const HISTORY_LIMIT = 100;

/** One cell of one sheet (by sheet id) before and after; undefined means no cell. */
export interface CellChange {
  sheet: number;
  key: string;
  before: Cell | undefined;
  after: Cell | undefined;
}

export type HistoryAction =
  | { kind: 'cells'; changes: CellChange[] }
  /** Every cell at or after the index moved by the count (a deletion only moves: the deleted cells go in a 'cells' action first). */
  | { kind: 'shift'; sheet: number; change: AxisChange }
  /** The rows or columns the file hides on a sheet, before and after. */
  | { kind: 'hidden'; sheet: number; axis: AxisChange['axis']; before: LineRanges; after: LineRanges };

export interface HistoryStep {
  actions: HistoryAction[];
}

/** The step that undoes a step: the actions reversed, each turned around. */
export function invertStep(step: HistoryStep): HistoryStep {
  return {
    actions: step.actions
      .slice()
      .reverse()
      .map((a): HistoryAction =>
        a.kind === 'cells'
          ? { kind: 'cells', changes: a.changes.slice().reverse().map((c) => ({ ...c, before: c.after, after: c.before })) }
          : a.kind === 'hidden'
            ? { ...a, before: a.after, after: a.before }
            : { kind: 'shift', sheet: a.sheet, change: { ...a.change, count: -a.change.count } },
      ),
  };
}

export class History {
  past: HistoryStep[] = [];
  future: HistoryStep[] = [];

  constructor(readonly limit = HISTORY_LIMIT) {}

  /** Records a step that has just been applied (also one that changed nothing); the redo stack empties. */
  push(step: HistoryStep): void {
    this.past.push(step);
    if (this.past.length > this.limit) this.past.splice(0, this.past.length - this.limit);
    this.future = [];
  }

  /** The step to apply for an undo (the inverse of the last one), or null. */
  undo(): HistoryStep | null {
    const step = this.past.pop();
    if (!step) return null;
    this.future.push(step);
    return invertStep(step);
  }

  /** The step to apply for a redo, or null. */
  redo(): HistoryStep | null {
    const step = this.future.pop();
    if (!step) return null;
    this.past.push(step);
    return step;
  }

  clear(): void {
    this.past = [];
    this.future = [];
  }

  get canUndo() {
    return this.past.length > 0;
  }

  get canRedo() {
    return this.future.length > 0;
  }
}
