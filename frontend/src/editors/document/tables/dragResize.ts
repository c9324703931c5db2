// Dragging table borders to set column widths and row heights, and dragging
// selected rows to move them. Frames of a drag are written outside the undo
// history; the release writes the result as one recorded step whose undo
// brings back the values from before the drag.
import { Plugin, PluginKey, type Transaction } from 'prosemirror-state';
import { CellSelection, TableMap } from 'prosemirror-tables';
import type { EditorView } from 'prosemirror-view';
import { CELL_MIN_W, EDGE_TOLERANCE, ROW_MIN_H, moveRows, tableAround, writeColumnWidths, writeRowHeight } from './commands';
import { rowsOf, tablePosOfWrapper, wrapperOf } from './dom';
import { gridColumnWidths } from './grid';

const ARM_DISTANCE = 5;

interface Boundaries {
  table: HTMLTableElement;
  /** Index of the nearest column edge (0 = left edge, k = right edge of the k-th first-row cell), or -1. */
  col: number;
  colDist: number;
  /** Index of the nearest row edge (0 = top, k = bottom of row k − 1), or -1. */
  row: number;
  rowDist: number;
}

/** The nearest column and row borders within reach of a point over a table element, in layout pixels. */
export function bordersNear(table: HTMLTableElement, clientX: number, clientY: number, zoom: number): Boundaries {
  const z = Math.max(0.1, zoom);
  const rect = table.getBoundingClientRect();
  const x = (clientX - rect.left) / z;
  const y = (clientY - rect.top) / z;
  const rows = rowsOf(table);
  const colEdges = [0, ...(rows[0] ? Array.from(rows[0].cells).map((c) => (c.getBoundingClientRect().right - rect.left) / z) : [])];
  const rowEdges = [0, ...rows.map((r) => (r.getBoundingClientRect().bottom - rect.top) / z)];
  const nearest = (edges: number[], v: number) => {
    let best = -1;
    let dist = Infinity;
    edges.forEach((e, i) => {
      const d = Math.abs(e - v);
      if (d <= EDGE_TOLERANCE && d < dist) {
        best = i;
        dist = d;
      }
    });
    return [best, dist] as const;
  };
  const [col, colDist] = nearest(colEdges, x);
  const [row, rowDist] = nearest(rowEdges, y);
  return { table, col, colDist, row, rowDist };
}

interface DragBase {
  view: EditorView;
  tablePos: number;
  table: HTMLTableElement;
  moved: boolean;
  frame: number | null;
}
interface ColumnDrag extends DragBase {
  kind: 'column';
  widths: (number | null)[];
  boundary: number;
  startX: number;
  pending: number[] | null;
  /** Every cell's `colwidth` before the drag, by position inside the table. */
  before: Map<number, unknown>;
}
interface RowDrag extends DragBase {
  kind: 'row';
  row: number;
  base: number;
  startY: number;
  pending: number | null;
  before: number;
}
type Drag = ColumnDrag | RowDrag;

/** Column widths after moving grid boundary `b` (0 = left edge, `cols` = right edge) by dx layout px. */
export function draggedWidths(widths: (number | null)[], b: number, dx: number): number[] {
  const w = widths.map((v) => v ?? 0);
  const or24 = (v: number) => (v > 0 ? v : CELL_MIN_W);
  if (b <= 0) w[0] = Math.max(CELL_MIN_W, or24(w[0]) - dx);
  else if (b >= w.length) w[w.length - 1] = Math.max(CELL_MIN_W, or24(w[w.length - 1]) + dx);
  else {
    w[b - 1] = Math.max(CELL_MIN_W, or24(w[b - 1]) + dx);
    w[b] = Math.max(CELL_MIN_W, or24(w[b]) - dx);
  }
  return w;
}

const quiet = (tr: Transaction) => tr.setMeta('addToHistory', false);

