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
// is asked for, is the map's digest less those writes.
//
// Cells moved to other keys (rows or columns inserted or deleted) are told
// as one move and hash nothing: a move of a hundred thousand rows would
// otherwise hash every cell it moves. Each mark (and the kept digest) keeps
// the moves since it that are not yet undone, with what the writes under
// each added; a move that undoes the last one, with those writes netting to
// nothing, brings back the content from before it. While a move stands, the
// map counts as changed: the content cannot come back but by undoing it, or
// by rewriting what moved by hand, which counts as changed too.
//
// This holds only while the store is the one writer of cell maps in place:
// everything else copies the records it changes.
import { canonicalJSON, hashHalves } from './canonicalJSON';

interface Digest {
  count: number;
  a: number;
  b: number;
}

/** Cells at or after `at` along the axis moved by `count` (negative: back, the cells before them gone first). */
export interface CellsMove {
  readonly axis: string;
  readonly at: number;
  readonly count: number;
}

/** A move not undone yet, and what the writes since it added to the digest. */
interface Frame {
  move: CellsMove;
  since: Digest;
}

/** A map's content when the mark was taken. */
export interface CellsMark {
  readonly cells: object;
  /** The map's digest at the mark, once worked out. */
  at: Digest | null;
  /** While `at` is not known: what the writes since the mark, and before any standing move, added to the map's digest. */
  readonly since: Digest;
  /** While `at` is not known: the moves since the mark not undone. */
  readonly moves: Frame[];
  /** The content at the mark can no longer be told (moves undone over writes that do not net out). */
  lost: boolean;
}

/** A map's digest (before the moves that stand), and the content's own when it was walked under them. */
interface Kept {
  d: Digest;
  moves: Frame[];
  now: Digest | null;
}

const digests = new WeakMap<object, Kept>();
// Per map, the marks still waiting for its digest.
const waiting = new WeakMap<object, Set<CellsMark>>();
// Beyond this many waiting marks on one map (saves without a walk) the map is walked once and they are settled.
const MAX_WAITING = 8;

const zero = (): Digest => ({ count: 0, a: 0, b: 0 });
const isZero = (d: Digest) => d.count === 0 && d.a === 0 && d.b === 0;
const text = (d: Digest) => `${d.count}.${d.a.toString(36)}.${d.b.toString(36)}`;

const isEmptyCell = (v: unknown) =>
  v === null || v === undefined || (typeof v === 'object' && !Array.isArray(v) && Object.keys(v as object).length === 0);

function addHash(d: Digest, [h1, h2]: [number, number], sign: 1 | -1 = 1) {
  d.count += sign;
  d.a = (d.a + sign * h1) >>> 0;
  d.b = (d.b + sign * h2) >>> 0;
}

function add(d: Digest, key: string, cell: unknown, sign: 1 | -1) {
  if (!isEmptyCell(cell)) addHash(d, hashHalves(key, canonicalJSON(cell)), sign);
}

function addDigest(d: Digest, delta: Digest) {
  d.count += delta.count;
  d.a = (d.a + delta.a) >>> 0;
  d.b = (d.b + delta.b) >>> 0;
}

/** A write's change goes to the last standing move's frame, or to the base when none stands. */
function addWrite(base: Digest, moves: Frame[], delta: Digest) {
  addDigest(moves.length > 0 ? moves[moves.length - 1].since : base, delta);
}

/** Takes a move into the standing moves; false when it undoes the last one but the writes under it do not net out. */
function follow(moves: Frame[], move: CellsMove): boolean {
  const top = moves[moves.length - 1];
  if (top && top.move.axis === move.axis && top.move.at === move.at && top.move.count === -move.count) {
    moves.pop();
    return isZero(top.since);
  }
  moves.push({ move: { axis: move.axis, at: move.at, count: move.count }, since: zero() });
  return true;
}

const settles = (m: CellsMark) => !m.lost && m.moves.length === 0;

function digestOf(cells: Record<string, unknown>): Digest {
  const kept = digests.get(cells);
  let d = kept && (kept.moves.length === 0 ? kept.d : kept.now);
  if (!d) {
    d = zero();
    for (const key in cells) add(d, key, cells[key], 1);
    // The marks taken before the standing moves still follow them.
    if (kept) kept.now = d;
    else digests.set(cells, { d, moves: [], now: null });
  }
  settle(cells, d);
  return d;
}

