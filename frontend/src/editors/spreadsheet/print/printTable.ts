// The printed sheet: one table of the used range (every row and column up to
// the last one with content or a merged area), with merges, the cells' look
// and their formatted values. Built as HTML text, so ten thousand rows take
// milliseconds rather than a render pass.
import type { Cell, CellMap } from '../../../types/sheet';
import { colName, parseKey } from '../model/a1';
import { DEFAULT_COL_WIDTH } from '../model/grid';
import { CELL_FONT, fontStack } from '../fonts';
import { charsWidthOf } from '../grid/measure';
import { readCell } from '../model/cell';
import { keptColumns } from '../model/columns';

export interface UsedRange {
  rows: number;
  cols: number;
}

const hasContent = (cell: Cell) =>
  (cell.value !== undefined && cell.value !== null && String(cell.value) !== '') ||
  (cell.formula !== undefined && cell.formula !== null && String(cell.formula) !== '');

/** Rows and columns up to the last cell with a value, a formula or a merged area's end. */
export function usedRange(cells: CellMap): UsedRange {
  const range = { rows: 0, cols: 0 };
  const cols = keptColumns(cells);
  // The kept columns hold the cells as the grid reads them, walked by place
  // without reading a text key.
  if (cols) cols.each((r, c, cell) => reach(range, cell, r, c));
  else {
    for (const key in cells) {
      const v = cells[key];
      if (v === undefined || v === null) continue;
      const p = parseKey(key);
      if (p) reach(range, readCell(cells, key), p.r, p.c);
    }
  }
  return range;
}

/** Widens the range to the last row and column the cell at (r, c) fills: itself with content, a merged area's end. */
function reach(range: UsedRange, cell: Cell, r: number, c: number): void {
  let rr = -1;
  let cc = -1;
  if (hasContent(cell)) {
    rr = r;
    cc = c;
  }
  const m = cell.mergeRange;
  if (m && m.rowSpan >= 1 && m.colSpan >= 1) {
    rr = Math.max(rr, r + m.rowSpan - 1);
    cc = Math.max(cc, c + m.colSpan - 1);
  }
  if (rr + 1 > range.rows) range.rows = rr + 1;
  if (cc + 1 > range.cols) range.cols = cc + 1;
}

/** The cell at the place as the grid reads it (a stored plain value is its text); undefined for none. */
function readPlaced(cells: CellMap, r: number, c: number): Cell | undefined {
  const key = `${r}-${c}`;
  const v = cells[key];
  return v === undefined || v === null ? undefined : readCell(cells, key);
}

