// Stand-ins for the table tools, behind their interfaces: border and row drags,
// row and column selection, the trailing paragraph, the table node view and
// the click bridge. Until the table tools take these slots, tables render from
// the schema and are edited through prosemirror-tables alone.
import { Plugin, PluginKey } from 'prosemirror-state';
import type { EditorView, NodeViewConstructor } from 'prosemirror-view';

const inert = (name: string) => new Plugin({ key: new PluginKey(name) });

export function createTableDragResizePlugin(_getZoom: () => number): Plugin {
  return inert('tableDragResize');
}

export function createTableRowColSelectPlugin(): Plugin {
  return inert('tableRowColSelect');
}

export function createTrailingParagraphPlugin(): Plugin {
  return inert('trailingParagraph');
}

/** The table node view; none yet, so tables render from the schema. */
export const DocTableView: NodeViewConstructor | null = null;

/** Installs the click bridge over the current view's tables; returns its clean-up. */
export function createTableClickBridge(_getView: () => EditorView | null): () => void {
  return () => {};
}

/** Starts dragging the selected rows from a pointer position. */
export function startRowDragSession(_view: EditorView, _x: number, _y: number): void {}
