// A content digest of a sheet's cell map that survives edits in place: the
// sum of one hash per non-empty cell (its key and its canonical JSON), kept
// per map object and updated cell by cell by whoever writes the map. The
// shell's change test reads it, so an edit of a million-cell sheet costs one
// cell's hash instead of a walk over the whole map.
import { canonicalJSON, hashHalves } from './canonicalJSON';

interface Digest {
  count: number;
  a: number;
  b: number;
}

const digests = new WeakMap<object, Digest>();

const isEmptyCell = (v: unknown) =>
  v === null || v === undefined || (typeof v === 'object' && !Array.isArray(v) && Object.keys(v as object).length === 0);

const cellHash = (key: string, cell: unknown) => hashHalves(key, canonicalJSON(cell));

function add(d: Digest, key: string, cell: unknown, sign: 1 | -1) {
  if (isEmptyCell(cell)) return;
  const [h1, h2] = cellHash(key, cell);
  d.count += sign;
  d.a = (d.a + sign * h1) >>> 0;
  d.b = (d.b + sign * h2) >>> 0;
}

/** The digest of the map's non-empty cells; independent of key order. */
export function cellsDigest(cells: Record<string, unknown>): string {
  let d = digests.get(cells);
  if (!d) {
    d = { count: 0, a: 0, b: 0 };
    for (const key in cells) add(d, key, cells[key], 1);
    digests.set(cells, d);
  }
  return `${d.count}.${d.a.toString(36)}.${d.b.toString(36)}`;
}

/** Records that the cell under the key was replaced in place (undefined: removed). */
export function noteCellWrite(cells: Record<string, unknown>, key: string, before: unknown, after: unknown): void {
  const d = digests.get(cells);
  if (!d) return;
  add(d, key, before, -1);
  add(d, key, after, 1);
}

/** Drops the kept digest after a change made without noting each cell (it is worked out again when asked). */
export function forgetDigest(cells: Record<string, unknown>): void {
  digests.delete(cells);
}
