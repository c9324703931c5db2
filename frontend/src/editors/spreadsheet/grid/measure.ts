// Text widths for deciding which cells must clip their text. A clip per cell
// costs the browser a paint chunk of its own on every frame, so only the
// cells whose text does not fit get one. Widths come from a 2-D canvas with
// the cell's font and are kept per font and text.

import { LATIN_FACES } from '../fonts';

let ctx: CanvasRenderingContext2D | null | undefined;
let pageFont = '';
let pageFamily = 'sans-serif';
const widths = new Map<string, number>();
const MAX_KEPT = 50000;

function context(): CanvasRenderingContext2D | null {
  if (ctx !== undefined) return ctx;
  try {
    ctx = document.createElement('canvas').getContext('2d');
    // Faces are chosen by language: a family the machine lacks falls back to
    // the page language's face in the page, so the canvas must use it too.
    if (ctx && 'lang' in ctx) (ctx as { lang: string }).lang = document.documentElement.lang || 'inherit';
    pageFamily = getComputedStyle(document.body).fontFamily || 'sans-serif';
    pageFont = `${LATIN_FACES}, ${pageFamily}`;
  } catch {
    ctx = null;
  }
  return ctx;
}

// A canvas reads no custom properties: the page's faces stand in for them.
const forCanvas = (stack: string) => stack.replace(/var\(--font-ui(?:,[^)]*)?\)/g, pageFamily);

/** The font text of a cell's look (its CSS font stack, else the cells' default), as a canvas reads it. */
export function fontOf(size: number, bold: boolean, italic: boolean, stack: string | undefined): string {
  return `${italic ? 'italic ' : ''}${bold ? 700 : 400} ${size}px ${stack ? forCanvas(stack) : pageFont || 'sans-serif'}`;
}

let lastFont = '';

function measure(font: string, text: string): number {
  const c = context();
  if (!c) return Infinity;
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

/** The text's width in that font; Infinity when it cannot be measured (so the cell clips). */
export function textWidth(text: string, size: number, bold: boolean, italic: boolean, family?: string): number {
  if (!context()) return Infinity;
  return measure(fontOf(size, bold, italic, family), text);
}

// Per font, each character's advance by its code (NaN until measured): a
// sheet's texts are summed by the hundred thousand when it prints.
const charWidths = new Map<string, Float64Array>();
const MAX_FONTS = 64;

// Characters laid out one by one, each with its own advance: Latin, Greek,
// Cyrillic, general punctuation and spaces, CJK and Hangul, full-width forms.
// Other scripts join or reorder characters and are measured whole.
const byChar = (code: number) =>
  code < 0x0300 || (code >= 0x0370 && code < 0x0483) || (code >= 0x0490 && code < 0x0530) || (code >= 0x2000 && code < 0x200b) ||
  (code >= 0x2010 && code < 0x2028) || (code >= 0x2030 && code < 0x2060) || (code >= 0x20a0 && code < 0x20c0) ||
  (code >= 0x3000 && code < 0xa000) || (code >= 0xac00 && code < 0xd7a4) || (code >= 0xff01 && code < 0xffef);

/**
 * Texts' widths in a CSS family list as the sums of their characters'
 * advances, each measured once per font: what the page draws with kerning and
 * ligatures off, at a fraction of the cost of measuring every text. Texts in
 * other scripts are measured whole. Infinity when it cannot be told. The font
 * is settled once, so a sheet's texts in one look are summed without it.
 */
export function charsWidthOf(size: number, bold: boolean, italic: boolean, stack?: string): (text: string) => number {
  if (!context()) return () => Infinity;
  const font = fontOf(size, bold, italic, stack);
  let table = charWidths.get(font);
  if (!table) {
    if (charWidths.size >= MAX_FONTS) charWidths.clear();
    charWidths.set(font, (table = new Float64Array(0x10000).fill(NaN)));
  }
  const advances = table;
  return (text: string) => {
    let w = 0;
    for (let i = 0; i < text.length; i++) {
      const code = text.charCodeAt(i);
      let cw = advances[code];
      if (cw !== cw) {
        if (!byChar(code)) return measure(font, text);
        advances[code] = cw = measure(font, text[i]);
      }
      w += cw;
    }
    return w;
  };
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
