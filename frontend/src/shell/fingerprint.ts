// Whether a tab differs from what was last loaded or saved. A fingerprint
// covers everything a save writes (formatting, page setup, header and footer,
// column widths, frozen panes, pictures), so no edit that would reach the
// file can go unnoticed; view state (zoom, spell results, epochs) never counts.
import type { Document } from '../types/document';
import type { SheetData } from '../types/sheet';
import type { SlideData } from '../types/slide';
import type { WindowKind } from '../lib/openroute';

const isEmptyValue = (v: unknown): boolean =>
  v === undefined ||
  v === null ||
  (Array.isArray(v) && v.length === 0) ||
  (typeof v === 'object' && !Array.isArray(v) && Object.keys(v as object).length === 0);

/** JSON with sorted keys and empty values dropped, so key order and absent-vs-empty never matter. */
export function canonicalJSON(value: unknown): string {
  if (value === null || typeof value !== 'object') {
    const s = JSON.stringify(value);
    return s === undefined ? 'null' : s;
  }
  if (Array.isArray(value)) return '[' + value.map(canonicalJSON).join(',') + ']';
  const obj = value as Record<string, unknown>;
  const keys = Object.keys(obj).filter((k) => !isEmptyValue(obj[k])).sort();
  return '{' + keys.map((k) => JSON.stringify(k) + ':' + canonicalJSON(obj[k])).join(',') + '}';
}

// 53-bit string hash: fingerprints of documents with large pictures stay small.
function hash53(s: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36) + ':' + s.length;
}

// Records handed back by the editors are never mutated, so a fingerprint can
// be kept per object for as long as the object lives.
const cache = new WeakMap<object, string>();
function memo(obj: object, make: () => string): string {
  let v = cache.get(obj);
  if (v === undefined) {
    v = hash53(make());
    cache.set(obj, v);
  }
  return v;
}

/** Everything of the document that a save writes; `warnings` are the reader's, not the document's. */
export function docFingerprint(doc: Document | null | undefined): string {
  if (!doc || typeof doc !== 'object') return 'null';
  return memo(doc, () => {
    const { warnings: _w, ...saved } = doc;
    return canonicalJSON({ ...saved, meta: { ...(doc.meta ?? {}), title: doc.meta?.title ?? '' } });
  });
}

const isEmptyCell = (v: unknown) => v === null || v === undefined || (typeof v === 'object' && Object.keys(v as object).length === 0);

export function sheetsFingerprint(sheets: SheetData[] | null | undefined): string {
  if (!sheets) return 'null';
  return memo(sheets, () =>
    canonicalJSON(
      sheets.map((s) => {
        const cells: Record<string, unknown> = {};
        for (const [k, v] of Object.entries(s.cells ?? {})) if (!isEmptyCell(v)) cells[k] = v;
        const { rows: _r, cols: _c, ...rest } = s; // the grid size is a view of the cells
        return { ...rest, name: s.name, cells };
      }),
    ),
  );
}

export function slidesFingerprint(slides: SlideData[] | null | undefined): string {
  if (!slides) return 'null';
  // Per slide: a change re-reads only the slides it replaced, since unchanged ones come back as the same records.
  return memo(slides, () => slides.map((s) => (s && typeof s === 'object' ? memo(s, () => canonicalJSON(s)) : canonicalJSON(s))).join(','));
}

/** The savable content of a tab, as read by `fingerprintOf`. */
export interface Fingerprintable {
  type: WindowKind;
  doc?: Document | null;
  md?: string;
  html?: string;
  sheets?: SheetData[] | null;
  sheetSnapshot?: SheetData[] | null;
  slides?: SlideData[] | null;
  slideSnapshot?: SlideData[] | null;
}

export function fingerprintOf(w: Fingerprintable): string {
  switch (w.type) {
    case 'document':
      return docFingerprint(w.doc);
    case 'spreadsheet':
      return sheetsFingerprint(w.sheetSnapshot ?? w.sheets ?? null);
    case 'slide':
      return slidesFingerprint(w.slideSnapshot ?? w.slides ?? null);
    case 'markdown':
      return w.md ?? '';
    case 'html':
      return w.html ?? '';
    default:
      return '';
  }
}