/** The marks waiting on the map with no standing move, given its digest now: each takes it less the writes since. */
function settle(cells: object, d: Digest): void {
  const marks = waiting.get(cells);
  if (!marks) return;
  for (const m of marks) {
    if (!settles(m)) continue;
    m.at = { count: d.count - m.since.count, a: (d.a - m.since.a) >>> 0, b: (d.b - m.since.b) >>> 0 };
    marks.delete(m);
  }
  if (marks.size === 0) waiting.delete(cells);
}

/** The digest of the map's non-empty cells; independent of key order. */
export function cellsDigest(cells: Record<string, unknown>): string {
  return text(digestOf(cells));
}

/** Marks the map's content as it is now, without walking it. */
export function markCells(cells: Record<string, unknown>): CellsMark {
  const kept = digests.get(cells);
  if (kept && kept.moves.length === 0) return { cells, at: { ...kept.d }, since: zero(), moves: [], lost: false };
  let marks = waiting.get(cells);
  if (!marks) waiting.set(cells, (marks = new Set()));
  // A mark with no write or move since stands for the same content (the open and the editor's first hand-back).
  for (const m of marks) if (settles(m) && isZero(m.since)) return m;
  const mark: CellsMark = { cells, at: null, since: zero(), moves: [], lost: false };
  marks.add(mark);
  if (marks.size > MAX_WAITING) {
    digestOf(cells);
    // What is still waiting has moves standing: the oldest give up telling their content.
    for (const m of marks) {
      if (marks.size <= MAX_WAITING) break;
      if (m !== mark) lose(marks, m);
    }
  }
  return mark;
}

function lose(marks: Set<CellsMark>, m: CellsMark): void {
  m.lost = true;
  m.moves.length = 0;
  marks.delete(m);
}

/** The digest the marked map had when the mark was taken; a text no map has when that cannot be told. */
export function markedDigest(mark: CellsMark): string {
  if (!mark.at && settles(mark)) digestOf(mark.cells as Record<string, unknown>);
  return mark.at ? text(mark.at) : `moved.${text(mark.since)}`;
}

/** Whether the marked map's content differs from what it held at the mark. */
export function changedSince(mark: CellsMark): boolean {
  if (!mark.at) return !settles(mark) || !isZero(mark.since);
  const kept = digests.get(mark.cells);
  if (kept && kept.moves.length > 0) return true;
  return cellsDigest(mark.cells as Record<string, unknown>) !== text(mark.at);
}

/** Tells the digests that the cell under the key is being replaced in place (undefined: removed). */
export function cellsWillChange(cells: Record<string, unknown>, key: string, before: unknown, after: unknown): void {
  const kept = digests.get(cells);
  const marks = waiting.get(cells);
  if (!kept && !marks) return;
  const delta = zero();
  add(delta, key, after, 1);
  add(delta, key, before, -1);
  if (isZero(delta)) return;
  for (const m of marks ?? []) addWrite(m.since, m.moves, delta);
  if (kept) {
    addWrite(kept.d, kept.moves, delta);
    if (kept.now) addDigest(kept.now, delta);
  }
}

/**
 * Tells the digests that cells of the map moved to other keys in place
 * (rows or columns inserted or deleted). Told only when some cell moved: a
 * move of nothing leaves the content as it was.
 */
export function cellsMoved(cells: Record<string, unknown>, move: CellsMove): void {
  const kept = digests.get(cells);
  if (kept) {
    kept.now = null;
    if (!follow(kept.moves, move)) digests.delete(cells);
  }
  const marks = waiting.get(cells);
  if (!marks) return;
  for (const m of marks) if (!follow(m.moves, move)) lose(marks, m);
}

/**
 * Tells the digests that cells of a workbook read in pieces came into the
 * map. They belong to the content every mark of the map stands for, like
 * the cells it held at the mark; nothing works a digest out while a read is
 * coming in, and one worked out before is walked again.
 */
export function cellsArrived(cells: object): void {
  digests.delete(cells);
}
