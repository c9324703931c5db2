// Jumps of the keyboard: Ctrl+Arrow to the edge of the data block, End and
// Ctrl+End.
import type { CellMap } from '../../../types/sheet';
import { cellKey } from './a1';
import { isOccupied, readCell } from './cell';
import type { CellReader } from './writes';

/**
 * Where Ctrl+Arrow lands from (r, c) in direction (dr, dc): through a block
 * of occupied cells to its end; from an empty cell (or a block's end) to the
 * next occupied cell, or the grid's last row or column when there is none.
 */
export function dataEdge(read: CellReader, r: number, c: number, dr: number, dc: number, rows: number, cols: number): { r: number; c: number } {
  const inside = (y: number, x: number) => y >= 0 && x >= 0 && y < rows && x < cols;
  const occupied = (y: number, x: number) => isOccupied(read(cellKey(y, x)));
  let y = r + dr;
  let x = c + dc;
  if (!inside(y, x)) return { r, c };
  if (occupied(y, x)) {
    while (inside(y + dr, x + dc) && occupied(y + dr, x + dc)) {
      y += dr;
      x += dc;
    }
    return { r: y, c: x };
  }
  while (inside(y + dr, x + dc) && !occupied(y, x)) {
    y += dr;
    x += dc;
  }
  return { r: y, c: x };
}

/** End: the last occupied cell right of (r, c) in its row; the cell itself when there is none. */
export function rowEnd(read: CellReader, r: number, c: number, cols: number): number {
  for (let x = cols - 1; x > c; x--) if (isOccupied(read(cellKey(r, x)))) return x;
  return c;
}

/** Ctrl+End: the largest row and the largest column that hold a value or formula; A1 when none. */
export function lastDataCell(cells: CellMap): { r: number; c: number } {
  let r = 0;
  let c = 0;
  for (const key in cells) {
    if (!isOccupied(readCell(cells, key))) continue;
    const i = key.indexOf('-');
    if (i <= 0) continue;
    r = Math.max(r, +key.slice(0, i));
    c = Math.max(c, +key.slice(i + 1));
  }
  return { r, c };
}
