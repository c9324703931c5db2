// The proofing tools' pure parts: the live counts and the address the
// translate button opens.
import type { Node as PMNode } from 'prosemirror-model';

/** The document's text with a line break between blocks (what the counts read). */
export function blockText(doc: PMNode): string {
  const parts: string[] = [];
  doc.descendants((n) => {
    if (!n.isTextblock) return true;
    parts.push(n.textContent);
    return false;
  });
  return parts.join('\n');
}

export interface Counts {
  chars: number;
  words: number;
  sentences: number;
  paragraphs: number;
}

/** Characters of the joined text; words, sentences and paragraphs over the text with line breaks between blocks. */
export function wordCount(joined: string, lined: string): Counts {
  const words = lined.split(/\s+/).filter(Boolean).length;
  const sentences = lined.split(/[。！？.!?]+/).filter((s) => s.trim()).length;
  const paragraphs = lined.split('\n').filter((l) => l.trim()).length;
  return { chars: [...joined].length, words, sentences, paragraphs };
}

/** The outside translation page; only its `text` parameter is fixed. */
export const TRANSLATE_SITE = 'translate.google.com';
export const TRANSLATE_LIMIT = 500;

/** What translate sends: the selection, else the start of the document. */
export function translateText(selection: string, docText: string): string {
  return (selection.trim() ? selection : docText).slice(0, TRANSLATE_LIMIT);
}

export const translateUrl = (text: string) => `https://${TRANSLATE_SITE}/?sl=auto&tl=en&op=translate&text=${encodeURIComponent(text)}`;

/**
 * The spelling jump's target: for each word in list order, each text node's
 * first occurrence (ignoring case); the first one at or after `after`, else
 * the first in the document. The first word that occurs at all wins.
 */
export function spellTarget(doc: PMNode, words: readonly string[], after: number): { from: number; to: number } | null {
  for (const word of words) {
    if (!word) continue;
    const needle = word.toLowerCase();
    let first: { from: number; to: number } | null = null;
    let next: { from: number; to: number } | null = null;
    doc.descendants((node, pos) => {
      if (next) return false;
      if (!node.isText) return true;
      const at = (node.text ?? '').toLowerCase().indexOf(needle);
      if (at < 0) return false;
      const hit = { from: pos + at, to: pos + at + word.length };
      if (!first) first = hit;
      if (hit.from >= after) next = hit;
      return false;
    });
    const hit = next ?? first;
    if (hit) return hit;
  }
  return null;
}
