// Which editor an opened file goes to, and the conversions of the opened
// document into the spreadsheet and slide editors' own records.
import type { Block, Document, Inline } from '../types/document';
import type { CellMap, SheetData } from '../types/sheet';
import type { BgGradient, SlideData, SlideParagraph, SlideRun, SlideShape } from '../types/slide';
import { endsWithAny } from './paths';

export type WindowKind = 'document' | 'spreadsheet' | 'slide' | 'markdown' | 'html' | 'pdf';
export type Tab = WindowKind | 'about';

export interface OpenDecision {
  tab: WindowKind;
  slides?: SlideData[];
}

export const SPREADSHEET_SUFFIXES = ['.xlsx', '.xls', '.csv'] as const;
export const SLIDE_SUFFIXES = ['.pptx', '.ppt', '.ppsx', '.pps', '.potx', '.pot', '.pptm', '.ppsm'] as const;
export const MARKDOWN_SUFFIXES = ['.md', '.markdown', '.mdx'] as const;
export const HTML_SUFFIXES = ['.html', '.htm'] as const;

/** The kinds of file a second instance may hand over. */
export const HANDOVER_SUFFIXES = [
  '.docx', '.doc', '.xlsx', '.xls', '.pptx', '.ppt', '.ppsx', '.pps', '.potx', '.pot', '.pdf',
  '.md', '.markdown', '.mdx', '.html', '.htm', '.txt', '.rtf', '.csv',
] as const;

export function kindOfPath(path: string): WindowKind {
  if (endsWithAny(path, SPREADSHEET_SUFFIXES)) return 'spreadsheet';
  if (endsWithAny(path, SLIDE_SUFFIXES)) return 'slide';
  if (endsWithAny(path, MARKDOWN_SUFFIXES)) return 'markdown';
  if (endsWithAny(path, HTML_SUFFIXES)) return 'html';
  if (endsWithAny(path, ['.pdf'])) return 'pdf';
  return 'document';
}

export function decideOpen(path: string, doc: Document | null | undefined): OpenDecision {
  const tab = kindOfPath(path);
  if (tab === 'slide') return { tab, slides: rawBlocksToSlides(doc) ?? [] };
  return { tab };
}

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);
const num = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const flag = (v: unknown): boolean => !(v === undefined || v === null || v === false || v === 0 || v === '');

function runsText(inline: unknown): string {
  if (!Array.isArray(inline)) return '';
  return inline
    .map((r) => (isObj(r) ? (typeof r.content === 'string' ? r.content : typeof r.text === 'string' ? r.text : '') : ''))
    .join('');
}

const CELL_STYLE_KEYS = ['bold', 'italic', 'under', 'strike', 'color', 'align', 'bg', 'fontSize', 'fontFamily'] as const;
// What a reader put on the model cell beside its runs: the number format and the value the file stored.
const CELL_VALUE_KEYS = ['fmt', 'fmtCode', 'stored', 'storedType'] as const;

const span = (v: unknown): number => (typeof v === 'number' && Number.isInteger(v) && v > 1 ? v : 1);

/** The sheets of the document's tables, or one empty Sheet1 when it has none. */
export const sheetsOfTables = (doc: Document | null | undefined): SheetData[] => tablesToSheets(doc) ?? [{ name: 'Sheet1', cells: {} }];

/**
 * One sheet per table of the document, or null when it has none. A cell
 * takes its text, its formula, the style of its first run and the number
 * format and stored value the reader gave it; a spanning cell becomes a
 * merged area whose other cells name it.
 */
export function tablesToSheets(doc: Document | null | undefined): SheetData[] | null {
  const blocks: Block[] = Array.isArray(doc?.blocks) ? doc!.blocks : [];
  const tables = blocks.filter((b) => isObj(b) && (b.type === 'table' || Array.isArray(b.rows)));
  if (tables.length === 0) return null;
  return tables.map((table, i) => {
    const cells: CellMap = {};
    const covers: Array<[r: number, c: number, rows: number, cols: number]> = [];
    const rows = Array.isArray(table.rows) ? (table.rows as unknown[]) : [];
    rows.forEach((row, r) => {
      const list = Array.isArray(row) ? row : isObj(row) && Array.isArray(row.cells) ? (row.cells as unknown[]) : [];
      list.forEach((cell, c) => {
        if (!isObj(cell)) return;
        const text = runsText(cell.inline);
        const formula = typeof cell.formula === 'string' ? cell.formula.trim() : '';
        const rowSpan = span(cell.rowSpan);
        const colSpan = span(cell.colSpan);
        const merged = rowSpan > 1 || colSpan > 1;
        if (text === '' && formula === '' && !merged) return;
        const first = Array.isArray(cell.inline) ? (cell.inline as unknown[]).find(isObj) as Inline | undefined : undefined;
        const out: Record<string, unknown> = { value: text };
        if (formula !== '') out.formula = formula;
        if (first) for (const k of CELL_STYLE_KEYS) if (first[k]) out[k] = first[k];
        for (const k of CELL_VALUE_KEYS) if (typeof cell[k] === 'string' && cell[k] !== '') out[k] = cell[k];
        if (merged) {
          out.mergeRange = { rowSpan, colSpan };
          covers.push([r, c, rowSpan, colSpan]);
        }
        cells[`${r}-${c}`] = out;
      });
    });
    // The other cells of each merged area hold only the anchor's key, as in workbook JSON.
    for (const [r, c, h, w] of covers) {
      for (let y = r; y < r + h; y++) for (let x = c; x < c + w; x++) if (y !== r || x !== c) cells[`${y}-${x}`] = { hiddenBy: `${r}-${c}` };
    }
    const style = typeof table.style === 'string' && table.style !== '' ? table.style : `Sheet${i + 1}`;
    return { name: style, cells };
  });
}

