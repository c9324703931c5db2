// The formula commands over the editor's store, apart from React: AutoSum
// and the function panel, the formula bar's writes and its automatic range,
// and picking references with the mouse while a formula is typed.
import type { Cell } from '../../../types/sheet';
import { a1Name, cellKey } from '../model/a1';
import { editText, numberText, valueText } from '../model/cell';
import { areaRect, normalize, rectCells, selectionName } from '../model/selection';
import type { WorkbookStore } from '../model/store';
import { withEntry } from '../model/writes';
import type { HistoryStep } from '../model/history';
import { readNumber } from './evaluate';

/** The functions of the function panel, in order, with their label keys. */
export const PANEL_FUNCTIONS = [
  ['SUM', 'sheet.sum'], ['AVERAGE', 'sheet.average'], ['COUNT', 'sheet.count'], ['MAX', 'sheet.max'], ['MIN', 'sheet.min'],
] as const;

/** Where the carets of the two text controls are, and how to put them back. */
export interface Carets {
  cell(): number | null;
  bar(): number | null;
  place(target: 'cell' | 'bar', at: number): void;
}

const noCarets: Carets = { cell: () => null, bar: () => null, place: () => {} };

/** The range a function gets: the selection's, or the numbers right above the active cell. */
export function inferFuncRange(s: WorkbookStore): string {
  const m = s.mainRect();
  if (rectCells(m) > 1) {
    if (m.c1 === m.c2) return `${a1Name(m.r1, m.c1)}:${a1Name(m.r2, m.c1)}`;
    if (m.r1 === m.r2) return `${a1Name(m.r1, m.c1)}:${a1Name(m.r1, m.c2)}`;
    return selectionName(m);
  }
  const { r, c } = s.active;
  let top = r;
  while (top > 0 && readNumber(numberText(s.cell(top - 1, c))) !== null) top--;
  return top < r ? `${a1Name(top, c)}:${a1Name(r - 1, c)}` : a1Name(r, c);
}

/** The formula bar's name box: the main selection's name, then " +N" for N extra areas. */
export function barName(s: WorkbookStore): string {
  const name = selectionName(s.mainRect());
  return s.sel.extras.length > 0 ? `${name} +${s.sel.extras.length}` : name;
}

