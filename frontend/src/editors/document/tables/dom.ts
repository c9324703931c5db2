// Finding tables, rows and cells of the editor's DOM by element or by point.
import type { EditorView } from 'prosemirror-view';

/** The document position of the table node whose view is `wrapper`, or -1. */
export function tablePosOfWrapper(view: EditorView, wrapper: Element): number {
  let found = -1;
  view.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.type.spec.tableRole === 'table' && view.nodeDOM(pos) === wrapper) found = pos;
    return !node.isTextblock;
  });
  return found;
}

/** The wrapper of a table element: its node view's outer element. */
export function wrapperOf(table: Element): HTMLElement | null {
  const w = table.parentElement;
  return w && w.classList.contains('tableWrapper') ? w : null;
}

/** The table element's own rows, nested tables left out. */
export function rowsOf(table: HTMLTableElement): HTMLTableRowElement[] {
  return Array.from(table.rows).filter((r) => r.closest('table') === table);
}

const contains = (r: DOMRect, x: number, y: number) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;

/** The first cell, over every row of every table in the editor, whose rectangle holds the point. */
export function cellAtPoint(view: EditorView, x: number, y: number): HTMLTableCellElement | null {
  for (const table of Array.from(view.dom.querySelectorAll<HTMLTableElement>('.tableWrapper > table'))) {
    if (!contains(table.getBoundingClientRect(), x, y)) continue;
    for (const row of rowsOf(table)) {
      for (const cell of Array.from(row.cells)) if (contains(cell.getBoundingClientRect(), x, y)) return innermostCell(cell, x, y);
    }
  }
  return null;
}

// A cell holding a nested table answers with the nested cell under the point.
function innermostCell(cell: HTMLTableCellElement, x: number, y: number): HTMLTableCellElement {
  for (const inner of Array.from(cell.querySelectorAll<HTMLTableCellElement>('td, th'))) {
    if (contains(inner.getBoundingClientRect(), x, y)) return innermostCell(inner, x, y);
  }
  return cell;
}
