// A content digest of a sheet's cell map that survives edits in place: the
// sum of one hash per non-empty cell (its key and its canonical JSON), kept
// per map object and updated cell by cell by whoever writes the map. The
// shell's change test reads it, so an edit of a million-cell sheet costs one
// cell's hash instead of a walk over the whole map.
//
// The walk itself is put off as long as possible: opening a workbook only
// marks its maps (`markCells`), and while a map's digest is not worked out
// each mark sums what the writes since changed instead. So "has this map
// changed since it was saved" is answered without the walk (the writes since
// summing to nothing means the same content), and the saved digest, when it
// is asked for, is the map's digest less those writes. Cells moved to other
// keys (rows or columns inserted or deleted) are told as one move: while
// marks wait it walks the map once for the digest before and after, and once
// the digest is kept it hashes only the cells that move. This holds only
// while the store is the one writer of cell maps in place: everything else
// copies the records it changes.
import { canonicalJSON, hashHalves } from './canonicalJSON';

interface Digest {
  count: number;
  a: number;
  b: number;
}

/** A map's content when the mark was taken. */
export interface CellsMark {
  readonly cells: object;
  /** The map's digest at the mark, once worked out. */
  at: Digest | null;
  /** While `at` is not known: what the writes since the mark added to the map's digest. */
  readonly since: Digest;
}

const digests = new WeakMap<object, Digest>();
// Per map, the marks still waiting for its digest.
const waiting = new WeakMap<object, Set<CellsMark>>();
// Beyond this many waiting marks on one map (saves without a walk) the map is walked once and they are settled.
const MAX_WAITING = 8;

const zero = (): Digest => ({ count: 0, a: 0, b: 0 });
const isZero = (d: Digest) => d.count === 0 && d.a === 0 && d.b === 0;
const text = (d: Digest) => `${d.count}.${d.a.toString(36)}.${d.b.toString(36)}`;

const isEmptyCell = (v: unknown) =>
  v === null || v === undefined || (typeof v === 'object' && !Array.isArray(v) && Object.keys(v as object).length === 0);

const cellHash = (key: string, cell: unknown) => hashHalves(key, canonicalJSON(cell));

function addHash(d: Digest, [h1, h2]: [number, number], sign: 1 | -1 = 1) {
  d.count += sign;
  d.a = (d.a + sign * h1) >>> 0;
  d.b = (d.b + sign * h2) >>> 0;
}

function add(d: Digest, key: string, cell: unknown, sign: 1 | -1) {
  if (!isEmptyCell(cell)) addHash(d, cellHash(key, cell), sign);
}

function digestOf(cells: Record<string, unknown>): Digest {
  let d = digests.get(cells);
  if (d) return d;
  d = zero();
  for (const key in cells) add(d, key, cells[key], 1);
  digests.set(cells, d);
  settle(cells, d);
  return d;
}

/** The marks waiting on the map, given its digest now: each takes it less the writes since. */
function settle(cells: object, d: Digest): void {
  const marks = waiting.get(cells);
  if (!marks) return;
  for (const m of marks) m.at = { count: d.count - m.since.count, a: (d.a - m.since.a) >>> 0, b: (d.b - m.since.b) >>> 0 };
  waiting.delete(cells);
}

/** The digest of the map's non-empty cells; independent of key order. */
export function cellsDigest(cells: Record<string, unknown>): string {
  return text(digestOf(cells));
}

/** Marks the map's content as it is now, without walking it. */
export function markCells(cells: Record<string, unknown>): CellsMark {
  const d = digests.get(cells);
  if (d) return { cells, at: { ...d }, since: zero() };
  let marks = waiting.get(cells);
  if (!marks) waiting.set(cells, (marks = new Set()));
  // A mark with no write since stands for the same content (the open and the editor's first hand-back).
  for (const m of marks) if (isZero(m.since)) return m;
  const mark: CellsMark = { cells, at: null, since: zero() };
  marks.add(mark);
  if (marks.size > MAX_WAITING) digestOf(cells);
  return mark;
}

/** The digest the marked map had when the mark was taken. */
export function markedDigest(mark: CellsMark): string {
  if (!mark.at) digestOf(mark.cells as Record<string, unknown>);
  return text(mark.at!);
}

/** Whether the marked map's content differs from what it held at the mark. */
export function changedSince(mark: CellsMark): boolean {
  if (!mark.at) return !isZero(mark.since);
  return cellsDigest(mark.cells as Record<string, unknown>) !== text(mark.at);
}

/** Tells the digests that the cell under the key is being replaced in place (undefined: removed). */
export function cellsWillChange(cells: Record<string, unknown>, key: string, before: unknown, after: unknown): void {
  const d = digests.get(cells);
  const marks = waiting.get(cells);
  if (!d && !marks) return;
  const delta = zero();
  add(delta, key, after, 1);
  add(delta, key, before, -1);
  if (isZero(delta)) return;
  for (const t of marks ?? []) {
    t.since.count += delta.count;
    t.since.a = (t.since.a + delta.a) >>> 0;
    t.since.b = (t.since.b + delta.b) >>> 0;
  }
  if (d) {
    d.count += delta.count;
    d.a = (d.a + delta.a) >>> 0;
    d.b = (d.b + delta.b) >>> 0;
  }
}

/**
 * Called before the map's cells move to other keys in place (rows or
 * columns inserted or deleted), with each key's key afterwards (null: the
 * cell goes). The marks waiting on the map take its digest as it is now, and
 * the kept digest becomes the digest after the move, in the same walk; with
 * no mark waiting and the digest kept, only the cells that move are hashed.
 */
export function beforeCellsChange(cells: Record<string, unknown>, keyAfter: (key: string) => string | null): void {
  const kept = digests.get(cells);
  const marks = waiting.get(cells);
  if (kept && !marks) {
    for (const key in cells) {
      const next = keyAfter(key);
      const cell = cells[key];
      if (next === key || isEmptyCell(cell)) continue;
      const json = canonicalJSON(cell);
      addHash(kept, hashHalves(key, json), -1);
      if (next !== null) addHash(kept, hashHalves(next, json));
    }
    return;
  }
  const before = zero();
  const after = zero();
  for (const key in cells) {
    const cell = cells[key];
    if (isEmptyCell(cell)) continue;
    const json = canonicalJSON(cell);
    addHash(before, hashHalves(key, json));
    const next = keyAfter(key);
    if (next !== null) addHash(after, next === key ? hashHalves(key, json) : hashHalves(next, json));
  }
  settle(cells, before);
  digests.set(cells, after);
}
