// The shell's records of open tabs and the small pure helpers around them.
import type { Document, SpellError } from '../types/document';
import type { SheetData } from '../types/sheet';
import { DEFAULT_PAGE_H, DEFAULT_PAGE_W, type SlideData } from '../types/slide';
import type { PdfOpenSignal } from '../editors/pdf/PdfViewer';
import type { WindowKind } from '../lib/openroute';
import { differsFrom, type SavedFingerprint } from './fingerprint';
import type { WorkbookLoad } from './workbookLoad';

export interface OpenWindow {
  id: number;
  type: WindowKind;
  path: string;
  title: string;
  doc?: Document | null;
  md?: string;
  html?: string;
  sheets?: SheetData[] | null;
  slides?: SlideData[] | null;
  sheetSnapshot?: SheetData[] | null;
  /** What the workbook's read gave beside its sheets (defined names ...), sent back with every save. */
  sheetRest?: Record<string, unknown> | null;
  /** The workbook's cells still coming in, when its read comes in pieces. */
  sheetLoad?: WorkbookLoad | null;
  slideSnapshot?: SlideData[] | null;
  pdf?: PdfOpenSignal | null;
  sheetEpoch: number;
  slideEpoch: number;
  /** Raised whenever the tab's content is loaded anew, so its editor mounts afresh. */
  loadEpoch: number;
  zoom: number;
  spellErrors: SpellError[];
  unlockedHash?: string;
  /** What the opened file holds that a save of this tab cannot keep; empty once saved to a new file. */
  unkept?: string[];
  savedFingerprint: SavedFingerprint;
}

/** One shared empty list, so the document editor does not rebuild its marks. */
export const EMPTY_SPELL_ERRORS: SpellError[] = Object.freeze([]) as unknown as SpellError[];

export function emptyDocument(): Document {
  return { meta: { title: '' }, blocks: [{ type: 'paragraph', inline: [{ content: '', style: '', align: '' }] }] };
}

export function newSlide(): SlideData {
  return { title: '', content: '', bg: '#ffffff', shapes: [], pageW: DEFAULT_PAGE_W, pageH: DEFAULT_PAGE_H };
}

const PSEUDO_PREFIX: Record<'document' | 'spreadsheet' | 'slide' | 'markdown', [string, string]> = {
  document: ['新建文档-', '.docx'],
  spreadsheet: ['新建表格-', '.xlsx'],
  slide: ['新建演示-', '.pptx'],
  markdown: ['新建笔记-', '.md'],
};

/** Pseudo path of a new file; it has no drive, so the first save asks for a path. */
export function pseudoPath(kind: keyof typeof PSEUDO_PREFIX, now: number): string {
  const [prefix, ext] = PSEUDO_PREFIX[kind];
  return prefix + now + ext;
}

export function isWindowDirty(w: OpenWindow | undefined | null): boolean {
  if (!w || w.type === 'pdf') return false;
  return differsFrom(w, w.savedFingerprint);
}

/** Tab titles: 18 characters, then "…". */
export function shortTitle(title: string): string {
  const chars = Array.from(title);
  return chars.length >= 19 ? chars.slice(0, 18).join('') + '…' : title;
}

/** Base64 (standard, padded) → bytes. */
export function base64ToBytes(b64: string): Uint8Array {
  const bin = atob(b64.replace(/\s+/g, ''));
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

export function decodeBase64Text(b64: string): string {
  return new TextDecoder('utf-8').decode(base64ToBytes(b64));
}
