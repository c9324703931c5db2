// Cell keys and A1 names. Keys are "r-c" with 0-based row and column, the
// workbook JSON form; A1 names use column letters read in bijective base 26
// (A..Z, AA..ZZ, AAA..) and a 1-based row.

export const cellKey = (r: number, c: number): string => `${r}-${c}`;

/** The row and column of a "r-c" key, or null for any other text. */
export function parseKey(key: string): { r: number; c: number } | null {
  // Plain digits on both sides, as keys are written: read without cutting the text.
  let r = 0;
  let c = 0;
  let i = 0;
  const n = key.length;
  if (n <= 32) {
    for (; i < n; i++) {
      const k = key.charCodeAt(i);
      if (k < 48 || k > 57) break;
      r = r * 10 + (k - 48);
    }
    if (i > 0 && i < 16 && i < n - 1 && key.charCodeAt(i) === 45) {
      let j = i + 1;
      for (; j < n; j++) {
        const k = key.charCodeAt(j);
        if (k < 48 || k > 57) break;
        c = c * 10 + (k - 48);
      }
      if (j === n && n - i - 1 < 16) return { r, c };
    }
  }
  return parseKeySlow(key);
}

function parseKeySlow(key: string): { r: number; c: number } | null {
  const i = key.indexOf('-');
  if (i <= 0 || i === key.length - 1) return null;
  const r = Number(key.slice(0, i));
  const c = Number(key.slice(i + 1));
  if (!Number.isInteger(r) || !Number.isInteger(c) || r < 0 || c < 0) return null;
  return { r, c };
}

/** Column letters of a 0-based column: 0 → A, 25 → Z, 26 → AA, 701 → ZZ, 702 → AAA. */
export function colName(c: number): string {
  let n = Math.floor(c) + 1;
  let s = '';
  while (n > 0) {
    const d = (n - 1) % 26;
    s = String.fromCharCode(65 + d) + s;
    n = Math.floor((n - 1) / 26);
  }
  return s;
}

/** 0-based column of letters in either case (A → 0, AA → 26); -1 when not letters. */
export function colIndex(letters: string): number {
  if (!/^[A-Za-z]+$/.test(letters)) return -1;
  let n = 0;
  for (const ch of letters.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n - 1;
}

export const a1Name = (r: number, c: number): string => `${colName(c)}${r + 1}`;

/** A cell name such as "B3" or "$b$3" as 0-based row and column; null when it is none. */
export function parseA1(text: string): { r: number; c: number } | null {
  const m = /^\$?([A-Za-z]+)\$?(\d+)$/.exec(text.trim());
  if (!m) return null;
  const r = Number(m[2]) - 1;
  if (r < 0) return null;
  return { r, c: colIndex(m[1]) };
}
