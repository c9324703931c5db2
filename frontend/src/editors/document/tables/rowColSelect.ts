// Selecting whole rows or columns by pressing near a table's left or top edge,
// and keeping an empty paragraph after a table that ends the document.
import type { ResolvedPos } from 'prosemirror-model';
import { Plugin, PluginKey, type EditorState, type Transaction } from 'prosemirror-state';
import { CellSelection, cellAround, inSameTable } from 'prosemirror-tables';
import type { EditorView } from 'prosemirror-view';
import { rowsOf } from './dom';

const EDGE_BAND = 6;

/** The resolved position before a cell element's node, or null. */
export function cellPosOfElement(view: EditorView, cell: Element): ResolvedPos | null {
  try {
    const $cell = cellAround(view.state.doc.resolve(view.posAtDOM(cell, 0)));
    if (!$cell) return null;
    return view.nodeDOM($cell.pos) === cell ? $cell : null;
  } catch {
    return null;
  }
}

/** Which edge band of its table a press on a cell lies in: "col" wins over "row". */
export function edgeBandAt(cell: HTMLTableCellElement, x: number, y: number): 'row' | 'col' | null {
  const row = cell.parentElement as HTMLTableRowElement;
  const table = row?.closest('table') as HTMLTableElement | null;
  if (!table) return null;
  const r = cell.getBoundingClientRect();
  const rows = rowsOf(table);
  if (rows[0] === row && y - r.top >= 0 && y - r.top < EDGE_BAND) return 'col';
  if (row.cells[0] === cell && x - r.left >= 0 && x - r.left < EDGE_BAND) return 'row';
  return null;
}

export function createTableRowColSelectPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey('tableRowColSelect'),
    props: {
      handleDOMEvents: {
        mousedown(view, e) {
          if (e.button !== 0) return false;
          const cell = (e.target as Element | null)?.closest?.('td, th') as HTMLTableCellElement | null;
          if (!cell || !view.dom.contains(cell)) return false;
          const band = edgeBandAt(cell, e.clientX, e.clientY);
          if (!band) return false;
          const $anchor = cellPosOfElement(view, cell);
          if (!$anchor) return false;
          e.preventDefault();
          const apply = (headEl: Element) => {
            try {
              const $head = cellPosOfElement(view, headEl);
              if (!$head || !inSameTable($anchor, $head)) return;
              const $a = view.state.doc.resolve($anchor.pos);
              const $h = view.state.doc.resolve($head.pos);
              const sel = band === 'col' ? CellSelection.colSelection($a, $h) : CellSelection.rowSelection($a, $h);
              if (!sel.eq(view.state.selection)) view.dispatch(view.state.tr.setSelection(sel).scrollIntoView());
            } catch {
              /* a pointer over another table leaves the selection */
            }
          };
          apply(cell);
          view.focus();
          const move = (ev: MouseEvent) => {
            // The tables module would turn the same move into a plain cell range.
            ev.stopPropagation();
            const over = document.elementsFromPoint(ev.clientX, ev.clientY).find((el) => el.matches('td, th') && view.dom.contains(el));
            if (over) apply(over);
          };
          const up = () => {
            window.removeEventListener('mousemove', move, true);
            window.removeEventListener('mouseup', up, true);
          };
          window.addEventListener('mousemove', move, true);
          window.addEventListener('mouseup', up, true);
          return true;
        },
      },
    },
  });
}

const ENDS_OK = new Set(['paragraph', 'text_box', 'footnote_section']);

function trailingParagraph(state: EditorState): Transaction | null {
  const last = state.doc.lastChild;
  if (last && ENDS_OK.has(last.type.name)) return null;
  const para = state.schema.nodes.paragraph;
  if (!para) return null;
  return state.tr.insert(state.doc.content.size, para.create()).setMeta('addToHistory', false);
}

export function createTrailingParagraphPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey('trailingParagraph'),
    appendTransaction: (_trs, _old, state) => trailingParagraph(state),
    // A loaded document arrives without a transaction: it gets its paragraph right after.
    view(view) {
      let queued = false;
      const check = () => {
        if (queued || !trailingParagraph(view.state)) return;
        queued = true;
        queueMicrotask(() => {
          queued = false;
          const tr = view.isDestroyed ? null : trailingParagraph(view.state);
          if (tr) view.dispatch(tr);
        });
      };
      check();
      return { update: check };
    },
  });
}
