// "Edit style" of the context menu: the text box under the menu becomes a node selection.
import { NodeSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

/** Selects the text box drawn by the element, found from the position at its centre; false when there is none. */
export function selectTextBoxAt(view: EditorView, box: HTMLElement): boolean {
  const r = box.getBoundingClientRect();
  let pos = view.posAtCoords({ left: r.left + r.width / 2, top: r.top + r.height / 2 })?.inside ?? -1;
  if (pos < 0) {
    try {
      pos = view.posAtDOM(box, 0);
    } catch {
      return false;
    }
  }
  const $pos = view.state.doc.resolve(Math.max(0, Math.min(pos, view.state.doc.content.size)));
  for (let d = $pos.depth; d > 0; d--) {
    if ($pos.node(d).type.name === 'text_box') {
      view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, $pos.before(d))));
      view.focus();
      return true;
    }
  }
  const after = $pos.nodeAfter;
  if (after?.type.name === 'text_box') {
    view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, $pos.pos)));
    view.focus();
    return true;
  }
  return false;
}
