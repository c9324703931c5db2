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
  const keys = sortedKeys(Object.keys(obj));
  let out = '{';
  for (const k of keys) {
    const v = obj[k];
    // Texts, numbers and flags (nearly every value of a cell) written at once.
    let text: string;
    if (typeof v === 'string') {
      if (v === '') continue;
      text = JSON.stringify(v);
    } else if (typeof v === 'boolean') text = v ? 'true' : 'false';
    else if (typeof v === 'number') text = Number.isFinite(v) ? String(v) : 'null';
    else if (isEmptyValue(v)) continue;
    else text = canonicalJSON(v);
    out += (out.length > 1 ? ',' : '') + keyText(k) + text;
  }
  return out + '}';
}

// The cells of a sheet mostly carry the same keys in the same order: the
// last order seen is sorted once and reused while the next object matches it.
let lastKeys: string[] = [];
let lastSorted: string[] = [];
function sortedKeys(keys: string[]): string[] {
  if (keys.length < 2) return keys;
  if (keys.length === lastKeys.length) {
    let same = true;
    for (let i = 0; i < keys.length; i++) {
      if (keys[i] !== lastKeys[i]) {
        same = false;
        break;
      }
    }
    if (same) return lastSorted;
  }
  lastKeys = keys;
  lastSorted = [...keys].sort();
  return lastSorted;
}

// Each key's JSON text with its colon, kept: the cells of a workbook repeat a
// few keys a hundred thousand times.
const keyTexts = new Map<string, string>();
const MAX_KEY_TEXTS = 4096;
function keyText(k: string): string {
  let t = keyTexts.get(k);
  if (t === undefined) {
    t = JSON.stringify(k) + ':';
    if (keyTexts.size < MAX_KEY_TEXTS) keyTexts.set(k, t);
  }
  return t;
}

/**
 * The two 32-bit halves of a 53-bit hash of the text; with `then`, of the
 * text, a NUL and `then`, read in place rather than joined first.
 */
export function hashHalves(s: string, then?: string): [number, number] {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  if (then !== undefined) {
    h1 = Math.imul(h1, 2654435761);
    h2 = Math.imul(h2, 1597334677);
    for (let i = 0; i < then.length; i++) {
      const c = then.charCodeAt(i);
      h1 = Math.imul(h1 ^ c, 2654435761);
      h2 = Math.imul(h2 ^ c, 1597334677);
    }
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
