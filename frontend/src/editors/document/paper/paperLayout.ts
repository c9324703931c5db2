// What the paper layer draws for the pagination engine's reports: which sheets
// show, and where and how the footer and the page number sit on each.
import type { CSSProperties } from 'react';
import { safeColor, safeFontName } from '../cssValues';
import type { Margins, PageRect } from './geometry';

/** Sheets that hold content: with a known content bottom, empty sheets at the end are dropped. */
export function visibleSheets(rects: readonly PageRect[], contentBottom: number, collapse = false, marginTop = 0): PageRect[] {
  if (!(contentBottom > 0)) return [...rects];
  return rects.filter((r) => r.top - (collapse ? marginTop : 0) < contentBottom + 1);
}

/**
 * `prev` when `next` draws the same sheets (same count, tops and heights), else
 * `next`: a key that moves the content bottom within its sheet keeps the list
 * object, so the hundreds of sheets of a long document are not drawn again.
 */
export function keepSameSheets<T extends PageRect>(prev: readonly T[], next: readonly T[]): readonly T[] {
  if (prev === next) return prev;
  if (prev.length !== next.length) return next;
  for (let i = 0; i < next.length; i++) {
    if (prev[i].top !== next[i].top || prev[i].height !== next[i].height) return next;
  }
  return prev;
}

/**
 * The first and last index of the sheets (tops in order) that meet the band
 * from `top` to `bottom`, both in the sheets' own pixels; `[0, -1]` when none does.
 */
export function sheetsInBand(sheets: readonly PageRect[], top: number, bottom: number): [number, number] {
  let lo = 0;
  let hi = sheets.length;
  // First sheet whose bottom reaches the band.
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (sheets[mid].top + sheets[mid].height < top) lo = mid + 1;
    else hi = mid;
  }
  const first = lo;
  hi = sheets.length;
  // First sheet that starts below the band.
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (sheets[mid].top <= bottom) lo = mid + 1;
    else hi = mid;
  }
  return lo > first ? [first, lo - 1] : [0, -1];
}

export const DEFAULT_PAGE_NUMBER_FORMAT = '第 {n} 页';

/** The page-number text: "{n}" the page, "{total}" and "{NUMPAGES}" the count, in any letter case. */
export function fillPageNumber(format: string | undefined, page: number, total: number): string {
  const f = format || DEFAULT_PAGE_NUMBER_FORMAT;
  return f.replace(/\{n\}/gi, String(page)).replace(/\{(?:total|numpages)\}/gi, String(total));
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec | null => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : null);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

const ALIGN: Record<string, CSSProperties['textAlign']> = {
  left: 'left', start: 'left', center: 'center', centre: 'center', right: 'right', end: 'right', both: 'justify', justify: 'justify',
};
const alignOf = (v: unknown): CSSProperties['textAlign'] => (typeof v === 'string' && ALIGN[v.toLowerCase()]) || 'center';

/** The footer's text when it has any. */
export function footerText(footer: unknown): string {
  const f = rec(footer);
  return f && typeof f.text === 'string' ? f.text : '';
}

/** The footer line of a sheet, placed from the sheet's top (in layout pixels) and height. */
export function footerLineStyle(footer: unknown, sheetTop: number, sheetHeight: number, margins: Margins): CSSProperties {
  const f = rec(footer) ?? {};
  const size = num(f.fontSize);
  const font = safeFontName(f.fontFamily);
  return {
    position: 'absolute',
    top: sheetTop + sheetHeight - Math.round(margins.bottom * 0.8),
    left: margins.left,
    right: margins.right,
    fontSize: size && size > 0 ? Math.max(9, Math.round(size * 1.333)) : 12,
    fontFamily: font ?? undefined,
    fontWeight: f.bold ? 700 : 400,
    fontStyle: f.italic ? 'italic' : 'normal',
    color: safeColor(f.color) ?? 'var(--color-text-muted)',
    textAlign: alignOf(f.align),
    whiteSpace: 'nowrap',
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    cursor: 'pointer',
    pointerEvents: 'auto',
  };
}

/** Whether page numbers are drawn on a page (from 0). */
export function showsPageNumber(config: unknown, pageIndex: number): boolean {
  const c = rec(config);
  return !!c?.enabled && !(pageIndex === 0 && c.firstPageDifferent);
}

export function pageNumberStyle(config: unknown, sheetTop: number, sheetHeight: number, pageWidth: number, margins: Margins): CSSProperties {
  const c = rec(config) ?? {};
  const half = num(c.fontSize);
  const font = safeFontName(c.fontFamily);
  return {
    position: 'absolute',
    top: sheetTop + sheetHeight - Math.round(margins.bottom * 0.55) - 8,
    left: 0,
    width: pageWidth,
    textAlign: alignOf(c.align),
    fontSize: (half && half > 0 ? half : 18) / 2,
    color: safeColor(c.fontColor) ?? 'var(--color-text-muted)',
    fontFamily: font ?? undefined,
    fontWeight: c.bold ? 700 : 400,
    fontStyle: c.italic ? 'italic' : 'normal',
    pointerEvents: 'none',
  };
}
