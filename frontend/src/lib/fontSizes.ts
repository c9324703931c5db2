// Chinese named font sizes, largest first; px = pt × 4/3 rounded to one decimal.

export interface CnFontSize {
  name: string;
  pt: number;
  px: number;
}

const NAMED_PT: [string, number][] = [
  ['初号', 42], ['小初', 36], ['一号', 26], ['小一', 24], ['二号', 22], ['小二', 18], ['三号', 16], ['小三', 15],
  ['四号', 14], ['小四', 12], ['五号', 10.5], ['小五', 9], ['六号', 7.5], ['小六', 6.5], ['七号', 5.5], ['八号', 5],
];

export const CN_FONT_SIZES: readonly CnFontSize[] = NAMED_PT.map(([name, pt]) => ({
  name,
  pt,
  px: Math.round((pt * 4) / 3 * 10) / 10,
}));

/**
 * The font-size box's text as a CSS size in px: a Chinese size name gives its
 * px value, a positive number at the start gives that number ("12pt" → "12px");
 * blank or anything else gives "".
 */
export function resolveFontSizeInput(raw: string): string {
  const text = String(raw ?? '').trim();
  if (!text) return '';
  const named = CN_FONT_SIZES.find((s) => s.name === text);
  if (named) return `${named.px}px`;
  const m = /^(\d+(?:\.\d+)?|\.\d+)/.exec(text);
  if (!m) return '';
  const n = parseFloat(m[1]);
  return Number.isFinite(n) && n > 0 ? `${n}px` : '';
}