// "=", a function name, "(" and nothing more, spaces allowed around.
const OPEN_CALL = /^=\s*[A-Za-z]+\(\s*$/;

interface Pick {
  r: number;
  c: number;
  start: number;
  len: number;
  target: 'cell' | 'bar' | 'direct';
  /** The undo step of a pick into the cell itself, kept up to date while dragging. */
  step?: HistoryStep;
}

export class FormulaTools {
  /** The formula bar has focus. */
  barFocused = false;
  carets: Carets = noCarets;
  private pick: Pick | null = null;

  constructor(private readonly s: WorkbookStore) {}

  /** Installs reference picking on the store's pointer hook; returns the removal. */
  attach(): () => void {
    const hook = (r: number, c: number, phase: 'start' | 'move' | 'end' | 'probe') => this.pointer(r, c, phase);
    this.s.pickRef = hook;
    return () => {
      if (this.s.pickRef === hook) this.s.pickRef = null;
    };
  }

  private activeCell(): Cell {
    return this.s.cell(this.s.active.r, this.s.active.c);
  }

  /** The text the bar shows: the edit's buffer while an edit is open, else the active cell's edit text. */
  barText(): string {
    return this.s.edit ? this.s.edit.buf : editText(this.activeCell());
  }

  /**
   * Whether a press on a cell now inserts a reference: while a formula is
   * being typed. An edit still holding the cell's own text (opened by a click
   * or F2 and not typed in) is not one, so a click elsewhere commits it and
   * moves on as usual.
   */
  picking(): boolean {
    const e = this.s.edit;
    if (e) return e.buf.trim().startsWith('=') && e.buf !== editText(this.s.cell(e.r, e.c));
    return this.barFocused && editText(this.activeCell()).startsWith('=');
  }

  /** Writes a formula into the active cell as one undo step. */
  private writeActive(text: string): HistoryStep {
    const key = cellKey(this.s.active.r, this.s.active.c);
    return this.s.apply([[key, withEntry(this.s.read(key), text)]]);
  }

  insertAutoSum(): void {
    this.applySheetFunc('SUM');
  }

  /** "=" + name + "(" + the inferred range + ")" into the active cell (also when it lies inside the range). */
  applySheetFunc(name: string): void {
    if (this.s.edit) this.s.cancelEdit();
    this.writeActive(`=${name}(${inferFuncRange(this.s)})`);
  }

  /** A change typed into the bar. */
  barInput(text: string): void {
    if (this.s.edit) {
      this.s.setEditBuffer(text);
      return;
    }
    if (OPEN_CALL.test(text)) {
      const sel = this.s.sel;
      const main = normalize(sel.main);
      const only = main.r1 === main.r2 && main.c1 === main.c2 && main.r1 === this.s.active.r && main.c1 === this.s.active.c;
      const from = only && sel.previous ? sel.previous : sel.main;
      text = text + selectionName(areaRect(from, this.s.rows, this.s.cols)) + ')';
      this.writeActive(text);
      this.carets.place('bar', text.length);
      return;
    }
    this.writeActive(text);
  }

  /** Enter in the bar: an open edit is committed and the cursor moves down (the text is already written otherwise). */
  barEnter(): void {
    if (this.s.edit) this.s.commitEdit({ dr: 1, dc: 0 });
  }

  barEscape(): void {
    if (this.s.edit) this.s.cancelEdit();
  }

  barFocus(focused: boolean): void {
    this.barFocused = focused;
    if (focused && this.s.edit) this.s.setEditCarrier('bar');
  }

  // ---- reference picking ---------------------------------------------------

  private pointer(r: number, c: number, phase: 'start' | 'move' | 'end' | 'probe'): boolean {
    if (phase === 'probe') return this.picking();
    if (phase === 'end') {
      const had = this.pick !== null;
      this.pick = null;
      return had;
    }
    if (phase === 'move') {
      const p = this.pick;
      if (!p) return false;
      const name = selectionName({ r1: p.r, c1: p.c, r2: r, c2: c });
      this.replace(p, name);
      return true;
    }
    if (!this.picking()) return false;
    const e = this.s.edit;
    const name = a1Name(r, c);
    if (e) {
      const target = e.carrier === 'bar' ? 'bar' : 'cell';
      const caret = clampCaret(target === 'bar' ? this.carets.bar() : this.carets.cell(), e.buf);
      this.pick = { r, c, start: caret, len: 0, target };
    } else {
      const caret = clampCaret(this.carets.bar(), editText(this.activeCell()));
      this.pick = { r, c, start: caret, len: 0, target: 'direct' };
    }
    this.replace(this.pick, name);
    return true;
  }

  /** Puts `name` in place of the pick's inserted text and the caret after it. */
  private replace(p: Pick, name: string): void {
    const base = p.target === 'direct' ? editText(this.activeCell()) : this.s.edit?.buf ?? '';
    let text = base.slice(0, p.start) + name + base.slice(p.start + p.len);
    p.len = name.length;
    if (p.target === 'direct') {
      if (!text.startsWith('=')) {
        text = '=' + text;
        p.start += 1;
      }
      if (!p.step) p.step = this.writeActive(text);
      else this.rewriteStep(p.step, text);
      this.carets.place('bar', p.start + p.len);
    } else {
      this.s.setEditBuffer(text);
      this.carets.place(p.target, p.start + p.len);
    }
  }

  // A drag widens the reference: the pick stays one undo step, ending at the last text.
  private rewriteStep(step: HistoryStep, text: string): void {
    const key = cellKey(this.s.active.r, this.s.active.c);
    const cell = withEntry(this.s.read(key), text);
    this.s.apply([[key, cell]], false);
    for (const a of step.actions) {
      if (a.kind !== 'cells') continue;
      for (const ch of a.changes) if (ch.key === key) ch.after = this.s.read(key);
    }
  }
}

function clampCaret(caret: number | null, text: string): number {
  if (caret === null || caret < 0 || caret > text.length) return text.length;
  return caret;
}
