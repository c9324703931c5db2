// Where the pages break, worked out from measurements alone: no DOM here. The
// input is the natural layout of every top-level block (taken with every
// earlier displacement switched off), the output the breaks that push content
// to the next page's content top, the page of every block and the sheets.
import type { PageMetrics, PageRect } from '../paper/geometry';

export type BlockClass = 'line' | 'row' | 'whole';

/** One line of a line-splittable block; `top` is relative to the block's top. */
export interface MeasuredLine {
  /** Document position of the line's first character. */
  pos: number;
  top: number;
  height: number;
}

/** One table cell, as far as the border decorations need it. */
export interface MeasuredCell {
  pos: number;
  size: number;
  /** The cell's `borders` code ("" draws every side). */
  borders: string;
}

/** One row of a table or item of a list; `top` is relative to the block's top. */
export interface MeasuredPiece {
  pos: number;
  size: number;
  top: number;
  height: number;
  cells?: MeasuredCell[];
}

export interface MeasuredBlock {
  type: string;
  pos: number;
  size: number;
  /** Natural top in layout pixels from the content top, and layout height. */
  top: number;
  height: number;
  cls: BlockClass;
  isTable?: boolean;
  forced: boolean;
  keepLines: boolean;
  keepWithNext: boolean;
  /** The block's text, trimmed, is empty (read by the trailing-block walk). */
  textEmpty: boolean;
  lines?: MeasuredLine[];
  pieces?: MeasuredPiece[];
  /** Measure the lines or pieces only when the plan needs them (a block that ends well inside its page never does). */
  measureLines?: () => MeasuredLine[];
  measurePieces?: () => MeasuredPiece[];
  /** Natural gap below a table to whatever follows it (its margin when it is last). */
  gapBelow?: number;
}

export interface BlockBreak {
  pos: number;
  size: number;
  /** The margin that replaces the block's collapsed top margin: the push plus its natural gap. */
  margin: number;
  mt: number;
}

export interface LineBreak {
  pos: number;
  mt: number;
  /** Where the broken line lands, and its page. */
  landY: number;
  page: number;
}

export interface RowShift {
  pos: number;
  size: number;
  shift: number;
}

export interface CellBorder {
  pos: number;
  size: number;
  noRight: boolean;
  noBottom: boolean;
}

export interface TableMargin {
  pos: number;
  size: number;
  /** The row shift plus the natural gap below the table it replaces. */
  margin: number;
  shift: number;
}

export interface BlockRecord {
  type: string;
  top: number;
  h: number;
  page: number;
  actualTop: number;
  actualBottom: number;
}

export interface Plan {
  step: number;
  blockBreaks: BlockBreak[];
  lineBreaks: LineBreak[];
  rowShifts: RowShift[];
  itemBreaks: BlockBreak[];
  cellBorders: CellBorder[];
  tableMargins: TableMargin[];
  blocks: BlockRecord[];
  blockPages: number[];
  /** Blocks of the trailing run without text: they never break. */
  marked: boolean[];
  contentBottom: number;
}

export const LINE_TOLERANCE = 5.5;
/** A text block ending this far above the tolerance needs no lines: a glyph box never overhangs its block by more. */
const LINE_SLACK = 6;
export const ROW_TOLERANCE = 0.5;

/**
 * Layout's own grid (1/64 px). Every push the plan makes lies on it, so the
 * page lays each displacement out as planned, to the bit: a push rounded on
 * the way to the style sheet would lose a fraction of a pixel at every break,
 * and those losses add up down a long document.
 */
export const LAYOUT_GRID = 64;
export const onGrid = (v: number) => Math.round(v * LAYOUT_GRID) / LAYOUT_GRID;

export function pageStep(m: PageMetrics): number {
  return m.collapse ? m.pageContentPerPage : m.pageHeightPx + m.gap;
}

/** Zoom as a ratio; 0 or less (or nonsense) counts as 1. */
export function zoomOf(m: PageMetrics): number {
  return m.zoom > 0 && Number.isFinite(m.zoom) ? m.zoom : 1;
}

