// The proofing tools' pure parts: the live counts and the address the
// translate button opens.
import type { Node as PMNode } from 'prosemirror-model';
import { isSpace } from '../../../lib/whitespace';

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

const SPACE = /\s/;
const STOP = new Set(['。', '！', '？', '.', '!', '?']);

/**
 * Characters of the joined text; words (pieces between runs of white space),
 * sentences (non-empty pieces between runs of stops) and paragraphs
 * (non-empty lines) over the text with line breaks between blocks. One pass
 * over the text: a long document is counted without building arrays of it.
 */
export function wordCount(joined: string, lined: string): Counts {
  let words = 0;
  let sentences = 0;
  let paragraphs = 0;
  let inWord = false;
  let sentenceHasText = false;
  let lineHasText = false;
  for (const ch of lined) {
    const space = SPACE.test(ch);
    if (!space && !inWord) words++;
    inWord = !space;
    if (STOP.has(ch)) {
      if (sentenceHasText) sentences++;
      sentenceHasText = false;
    } else if (!space) sentenceHasText = true;
    if (ch === '\n') {
      if (lineHasText) paragraphs++;
      lineHasText = false;
    } else if (!space) lineHasText = true;
  }
  if (sentenceHasText) sentences++;
  if (lineHasText) paragraphs++;
  let chars = 0;
  for (const _ of joined) chars++;
  return { chars, words, sentences, paragraphs };
}

const STOP_CODES = new Set([...STOP].map((ch) => ch.charCodeAt(0)));

/** What one block adds to the counts; sentences may run on into the next block. */
interface BlockCounts {
  chars: number;
  words: number;
  paragraphs: number;
  /** Stops that ended a sentence after the block's first stop. */
  sentences: number;
  hasStop: boolean;
  /** Text before the first stop (all the text without a stop). */
  textFirst: boolean;
  /** Text after the last stop. */
  textLast: boolean;
}

function countBlock(text: string): BlockCounts {
  const out: BlockCounts = { chars: 0, words: 0, paragraphs: 0, sentences: 0, hasStop: false, textFirst: false, textLast: false };
  let inWord = false;
  let lineHasText = false;
  let sentenceHasText = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    // A surrogate pair is one character (neither space nor stop).
    if (c < 0xdc00 || c > 0xdfff || i === 0 || text.charCodeAt(i - 1) < 0xd800 || text.charCodeAt(i - 1) > 0xdbff) out.chars++;
    else continue;
    const space = isSpace(c);
    if (!space && !inWord) out.words++;
    inWord = !space;
    if (STOP_CODES.has(c)) {
      if (out.hasStop && sentenceHasText) out.sentences++;
      if (!out.hasStop) out.textFirst = sentenceHasText;
      out.hasStop = true;
      sentenceHasText = false;
    } else if (!space) sentenceHasText = true;
    if (c === 10) {
      if (lineHasText) out.paragraphs++;
      lineHasText = false;
    } else if (!space) lineHasText = true;
  }
  if (lineHasText) out.paragraphs++;
  if (out.hasStop) out.textLast = sentenceHasText;
  else out.textFirst = sentenceHasText;
  return out;
}

// Per text block node: a count after an edit reads only the blocks it changed.
const blockCounts = new WeakMap<PMNode, BlockCounts>();

function countOf(n: PMNode): BlockCounts {
  let b = blockCounts.get(n);
  if (!b) blockCounts.set(n, (b = countBlock(n.textContent)));
  return b;
}

/**
 * `wordCount` of the text of `nodes` (and of every text block inside them:
 * table cells, list items, text boxes, notes), counting each unchanged block
 * once for all. Review's counts and the status bar's are this one count.
 */
export function countNodes(nodes: Iterable<PMNode>): Counts {
  const total: Counts = { chars: 0, words: 0, sentences: 0, paragraphs: 0 };
  let pending = false;
  const visit = (n: PMNode) => {
    if (!n.isTextblock) return true;
    const b = countOf(n);
    total.chars += b.chars;
    total.words += b.words;
    total.paragraphs += b.paragraphs;
    if (b.hasStop) {
      total.sentences += (pending || b.textFirst ? 1 : 0) + b.sentences;
      pending = b.textLast;
    } else pending = pending || b.textFirst;
    return false;
  };
  for (const node of nodes) if (visit(node)) node.descendants(visit);
  if (pending) total.sentences++;
  return total;
}

/** `countNodes` of a whole document. */
export const countDocument = (doc: PMNode): Counts => countNodes(doc.children);

/**
 * Counts the text blocks of `doc`'s top-level blocks from index `from` that
 * have no count yet, until `now()` passes `deadline`; returns the index to go
 * on from (`doc.childCount` once every block is counted). The first count of
 * a long document then runs in slices between the user's keys instead of one
 * task of up to a tenth of a second; `countDocument` afterwards only adds.
 */
export function warmCounts(doc: PMNode, from: number, deadline: number, now: () => number = () => performance.now()): number {
  const warm = (n: PMNode) => {
    if (!n.isTextblock) return true;
    countOf(n);
    return false;
  };
  let i = from;
  while (i < doc.childCount) {
    const child = doc.child(i++);
    if (warm(child)) child.descendants(warm);
    if (i % 16 === 0 && now() >= deadline) break;
  }
  return i;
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
