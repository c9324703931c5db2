// Which drawn row element shows which row. A row that stays in view keeps
// its element; a row coming into view takes over the element of one that
// left, so scrolling rewrites a few rows' cells instead of building new
// elements and throwing the old ones away.

/**
 * The slot of every row in `rows`: the slot it had in `prev`, else the lowest
 * one no row keeps (freed by a row no longer drawn), else a new one past the others.
 */
export function assignSlots(prev: ReadonlyMap<number, number>, rows: readonly number[]): Map<number, number> {
  const next = new Map<number, number>();
  const wanted = new Set(rows);
  let end = 0;
  for (const [r, slot] of prev) {
    if (slot >= end) end = slot + 1;
    if (wanted.has(r)) next.set(r, slot);
  }
  // Every slot below the highest not kept is free, also those freed before.
  const taken = new Set(next.values());
  let free = 0;
  for (const r of rows) {
    if (next.has(r)) continue;
    while (free < end && taken.has(free)) free++;
    if (free < end) {
      next.set(r, free++);
    } else {
      next.set(r, end++);
      free = end;
    }
  }
  return next;
}