export function sheetRects(m: PageMetrics, count: number): PageRect[] {
  const step = pageStep(m);
  const out: PageRect[] = [];
  for (let i = 0; i < count; i++) {
    if (!m.collapse) out.push({ top: i * step, height: m.pageHeightPx });
    else if (i === 0) out.push({ top: 0, height: m.marginTop + m.pageContentPerPage });
    else out.push({ top: m.marginTop + i * m.pageContentPerPage, height: m.pageContentPerPage });
  }
  return out;
}

/** Walking back from the end: the trailing blocks without text (and the footnote area). */
export function markTrailing(blocks: readonly MeasuredBlock[]): boolean[] {
  const marked = blocks.map(() => false);
  for (let k = blocks.length - 1; k >= 0; k--) {
    const b = blocks[k];
    if (b.type === 'page_break') break;
    if (b.type === 'footnote_section') {
      marked[k] = true;
      continue;
    }
    if (b.cls === 'line' || b.cls === 'row') {
      if (!b.textEmpty) break;
      marked[k] = true;
      continue;
    }
    break;
  }
  return marked;
}

export function planPages(blocks: readonly MeasuredBlock[], m: PageMetrics): Plan {
  const per = m.pageContentPerPage;
  const step = pageStep(m);
  const top0 = (n: number) => n * step;
  const bottom0 = (n: number) => n * step + per;
  const pageOf = (y: number) => Math.max(0, Math.floor(y / step));
  // A page loop never runs further than this many pages past its start.
  const advance = (from: number, bottom: number, tol: number) => {
    let p = from;
    const limit = from + 2 + Math.ceil(Math.max(0, bottom - bottom0(from)) / step);
    while (bottom > bottom0(p) + tol && p < limit) p++;
    return p;
  };

  const plan: Plan = {
    step,
    blockBreaks: [],
    lineBreaks: [],
    rowShifts: [],
    itemBreaks: [],
    cellBorders: [],
    tableMargins: [],
    blocks: [],
    blockPages: [],
    marked: markTrailing(blocks),
    contentBottom: 0,
  };
  const { marked } = plan;
  let shift = 0;
  let cb = 0;
  // Per block: actual top, page and whether it got a block break.
  const actual: number[] = [];
  const pages: number[] = [];
  const broke: boolean[] = [];
  const breakIndex = new Map<number, number>();

  const naturalGap = (k: number) => {
    if (k === 0) return Math.max(0, blocks[0].top);
    const prev = blocks[k - 1];
    return Math.max(0, blocks[k].top - (prev.top + prev.height));
  };
  // Per block: the shift of a table's rows, which its bottom margin carries.
  const tableShift: number[] = [];
  const addBlockBreak = (k: number, mt: number) => {
    const b = blocks[k];
    // Its top margin and a breaking table's bottom margin above collapse into
    // the larger one: it carries the table's shift too, to land where planned.
    const entry = { pos: b.pos, size: b.size, margin: mt + naturalGap(k) + (k > 0 ? (tableShift[k - 1] ?? 0) : 0), mt };
    const at = breakIndex.get(k);
    if (at !== undefined) plan.blockBreaks[at] = entry;
    else {
      breakIndex.set(k, plan.blockBreaks.length);
      plan.blockBreaks.push(entry);
    }
    broke[k] = true;
  };
  const linesOf = (b: MeasuredBlock) => (b.lines ??= b.measureLines?.() ?? []);
  const piecesOf = (b: MeasuredBlock) => (b.pieces ??= b.measurePieces?.() ?? []);
  const firstPieceHeight = (b: MeasuredBlock) => {
    let h = b.height;
    if (b.cls === 'line' && linesOf(b).length) h = linesOf(b)[0].height;
    else if (b.cls === 'row' && piecesOf(b).length) h = piecesOf(b)[0].height;
    return Math.min(h, per);
  };

  for (let k = 0; k < blocks.length; k++) {
    const b = blocks[k];
    const forced = b.forced;
    broke[k] = false;

    // Keep with next: the block before moves down to where this one's first piece lands.
    if (k > 0) {
      const prev = blocks[k - 1];
      if (
        prev.keepWithNext &&
        b.type !== 'page_break' &&
        !forced &&
        !marked[k - 1] &&
        !marked[k] &&
        !broke[k - 1] &&
        prev.height > 0 &&
        pageOf(actual[k - 1]) === pages[k - 1]
      ) {
        const pieceTop = b.top + shift;
        const seam = advance(pageOf(pieceTop), pieceTop + firstPieceHeight(b), -ROW_TOLERANCE);
        if (seam > pages[k - 1]) {
          const mt = onGrid(Math.max(0, top0(seam) - actual[k - 1]));
          if (mt > 0) {
            addBlockBreak(k - 1, mt);
            actual[k - 1] += mt;
            pages[k - 1] = seam;
            shift += mt;
            cb = Math.max(cb, actual[k - 1] + prev.height);
            const rec = plan.blocks[k - 1];
            rec.page = seam;
            rec.actualTop = actual[k - 1];
            rec.actualBottom = actual[k - 1] + prev.height;
          }
        }
      }
    }

    const top = b.top + shift;
    const h = b.height;
    let page = pageOf(top);
    let actualTop = top;
    let actualBottom = top + h;
    // Lines and rows are read only for blocks that may not fit where they start.
    const fits = (tol: number) => top + h <= bottom0(page) + tol;
    // Lines and rows already measured (the per-character reference measures all) are always used.
    const needsPieces = b.cls === 'row' && !forced && h > 0 && !marked[k] && (b.pieces !== undefined || !fits(-ROW_TOLERANCE));
    const needsLines = b.cls === 'line' && !b.keepLines && !marked[k] && (forced || b.lines !== undefined || !fits(LINE_TOLERANCE - LINE_SLACK));
    const lines = needsLines ? linesOf(b) : [];
    const pieces = needsPieces ? piecesOf(b) : [];

    if (marked[k] || (b.cls !== 'line' && !forced && h <= 0)) {
      // Trailing blocks without text and blocks out of the flow stay where they are.
    } else if (b.cls === 'row' && !forced && !needsPieces) {
      cb = Math.max(cb, top + h);
    } else if (b.cls === 'line' && !b.keepLines && !needsLines) {
      cb = Math.max(cb, top + h);
    } else if (b.cls === 'row' && !forced && pieces.length > 0) {
      // Rows and items. A first piece that moves takes the whole block with it.
      let inner = 0;
      let blockMt = 0;
      let p = page;
      let rendered = top + h;
      const acc: number[] = [];
      const grew: number[] = [];
      for (let i = 0; i < pieces.length; i++) {
        const piece = pieces[i];
        const rt = top + piece.top + inner;
        const rh = Math.min(piece.height, per);
        const start = pageOf(rt);
        p = advance(start, rt + rh, -ROW_TOLERANCE);
        let growth = 0;
        if (p > start) {
          growth = onGrid(Math.max(0, top0(p) - rt));
          inner += growth;
          if (i === 0) blockMt = growth;
          rendered = top0(p) + rh;
        } else rendered = rt + rh;
        acc.push(inner - blockMt);
        grew.push(i === 0 ? 0 : growth);
      }
      if (blockMt > 0) addBlockBreak(k, blockMt);
      const rowShift = inner - blockMt;
      if (b.isTable) {
        for (let i = 0; i < pieces.length; i++)
          if (acc[i] > 0) plan.rowShifts.push({ pos: pieces[i].pos, size: pieces[i].size, shift: acc[i] });
        if (rowShift > 0) {
          plan.tableMargins.push({ pos: b.pos, size: b.size, margin: rowShift + Math.max(0, b.gapBelow ?? 0), shift: rowShift });
          tableShift[k] = rowShift;
          tableBorders(pieces, acc, plan.cellBorders);
        }
      } else {
        for (let i = 1; i < pieces.length; i++) {
          if (!(grew[i] > 0)) continue;
          const prev = pieces[i - 1];
          const gap = Math.max(0, pieces[i].top - (prev.top + prev.height));
          plan.itemBreaks.push({ pos: pieces[i].pos, size: pieces[i].size, margin: grew[i] + gap, mt: grew[i] });
        }
      }
      shift += inner;
      actualTop = top + blockMt;
      page = p;
      actualBottom = actualTop + h + rowShift;
      cb = Math.max(cb, rendered);
    } else if (b.cls === 'line' && !b.keepLines && lines.length > 0) {
      // Between lines. A first line that moves takes the whole block with it;
      // a forced break moves it to the next page first and splits it from there.
      let inner = 0;
      let blockMt = 0;
      let p = page;
      if (forced) {
        p = page + 1;
        blockMt = onGrid(Math.max(0, top0(p) - top));
        inner = blockMt;
      }
      let rendered = top + inner;
      for (let i = 0; i < lines.length; i++) {
        const line = lines[i];
        const lh = Math.min(line.height, per);
        const lt = top + line.top + inner;
        const lb = lt + lh;
        const np = advance(p, lb, LINE_TOLERANCE);
        if (np > p) {
          const mt = onGrid(Math.max(0, top0(np) - lt));
          if (mt > 0) {
            if (i === 0) blockMt += mt;
            else plan.lineBreaks.push({ pos: line.pos, mt, landY: lt + mt, page: np });
          }
          inner += mt;
          rendered = top0(np) + lh;
        } else rendered = lb;
        p = np;
      }
      if (blockMt > 0) addBlockBreak(k, blockMt);
      shift += inner;
      actualTop = top + blockMt;
      page = p;
      actualBottom = top + h + inner;
      cb = Math.max(cb, rendered);
    } else {
      // Whole: forced, pictures and the like, kept lines, and line blocks without text.
      const brk = forced || top + h > bottom0(page) + LINE_TOLERANCE;
      if (brk) {
        let target = page + 1;
        if (!forced && h <= per) target = Math.max(page + 1, pageOf(top + h));
        const mt = onGrid(Math.max(0, top0(target) - top));
        if (mt > 0) addBlockBreak(k, mt);
        actualTop = top + mt;
        page = target;
        shift += mt;
      }
      actualBottom = actualTop + h;
      cb = Math.max(cb, actualTop + h);
    }

    actual[k] = actualTop;
    pages[k] = page;
    plan.blocks.push({ type: b.type, top, h, page, actualTop, actualBottom });
  }

  plan.blockPages = pages.slice();
  plan.contentBottom = cb;
  return plan;
}

