// Selections: rectangles of cells, whole rows or whole columns, with extra
// areas added by Ctrl.
import { a1Name } from './a1';

export type SelectionMode = 'cell' | 'row' | 'col';

export interface Selection {
  r1: number;
  c1: number;
  r2: number;
  c2: number;
  mode: SelectionMode;
}

export interface Rect {
  r1: number;
  c1: number;
  r2: number;
  c2: number;
}

export const cellSelection = (r: number, c: number): Selection => ({ r1: r, c1: c, r2: r, c2: c, mode: 'cell' });

/** Corners in order: r1 ≤ r2, c1 ≤ c2. */
export function normalize<T extends Rect>(s: T): T {
  return {
    ...s,
    r1: Math.min(s.r1, s.r2), r2: Math.max(s.r1, s.r2),
    c1: Math.min(s.c1, s.c2), c2: Math.max(s.c1, s.c2),
  };
}

export function sameSelection(a: Selection, b: Selection): boolean {
  const x = normalize(a);
  const y = normalize(b);
  return x.r1 === y.r1 && x.r2 === y.r2 && x.c1 === y.c1 && x.c2 === y.c2 && x.mode === y.mode;
}

/** Whether the area holds the cell: row areas hold every column, column areas every row. */
export function holds(s: Selection, r: number, c: number): boolean {
  const n = normalize(s);
  if (n.mode === 'row') return r >= n.r1 && r <= n.r2;
  if (n.mode === 'col') return c >= n.c1 && c <= n.c2;
  return r >= n.r1 && r <= n.r2 && c >= n.c1 && c <= n.c2;
}

/** The rectangle an area covers in a grid of rows × cols. */
export function areaRect(s: Selection, rows: number, cols: number): Rect {
  const n = normalize(s);
  if (n.mode === 'row') return { r1: n.r1, r2: n.r2, c1: 0, c2: cols - 1 };
  if (n.mode === 'col') return { r1: 0, r2: rows - 1, c1: n.c1, c2: n.c2 };
  return { r1: n.r1, r2: n.r2, c1: n.c1, c2: n.c2 };
}

export const rectCells = (r: Rect) => (r.r2 - r.r1 + 1) * (r.c2 - r.c1 + 1);

/** "A1" for one cell, else the normalised corners joined by a colon ("A1:C3"). */
export function selectionName(s: Rect): string {
  const n = normalize(s);
  const first = a1Name(n.r1, n.c1);
  return n.r1 === n.r2 && n.c1 === n.c2 ? first : `${first}:${a1Name(n.r2, n.c2)}`;
}

export interface SelectionState {
  main: Selection;
  /** The main selection before the last plain change (function ranges fill from it). */
  previous: Selection | null;
  extras: Selection[];
}

/**
 * Applies a new selection. Plain: it replaces the main one (which becomes the
 * previous) and drops the extra areas. Additive: the main selection alone
 * chosen again collapses to its top-left cell; an equal extra area is
 * removed; anything else is added as an extra area.
 */
export function commitSelection(state: SelectionState, s: Selection, additive = false): SelectionState {
  if (!additive) return { main: s, previous: state.main, extras: [] };
  const n = normalize(s);
  if (state.extras.length === 0 && sameSelection(n, state.main)) {
    const m = normalize(state.main);
    return { ...state, main: cellSelection(m.r1, m.c1) };
  }
  const i = state.extras.findIndex((e) => sameSelection(e, n));
  if (i >= 0) return { ...state, extras: state.extras.filter((_, k) => k !== i) };
  return { ...state, extras: [...state.extras, n] };
}

/** Every area of the selection: the main one first. */
export const allAreas = (state: SelectionState): Selection[] => [state.main, ...state.extras];

export function isSelected(state: SelectionState, r: number, c: number): boolean {
  if (holds(state.main, r, c)) return true;
  for (const e of state.extras) if (holds(e, r, c)) return true;
  return false;
}
