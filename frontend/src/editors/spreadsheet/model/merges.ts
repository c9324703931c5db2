// Merged areas: the anchor (top-left) carries `mergeRange`, every other cell
// of the area `hiddenBy` naming the anchor. Areas never overlap: merging over
// existing areas splits them first.
import type { Cell, CellMap } from '../../../types/sheet';
import { cellKey, colIndex, parseKey } from './a1';
import { isBlankRecord } from './cell';
import { normalize, type Rect } from './selection';
import type { CellWrite, Draft } from './writes';

export interface MergeArea {
  r: number;
  c: number;
  rowSpan: number;
  colSpan: number;
}

const spanOf = (cell: Cell | undefined) => {
  const m = cell?.mergeRange;
  if (!m) return null;
  const rowSpan = Math.max(1, Math.floor(Number(m.rowSpan) || 1));
  const colSpan = Math.max(1, Math.floor(Number(m.colSpan) || 1));
  return { rowSpan, colSpan };
};

/** Every merged area of a cell map, by its anchors. */
export function collectMerges(cells: CellMap): MergeArea[] {
  const out: MergeArea[] = [];
  for (const key in cells) {
    const s = spanOf(cells[key]);
    if (!s) continue;
    const p = parseKey(key);
    if (p) out.push({ r: p.r, c: p.c, ...s });
  }
  return out;
}

/** The area whose anchor is at the key, if that cell is an anchor. */
export function areaAt(draft: Draft, key: string): MergeArea | null {
  const s = spanOf(draft.get(key));
  const p = parseKey(key);
  return s && p ? { r: p.r, c: p.c, ...s } : null;
}

const withoutMark = (cell: Cell, field: 'mergeRange' | 'hiddenBy'): Cell | undefined => {
  const out = { ...cell };
  delete out[field];
  return isBlankRecord(out) ? undefined : out;
};

/** Splits the area anchored at (r, c): the anchor loses its extent, its existing covered cells their mark. */
export function splitInto(draft: Draft, r: number, c: number): void {
  const key = cellKey(r, c);
  const area = areaAt(draft, key);
  if (!area) return;
  draft.set(key, withoutMark(draft.get(key), 'mergeRange') ?? {});
  for (let i = 0; i < area.rowSpan; i++) {
    for (let j = 0; j < area.colSpan; j++) {
      if (i === 0 && j === 0) continue;
      const k = cellKey(r + i, c + j);
      if (!draft.has(k)) continue;
      const cell = draft.get(k);
      if (cell.hiddenBy === key) draft.set(k, withoutMark(cell, 'hiddenBy'));
    }
  }
}

/** The anchors of the areas that share a cell with the rectangle. */
export function areasTouching(draft: Draft, rect: Rect): string[] {
  const s = normalize(rect);
  const anchors = new Set<string>();
  for (let r = s.r1; r <= s.r2; r++) {
    for (let c = s.c1; c <= s.c2; c++) {
      const key = cellKey(r, c);
      if (!draft.has(key)) continue;
      const cell = draft.get(key);
      if (cell.mergeRange) anchors.add(key);
      else if (typeof cell.hiddenBy === 'string' && areaAt(draft, cell.hiddenBy)) anchors.add(cell.hiddenBy);
    }
  }
  return [...anchors];
}

/** Splits every area that overlaps the rectangle. */
export function splitTouching(draft: Draft, rect: Rect): void {
  for (const anchor of areasTouching(draft, rect)) {
    const p = parseKey(anchor)!;
    splitInto(draft, p.r, p.c);
  }
}

/** Merges the rectangle (a single cell does nothing), splitting the areas it overlaps first. */
export function mergeInto(draft: Draft, rect: Rect): boolean {
  const s = normalize(rect);
  if (s.r1 === s.r2 && s.c1 === s.c2) return false;
  splitTouching(draft, s);
  const anchor = cellKey(s.r1, s.c1);
  draft.set(anchor, { ...draft.get(anchor), mergeRange: { rowSpan: s.r2 - s.r1 + 1, colSpan: s.c2 - s.c1 + 1 } });
  for (let r = s.r1; r <= s.r2; r++) {
    for (let c = s.c1; c <= s.c2; c++) {
      if (r === s.r1 && c === s.c1) continue;
      const key = cellKey(r, c);
      const cell = { ...draft.get(key), hiddenBy: anchor };
      delete cell.mergeRange;
      draft.set(key, cell);
    }
  }
  return true;
}

/** The corners of a "Merge & Center" answer: the first A1:B2 in capitals; null when there is none. */
export function parseMergeAnswer(text: string | null | undefined): Rect | null {
  const m = /([A-Z]+)(\d+):([A-Z]+)(\d+)/.exec(String(text ?? ''));
  if (!m) return null;
  const r1 = Number(m[2]) - 1;
  const r2 = Number(m[4]) - 1;
  if (r1 < 0 || r2 < 0) return null;
  return { r1, c1: colIndex(m[1]), r2, c2: colIndex(m[3]) };
}

export type { CellWrite };
