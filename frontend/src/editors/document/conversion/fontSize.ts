// Font sizes between the model (points) and the editor (CSS px). Loading
// rounds to one decimal of a pixel, as the Chinese size table does (11 pt →
// "14.7px"); saving rounds to the nearest half point, so every half-point
// size comes back exact.

/** Points as the editor's size text: "14.7px" for 11, "16px" for 12; null when not a positive number. */
export function ptToPx(pt: unknown): string | null {
  const n = typeof pt === 'number' ? pt : typeof pt === 'string' && pt.trim() !== '' ? Number(pt) : NaN;
  if (!Number.isFinite(n) || n <= 0) return null;
  return `${Math.max(1, Math.round(((n * 4) / 3) * 10) / 10)}px`;
}

/** A size text as points to the nearest half point (at least 0.5); "pt" sizes are taken as points. Null when it has no number. */
export function sizeToPt(size: unknown): number | null {
  if (typeof size !== 'string' && typeof size !== 'number') return null;
  const m = /^\s*([+-]?(?:\d+(?:\.\d+)?|\.\d+))\s*([a-z%]*)/i.exec(String(size));
  if (!m) return null;
  const value = Number(m[1]);
  const pt = m[2].toLowerCase() === 'pt' ? value : (value * 72) / 96;
  return Math.max(0.5, Math.round(pt * 2) / 2);
}
