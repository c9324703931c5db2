// A typed character at a caret is put into the document by the editor itself.
// Left to the browser, a long editable pays for the browser's own editing
// (the insertion, its input events, the selection it works out again) and
// then for the view reading the change back from the page, about a
// millisecond a key on a 300-page document. The text goes through the same
// text-input hooks (recording changes, input rules) as a read-back change.
// Compositions (input methods) and everything but a plain character at a
// caret stay with the browser and the view's own handling.
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

/** Handles a keypress that types one character at a caret; false leaves it to the browser. */
export function typeAtCaret(view: EditorView, event: KeyboardEvent): boolean {
  if (view.composing || event.isComposing || event.altKey || event.ctrlKey || event.metaKey) return false;
  const code = event.charCode;
  // Line breaks are the keymap's; code points past the first plane arrive otherwise.
  if (!code || code < 32 || code === 127 || code > 0xffff || (code >= 0xd800 && code <= 0xdfff)) return false;
  const sel = view.state.selection;
  if (!(sel instanceof TextSelection) || !sel.empty || !sel.$from.parent.inlineContent) return false;
  const text = String.fromCharCode(code);
  const { from, to } = sel;
  const deflt = () => view.state.tr.insertText(text, from, to).scrollIntoView();
  if (!view.someProp('handleTextInput', (f) => f(view, from, to, text, deflt))) view.dispatch(deflt());
  return true;
}
