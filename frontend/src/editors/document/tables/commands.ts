// The table commands of the document editor. Each takes the editor state and
// an optional dispatch function, returns whether it did (or could do)
// something, and changes nothing when its precondition fails. Grid places
// always come from the tables module's TableMap, so cells spanning rows or
// columns are addressed by the columns they cover, never by child index.
import type { Node as PMNode, ResolvedPos } from 'prosemirror-model';
import { TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { CellSelection, TableMap, cellAround, goToNextCell, isInTable, type Rect } from 'prosemirror-tables';
import { buildTable, gridColumnWidths, gridOf, type GridCell } from './grid';

export type Dispatch = (tr: Transaction) => void;
export type TableCommand = (state: EditorState, dispatch?: Dispatch) => boolean;

export const CELL_MIN_W = 24;
export const ROW_MIN_H = 24;
export const EDGE_TOLERANCE = 4;

export interface TableAt {
  table: PMNode;
  /** Position before the table node. */
  pos: number;
  /** Position of the table's content start. */
  start: number;
}

/** The innermost table around a position. */
export function tableAround($pos: ResolvedPos): TableAt | null {
  for (let d = $pos.depth; d > 0; d--) {
    const node = $pos.node(d);
    if (node.type.spec.tableRole === 'table') return { table: node, pos: $pos.before(d), start: $pos.start(d) };
  }
  return null;
}

export interface SelectionRect extends TableAt, Rect {
  map: TableMap;
}

/** Grows a rectangle until no cell crosses its edges. */
function closeRect(map: TableMap, rect: Rect): Rect {
  let r = { ...rect };
  for (;;) {
    let grown = false;
    // Every slot, not cellsInRect: that one skips cells starting above or left of the rectangle.
    const seen = new Set<number>();
    for (let row = r.top; row < r.bottom; row++) for (let col = r.left; col < r.right; col++) seen.add(map.map[row * map.width + col]);
    for (const pos of seen) {
      const c = map.findCell(pos);
      if (c.left < r.left || c.top < r.top || c.right > r.right || c.bottom > r.bottom) {
        r = {
          left: Math.min(r.left, c.left),
          top: Math.min(r.top, c.top),
          right: Math.max(r.right, c.right),
          bottom: Math.max(r.bottom, c.bottom),
        };
        grown = true;
      }
    }
    if (!grown) return r;
  }
}

/** The table rectangle of the selection: the cells of a cell selection, the cells between the selection's ends, or the cursor's cell. */
export function selectionRect(state: EditorState): SelectionRect | null {
  const sel = state.selection;
  if (sel instanceof CellSelection) {
    const at = tableAround(sel.$anchorCell);
    if (!at) return null;
    const map = TableMap.get(at.table);
    const rect = map.rectBetween(sel.$anchorCell.pos - at.start, sel.$headCell.pos - at.start);
    return { ...at, map, ...closeRect(map, rect) };
  }
  const $from = cellAround(sel.$from);
  if (!$from) return null;
  const at = tableAround($from);
  if (!at) return null;
  const map = TableMap.get(at.table);
  let rect = map.findCell($from.pos - at.start);
  if (!sel.empty) {
    at.table.forEach((row, rowOff) => {
      row.forEach((cell, cellOff) => {
        const cellPos = at.start + rowOff + 1 + cellOff;
        if (cellPos + cell.nodeSize <= sel.from || cellPos >= sel.to) return;
        const c = map.findCell(cellPos - at.start);
        rect = {
          left: Math.min(rect.left, c.left),
          top: Math.min(rect.top, c.top),
          right: Math.max(rect.right, c.right),
          bottom: Math.max(rect.bottom, c.bottom),
        };
      });
    });
  }
  return { ...at, map, ...closeRect(map, rect) };
}

/** The cell the command works on: a cell selection's head, else the cell around the selection's start. */
function commandCell(state: EditorState): { at: TableAt; cell: GridCell; offset: number } | null {
  const sel = state.selection;
  const $cell = sel instanceof CellSelection ? sel.$headCell : cellAround(sel.$from);
  if (!$cell) return null;
  const at = tableAround($cell);
  if (!at) return null;
  const map = TableMap.get(at.table);
  const rect = map.findCell($cell.pos - at.start);
  const node = $cell.nodeAfter!;
  const offset = sel instanceof CellSelection ? -1 : sel.from - ($cell.pos + 1);
  return {
    at,
    cell: { node, top: rect.top, left: rect.left, rowspan: rect.bottom - rect.top, colspan: rect.right - rect.left },
    offset,
  };
}

/** Puts the cursor in the cell at a grid place of the table at `tablePos`, at an offset into it when that still fits. */
function selectCellAt(tr: Transaction, tablePos: number, row: number, col: number, offset = -1): Transaction {
  const table = tr.doc.nodeAt(tablePos);
  if (!table) return tr;
  const map = TableMap.get(table);
  const r = Math.max(0, Math.min(map.height - 1, row));
  const c = Math.max(0, Math.min(map.width - 1, col));
  const cellPos = tablePos + 1 + map.map[r * map.width + c];
  const cell = tr.doc.nodeAt(cellPos)!;
  const inside = offset >= 0 && offset <= cell.content.size ? cellPos + 1 + offset : cellPos + 1;
  const $pos = tr.doc.resolve(inside);
  tr.setSelection($pos.parent.inlineContent ? TextSelection.create(tr.doc, inside) : TextSelection.near($pos));
  return tr;
}

function replaceTable(state: EditorState, at: TableAt, table: PMNode): Transaction {
  return state.tr.replaceWith(at.pos, at.pos + at.table.nodeSize, table);
}

const isEmptyCell = (cell: PMNode) => cell.childCount === 1 && cell.firstChild!.isTextblock && cell.firstChild!.content.size === 0;

const emptyParagraph = (state: EditorState) => state.schema.nodes.paragraph.create();

/** A plain new cell: no header, no span, no alignment, one empty paragraph, the given column width. */
function newCell(state: EditorState, isHeader: boolean, width: number | null, content?: PMNode | PMNode[]): PMNode {
  return state.schema.nodes.table_cell.create(
    { isHeader, align: '', colwidth: width && width > 0 ? [width] : null },
    content ?? emptyParagraph(state),
  );
}

/** Merges the cells of the selection's rectangle into its top-left cell. */
export const mergeCells: TableCommand = (state, dispatch) => {
  const r = selectionRect(state);
  if (!r || (r.right - r.left) * (r.bottom - r.top) < 2) return false;
  const grid = gridOf(r.table);
  const inside = grid.cells.filter((c) => c.top >= r.top && c.top < r.bottom && c.left >= r.left && c.left < r.right);
  if (inside.length < 2) return false;
  if (dispatch) {
    const first = inside[0];
    // Empty cells add nothing; an all-empty merge keeps the first cell's paragraph.
    const filled = inside.filter((c) => !isEmptyCell(c.node));
    const content: PMNode[] = [];
    (filled.length ? filled : [first]).forEach((c) => c.node.content.forEach((n) => content.push(n)));
    const widths: number[] = [];
    for (const c of inside.filter((x) => x.top === r.top)) {
      const cw = c.node.attrs.colwidth;
      for (let i = 0; i < c.colspan; i++) widths[c.left - r.left + i] = Array.isArray(cw) ? cw[i] : 0;
    }
    const complete = widths.length === r.right - r.left && widths.every((w) => typeof w === 'number' && w > 0);
    const merged: GridCell = {
      node: first.node.type.create({ ...first.node.attrs, colwidth: complete ? widths : null }, content),
      top: r.top,
      left: r.left,
      rowspan: r.bottom - r.top,
      colspan: r.right - r.left,
    };
    const cells = grid.cells.filter((c) => !inside.includes(c)).concat(merged);
    const tr = replaceTable(state, r, buildTable({ ...grid, cells }));
    dispatch(selectCellAt(tr, r.pos, r.top, r.left).scrollIntoView());
  }
  return true;
};

/** Splits the cell around the selection's start into single cells; the first piece keeps the content. */
export const splitCell: TableCommand = (state, dispatch) => {
  const sel = state.selection;
  const $cell = sel instanceof CellSelection ? sel.$anchorCell : cellAround(sel.$from);
  if (!$cell) return false;
  const at = tableAround($cell);
  if (!at) return false;
  const node = $cell.nodeAfter!;
  if (node.attrs.rowspan <= 1 && node.attrs.colspan <= 1) return false;
  if (dispatch) {
    const grid = gridOf(at.table);
    const target = grid.cells.find((c) => c.node === node && at.start + grid.map.map[c.top * grid.map.width + c.left] === $cell.pos)!;
    const cw = node.attrs.colwidth;
    const pieces: GridCell[] = [];
    for (let dr = 0; dr < target.rowspan; dr++) {
      for (let dc = 0; dc < target.colspan; dc++) {
        const w = Array.isArray(cw) && typeof cw[dc] === 'number' ? cw[dc] : null;
        const content = dr === 0 && dc === 0 ? node.content.content.slice() : undefined;
        pieces.push({
          node: newCell(state, !!node.attrs.isHeader, w, content),
          top: target.top + dr,
          left: target.left + dc,
          rowspan: 1,
          colspan: 1,
        });
      }
    }
    const cells = grid.cells.filter((c) => c !== target).concat(pieces);
    const tr = replaceTable(state, at, buildTable({ ...grid, cells }));
    dispatch(selectCellAt(tr, at.pos, target.top, target.left).scrollIntoView());
  }
  return true;
};

/** Adds a row after the cursor cell's last row; cells spanning across the new row grow instead. */
export const addRowAfter: TableCommand = (state, dispatch) => {
  const found = commandCell(state);
  if (!found) return false;
  if (dispatch) {
    const { at, cell, offset } = found;
    const grid = gridOf(at.table);
    const b = cell.top + cell.rowspan;
    const widths = gridColumnWidths(at.table);
    const covered = new Array(grid.map.width).fill(false);
    const cells = grid.cells.map((c) => {
      if (c.top >= b) return { ...c, top: c.top + 1 };
      if (c.top + c.rowspan > b) {
        for (let i = c.left; i < c.left + c.colspan; i++) covered[i] = true;
        return { ...c, rowspan: c.rowspan + 1 };
      }
      return c;
    });
    for (let col = 0; col < grid.map.width; col++) {
      if (!covered[col]) cells.push({ node: newCell(state, false, widths[col]), top: b, left: col, rowspan: 1, colspan: 1 });
    }
    const rowAttrs = grid.rowAttrs.slice();
    rowAttrs.splice(b, 0, state.schema.nodes.table_row.create().attrs);
    const tr = replaceTable(state, at, buildTable({ ...grid, rowAttrs, cells }));
    dispatch(selectCellAt(tr, at.pos, cell.top, cell.left, offset).scrollIntoView());
  }
  return true;
};

/**
 * Tab and Shift+Tab in a table: the next or previous cell; Tab in the last
 * cell adds a row and goes to its first cell. In a table the key is always
 * taken, so the focus never leaves the editor for the page's next control.
 */
export function goToCell(direction: 1 | -1): TableCommand {
  return (state, dispatch) => {
    if (!isInTable(state)) return false;
    if (goToNextCell(direction)(state, dispatch) || direction < 0) return true;
    const found = commandCell(state);
    let added: Transaction | null = null;
    if (found) addRowAfter(state, (tr) => (added = tr));
    if (found && added && dispatch) dispatch(selectCellAt(added, found.at.pos, found.cell.top + found.cell.rowspan, 0).scrollIntoView());
    return true;
  };
}

/** Adds a column after the cursor cell's last column; the first row's new cell is a header cell. */
export const addColumnAfter: TableCommand = (state, dispatch) => {
  const found = commandCell(state);
  if (!found) return false;
  if (dispatch) {
    const { at, cell, offset } = found;
    const grid = gridOf(at.table);
    const b = cell.left + cell.colspan;
    const covered = new Array(grid.rowAttrs.length).fill(false);
    const cells = grid.cells.map((c) => {
      if (c.left >= b) return { ...c, left: c.left + 1 };
      if (c.left + c.colspan > b) {
        for (let i = c.top; i < c.top + c.rowspan; i++) covered[i] = true;
        // The new column has no width yet, so a widened cell's widths are no longer complete.
        return { ...c, node: c.node.type.create({ ...c.node.attrs, colwidth: null }, c.node.content), colspan: c.colspan + 1 };
      }
      return c;
    });
    for (let row = 0; row < grid.rowAttrs.length; row++) {
      if (!covered[row]) cells.push({ node: newCell(state, row === 0, null), top: row, left: b, rowspan: 1, colspan: 1 });
    }
    const tr = replaceTable(state, at, buildTable({ ...grid, cells }));
    dispatch(selectCellAt(tr, at.pos, cell.top, cell.left, offset).scrollIntoView());
  }
  return true;
};

/** Deletes the cursor cell's row, unless it is the table's only row; cells spanning it shrink. */
export const deleteRow: TableCommand = (state, dispatch) => {
  const found = commandCell(state);
  if (!found) return false;
  const { at, cell } = found;
  const grid = gridOf(at.table);
  if (grid.rowAttrs.length <= 1) return false;
  if (dispatch) {
    const r = cell.top;
    const cells: GridCell[] = [];
    for (const c of grid.cells) {
      if (c.top === r) {
        if (c.rowspan > 1) cells.push({ ...c, rowspan: c.rowspan - 1 });
      } else if (c.top < r && c.top + c.rowspan > r) cells.push({ ...c, rowspan: c.rowspan - 1 });
      else if (c.top > r) cells.push({ ...c, top: c.top - 1 });
      else cells.push(c);
    }
    const rowAttrs = grid.rowAttrs.slice();
    rowAttrs.splice(r, 1);
    const tr = replaceTable(state, at, buildTable({ ...grid, rowAttrs, cells }));
    dispatch(selectCellAt(tr, at.pos, r, cell.left).scrollIntoView());
  }
  return true;
};

/** Deletes the cursor cell's first grid column, unless the table has one column; cells spanning it narrow. */
export const deleteColumn: TableCommand = (state, dispatch) => {
  const found = commandCell(state);
  if (!found) return false;
  const { at, cell } = found;
  const grid = gridOf(at.table);
  if (grid.map.width <= 1) return false;
  if (dispatch) {
    const col = cell.left;
    const cells: GridCell[] = [];
    for (const c of grid.cells) {
      if (c.left <= col && c.left + c.colspan > col) {
        if (c.colspan === 1) continue;
        const cw = c.node.attrs.colwidth;
        const colwidth = Array.isArray(cw) ? cw.filter((_, i) => i !== col - c.left) : null;
        cells.push({ ...c, node: c.node.type.create({ ...c.node.attrs, colwidth }, c.node.content), colspan: c.colspan - 1 });
      } else if (c.left > col) cells.push({ ...c, left: c.left - 1 });
      else cells.push(c);
    }
    const tr = replaceTable(state, at, buildTable({ ...grid, cells }));
    dispatch(selectCellAt(tr, at.pos, cell.top, col).scrollIntoView());
  }
  return true;
};

/** Sets the horizontal alignment of the command's cell. */
export function setCellAlign(align: string): TableCommand {
  return (state, dispatch) => {
    const found = commandCell(state);
    if (!found) return false;
    if (dispatch) {
      const sel = state.selection;
      const $cell = sel instanceof CellSelection ? sel.$headCell : cellAround(sel.$from)!;
      dispatch(state.tr.setNodeMarkup($cell.pos, undefined, { ...found.cell.node.attrs, align }));
    }
    return true;
  };
}

/** Sets the vertical alignment of every selected cell, or of the cursor's cell. */
export function setCellVAlign(vAlign: string): TableCommand {
  return (state, dispatch) => {
    const sel = state.selection;
    const positions: number[] = [];
    if (sel instanceof CellSelection) sel.forEachCell((_, pos) => positions.push(pos));
    else {
      const $cell = cellAround(sel.$from);
      if ($cell) positions.push($cell.pos);
    }
    if (!positions.length) return false;
    if (dispatch) {
      const tr = state.tr;
      for (const pos of positions) tr.setNodeMarkup(pos, undefined, { ...tr.doc.nodeAt(pos)!.attrs, vAlign });
      dispatch(tr);
    }
    return true;
  };
}

export const BORDER_PRESETS = ['all', 'outer', 'inner', 'none', 'top', 'bottom', 'left', 'right', 'innerH', 'innerV'] as const;
export type BorderPreset = (typeof BORDER_PRESETS)[number];

export interface BorderOptions {
  color?: string;
  /** Line width in pt; 0 is the default 1 px line. */
  width?: number;
}

interface Edges {
  firstRow: boolean;
  lastRow: boolean;
  firstCol: boolean;
  lastCol: boolean;
}

const SIDE = { top: 0, right: 1, bottom: 2, left: 3 } as const;

/** The sides [top, right, bottom, left] after a preset, or null for an unknown preset. */
export function applyBorderPreset(sides: boolean[], preset: string, e: Edges): boolean[] | null {
  const s = sides.slice();
  const on = (side: keyof typeof SIDE, when: boolean) => {
    if (when) s[SIDE[side]] = true;
  };
  switch (preset) {
    case 'all':
      return [true, true, true, true];
    case 'none':
      return [false, false, false, false];
    case 'outer':
      on('top', e.firstRow);
      on('right', e.lastCol);
      on('bottom', e.lastRow);
      on('left', e.firstCol);
      return s;
    case 'inner':
      on('top', !e.firstRow);
      on('right', !e.lastCol);
      on('bottom', !e.lastRow);
      on('left', !e.firstCol);
      return s;
    case 'top':
      on('top', e.firstRow);
      return s;
    case 'bottom':
      on('bottom', e.lastRow);
      return s;
    case 'left':
      on('left', e.firstCol);
      return s;
    case 'right':
      on('right', e.lastCol);
      return s;
    case 'innerH':
      on('top', !e.firstRow);
      on('bottom', !e.lastRow);
      return s;
    case 'innerV':
      on('right', !e.lastCol);
      on('left', !e.firstCol);
      return s;
    default:
      return null;
  }
}

/** The drawn sides of a `borders` code; an empty code draws all four. */
export function decodeBorders(code: unknown): boolean[] {
  const c = typeof code === 'string' && code.length === 4 ? code : '1111';
  return [...c].map((ch) => ch === '1');
}

/** Applies a border preset (with colour and line width) to the cells of the selection's rectangle. */
export function setCellBorders(preset: string, opts: BorderOptions = {}): TableCommand {
  return (state, dispatch) => {
    const r = selectionRect(state);
    if (!r) return false;
    if (!dispatch) return true;
    if (!applyBorderPreset([true, true, true, true], preset, { firstRow: true, lastRow: true, firstCol: true, lastCol: true })) return false;
    const tr = state.tr;
    const grid = gridOf(r.table);
    for (const c of grid.cells) {
      if (c.top < r.top || c.top >= r.bottom || c.left < r.left || c.left >= r.right) continue;
      const edges = {
        firstRow: c.top === r.top,
        lastRow: c.top + c.rowspan >= r.bottom,
        firstCol: c.left === r.left,
        lastCol: c.left + c.colspan >= r.right,
      };
      const sides = applyBorderPreset(decodeBorders(c.node.attrs.borders), preset, edges)!;
      const attrs: Record<string, unknown> = { ...c.node.attrs, borders: sides.map((b) => (b ? '1' : '0')).join('') };
      if (opts.color) attrs.borderColor = opts.color;
      if (typeof opts.width === 'number' && Number.isFinite(opts.width) && opts.width >= 0) attrs.borderW = opts.width;
      const pos = r.start + grid.map.map[c.top * grid.map.width + c.left];
      tr.setNodeMarkup(pos, undefined, attrs);
    }
    dispatch(tr);
    return true;
  };
}

/** Sets the alignment ("left", "center", "right") of the table around the cursor. */
export function alignTable(align: string): TableCommand {
  return (state, dispatch) => {
    const at = tableAround(state.selection.$from);
    if (!at) return false;
    if (dispatch) dispatch(state.tr.setNodeMarkup(at.pos, undefined, { ...at.table.attrs, align }));
    return true;
  };
}

/** The label of a new table's header cell for a column (counted from 1). */
export const headerCellText = (col: number) => `列${col}`;

/** Inserts a rows × cols table in place of the selection; its first row holds header cells labelled by column. */
export function insertTable(rows: number, cols: number): TableCommand {
  return (state, dispatch) => {
    if (!(Number.isInteger(rows) && Number.isInteger(cols) && rows > 0 && cols > 0)) return false;
    if (dispatch) {
      const { table_row: rowType, table: tableType, paragraph } = state.schema.nodes;
      const rowNodes: PMNode[] = [];
      for (let r = 0; r < rows; r++) {
        const cells: PMNode[] = [];
        for (let c = 0; c < cols; c++) {
          cells.push(newCell(state, r === 0, null, r === 0 ? paragraph.create(null, state.schema.text(headerCellText(c + 1))) : undefined));
        }
        rowNodes.push(rowType.create(null, cells));
      }
      const table = tableType.create(null, rowNodes);
      const tr = state.tr.replaceSelectionWith(table);
      // The cursor goes to the end of the first header cell.
      let tablePos = -1;
      tr.doc.descendants((n, pos) => {
        if (n === table) tablePos = pos;
        return tablePos < 0 && !n.isTextblock;
      });
      if (tablePos >= 0) {
        const first = tr.doc.nodeAt(tablePos + 2)!;
        tr.setSelection(TextSelection.create(tr.doc, tablePos + 3 + first.content.size - 1));
      }
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

/**
 * The new order of a table's rows when rows `from`..`to` are dragged before the row
 * with index `target` (the row count means the end), or null when that is no move.
 */
export function movedRowOrder(count: number, from: number, to: number, target: number): number[] | null {
  if (from < 0 || to >= count || from > to || to - from + 1 >= count) return null;
  if (target < 0 || target > count || (target >= from && target <= to + 1)) return null;
  const moved: number[] = [];
  const rest: number[] = [];
  for (let i = 0; i < count; i++) (i >= from && i <= to ? moved : rest).push(i);
  const at = target > to ? target - moved.length : target;
  rest.splice(at, 0, ...moved);
  return rest;
}

/** Moves rows `from`..`to` of the table at `tablePos` before row `target`; null when refused (no move, or a cell spans a cut). */
export function moveRows(state: EditorState, tablePos: number, from: number, to: number, target: number): Transaction | null {
  const table = state.doc.nodeAt(tablePos);
  if (!table || table.type.spec.tableRole !== 'table') return null;
  const order = movedRowOrder(table.childCount, from, to, target);
  if (!order) return null;
  // A cell spanning across a cut would end up ragged, so such moves are refused.
  const cuts = [from, to + 1, target];
  if (gridOf(table).cells.some((c) => cuts.some((b) => c.top < b && c.top + c.rowspan > b))) return null;
  const rows = order.map((i) => table.child(i));
  const tr = state.tr.replaceWith(tablePos, tablePos + table.nodeSize, table.type.create(table.attrs, rows, table.marks));
  return tr;
}

/** Per-column widths after an auto-fit; `measured` holds the natural widths for "content". */
export function fitColumnWidths(mode: string, current: number[], contentWidth: number, measured?: number[] | null): number[] {
  const scale = (ws: number[]) => {
    const sum = ws.reduce((a, b) => a + b, 0);
    return ws.map((w) => Math.max(CELL_MIN_W, Math.round((w * contentWidth) / sum)));
  };
  if (mode === 'window') {
    const sum = current.reduce((a, b) => a + b, 0);
    if (sum <= 0 || !current.length) return current.slice();
    const out = scale(current);
    const newSum = out.reduce((a, b) => a + b, 0);
    out[out.length - 1] = Math.max(CELL_MIN_W, out[out.length - 1] + contentWidth - newSum);
    return out;
  }
  if (mode === 'content' && measured && measured.length === current.length) {
    const sum = measured.reduce((a, b) => a + b, 0);
    return sum > contentWidth ? scale(measured) : measured.slice();
  }
  return current.slice();
}

/** Writes per-column widths (grid columns; 0 or null = unknown) into every cell whose covered columns all have one. */
export function writeColumnWidths(tr: Transaction, tablePos: number, widths: (number | null)[]): Transaction {
  const table = tr.doc.nodeAt(tablePos);
  if (!table) return tr;
  const map = TableMap.get(table);
  const done = new Set<number>();
  for (const rel of map.map) {
    if (done.has(rel)) continue;
    done.add(rel);
    const rect = map.findCell(rel);
    const ws = widths.slice(rect.left, rect.right).map((w) => (typeof w === 'number' && w > 0 ? Math.max(CELL_MIN_W, Math.round(w)) : 0));
    if (ws.length !== rect.right - rect.left || ws.some((w) => w <= 0)) continue;
    const cell = table.nodeAt(rel)!;
    const cur = cell.attrs.colwidth;
    if (Array.isArray(cur) && cur.length === ws.length && cur.every((w, i) => w === ws[i])) continue;
    tr.setNodeMarkup(tablePos + 1 + rel, undefined, { ...cell.attrs, colwidth: ws });
  }
  return tr;
}

/** Sets a row's minimum height, kept at `min` or more (an automatic 0 is put back with `min` 0). */
export function writeRowHeight(tr: Transaction, tablePos: number, row: number, height: number, min = ROW_MIN_H): Transaction {
  const table = tr.doc.nodeAt(tablePos);
  if (!table || row < 0 || row >= table.childCount) return tr;
  let pos = tablePos + 1;
  for (let i = 0; i < row; i++) pos += table.child(i).nodeSize;
  const node = table.child(row);
  const h = Math.max(min, Math.round(height));
  if (node.attrs.height !== h) tr.setNodeMarkup(pos, undefined, { ...node.attrs, height: h });
  return tr;
}
