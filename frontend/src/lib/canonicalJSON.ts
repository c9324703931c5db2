// Canonical JSON and a small string hash: the ground of the shell's change
// test and of the sheet digests.

// An empty text reads as an absent one everywhere the document is read.
const isEmptyValue = (v: unknown): boolean =>
  v === undefined ||
  v === null ||
  v === '' ||
  (Array.isArray(v) && v.length === 0) ||
  (typeof v === 'object' && !Array.isArray(v) && Object.keys(v as object).length === 0);

/** JSON with sorted keys and empty values dropped, so key order and absent-vs-empty never matter. */
export function canonicalJSON(value: unknown): string {
  if (value === null || typeof value !== 'object') {
    const s = JSON.stringify(value);
    return s === undefined ? 'null' : s;
  }
  if (Array.isArray(value)) return '[' + value.map(canonicalJSON).join(',') + ']';
  // Built in one pass: a workbook's hundred thousand cells are each written
  // out when it opens, and the intermediate lists cost more than the text.
  const obj = value as Record<string, unknown>;
  const keys = Object.keys(obj);
  if (keys.length > 1) keys.sort();
  let out = '{';
  for (const k of keys) {
    const v = obj[k];
    if (isEmptyValue(v)) continue;
    if (out.length > 1) out += ',';
    out += JSON.stringify(k) + ':' + canonicalJSON(v);
  }
  return out + '}';
}

/** The two 32-bit halves of a 53-bit hash of the text. */
export function hashHalves(s: string): [number, number] {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return [h1 >>> 0, h2 >>> 0];
}

/** A 53-bit hash of the text with its length: fingerprints of large documents stay small. */
export function hash53(s: string): string {
  const [h1, h2] = hashHalves(s);
  return (4294967296 * (2097151 & h2) + h1).toString(36) + ':' + s.length;
}