function cellWidthsOf(view: EditorView, tablePos: number): Map<number, unknown> {
  const out = new Map<number, unknown>();
  const table = view.state.doc.nodeAt(tablePos);
  table?.descendants((node, pos) => {
    if (node.type.spec.tableRole === 'cell') out.set(pos, node.attrs.colwidth);
    return node.type.spec.tableRole === 'row';
  });
  return out;
}

function restoreCellWidths(tr: Transaction, tablePos: number, before: Map<number, unknown>): Transaction {
  for (const [rel, colwidth] of before) {
    const cell = tr.doc.nodeAt(tablePos + 1 + rel);
    if (cell && cell.type.spec.tableRole === 'cell' && cell.attrs.colwidth !== colwidth) {
      tr.setNodeMarkup(tablePos + 1 + rel, undefined, { ...cell.attrs, colwidth });
    }
  }
  return tr;
}

function setPageDragging(kind: 'column' | 'row' | null) {
  const s = document.body.style;
  s.cursor = kind === 'column' ? 'col-resize' : kind === 'row' ? 'row-resize' : '';
  s.userSelect = kind ? 'none' : '';
  s.webkitUserSelect = kind ? 'none' : '';
}

export function createTableDragResizePlugin(getZoom: () => number): Plugin {
  let drag: Drag | null = null;
  let hovered: HTMLTableElement | null = null;
  const zoom = () => Math.max(0.1, getZoom() || 1);

  const write = (d: Drag, history: boolean) => {
    if (d.view.isDestroyed) return;
    const tr = d.view.state.tr;
    if (d.kind === 'column' && d.pending) writeColumnWidths(tr, d.tablePos, d.pending);
    if (d.kind === 'row' && d.pending !== null) writeRowHeight(tr, d.tablePos, d.row, d.pending);
    if (!tr.docChanged) return;
    d.view.dispatch(history ? tr : quiet(tr));
  };

  const onMove = (e: MouseEvent) => {
    const d = drag;
    if (!d) return;
    // Nothing else turns the drag's moves into a selection.
    e.stopPropagation();
    if (d.kind === 'column') d.pending = draggedWidths(d.widths, d.boundary, (e.clientX - d.startX) / zoom());
    else d.pending = Math.max(ROW_MIN_H, Math.round(d.base + (e.clientY - d.startY) / zoom()));
    d.moved = true;
    if (d.frame === null) {
      d.frame = requestAnimationFrame(() => {
        d.frame = null;
        if (drag === d) write(d, false);
      });
    }
  };

  const onUp = () => {
    const d = drag;
    if (!d) return;
    drag = null;
    window.removeEventListener('mousemove', onMove, true);
    window.removeEventListener('mouseup', onUp, true);
    setPageDragging(null);
    if (d.frame !== null) cancelAnimationFrame(d.frame);
    if (!d.moved || d.view.isDestroyed) return;
    // Put back the values from before the drag outside the history, so the
    // recorded step below undoes to them rather than to the last frame.
    const back = d.view.state.tr;
    if (d.kind === 'column') restoreCellWidths(back, d.tablePos, d.before);
    else writeRowHeightExact(back, d.tablePos, d.row, d.before);
    if (back.docChanged) d.view.dispatch(quiet(back));
    write(d, true);
  };

  const startDrag = (d: Drag) => {
    drag = d;
    setPageDragging(d.kind);
    window.addEventListener('mousemove', onMove, true);
    window.addEventListener('mouseup', onUp, true);
  };

  return new Plugin({
    key: new PluginKey('tableDragResize'),
    props: {
      handleDOMEvents: {
        mousemove(view, e) {
          if (drag) return false;
          const cell = (e.target as Element | null)?.closest?.('td, th');
          const table = cell?.closest('table') as HTMLTableElement | null;
          if (!table || !view.dom.contains(table)) {
            if (hovered) hovered.style.cursor = '';
            hovered = null;
            return false;
          }
          if (hovered && hovered !== table) hovered.style.cursor = '';
          hovered = table;
          const b = bordersNear(table, e.clientX, e.clientY, zoom());
          table.style.cursor = b.col >= 0 ? 'col-resize' : b.row >= 0 ? 'row-resize' : '';
          return false;
        },
        mousedown(view, e) {
          if (drag || e.button !== 0) return false;
          const cell = (e.target as Element | null)?.closest?.('td, th') as HTMLTableCellElement | null;
          const table = cell?.closest('table') as HTMLTableElement | null;
          if (!cell || !table || !view.dom.contains(table)) return false;
          const sel = view.state.selection;
          if (sel instanceof CellSelection) {
            const rowIndex = rowsOf(table).indexOf(cell.parentElement as HTMLTableRowElement);
            const at = tableAround(sel.$anchorCell);
            if (at && rowIndex >= 0 && wrapperOf(table) === view.nodeDOM(at.pos)) {
              const map = TableMap.get(at.table);
              const a = map.findCell(sel.$anchorCell.pos - at.start);
              const h = map.findCell(sel.$headCell.pos - at.start);
              if (rowIndex >= Math.min(a.top, h.top) && rowIndex <= Math.max(a.bottom, h.bottom) - 1) {
                e.preventDefault();
                startRowDragSession(view, e.clientX, e.clientY);
                return true;
              }
            }
          }
          const z = zoom();
          const b = bordersNear(table, e.clientX, e.clientY, z);
          const useCol = b.col >= 0 && (b.row <= 0 || b.colDist <= b.rowDist);
          const useRow = !useCol && b.row > 0;
          if (!useCol && !useRow) return false;
          const wrapper = wrapperOf(table);
          const tablePos = wrapper ? tablePosOfWrapper(view, wrapper) : -1;
          if (tablePos < 0) return false;
          e.preventDefault();
          if (useCol) {
            const firstRow = rowsOf(table)[0];
            const cells = Array.from(firstRow.cells);
            let boundary = 0;
            for (let i = 0; i < b.col; i++) boundary += cells[i].colSpan || 1;
            let node = view.state.doc.nodeAt(tablePos)!;
            const first = node.firstChild!;
            let anyWidth = false;
            first.forEach((c) => {
              if (Array.isArray(c.attrs.colwidth) && c.attrs.colwidth.some((w: number) => w > 0)) anyWidth = true;
            });
            if (!anyWidth) {
              // The first drag on an automatic table fixes the widths it renders at, outside the history.
              const widths: number[] = [];
              cells.forEach((c) => {
                const span = c.colSpan || 1;
                const w = Math.max(CELL_MIN_W, Math.round(c.getBoundingClientRect().width / z));
                for (let i = 0; i < span; i++) widths.push(Math.max(CELL_MIN_W, Math.round(w / span)));
              });
              const tr = writeColumnWidths(view.state.tr, tablePos, widths);
              if (tr.docChanged) view.dispatch(quiet(tr));
              node = view.state.doc.nodeAt(tablePos)!;
            }
            startDrag({
              kind: 'column',
              view,
              tablePos,
              table,
              moved: false,
              frame: null,
              widths: gridColumnWidths(node),
              boundary,
              startX: e.clientX,
              pending: null,
              before: cellWidthsOf(view, tablePos),
            });
          } else {
            const rowIndex = b.row - 1;
            const rowEl = rowsOf(table)[rowIndex];
            const node = view.state.doc.nodeAt(tablePos)!;
            startDrag({
              kind: 'row',
              view,
              tablePos,
              table,
              moved: false,
              frame: null,
              row: rowIndex,
              base: rowEl.getBoundingClientRect().height / z,
              startY: e.clientY,
              pending: null,
              before: node.child(rowIndex)?.attrs.height ?? 0,
            });
          }
          return true;
        },
      },
    },
    view: () => ({
      destroy() {
        if (drag) onUp();
      },
    }),
  });
}

