// Whether a tab differs from what was last loaded or saved. A fingerprint
// covers everything a save writes (formatting, page setup, header and footer,
// column widths, frozen panes, pictures), so no edit that would reach the
// file can go unnoticed; view state (zoom, spell results, epochs) never counts.
import { canonicalJSON, hash53 } from '../lib/canonicalJSON';
import { cellsDigest, changedSince, markCells, markedDigest, type CellsMark } from '../lib/sheetDigest';
import type { Document } from '../types/document';
import type { SheetData } from '../types/sheet';
import type { SlideData } from '../types/slide';
import type { WindowKind } from '../lib/openroute';

export { canonicalJSON } from '../lib/canonicalJSON';

// Records handed back by the editors are never mutated (a sheet's cell map
// aside, which counts by its digest), so a fingerprint can be kept per object
// for as long as the object lives.
const cache = new WeakMap<object, string>();
function memo(obj: object, make: () => string): string {
  let v = cache.get(obj);
  if (v === undefined) {
    v = hash53(make());
    cache.set(obj, v);
  }
  return v;
}

// The text of one document-level record as its entry in the records' canonical
// JSON ('"key":value', or empty for an empty value), kept per record object:
// the editor hands back the records an edit did not touch, so a keystroke does
// not write out the styles, header and footer again.
const entries = new Map<string, WeakMap<object, string>>();
function entryJSON(key: string, value: unknown, make: () => unknown = () => value): string {
  const text = () => canonicalJSON({ [key]: make() }).slice(1, -1);
  if (!value || typeof value !== 'object') return text();
  let byValue = entries.get(key);
  if (!byValue) entries.set(key, (byValue = new WeakMap()));
  let v = byValue.get(value);
  if (v === undefined) {
    v = text();
    byValue.set(value, v);
  }
  return v;
}

/** `canonicalJSON` of the saved records (all but the blocks and the reader's warnings), the title always present. */
function recordsJSON(doc: Document): string {
  const rec = doc as unknown as Record<string, unknown>;
  const keys = Object.keys(rec).filter((k) => k !== 'blocks' && k !== 'warnings');
  if (!keys.includes('meta')) keys.push('meta');
  keys.sort();
  const parts: string[] = [];
  for (const k of keys) {
    const part =
      k === 'meta' ? entryJSON(k, doc.meta, () => ({ ...(doc.meta ?? {}), title: doc.meta?.title ?? '' })) : entryJSON(k, rec[k]);
    if (part) parts.push(part);
  }
  return `{${parts.join(',')}}`;
}

/**
 * Everything of the document that a save writes; `warnings` are the reader's,
 * not the document's. Blocks count one by one: the document editor hands back
 * the blocks an edit did not touch as the same records, so a keystroke in a
 * long document reads one block again, not the whole document.
 */
export function docFingerprint(doc: Document | null | undefined): string {
  if (!doc || typeof doc !== 'object') return 'null';
  return memo(doc, () => {
    const rest = recordsJSON(doc);
    const list: unknown = doc.blocks;
    let each = '';
    if (Array.isArray(list)) each = list.map((b) => (b && typeof b === 'object' ? memo(b, () => canonicalJSON(b)) : canonicalJSON(b))).join(',');
    else {
      // An absent or empty value reads as no blocks, as for every other key.
      const other = canonicalJSON({ blocks: list });
      each = other === '{}' ? '' : other;
    }
    return `${rest}#${each}`;
  });
}

// A sheet without cells: one map for all, never written.
const NO_CELLS = {};

// A sheet record without its cells; the grid size is a view of the cells.
function sheetRest(s: SheetData): Record<string, unknown> {
  const { rows: _r, cols: _c, cells: _cells, images, ...rest } = s;
  const out: Record<string, unknown> = { ...rest, name: s.name };
  if (Array.isArray(images) && images.length > 0) out.images = memo(images, () => canonicalJSON(images));
  return out;
}

export function sheetsFingerprint(sheets: SheetData[] | null | undefined): string {
  if (!sheets) return 'null';
  // The cells count by their digest, which the editor keeps current as it writes them.
  return memo(sheets, () => canonicalJSON(sheets.map((s) => ({ ...sheetRest(s), cells: cellsDigest(s.cells ?? NO_CELLS) }))));
}

// The sheets without their cells, per list of records.
const rests = new WeakMap<SheetData[], string>();
function sheetsRest(sheets: SheetData[]): string {
  let v = rests.get(sheets);
  if (v === undefined) rests.set(sheets, (v = hash53(canonicalJSON(sheets.map(sheetRest)))));
  return v;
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
      return sheetsFingerprint(sheetsOf(w));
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

const sheetsOf = (w: Fingerprintable) => w.sheetSnapshot ?? w.sheets ?? null;

/**
 * What a tab held when it was last loaded or saved: a fingerprint, or for a
 * workbook its sheets without their cells and a mark of each cell map. A
 * workbook of millions of cells opens without a walk over them: the marks
 * tell whether the maps changed since, and their digests are worked out
 * only when a map was replaced or shifted.
 */
export type SavedFingerprint = string | SavedSheets;

interface SavedSheets {
  rest: string;
  marks: CellsMark[];
}

export function savedFingerprintOf(w: Fingerprintable): SavedFingerprint {
  const sheets = w.type === 'spreadsheet' ? sheetsOf(w) : null;
  if (!sheets) return fingerprintOf(w);
  return { rest: sheetsRest(sheets), marks: sheets.map((s) => markCells(s.cells ?? NO_CELLS)) };
}

/** Whether the tab's content differs from the saved one. */
export function differsFrom(w: Fingerprintable, saved: SavedFingerprint): boolean {
  if (typeof saved === 'string') return fingerprintOf(w) !== saved;
  const sheets = w.type === 'spreadsheet' ? sheetsOf(w) : null;
  if (!sheets || sheets.length !== saved.marks.length || sheetsRest(sheets) !== saved.rest) return true;
  return sheets.some((s, i) => {
    const cells = s.cells ?? NO_CELLS;
    const mark = saved.marks[i];
    return cells === mark.cells ? changedSince(mark) : cellsDigest(cells) !== markedDigest(mark);
  });
}