const ESC: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const MARKUP = /[&<>"']/;
// Most texts hold no markup character: told at once, without a replacement pass.
const esc = (s: string) => (MARKUP.test(s) ? s.replace(/[&<>"']/g, (ch) => ESC[ch]) : s);
const COLOR = /^#[0-9a-fA-F]{3,8}$/;
const BORDER_WIDTH: Record<string, number> = { thin: 1, medium: 2, thick: 3 };
const BLOCK_ROWS = 40;
const PRINT_SIZE = 12;
const PAD_X = 4;

/** How a cell's text is drawn: face, size, weight, slant and colour. */
export interface TextLook {
  size: number;
  bold: boolean;
  italic: boolean;
  /** The CSS family list, as printed; none for the table's own. */
  stack?: string;
}

// Most cells of a long sheet have no look of their own: told apart without
// building their style texts.
const plainText = (cell: Cell) => !cell.bold && !cell.italic && !cell.color && !cell.fontSize && !cell.fontFamily;
const plainBox = (cell: Cell) =>
  !cell.under && !cell.strike && !cell.bg && !cell.align && !cell.mergeRange && !cell.valign && !cell.wrap && !cell.border;

function textStyle(cell: Cell): string {
  if (plainText(cell)) return '';
  let s = '';
  if (cell.bold) s += 'font-weight:700;';
  if (cell.italic) s += 'font-style:italic;';
  if (typeof cell.color === 'string' && COLOR.test(cell.color)) s += `color:${cell.color};`;
  if (typeof cell.fontSize === 'number' && cell.fontSize > 0 && cell.fontSize < 400) s += `font-size:${cell.fontSize}px;`;
  if (typeof cell.fontFamily === 'string' && cell.fontFamily) s += `font-family:${esc(fontStack(cell.fontFamily))};`;
  return s;
}

/** What the cell draws besides its text: lines, fill, placement. */
function boxStyle(cell: Cell, gridlines: boolean): string {
  if (plainBox(cell)) return '';
  let s = '';
  if (cell.under || cell.strike) s += `text-decoration:${cell.under ? 'underline ' : ''}${cell.strike ? 'line-through' : ''};`;
  if (typeof cell.bg === 'string' && COLOR.test(cell.bg)) s += `background:${cell.bg};`;
  const align = cell.align === 'left' || cell.align === 'center' || cell.align === 'right' ? cell.align : cell.mergeRange ? 'center' : '';
  if (align) s += `text-align:${align};`;
  if (cell.valign === 'top' || cell.valign === 'bottom') s += `vertical-align:${cell.valign};`;
  if (cell.wrap) s += 'white-space:pre-wrap;word-break:break-word;';
  const bw = typeof cell.border === 'string' ? BORDER_WIDTH[cell.border] : undefined;
  if (bw) s += `border:${bw}px solid ${typeof cell.borderColor === 'string' && COLOR.test(cell.borderColor) ? cell.borderColor : '#000000'};`;
  else if (cell.border === 'none' && gridlines) s += 'border-color:transparent;';
  return s;
}

const PLAIN_LOOK: TextLook = { size: PRINT_SIZE, bold: false, italic: false };

const lookOf = (cell: Cell): TextLook =>
  !cell.bold && !cell.italic && cell.fontSize === undefined && !cell.fontFamily
    ? PLAIN_LOOK
    : {
      size: typeof cell.fontSize === 'number' && cell.fontSize > 0 && cell.fontSize < 400 ? cell.fontSize : PRINT_SIZE,
      bold: !!cell.bold,
      italic: !!cell.italic,
      stack: typeof cell.fontFamily === 'string' && cell.fontFamily ? fontStack(cell.fontFamily) : undefined,
    };

const lookKey = (l: TextLook) => `${l.size}|${l.bold}|${l.italic}|${l.stack ?? ''}`;

/**
 * The text style and look of the cell last read, kept while the next cell
 * has the same fields: the cells of a long sheet mostly share one look, and
 * building its style text and font stack for each of them cost more than
 * the rest of the table's script. Equal looks are one object, so measurers
 * and space sets are found by the look itself.
 */
class Looks {
  private primed = false;
  private bold: unknown;
  private italic: unknown;
  private color: unknown;
  private size: unknown;
  private family: unknown;
  private readonly byKey = new Map<string, TextLook>();
  style = '';
  look: TextLook = PLAIN_LOOK;

  read(cell: Cell): void {
    if (this.primed && cell.bold === this.bold && cell.italic === this.italic && cell.color === this.color &&
      cell.fontSize === this.size && cell.fontFamily === this.family) return;
    this.primed = true;
    [this.bold, this.italic, this.color, this.size, this.family] = [cell.bold, cell.italic, cell.color, cell.fontSize, cell.fontFamily];
    this.style = textStyle(cell);
    const l = lookOf(cell);
    if (l === PLAIN_LOOK) {
      this.look = l;
      return;
    }
    const key = lookKey(l);
    let kept = this.byKey.get(key);
    if (!kept) this.byKey.set(key, (kept = l));
    this.look = kept;
  }
}

export interface PrintTableOptions {
  display: (cell: Cell) => string;
  colWidth: (c: number) => number;
  /** Light lines around every cell, as the print dialog's gridline setting asks. */
  gridlines: boolean;
  /** Width of a text as printed in that look; Infinity when it cannot be told. */
  textWidth?: (text: string, look: TextLook) => number;
}

// Spaces of fixed widths (em, en, three-, four-, six-per-em, thin, hair):
// together they make up any gap to within a pixel inside one text.
const SPACES = ['\u2003', '\u2002', '\u2004', '\u2005', '\u2006', '\u2009', '\u200a'];

let gapWidth = 0;

/** A run of spaces that far across, widest first; its measured width is left in `gapWidth`. */
function gapOf(px: number, spaces: [string, number][]): string {
  let s = '';
  let w = 0;
  for (let k = 0; k < spaces.length; k++) {
    const cw = spaces[k][1];
    let n = 0;
    while (px - w >= cw - 0.25) {
      w += cw;
      n++;
    }
    if (n > 0) s += n === 1 ? spaces[k][0] : spaces[k][0].repeat(n);
  }
  gapWidth = w;
  return s;
}

const lineCols: number[] = [];

/**
 * A row whose cells have no merge, no lines, fill or placement of their own
 * and one look for all their texts, as one text: each cell's text followed by
 * fixed-width spaces up to the start of the next one. The PDF output costs
 * about the same per text run whatever its length, so a row drawn as one run
 * prints many times faster than a run per cell. The columns are as wide as
 * their texts, so each text ends before the next one's column with both
 * paddings to spare. Without gridlines only; else nothing.
 */
function lineRow(grid: (Cell | undefined)[], texts: string[], styles: string[], looks: TextLook[], sizes: Float64Array, r: number, starts: number[], spacesOf: (l: TextLook) => [string, number][] | undefined): { look: string; html: string } | undefined {
  const cols = starts.length - 1;
  // The columns of the row's texts, in a list kept from row to row.
  const at = lineCols;
  at.length = 0;
  let look: string | undefined;
  let first = -1;
  for (let c = 0, i = r * cols; c < cols; c++, i++) {
    const cell = grid[i];
    if (!cell) continue;
    if (cell.hiddenBy || cell.mergeRange || boxStyle(cell, false) !== '') return undefined;
    const text = texts[i];
    if (text === '') continue;
    // A tab or line break in the text would move what follows it.
    if (/[\t\n\r]/.test(text)) return undefined;
    const own = styles[i];
    if (look === undefined) {
      look = own;
      first = i;
    } else if (own !== look) return undefined;
    at.push(c);
  }
  // A row without text has no runs to save.
  if (first < 0 || look === undefined) return undefined;
  const spaces = spacesOf(looks[first]);
  if (!spaces) return undefined;
  let run = '';
  let x = 0;
  for (let k = 0; k < at.length; k++) {
    const c = at[k];
    const w = sizes[r * cols + c];
    if (!(w < Infinity)) return undefined;
    run += gapOf(starts[c] - x, spaces) + esc(texts[r * cols + c]);
    x += gapWidth + w;
  }
  return { look, html: run };
}

/** The table's HTML for the sheet's used range; empty text when the sheet holds nothing. */
export function printTableHtml(cells: CellMap, o: PrintTableOptions): string {
  const { rows, cols } = usedRange(cells);
  if (rows === 0 || cols === 0) return '';
  const line = o.gridlines ? '1px solid #d1d5db' : 'none';
  // One measurer per look, its font settled once.
  const measurers = new Map<TextLook, (t: string) => number>();
  const measure = o.textWidth ?? ((t: string, l: TextLook) => {
    let m = measurers.get(l);
    if (!m) measurers.set(l, (m = charsWidthOf(l.size, l.bold, l.italic, l.stack)));
    return m(t);
  });
  // The range's cells, texts, their looks and measured widths by place (row
  // by row), each read once: the rows below are written from these. The
  // kept columns give each cell by place, as the grid reads it.
  const kept = keptColumns(cells);
  const grid: (Cell | undefined)[] = new Array(rows * cols);
  const texts: string[] = new Array(rows * cols).fill('');
  const styles: string[] = new Array(rows * cols).fill('');
  const looks: TextLook[] = new Array(rows * cols).fill(PLAIN_LOOK);
  const sizes = new Float64Array(rows * cols).fill(Infinity);
  const look = new Looks();
  // Each column as wide as the sheet makes it, or as its widest text with the
  // cell's padding: a text is never cut off or drawn over its neighbour's.
  const widths = Array.from({ length: cols }, (_, c) => Math.max(8, o.colWidth(c) || DEFAULT_COL_WIDTH));
  let measured = true;
  for (let r = 0, i = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++, i++) {
      const cell = kept ? kept.get(r, c) : readPlaced(cells, r, c);
      if (!cell) continue;
      grid[i] = cell;
      if (cell.hiddenBy) continue;
      const text = (texts[i] = o.display(cell));
      if (text === '') continue;
      look.read(cell);
      styles[i] = look.style;
      looks[i] = look.look;
      if (cell.wrap) continue;
      if (cell.mergeRange && (cell.mergeRange.rowSpan > 1 || cell.mergeRange.colSpan > 1)) continue;
      const w = (sizes[i] = measure(text, look.look));
      if (w < Infinity) widths[c] = Math.max(widths[c], Math.ceil((w + 2 * PAD_X) * 64) / 64);
      else measured = false;
    }
  }
  // Column starts, for placing each text of a row printed as one.
  const starts = [0];
  for (let c = 0; c < cols; c++) starts.push(starts[c] + widths[c]);
  // Blocks of rows, each its own table with the same columns: the browser
  // splits one long table across pages slowly, short ones it just places.
  let colgroup = '<colgroup>';
  for (let c = 0; c < cols; c++) colgroup += `<col style="width:${widths[c]}px">`;
  colgroup += '</colgroup>';
  // A table's width makes its layout fixed, the columns as given; without one
  // (texts not measured) the browser widens columns to their texts itself.
  // Without kerning and ligatures a text is as wide as its characters, which
  // is how it was measured.
  // The line height is the page's own (1.5), written out so that a row of
  // lines is as tall as a table row of the same look.
  const face = `font-kerning:none;font-variant-ligatures:none;font-size:${PRINT_SIZE}px;line-height:1.5;color:#1f2937;font-family:${CELL_FONT}`;
  const openTable = `<table style="border-collapse:collapse;table-layout:fixed;${measured ? `width:${starts[cols]}px;` : ''}${face}">${colgroup}<tbody>`;
  // Rows printed as one text go in plain blocks of lines as wide as the
  // table: the browser lays out and prints a line much faster than a table
  // row. Their texts are placed by their spaces, so the lines only need the
  // table's width and its cells' padding; unmeasured columns (sized by the
  // browser) keep such rows inside the table. A block is one text of rows of
  // one look, a line each: the browser lays out and styles one text for the
  // block instead of a box per row. Each line is as tall as its row was with
  // both paddings, and a page may end after any line, as between rows.
  const openLines = (from: number, to: number, look: string) =>
    `<div data-rows="${from}-${to}" style="width:${starts[cols]}px;${face};white-space:pre;padding:0 ${PAD_X}px;line-height:calc(1.5em + 4px);orphans:1;widows:1;${look}">`;
  const spaceSets = new Map<TextLook, [string, number][] | undefined>();
  const spacesOf = (l: TextLook) => {
    if (!spaceSets.has(l)) {
      const set = SPACES.map((ch): [string, number] => [ch, measure(ch, l)]).filter(([, w]) => w >= 0.5 && w < Infinity);
      // Without a narrow space the texts cannot be placed closely enough.
      spaceSets.set(l, set.length > 0 && set[set.length - 1][1] <= 2 ? set.sort((p, q) => q[1] - p[1]) : undefined);
    }
    return spaceSets.get(l);
  };
  const lineCell = `<td colspan="${cols}" style="border:none;padding:2px ${PAD_X}px;white-space:pre;`;
  const parts: string[] = [];
  // The open block: none, a table or lines, and how many rows it holds; for
  // lines, their look, first row and texts, written out when it closes.
  let block = '' as '' | 'table' | 'lines';
  let inBlock = 0;
  let linesLook = '';
  let linesFrom = 0;
  const lines: string[] = [];
  const close = () => {
    if (block === 'table') parts.push('</tbody></table>');
    else if (block === 'lines') {
      parts.push(openLines(linesFrom, linesFrom + lines.length - 1, linesLook), lines.join('\n'), '</div>');
      lines.length = 0;
    }
    block = '';
  };
  const enter = (kind: 'table' | 'lines', look = '', row = 0) => {
    if (block === kind && inBlock < BLOCK_ROWS && (kind === 'table' || look === linesLook)) return;
    close();
    if (kind === 'table') parts.push(openTable);
    else [linesLook, linesFrom] = [look, row];
    block = kind;
    inBlock = 0;
  };
  // The last row a merged area reaches; a block ends only below it.
  let spanEnd = -1;
  // No clipping per cell: a clip for each of many thousand cells makes the PDF slow and large.
  const cellLine = `border:${line};padding:2px 4px;white-space:pre;`;
  // Cells inside a merged area are left out, whether or not they carry their mark.
  const covered = new Set<number>();
  for (let r = 0; r < rows; r++) {
    const free = r > spanEnd;
    const joined = !o.gridlines && free ? lineRow(grid, texts, styles, looks, sizes, r, starts, spacesOf) : undefined;
    if (joined !== undefined && measured) {
      enter('lines', joined.look, r + 1);
      inBlock++;
      lines.push(joined.html);
      continue;
    }
    // Inside a merged area's rows the table goes on, however long.
    if (free || block !== 'table') enter('table');
    inBlock++;
    if (joined !== undefined) {
      parts.push(`<tr data-row="${r + 1}">${lineCell}${joined.look}">${joined.html}</td></tr>`);
      continue;
    }
    parts.push(`<tr data-row="${r + 1}">`);
    for (let c = 0; c < cols; c++) {
      const i = r * cols + c;
      if (covered.size > 0 && covered.has(i)) continue;
      const cell = grid[i];
      if (!cell) {
        parts.push(`<td style="${cellLine}"></td>`);
        continue;
      }
      if (cell.hiddenBy) continue;
      const m = cell.mergeRange;
      if (m && (m.rowSpan > 1 || m.colSpan > 1)) {
        spanEnd = Math.max(spanEnd, r + m.rowSpan - 1);
        for (let y = r; y < r + m.rowSpan; y++) for (let x = c; x < Math.min(c + m.colSpan, cols); x++) if (y !== r || x !== c) covered.add(y * cols + x);
      }
      const span = m && m.rowSpan >= 1 && m.colSpan >= 1
        ? `${m.rowSpan > 1 ? ` rowspan="${Math.min(m.rowSpan, rows - r)}"` : ''}${m.colSpan > 1 ? ` colspan="${Math.min(m.colSpan, cols - c)}"` : ''}`
        : '';
      parts.push(`<td${span} style="${cellLine}${texts[i] === '' ? textStyle(cell) : styles[i]}${boxStyle(cell, o.gridlines)}">${esc(texts[i])}</td>`);
    }
    parts.push('</tr>');
  }
  close();
  return parts.join('');
}

/** The names of the first columns, for the preview's heading row. */
export const columnNames = (n: number) => Array.from({ length: n }, (_, c) => colName(c));
