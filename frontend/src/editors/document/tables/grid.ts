// A table as a list of cells placed on its grid, and the way back to a table
// node. Every command that changes a table's shape edits this list and
// rebuilds the table from it, so rows always cover the grid exactly and a row
// left without cells is dropped (with the spans across it shortened).
import type { Attrs, Node as PMNode } from 'prosemirror-model';
import { TableMap } from 'prosemirror-tables';

export interface GridCell {
  node: PMNode;
  top: number;
  left: number;
  rowspan: number;
  colspan: number;
}

export interface Grid {
  table: PMNode;
  map: TableMap;
  rowAttrs: Attrs[];
  cells: GridCell[];
}

/** The table's cells with their grid places, in document order. */
export function gridOf(table: PMNode): Grid {
  const map = TableMap.get(table);
  const cells: GridCell[] = [];
  const seen = new Set<number>();
  for (let i = 0; i < map.map.length; i++) {
    const pos = map.map[i];
    if (seen.has(pos)) continue;
    seen.add(pos);
    const rect = map.findCell(pos);
    cells.push({
      node: table.nodeAt(pos)!,
      top: rect.top,
      left: rect.left,
      rowspan: rect.bottom - rect.top,
      colspan: rect.right - rect.left,
    });
  }
  const rowAttrs: Attrs[] = [];
  table.forEach((row) => rowAttrs.push(row.attrs));
  return { table, map, rowAttrs, cells };
}

/** A cell's per-column widths, or null when some covered column has none. */
export function cellColumnWidths(cell: PMNode): number[] | null {
  const cw = cell.attrs.colwidth;
  const span = Math.max(1, cell.attrs.colspan);
  if (!Array.isArray(cw) || cw.length < span) return null;
  const out = cw.slice(0, span);
  return out.every((w) => typeof w === 'number' && w > 0) ? out : null;
}

/** One width per grid column from the cells of the first row, null where unknown. */
export function gridColumnWidths(table: PMNode): (number | null)[] {
  const map = TableMap.get(table);
  const widths: (number | null)[] = new Array(map.width).fill(null);
  for (let col = 0; col < map.width; col++) {
    const pos = map.map[col];
    const cell = table.nodeAt(pos)!;
    const rect = map.findCell(pos);
    const cw = cell.attrs.colwidth;
    const w = Array.isArray(cw) ? cw[col - rect.left] : undefined;
    if (typeof w === 'number' && w > 0) widths[col] = w;
  }
  return widths;
}

/** The table rebuilt from its grid cells; rows without cells are dropped and the spans across them shortened. */
export function buildTable(grid: Pick<Grid, 'table' | 'rowAttrs' | 'cells'>): PMNode {
  const { table, rowAttrs, cells } = grid;
  const rowType = table.type.schema.nodes.table_row;
  const rowCount = rowAttrs.length;
  const byRow: GridCell[][] = Array.from({ length: rowCount }, () => []);
  for (const c of cells) if (c.top < rowCount) byRow[c.top].push(c);
  const empty = byRow.map((r) => r.length === 0);
  const rows: PMNode[] = [];
  for (let r = 0; r < rowCount; r++) {
    if (empty[r]) continue;
    const children = byRow[r]
      .sort((a, b) => a.left - b.left)
      .map((c) => {
        const end = Math.min(rowCount, r + c.rowspan);
        let span = end - r;
        for (let k = r + 1; k < end; k++) if (empty[k]) span--;
        const attrs = { ...c.node.attrs, rowspan: Math.max(1, span), colspan: c.colspan };
        return c.node.type.create(attrs, c.node.content, c.node.marks);
      });
    rows.push(rowType.create(rowAttrs[r], children));
  }
  return table.type.create(table.attrs, rows, table.marks);
}
