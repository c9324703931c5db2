// The printed sheet: one table of the used range (every row and column up to
// the last one with content or a merged area), with merges, the cells' look
// and their formatted values. Built as HTML text, so ten thousand rows take
// milliseconds rather than a render pass.
import type { Cell, CellMap } from '../../../types/sheet';
import { colName, parseKey } from '../model/a1';
import { DEFAULT_COL_WIDTH } from '../model/grid';
import { CELL_FONT, fontStack } from '../fonts';
import { textWidth } from '../grid/measure';

export interface UsedRange {
  rows: number;
  cols: number;
}

const hasContent = (cell: Cell) =>
  (cell.value !== undefined && cell.value !== null && String(cell.value) !== '') ||
  (cell.formula !== undefined && cell.formula !== null && String(cell.formula) !== '');

/** Rows and columns up to the last cell with a value, a formula or a merged area's end. */
export function usedRange(cells: CellMap): UsedRange {
  let rows = 0;
  let cols = 0;
  for (const key in cells) {
    const cell = cells[key];
    if (!cell || typeof cell !== 'object') continue;
    const p = parseKey(key);
    if (!p) continue;
    let r = -1;
    let c = -1;
    if (hasContent(cell)) [r, c] = [p.r, p.c];
    const m = cell.mergeRange;
    if (m && m.rowSpan >= 1 && m.colSpan >= 1) [r, c] = [Math.max(r, p.r + m.rowSpan - 1), Math.max(c, p.c + m.colSpan - 1)];
    if (r + 1 > rows) rows = r + 1;
    if (c + 1 > cols) cols = c + 1;
  }
  return { rows, cols };
}

