// The page-number dialog's form and the record it saves, and the header and
// footer dialog's answer.
import { DEFAULT_PAGE_NUMBER_FORMAT } from '../paper/paperLayout';

export const PAGE_NUM_FORMATS = ['第 {n} 页', '第 {n} / 共 {total} 页', '{n}', 'Page {n} of {total}', '— {n} —'] as const;

export type Align = 'left' | 'center' | 'right';

export interface PageNumberConfig {
  enabled: boolean;
  format: string;
  align: Align;
  fontSize: number;
  fontColor: string;
  bold: boolean;
  italic: boolean;
  firstPageDifferent: boolean;
  fontFamily?: string;
}

export interface PageNumberForm {
  enabled: boolean;
  format: string;
  align: Align;
  /** Points as typed. */
  size: string;
  color: string;
  bold: boolean;
  italic: boolean;
  firstPageDifferent: boolean;
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {});
const alignOf = (v: unknown): Align => (v === 'left' || v === 'right' || v === 'center' ? v : 'center');

/** The dialog's first values from a page-number record. */
export function pageNumberForm(config: unknown): PageNumberForm {
  const c = rec(config);
  const half = typeof c.fontSize === 'number' && c.fontSize > 0 ? c.fontSize : 0;
  return {
    enabled: !!c.enabled,
    format: typeof c.format === 'string' && c.format ? c.format : DEFAULT_PAGE_NUMBER_FORMAT,
    align: alignOf(c.align),
    size: half ? String(half / 2) : '9',
    color: typeof c.fontColor === 'string' && c.fontColor ? c.fontColor : '#000000',
    bold: !!c.bold,
    italic: !!c.italic,
    firstPageDifferent: !!c.firstPageDifferent,
  };
}

/** The record the dialog saves: the size in half-points, 18 for an unreadable one. */
export function pageNumberFromForm(form: PageNumberForm): PageNumberConfig {
  const half = Math.round(Number(form.size.trim()) * 2);
  return {
    enabled: form.enabled,
    format: form.format,
    align: form.align,
    fontSize: Number.isFinite(half) && half > 0 ? half : 18,
    fontColor: form.color,
    bold: form.bold,
    italic: form.italic,
    firstPageDifferent: form.firstPageDifferent,
  };
}

/** The dialog's preview text: the first "{n}" as 1, the first "{total}" as 3. */
export const pageNumberPreview = (format: string) => (format || DEFAULT_PAGE_NUMBER_FORMAT).replace('{n}', '1').replace('{total}', '3');

export interface HeaderFooterContent {
  text: string;
  align?: Align;
  fontFamily?: string;
  fontSize?: number;
  bold?: boolean;
  italic?: boolean;
  color?: string;
}

export interface HeaderFooterForm {
  text: string;
  align: Align;
  size: string;
  bold: boolean;
  italic: boolean;
  color: string;
}

export function headerFooterForm(content: unknown): HeaderFooterForm {
  const c = rec(content);
  return {
    text: typeof c.text === 'string' ? c.text : '',
    align: alignOf(c.align),
    size: typeof c.fontSize === 'number' && c.fontSize > 0 ? String(c.fontSize) : '9',
    bold: !!c.bold,
    italic: !!c.italic,
    color: typeof c.color === 'string' && /^[0-9a-f]{6}$/i.test(c.color) ? `#${c.color}` : '#595959',
  };
}

/** What OK saves: the trimmed text, the size when readable, the colour without "#", the previous family. */
export function headerFooterFromForm(form: HeaderFooterForm, previous: unknown): HeaderFooterContent {
  const size = Number(form.size);
  const out: HeaderFooterContent = { text: form.text.trim(), align: form.align, bold: form.bold, italic: form.italic, color: form.color.replace(/^#/, '') };
  if (Number.isFinite(size) && size > 0) out.fontSize = size;
  const family = rec(previous).fontFamily;
  if (typeof family === 'string' && family) out.fontFamily = family;
  return out;
}
