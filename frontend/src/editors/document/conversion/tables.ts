// Tables between the model and the editor. Column widths are relative weights
// in the model and px inside the editor (scaled to a nominal 650 px content
// width); `colwidth` holds one entry per column a cell covers, and a cell's
// columns are found on the real grid, skipping the slots of cells that span
// down from rows above.
import type { Node as PMNode, Schema } from 'prosemirror-model';
import type { Block } from '../../../types/document';
import { colwidthComplete } from '../schema';

export const NOMINAL_CONTENT_W = 650;

type Rec = Record<string, unknown>;
const isRec = (v: unknown): v is Rec => v !== null && typeof v === 'object' && !Array.isArray(v);
const numbers = (v: unknown): number[] =>
  Array.isArray(v) ? v.map((x) => (typeof x === 'number' && Number.isFinite(x) ? x : 0)) : [];
const span = (v: unknown, alt: unknown): number => {
  const n = Math.trunc(typeof v === 'number' ? v : 0) || Math.trunc(typeof alt === 'number' ? alt : 0);
  return n > 0 ? n : 1;
};
const str = (v: unknown) => (typeof v === 'string' ? v : '');

/**
 * A model table as a `table` node, or null when it has no row with cells.
 * `content` converts one cell's content; the result is not yet made
 * rectangular (the loader runs `fixTables` over the whole document once).
 */
export function tableToNode(table: Block, ctx: { schema: Schema }, content: (cell: Rec) => PMNode[]): PMNode | null {
  const n = ctx.schema.nodes;
  const widths = numbers(table.width);
  const wSum = widths.reduce((s, w) => s + (w > 0 ? w : 0), 0);
  const heights = numbers(table.rowHeights);
  const tableBorder = typeof table.border === 'number' ? table.border : 0;
  const rows = (Array.isArray(table.rows) ? table.rows : []).filter((r): r is unknown[] => Array.isArray(r) && r.length > 0);
  // Columns taken in each row by cells spanning down from above.
  const taken: Set<number>[] = rows.map(() => new Set<number>());
  const rowNodes: PMNode[] = [];
  rows.forEach((row, r) => {
    let col = 0;
    const cells = row.map((raw) => {
      const cell = isRec(raw) ? raw : {};
      while (taken[r].has(col)) col++;
      const colspan = span(cell.colSpan, cell.colspan);
      const rowspan = span(cell.rowSpan, cell.rowspan);
      for (let below = r + 1; below < Math.min(rows.length, r + rowspan); below++) {
        for (let c = col; c < col + colspan; c++) taken[below].add(c);
      }
      let colwidth: number[] | null = null;
      if (wSum > 0) {
        const entries = Array.from({ length: colspan }, (_, i) => {
          const w = widths[col + i] ?? 0;
          return w > 0 ? Math.max(1, Math.round((w / wSum) * NOMINAL_CONTENT_W)) : 0;
        });
        if (entries.some((w) => w > 0)) colwidth = entries;
      }
      col += colspan;
      const borderW = typeof cell.borderW === 'number' ? cell.borderW : tableBorder;
      return n.table_cell.createChecked(
        {
          colspan,
          rowspan,
          colwidth,
          align: str(cell.align),
          vAlign: str(cell.vAlign),
          isHeader: !!cell.isHeader,
          borderW,
          borders: str(cell.borders),
          borderColor: str(cell.borderColor),
          formula: str(cell.formula),
        },
        content(cell),
      );
    });
    const h = heights[r] ?? 0;
    rowNodes.push(n.table_row.createChecked({ height: h > 0 ? Math.round(h) : 0 }, cells));
  });
  if (!rowNodes.length) return null;
  return n.table.createChecked(
    { align: str(table.align), style: str(table.style), border: tableBorder },
    rowNodes,
  );
}

/** A `table` node as a model table; `blocks` converts a cell's children. */
export function tableToBlock(node: PMNode, blocks: (cell: PMNode) => Block[]): Block {
  const rows: Rec[][] = [];
  node.forEach((row) => {
    const cells: Rec[] = [];
    row.forEach((cell) => {
      const a = cell.attrs;
      const out: Rec = {
        blocks: (() => {
          const b = blocks(cell);
          return b.length ? b : [{ inline: [] }];
        })(),
        colSpan: a.colspan,
        rowSpan: a.rowspan,
        align: a.align,
        vAlign: a.vAlign,
        isHeader: a.isHeader,
      };
      if (a.borders) out.borders = a.borders;
      if (a.borderColor) out.borderColor = a.borderColor;
      if (a.borderW) out.borderW = a.borderW;
      if (a.formula) out.formula = a.formula;
      cells.push(out);
    });
    rows.push(cells);
  });
  const out: Block = { rows };
  const first = node.firstChild;
  if (first && first.childCount > 0) {
    let complete = true;
    const width: number[] = [];
    first.forEach((cell) => {
      if (!colwidthComplete(cell.attrs.colwidth, cell.attrs.colspan)) complete = false;
      else for (let i = 0; i < cell.attrs.colspan; i++) width.push(Math.round(cell.attrs.colwidth[i]));
    });
    if (complete) out.width = width;
  }
  const heights: number[] = [];
  node.forEach((row) => heights.push(Math.round(Number(row.attrs.height) || 0)));
  if (heights.some((h) => h > 0)) out.rowHeights = heights;
  if (node.attrs.align) out.align = node.attrs.align;
  if (node.attrs.style) out.style = node.attrs.style;
  if (node.attrs.border) out.border = node.attrs.border;
  return out;
}