const ESC: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const esc = (s: string) => s.replace(/[&<>"']/g, (ch) => ESC[ch]);
const COLOR = /^#[0-9a-fA-F]{3,8}$/;
const BORDER_WIDTH: Record<string, number> = { thin: 1, medium: 2, thick: 3 };
const BLOCK_ROWS = 40;

function cellStyle(cell: Cell, gridlines: boolean): string {
  let s = '';
  if (cell.bold) s += 'font-weight:700;';
  if (cell.italic) s += 'font-style:italic;';
  if (cell.under || cell.strike) s += `text-decoration:${cell.under ? 'underline ' : ''}${cell.strike ? 'line-through' : ''};`;
  if (typeof cell.color === 'string' && COLOR.test(cell.color)) s += `color:${cell.color};`;
  if (typeof cell.bg === 'string' && COLOR.test(cell.bg)) s += `background:${cell.bg};`;
  if (typeof cell.fontSize === 'number' && cell.fontSize > 0 && cell.fontSize < 400) s += `font-size:${cell.fontSize}px;`;
  if (typeof cell.fontFamily === 'string' && cell.fontFamily) s += `font-family:${esc(fontStack(cell.fontFamily))};`;
  const align = cell.align === 'left' || cell.align === 'center' || cell.align === 'right' ? cell.align : cell.mergeRange ? 'center' : '';
  if (align) s += `text-align:${align};`;
  if (cell.valign === 'top' || cell.valign === 'bottom') s += `vertical-align:${cell.valign};`;
  if (cell.wrap) s += 'white-space:pre-wrap;word-break:break-word;';
  const bw = typeof cell.border === 'string' ? BORDER_WIDTH[cell.border] : undefined;
  if (bw) s += `border:${bw}px solid ${typeof cell.borderColor === 'string' && COLOR.test(cell.borderColor) ? cell.borderColor : '#000000'};`;
  else if (cell.border === 'none' && gridlines) s += 'border-color:transparent;';
  return s;
}

export interface PrintTableOptions {
  display: (cell: Cell) => string;
  colWidth: (c: number) => number;
  /** Light lines around every cell, as the print dialog's gridline setting asks. */
  gridlines: boolean;
  /** Width of a text in the printed face (12 px); Infinity when it cannot be told. */
  textWidth?: (text: string) => number;
}

const PRINT_SIZE = 12;
const PAD_X = 4;

/**
 * A row whose cells all have the default look, no merge, and texts that fit
 * their columns, as one text: the cells' texts joined by tabs, with tab stops
 * one column apart. The PDF output costs about the same per text run whatever
 * its length, so a row drawn as one run prints much faster than ten cells.
 * Only for columns of one width and without gridlines; else nothing.
 */
function lineRow(cells: CellMap, r: number, cols: number, width: number, o: PrintTableOptions, measure: (t: string) => number): string | undefined {
  const texts: string[] = [];
  let last = -1;
  for (let c = 0; c < cols; c++) {
    const cell = cells[`${r}-${c}`];
    if (!cell || typeof cell !== 'object') {
      texts.push('');
      continue;
    }
    if (cell.hiddenBy || cell.mergeRange || cellStyle(cell, false) !== '') return undefined;
    const text = o.display(cell);
    if (text !== '') {
      // A tab or line break in the text would move the cells after it; 1 px spare against rounding.
      if (/[\t\n\r]/.test(text) || !(measure(text) <= width - 2 * PAD_X - 1)) return undefined;
      last = c;
    }
    texts.push(text);
  }
  // A row without text has no runs to save.
  return last < 0 ? undefined : esc(texts.slice(0, last + 1).join('\t'));
}

/** The table's HTML for the sheet's used range; empty text when the sheet holds nothing. */
export function printTableHtml(cells: CellMap, o: PrintTableOptions): string {
  const { rows, cols } = usedRange(cells);
  if (rows === 0 || cols === 0) return '';
  const line = o.gridlines ? '1px solid #d1d5db' : 'none';
  // Blocks of rows, each its own table with the same columns: the browser
  // splits one long table across pages slowly, short ones it just places.
  let colgroup = '<colgroup>';
  for (let c = 0; c < cols; c++) colgroup += `<col style="width:${Math.max(8, o.colWidth(c) || DEFAULT_COL_WIDTH)}px">`;
  colgroup += '</colgroup>';
  const open = `<table style="border-collapse:collapse;table-layout:fixed;font-size:${PRINT_SIZE}px;color:#1f2937;font-family:${CELL_FONT}">${colgroup}<tbody>`;
  const parts: string[] = [open];
  // Rows as one text each need every column one width (the tab stops are evenly spaced).
  const first = Math.max(8, o.colWidth(0) || DEFAULT_COL_WIDTH);
  let even = !o.gridlines;
  for (let c = 1; c < cols && even; c++) even = Math.max(8, o.colWidth(c) || DEFAULT_COL_WIDTH) === first;
  const measure = o.textWidth ?? ((t: string) => textWidth(t, PRINT_SIZE, false, false));
  const lineCell = `<td colspan="${cols}" style="border:none;padding:2px ${PAD_X}px;white-space:pre;tab-size:${first}px">`;
  let inBlock = 0;
  // The last row a merged area reaches; a block ends only below it.
  let spanEnd = -1;
  // No clipping per cell: a clip for each of many thousand cells makes the PDF slow and large.
  const cellLine = `border:${line};padding:2px 4px;white-space:pre;`;
  // Cells inside a merged area are left out, whether or not they carry their mark.
  const covered = new Set<string>();
  for (let r = 0; r < rows; r++) {
    if (inBlock >= BLOCK_ROWS && r > spanEnd) {
      parts.push('</tbody></table>', open);
      inBlock = 0;
    }
    inBlock++;
    const joined = even && r > spanEnd ? lineRow(cells, r, cols, first, o, measure) : undefined;
    if (joined !== undefined) {
      parts.push(`<tr data-row="${r + 1}">${lineCell}${joined}</td></tr>`);
      continue;
    }
    parts.push(`<tr data-row="${r + 1}">`);
    for (let c = 0; c < cols; c++) {
      const key = `${r}-${c}`;
      if (covered.has(key)) continue;
      const cell = cells[key];
      if (!cell || typeof cell !== 'object') {
        parts.push(`<td style="${cellLine}"></td>`);
        continue;
      }
      if (cell.hiddenBy) continue;
      const m = cell.mergeRange;
      if (m && (m.rowSpan > 1 || m.colSpan > 1)) {
        spanEnd = Math.max(spanEnd, r + m.rowSpan - 1);
        for (let y = r; y < r + m.rowSpan; y++) for (let x = c; x < c + m.colSpan; x++) if (y !== r || x !== c) covered.add(`${y}-${x}`);
      }
      const span = m && m.rowSpan >= 1 && m.colSpan >= 1
        ? `${m.rowSpan > 1 ? ` rowspan="${Math.min(m.rowSpan, rows - r)}"` : ''}${m.colSpan > 1 ? ` colspan="${Math.min(m.colSpan, cols - c)}"` : ''}`
        : '';
      parts.push(`<td${span} style="${cellLine}${cellStyle(cell, o.gridlines)}">${esc(o.display(cell))}</td>`);
    }
    parts.push('</tr>');
  }
  parts.push('</tbody></table>');
  return parts.join('');
}

/** The names of the first columns, for the preview's heading row. */
export const columnNames = (n: number) => Array.from({ length: n }, (_, c) => colName(c));
