// Text widths for deciding which cells must clip their text. A clip per cell
// costs the browser a paint chunk of its own on every frame, so only the
// cells whose text does not fit get one. Widths come from a 2-D canvas with
// the cell's font and are kept per font and text.

import { LATIN_FACES } from '../fonts';

let ctx: CanvasRenderingContext2D | null | undefined;
let pageFont = '';
const widths = new Map<string, number>();
const MAX_KEPT = 50000;

function context(): CanvasRenderingContext2D | null {
  if (ctx !== undefined) return ctx;
  try {
    ctx = document.createElement('canvas').getContext('2d');
    pageFont = `${LATIN_FACES}, ${getComputedStyle(document.body).fontFamily || 'sans-serif'}`;
  } catch {
    ctx = null;
  }
  return ctx;
}

/** The font text of a cell's look, as a canvas reads it. */
export function fontOf(size: number, bold: boolean, italic: boolean, family: string | undefined): string {
  return `${italic ? 'italic ' : ''}${bold ? 700 : 400} ${size}px ${family ? `"${family}", ` : ''}${pageFont || 'sans-serif'}`;
}

let lastFont = '';

/** The text's width in that font; Infinity when it cannot be measured (so the cell clips). */
export function textWidth(text: string, size: number, bold: boolean, italic: boolean, family?: string): number {
  const c = context();
  if (!c) return Infinity;
  const font = fontOf(size, bold, italic, family);
  const key = font + '\u0000' + text;
  let w = widths.get(key);
  if (w === undefined) {
    if (widths.size > MAX_KEPT) widths.clear();
    if (font !== lastFont) {
      c.font = font;
      lastFont = font;
    }
    w = c.measureText(text).width;
    widths.set(key, w);
  }
  return w;
}

// Widest advance of a character, in ems, in any face the page may fall back
// to: digits and number signs are narrow, other ASCII at most about 1 em.
const bound = (code: number) => ((code >= 48 && code <= 57) || code === 46 || code === 44 || code === 45 || code === 32 ? 0.7 : 1.05);

/** Whether the text surely fits the width without measuring it (ASCII only; anything else is measured). */
export function surelyFits(text: string, size: number, width: number, bold: boolean): boolean {
  let ems = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code > 126) return false;
    ems += bound(code);
  }
  return ems * size * (bold ? 1.1 : 1) <= width;
}

/** Whether the text needs clipping to fit the width. */
export function overflows(text: string, size: number, width: number, bold: boolean, italic: boolean, family?: string): boolean {
  if (surelyFits(text, size, width, bold)) return false;
  return textWidth(text, size, bold, italic, family) > width;
}