/**
 * Borders of a table that breaks: each inner grid line drawn once, and the
 * bottom line kept on the last row of every page.
 */
function tableBorders(rows: readonly MeasuredPiece[], acc: readonly number[], out: CellBorder[]) {
  const draws = (code: string, side: number) => (code.length === 4 ? code[side] === '1' : true);
  for (let r = 0; r < rows.length; r++) {
    const cells = rows[r].cells ?? [];
    const next = rows[r + 1];
    const keepBottom = !next || acc[r + 1] > acc[r];
    for (let c = 0; c < cells.length; c++) {
      const cell = cells[c];
      const right = cells[c + 1];
      const noRight = !!right && draws(right.borders, 3);
      const below = next?.cells?.[c];
      const noBottom = !keepBottom && !!below && draws(below.borders, 0);
      if (noRight || noBottom) out.push({ pos: cell.pos, size: cell.size, noRight, noBottom });
    }
  }
}

export function pageCount(plan: Plan): number {
  const maxPage = plan.blockPages.reduce((mx, p) => Math.max(mx, p), 0);
  return Math.max(1, Math.floor(plan.contentBottom / plan.step) + 1, maxPage + 1);
}

/**
 * Whether a pass keeps the last content bottom over its own: with nothing
 * changed, a bottom that jumps by more than 1.5 page steps is a bad reading.
 * A last bottom above a page the plan puts a block on is no better reading
 * but a short one (a table that starts breaking lays out anew after the first
 * pass): keeping it would leave the sheets under those blocks undrawn.
 */
export function keepsLastBottom(last: number | null, bottom: number, step: number, blockPages: readonly number[]): boolean {
  if (last === null || !(Math.abs(bottom - last) > 1.5 * step)) return false;
  const maxPage = blockPages.reduce((mx, p) => Math.max(mx, p), 0);
  return !(bottom > last && Math.floor(last / step) < maxPage);
}
