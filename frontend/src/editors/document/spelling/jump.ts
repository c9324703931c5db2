// The spelling panel's jump: selects the first whole-word occurrence of a
// word, ignoring case, scrolls to it and flashes its spelling marks.
import { TextSelection } from 'prosemirror-state';
import type { Node as PMNode } from 'prosemirror-model';
import type { EditorView } from 'prosemirror-view';
import { rangeAt, spellCheckText, wordRanges, type TextRange } from './checkText';

const FLASH_MS = 1600;

/** The document ranges of a word's whole-word occurrences, in document order. */
export function wordOccurrences(doc: PMNode, word: string): TextRange[] {
  const check = spellCheckText(doc);
  const out: TextRange[] = [];
  for (const r of wordRanges(check.text, word)) {
    const range = rangeAt(check, r.from, r.to);
    if (range) out.push(range);
  }
  return out;
}

/**
 * The Review tab's jump over a list: for each reported word in list order,
 * its first whole-word occurrence at or after `after`, else its first in the
 * document; the first word that occurs gives the range (null when none does).
 */
export function nextErrorRange(doc: PMNode, words: readonly string[], after: number): TextRange | null {
  for (const word of words) {
    const all = wordOccurrences(doc, word);
    if (!all.length) continue;
    return all.find((r) => r.from >= after) ?? all[0];
  }
  return null;
}

export function jumpToWord(view: EditorView | null, word: string): boolean {
  try {
    if (!word || !view || view.isDestroyed) return false;
    const found = wordOccurrences(view.state.doc, word)[0];
    if (!found) return false;
    const { from, to } = found;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, to)).scrollIntoView());
    view.focus();
    view.dom.querySelectorAll('.spell-error').forEach((el) => {
      const at = view.posAtDOM(el, 0);
      if (at < from || at >= to) return;
      el.classList.add('spell-jump-flash');
      setTimeout(() => el.classList.remove('spell-jump-flash'), FLASH_MS);
    });
    return true;
  } catch {
    return false;
  }
}
