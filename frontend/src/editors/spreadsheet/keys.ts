// The editor's keys, apart from the DOM: the grid's own keys, the keys that
// reach the grid while an edit is starting, and the page-wide keys. Each
// returns whether it handled the key, so the view can stop the browser's own
// action.
import { dataEdge, lastDataCell, rowEnd } from './model/navigation';
import { PAGE_ROWS } from './model/grid';
import type { WorkbookStore } from './model/store';

export interface KeyInput {
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}

const ARROWS: Record<string, [number, number]> = {
  ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1],
};

export const isPrintable = (k: KeyInput) => k.key.length === 1 && !k.ctrl && !k.alt;

/** Keys that reach the grid while an edit has started but its control has no focus yet. */
function pendingEditKey(s: WorkbookStore, k: KeyInput): boolean {
  const e = s.edit!;
  if (k.key === 'Enter') { s.commitEdit({ dr: k.shift ? -1 : 1, dc: 0 }); return true; }
  if (k.key === 'Tab') { s.commitEdit({ dr: 0, dc: k.shift ? -1 : 1 }); return true; }
  if (k.key === 'Escape') { s.cancelEdit(); return true; }
  const arrow = ARROWS[k.key];
  if (arrow) { s.commitEdit({ dr: arrow[0], dc: arrow[1] }); return true; }
  if (isPrintable(k)) { s.setEditBuffer(e.buf + k.key); return true; }
  return false;
}

/** A key pressed while the grid itself has focus. */
export function gridKey(s: WorkbookStore, k: KeyInput, now: () => Date = () => new Date()): boolean {
  if (s.edit) return pendingEditKey(s, k);
  const { r, c } = s.active;
  const arrow = ARROWS[k.key];
  if (arrow) {
    if (k.ctrl) {
      const to = dataEdge(s.read, r, c, arrow[0], arrow[1], s.rows, s.cols);
      s.goTo(to.r, to.c, k.shift);
    } else {
      s.move(arrow[0], arrow[1], k.shift);
    }
    return true;
  }
  switch (k.key) {
    case 'Tab':
      s.move(0, k.shift ? -1 : 1);
      return true;
    case 'Enter':
      s.move(k.shift ? -1 : 1, 0);
      return true;
    case 'PageDown':
    case 'PageUp': {
      if (k.ctrl) {
        s.switchBy(k.key === 'PageDown' ? 1 : -1);
        return true;
      }
      s.goTo(r + (k.key === 'PageDown' ? PAGE_ROWS : -PAGE_ROWS), c, k.shift);
      return true;
    }
    case 'Home':
      s.goTo(k.ctrl ? 0 : r, 0);
      return true;
    case 'End':
      if (k.ctrl) {
        const to = lastDataCell(s.cells);
        s.goTo(to.r, to.c);
      } else {
        s.goTo(r, rowEnd(s.read, r, c, s.cols));
      }
      return true;
    case 'F2':
      s.startEdit(r, c);
      return true;
    case 'Escape':
      if (s.isMultiSelection() && !s.find) {
        s.collapseSelection();
        return true;
      }
      return false;
    case ' ':
      if (k.ctrl) { s.selectColSpan(c, c); return true; }
      if (k.shift) { s.selectRowSpan(r, r); return true; }
      break;
  }
  if (k.ctrl && !k.alt) {
    switch (k.key.toLowerCase()) {
      case 'a':
        s.selectAll();
        return true;
      case 'd':
        s.fillDown();
        return true;
      case 'r':
        s.fillRight();
        return true;
      case ';':
      case ':':
        s.stampNow(k.shift || k.key === ':' ? 'time' : 'date', now());
        return true;
    }
  }
  if (isPrintable(k)) {
    s.startEdit(r, c, k.key);
    return true;
  }
  return false;
}

/** Keys with focus neither in the grid nor in a text field: plain moves and starting an edit. */
export function looseKey(s: WorkbookStore, k: KeyInput): boolean {
  if (k.ctrl || k.alt) return false;
  const arrow = ARROWS[k.key];
  if (arrow) { s.move(arrow[0], arrow[1]); return true; }
  if (k.key === 'Tab') { s.move(0, k.shift ? -1 : 1); return true; }
  if (k.key === 'Enter') { s.move(1, 0); return true; }
  if (k.key === 'F2') { s.startEdit(s.active.r, s.active.c); return true; }
  if (isPrintable(k)) { s.startEdit(s.active.r, s.active.c, k.key); return true; }
  return false;
}

export type PageKeyResult = 'copy' | 'cut' | 'paste' | 'handled' | false;

/** Page-wide keys, listened to on the window while the editor is shown. */
export function pageKey(s: WorkbookStore, k: KeyInput, inTextField: boolean): PageKeyResult {
  const letter = k.key.toLowerCase();
  if (k.ctrl && !k.alt) {
    if (letter === 'f' || letter === 'h') { s.openFind(); return 'handled'; }
    if (inTextField) return false;
    if (letter === 'z' && !k.shift) { s.undo(); return 'handled'; }
    if (letter === 'y' || (letter === 'z' && k.shift)) { s.redo(); return 'handled'; }
    if (letter === 'c') return 'copy';
    if (letter === 'x') return 'cut';
    if (letter === 'v') return 'paste';
    if (letter === 'b') { s.toggleFlag('bold'); return 'handled'; }
    if (letter === 'i') { s.toggleFlag('italic'); return 'handled'; }
    if (letter === 'u') { s.toggleFlag('under'); return 'handled'; }
    return false;
  }
  if ((k.key === 'Delete' || k.key === 'Backspace') && !k.ctrl && !inTextField) {
    if (!s.removeSelectedImage()) s.clearCellsContent();
    return 'handled';
  }
  if (k.key === 'Escape' && s.find) {
    s.closeFind();
    return 'handled';
  }
  return false;
}