const SHAPE_TEXT_KEYS = [
  'fill', 'text', 'color', 'font', 'align', 'vanchor', 'img', 'geom', 'ph', 'lineColor', 'gradient', 'glowColor', 'link', 'groupId',
] as const;
const SHAPE_NUM_KEYS = ['sizePt', 'lineWpt', 'rotation', 'lineHeight', 'indent'] as const;
const SHAPE_FLAG_KEYS = ['bold', 'italic', 'underline', 'shadow', 'glow', 'bullet', 'numbered'] as const;

function toNumber(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

function toRun(r: unknown): SlideRun {
  const o = isObj(r) ? r : {};
  const run: SlideRun = {};
  for (const k of ['text', 'color', 'font'] as const) if (str(o[k]) !== undefined) run[k] = o[k] as string;
  if (num(o.sizePt) !== undefined) run.sizePt = o.sizePt as number;
  run.bold = flag(o.bold);
  run.italic = flag(o.italic);
  run.underline = flag(o.underline);
  return run;
}

function toShape(s: unknown): SlideShape {
  const o = isObj(s) ? s : {};
  const shape: SlideShape = {
    kind: o.kind as string,
    x: toNumber(o.x), y: toNumber(o.y), cx: toNumber(o.cx), cy: toNumber(o.cy),
  };
  for (const k of SHAPE_TEXT_KEYS) if (str(o[k]) !== undefined) shape[k] = o[k] as string;
  for (const k of SHAPE_NUM_KEYS) if (num(o[k]) !== undefined) shape[k] = o[k] as number;
  for (const k of SHAPE_FLAG_KEYS) shape[k] = flag(o[k]);
  if (Array.isArray(o.paras)) {
    shape.paras = o.paras.map((p): SlideParagraph => {
      const po = isObj(p) ? p : {};
      const para: SlideParagraph = { runs: Array.isArray(po.runs) ? po.runs.map(toRun) : [] };
      if (str(po.align) !== undefined) para.align = po.align as string;
      return para;
    });
  }
  return shape;
}

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

/** A background gradient of at least two stops with colours, or undefined. */
export function bgGradientOf(v: unknown): BgGradient | undefined {
  if (!isObj(v) || !Array.isArray(v.stops)) return undefined;
  const stops: BgGradient['stops'] = [];
  for (const st of v.stops) {
    if (!isObj(st) || typeof st.color !== 'string' || !HEX_COLOUR.test(st.color)) continue;
    const pos = num(st.pos) !== undefined ? Math.min(100, Math.max(0, st.pos as number)) : 0;
    stops.push({ pos, color: st.color });
  }
  if (stops.length < 2) return undefined;
  return { angle: num(v.angle) !== undefined ? (v.angle as number) : 0, stops };
}

/**
 * The master's own shapes. Its placeholders are prompts for other programs
 * ("Click to edit the title text format") and would show on every slide, and
 * a picture without its picture would be an empty box on every slide.
 */
function isDrawnMasterShape(s: unknown): boolean {
  if (!isObj(s)) return false;
  if (typeof s.ph === 'string' && s.ph !== '') return false;
  if (s.kind === 'pic' && !(typeof s.img === 'string' && s.img !== '')) return false;
  return true;
}

/**
 * One slide per raw "slide" block, or null when there is none. The master's
 * shapes ride on the first slide, so a deck saved back keeps its master.
 */
export function rawBlocksToSlides(doc: Document | null | undefined): SlideData[] | null {
  const blocks: Block[] = Array.isArray(doc?.blocks) ? doc!.blocks : [];
  const slides: SlideData[] = [];
  for (const b of blocks) {
    if (!isObj(b) || b.kind !== 'slide' || b.data === undefined || b.data === null) continue;
    const d = isObj(b.data) ? b.data : {};
    const slide: SlideData = {
      title: str(d.title) ?? '',
      content: Array.isArray(d.bullets) ? d.bullets.map((x) => String(x)).join('\n') : '',
      notes: str(d.notes) ?? '',
      shapes: Array.isArray(d.shapes) ? d.shapes.map(toShape) : [],
    };
    if (str(d.bg) !== undefined) slide.bg = d.bg as string;
    if (str(d.transition) !== undefined) slide.transition = d.transition as string;
    if (num(d.pageW) !== undefined) slide.pageW = d.pageW as number;
    if (num(d.pageH) !== undefined) slide.pageH = d.pageH as number;
    if (d.hidden === true) slide.hidden = true;
    const gradient = bgGradientOf(d.bgGradient);
    if (gradient) slide.bgGradient = gradient;
    if (slides.length === 0 && Array.isArray(d.masterShapes)) {
      const master = d.masterShapes.filter(isDrawnMasterShape).map(toShape);
      if (master.length > 0) slide.masterShapes = master;
    }
    slides.push(slide);
  }
  return slides.length > 0 ? slides : null;
}