// The earlier height may be 0 (automatic), below the drag minimum.
function writeRowHeightExact(tr: Transaction, tablePos: number, row: number, height: number): Transaction {
  const table = tr.doc.nodeAt(tablePos);
  if (!table || row >= table.childCount) return tr;
  let pos = tablePos + 1;
  for (let i = 0; i < row; i++) pos += table.child(i).nodeSize;
  const node = table.child(row);
  if (node.attrs.height !== height) tr.setNodeMarkup(pos, undefined, { ...node.attrs, height });
  return tr;
}

/** Starts moving the rows of the current cell selection with the pointer; true when a session started. */
export function startRowDragSession(view: EditorView, x: number, y: number): boolean {
  const sel = view.state.selection;
  if (!(sel instanceof CellSelection)) return false;
  const at = tableAround(sel.$anchorCell);
  if (!at || at.table.childCount < 2) return false;
  const map = TableMap.get(at.table);
  const a = map.findCell(sel.$anchorCell.pos - at.start).top;
  const h = map.findCell(sel.$headCell.pos - at.start).top;
  const from = Math.min(a, h);
  const to = Math.max(a, h);
  if (from === 0 && to === at.table.childCount - 1) return false;
  const host = view.dom.parentElement;
  if (!host) return false;
  const tablePos = at.pos;
  const rowCount = at.table.childCount;
  const indicator = document.createElement('div');
  indicator.className = 'pm-row-move-indicator';
  indicator.style.display = 'none';
  host.appendChild(indicator);
  let armed = false;
  let target = -1;
  const zoom = () => {
    const z = window.__docZoom;
    return typeof z === 'number' && z > 0.1 ? z : 1;
  };

  const liveRows = (): HTMLTableRowElement[] => {
    const wrapper = view.isDestroyed ? null : (view.nodeDOM(tablePos) as HTMLElement | null);
    const table = wrapper?.querySelector?.(':scope > table') as HTMLTableElement | null;
    return table ? rowsOf(table) : [];
  };

  const onMove = (e: MouseEvent) => {
    e.stopPropagation();
    if (!armed && Math.abs(e.clientX - x) < ARM_DISTANCE && Math.abs(e.clientY - y) < ARM_DISTANCE) return;
    armed = true;
    const rows = liveRows();
    if (!rows.length) return;
    const rects = rows.map((r) => r.getBoundingClientRect());
    const on = rects.findIndex((r) => e.clientY >= r.top && e.clientY <= r.bottom);
    if (on >= 0) target = e.clientY < rects[on].top + rects[on].height / 2 ? on : on + 1;
    else {
      const last = rects[rects.length - 1];
      if (e.clientY < last.top + last.height / 2) {
        const i = rects.findIndex((r) => r.top + r.height / 2 > e.clientY);
        target = i >= 0 ? i : rows.length;
      } else target = rows.length;
    }
    const z = zoom();
    const hostRect = host.getBoundingClientRect();
    const wrapRect = (view.nodeDOM(tablePos) as HTMLElement).getBoundingClientRect();
    const lineY = target === 0 ? rects[0].top : rects[target - 1].bottom;
    Object.assign(indicator.style, {
      display: 'block',
      left: `${(wrapRect.left - hostRect.left) / z}px`,
      top: `${(lineY - hostRect.top) / z - 1}px`,
      width: `${wrapRect.width / z}px`,
    });
  };

  const onUp = () => {
    window.removeEventListener('mousemove', onMove, true);
    window.removeEventListener('mouseup', onUp, true);
    indicator.remove();
    if (!armed || target < 0 || view.isDestroyed) return;
    try {
      if (view.state.doc.nodeAt(tablePos)?.childCount !== rowCount) return;
      const tr = moveRows(view.state, tablePos, from, to, target);
      if (!tr) return;
      view.dispatch(tr.scrollIntoView());
      view.focus();
    } catch {
      /* a failed move leaves the table as it was */
    }
  };

  window.addEventListener('mousemove', onMove, true);
  window.addEventListener('mouseup', onUp, true);
  return true;
}
