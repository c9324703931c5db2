// The spelling panel's jump: selects the first occurrence of a word, ignoring
// case, scrolls to it and flashes its spelling marks.
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

const FLASH_MS = 1600;

export function jumpToWord(view: EditorView | null, word: string): boolean {
  try {
    if (!word || !view || view.isDestroyed) return false;
    const needle = word.toLowerCase();
    let found: { from: number; to: number } | null = null;
    view.state.doc.descendants((node, pos) => {
      if (found) return false;
      if (!node.isText) return true;
      const at = (node.text ?? '').toLowerCase().indexOf(needle);
      if (at >= 0) found = { from: pos + at, to: pos + at + word.length };
      return false;
    });
    if (!found) return false;
    const { from, to } = found;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, to)).scrollIntoView());
    view.focus();
    view.dom.querySelectorAll('.spell-error').forEach((el) => {
      if (!(el.textContent ?? '').toLowerCase().includes(needle)) return;
      el.classList.add('spell-jump-flash');
      setTimeout(() => el.classList.remove('spell-jump-flash'), FLASH_MS);
    });
    return true;
  } catch {
    return false;
  }
}
