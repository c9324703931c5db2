// Copy, cut and paste: tab-separated text for the system clipboard and an
// internal clipboard that keeps whole cells (formats, formulas, merges).
import type { Cell } from '../../../types/sheet';
import { cellKey, parseKey } from './a1';
import { formulaText, valueText } from './cell';
import { normalize, type Rect } from './selection';
import { movedCopy, withEntry, type CellReader, type CellWrite } from './writes';

export interface InternalClipboard extends Rect {
  /** Copied cells keyed "r-c" relative to the rectangle's top-left. */
  cells: Record<string, Cell>;
  isCut: boolean;
  /** The text written to the system clipboard with it. */
  text: string;
}

/** Rows of values joined by tabs, rows by "\n", no line break at the end. */
export function copyText(read: CellReader, rect: Rect): string {
  const s = normalize(rect);
  const lines: string[] = [];
  for (let r = s.r1; r <= s.r2; r++) {
    const row: string[] = [];
    for (let c = s.c1; c <= s.c2; c++) row.push(valueText(read(cellKey(r, c))));
    lines.push(row.join('\t'));
  }
  return lines.join('\n');
}

// Cells worth copying; the rest count as empty and clear the destination.
// A formula counts too, so a formula whose result is not in yet is not lost.
const worthCopying = (cell: Cell) =>
  valueText(cell) !== '' || formulaText(cell) !== '' || !!cell.bold || !!cell.color || !!cell.bg ||
  (!!cell.border && cell.border !== 'none') || !!cell.mergeRange;

export function copyCells(read: CellReader, rect: Rect, isCut: boolean): InternalClipboard {
  const s = normalize(rect);
  const cells: Record<string, Cell> = {};
  for (let r = s.r1; r <= s.r2; r++) {
    for (let c = s.c1; c <= s.c2; c++) {
      const cell = read(cellKey(r, c));
      if (cell.hiddenBy !== undefined && !cell.mergeRange) continue;
      if (!worthCopying(cell)) continue;
      const kept: Cell = { ...cell };
      delete kept.hiddenBy;
      // A merged area arrives merged only when it was copied whole.
      const m = kept.mergeRange;
      if (m && (r + m.rowSpan - 1 > s.r2 || c + m.colSpan - 1 > s.c2)) delete kept.mergeRange;
      cells[cellKey(r - s.r1, c - s.c1)] = kept;
    }
  }
  return { ...s, cells, isCut, text: copyText(read, s) };
}

/** The destination rectangle of the clipboard pasted with its top-left at (r, c). */
export function pasteRect(clip: InternalClipboard, r: number, c: number): Rect {
  return { r1: r, c1: c, r2: r + (clip.r2 - clip.r1), c2: c + (clip.c2 - clip.c1) };
}

/**
 * The writes of pasting the internal clipboard at (r, c): every destination
 * cell becomes its copy (a copied formula moved by the distance from where it
 * was copied; a cut one arrives as it was) or is removed; a merged area copied whole is merged
 * again, its covered cells naming the new anchor; for a cut on the same
 * sheet (`removeSource`), the source cells outside the destination are removed.
 */
export function pasteCellsWrites(clip: InternalClipboard, r: number, c: number, removeSource = clip.isCut): CellWrite[] {
  const dest = pasteRect(clip, r, c);
  const out = new Map<string, Cell | undefined>();
  for (let dr = dest.r1; dr <= dest.r2; dr++) {
    for (let dc = dest.c1; dc <= dest.c2; dc++) out.set(cellKey(dr, dc), undefined);
  }
  const dr = r - clip.r1;
  const dc = c - clip.c1;
  for (const [rel, cell] of Object.entries(clip.cells)) {
    const p = parseKey(rel)!;
    out.set(cellKey(r + p.r, c + p.c), clip.isCut ? { ...cell } : movedCopy(cell, dr, dc));
  }
  for (const [rel, cell] of Object.entries(clip.cells)) {
    const m = cell.mergeRange;
    if (!m) continue;
    const p = parseKey(rel)!;
    const anchor = cellKey(r + p.r, c + p.c);
    for (let i = 0; i < m.rowSpan; i++) {
      for (let j = 0; j < m.colSpan; j++) {
        if (i === 0 && j === 0) continue;
        const key = cellKey(r + p.r + i, c + p.c + j);
        out.set(key, { ...(out.get(key) ?? {}), hiddenBy: anchor });
      }
    }
  }
  if (removeSource) {
    for (let sr = clip.r1; sr <= clip.r2; sr++) {
      for (let sc = clip.c1; sc <= clip.c2; sc++) {
        if (sr >= dest.r1 && sr <= dest.r2 && sc >= dest.c1 && sc <= dest.c2) continue;
        out.set(cellKey(sr, sc), undefined);
      }
    }
  }
  return [...out];
}

/** Lines of tab-separated fields; "\r\n" and "\r" end lines, one final line end is dropped; quotes mean nothing. */
export function parsePastedText(text: string): string[][] {
  let t = text.replace(/\r\n?/g, '\n');
  if (t.endsWith('\n')) t = t.slice(0, -1);
  return t.split('\n').map((line) => line.split('\t'));
}

/** The writes of pasting text at (r, c), and the rectangle it fills; null for empty text. */
export function pasteTextWrites(read: CellReader, text: string, r: number, c: number): { writes: CellWrite[]; rect: Rect } | null {
  if (text === '') return null;
  const lines = parsePastedText(text);
  const width = Math.max(...lines.map((l) => l.length));
  const writes: CellWrite[] = [];
  lines.forEach((fields, i) => {
    fields.forEach((field, j) => {
      const key = cellKey(r + i, c + j);
      writes.push([key, withEntry(read(key), field)]);
    });
  });
  return { writes, rect: { r1: r, c1: c, r2: r + lines.length - 1, c2: c + width - 1 } };
}
