// The text handed to the host's spell check, with the way back from its
// offsets to document positions. Blocks are joined with "\n" and every inline
// atom (a line break, a picture, a formula, a note reference) counts as one
// blank, so the last word of a block never runs into the first of the next.
import type { Node as PMNode } from 'prosemirror-model';

export interface CheckText {
  /** The text, well-formed (a lone surrogate became U+FFFD, same length). */
  text: string;
  /** UTF-16 index where each segment begins, ascending. */
  starts: number[];
  /** The document position of each segment's first character; -1 for a block separator. */
  positions: number[];
  /** Whether the text holds characters of two UTF-16 units (code points and units differ after them). */
  astral: boolean;
}

export interface TextRange {
  from: number;
  to: number;
}

const ANY_SURROGATE = /[\uD800-\uDFFF]/;
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The text with every lone surrogate replaced by U+FFFD, as the host decodes it. */
export function toWellFormed(text: string): string {
  // Most texts hold no surrogate at all: one quick scan decides.
  return ANY_SURROGATE.test(text) ? text.replace(LONE_SURROGATE, '\uFFFD') : text;
}

const cache = new WeakMap<PMNode, CheckText>();

/** The check text of a tree and its position map. */
export function spellCheckText(doc: PMNode): CheckText {
  const hit = cache.get(doc);
  if (hit) return hit;
  const parts: string[] = [];
  const starts: number[] = [];
  const positions: number[] = [];
  let length = 0;
  let blocks = 0;
  const push = (s: string, pos: number) => {
    starts.push(length);
    positions.push(pos);
    parts.push(s);
    length += s.length;
  };
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    if (blocks++ > 0) push('\n', -1);
    node.forEach((child, offset) => {
      const at = pos + 1 + offset;
      if (child.isText) push(child.text ?? '', at);
      else push(' ', at);
    });
    return false;
  });
  const joined = parts.join('');
  const astral = ANY_SURROGATE.test(joined);
  const out = { text: astral ? toWellFormed(joined) : joined, starts, positions, astral };
  cache.set(doc, out);
  return out;
}

/** The document position of a UTF-16 index of the check text (an index inside a separator gives -1). */
export function positionAt(check: CheckText, index: number): number {
  const { starts, positions } = check;
  let lo = 0;
  let hi = starts.length - 1;
  if (hi < 0) return -1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= index) lo = mid;
    else hi = mid - 1;
  }
  const base = positions[lo];
  return base < 0 ? -1 : base + (index - starts[lo]);
}

/** The document range of a UTF-16 range of the check text; null when an end falls on a separator. */
export function rangeAt(check: CheckText, from: number, to: number): TextRange | null {
  if (to <= from) return null;
  const a = positionAt(check, from);
  const b = positionAt(check, to - 1);
  if (a < 0 || b < 0) return null;
  return { from: a, to: b + 1 };
}

/**
 * UTF-16 indexes of code-point offsets into a text (the host counts code
 * points: an emoji or a CJK Extension B character is one, two units here).
 * One pass over the text for all offsets; an offset past the end gives -1.
 */
export function unitIndexes(text: string, offsets: readonly number[]): Map<number, number> {
  const out = new Map<number, number>();
  const wanted = [...new Set(offsets)].sort((a, b) => a - b);
  if (!/[\uD800-\uDFFF]/.test(text)) {
    for (const o of wanted) out.set(o, o >= 0 && o <= text.length ? o : -1);
    return out;
  }
  let cp = 0;
  let unit = 0;
  let k = 0;
  while (k < wanted.length && wanted[k] < 0) out.set(wanted[k++], -1);
  while (k < wanted.length) {
    while (cp < wanted[k] && unit < text.length) {
      const c = text.charCodeAt(unit);
      unit += c >= 0xd800 && c <= 0xdbff && unit + 1 < text.length ? 2 : 1;
      cp++;
    }
    out.set(wanted[k], cp === wanted[k] ? unit : -1);
    k++;
  }
  return out;
}

// The host tokenizer's word characters: letters, digits, combining marks,
// apostrophes and hyphens, except the scripts written without spaces (their
// characters make words of their own).
const UNSPACED = '\\p{sc=Han}\\p{sc=Hiragana}\\p{sc=Katakana}\\p{sc=Hangul}\\p{sc=Bopomofo}';
const WORD_CHAR = new RegExp(`^(?![${UNSPACED}])[\\p{L}\\p{Nd}\\p{M}'\\-]$`, 'u');
const WORD_RUN = new RegExp(`(?:(?![${UNSPACED}])[\\p{L}\\p{Nd}\\p{M}'\\-])+`, 'gu');
const CJK = /[\u3400-\u4DBF\u4E00-\u9FFF\u{20000}-\u{2A6DF}]/u;

export const isWordChar = (ch: string) => WORD_CHAR.test(ch);
export const hasCJK = (word: string) => CJK.test(word);

const SYNTAX = /[.*+?^${}()|[\]\\/]/g;

/** The character ending just before a UTF-16 index and the one starting at it. */
function around(text: string, from: number, to: number): [string, string] {
  let before = '';
  if (from > 0) {
    const lo = text.charCodeAt(from - 1);
    before = lo >= 0xdc00 && lo <= 0xdfff && from > 1 ? text.slice(from - 2, from) : text[from - 1];
  }
  const cp = to < text.length ? text.codePointAt(to)! : -1;
  return [before, cp < 0 ? '' : String.fromCodePoint(cp)];
}

/** The word runs of a check text by their lower-case form, each with its UTF-16 ranges in order. */
export function wordIndex(text: string): Map<string, TextRange[]> {
  const index = new Map<string, TextRange[]>();
  WORD_RUN.lastIndex = 0;
  let m: RegExpExecArray | null;
  while ((m = WORD_RUN.exec(text))) {
    const key = m[0].toLowerCase();
    const list = index.get(key);
    const r = { from: m.index, to: m.index + m[0].length };
    if (list) list.push(r);
    else index.set(key, [r]);
  }
  return index;
}

/**
 * The whole-word occurrences of a word in a check text, ignoring case, as
 * UTF-16 ranges in order: no word character may touch an occurrence on either
 * side. Words with CJK characters match anywhere. `index` (from `wordIndex`)
 * answers words made only of word characters without a search.
 */
export function wordRanges(text: string, word: string, index?: Map<string, TextRange[]>): TextRange[] {
  if (!word) return [];
  const cjk = hasCJK(word);
  if (!cjk && index && [...word].every(isWordChar)) return index.get(word.toLowerCase()) ?? [];
  const re = new RegExp(word.replace(SYNTAX, '\\$&'), 'giu');
  const out: TextRange[] = [];
  let m: RegExpExecArray | null;
  while ((m = re.exec(text))) {
    if (!m[0].length) break;
    const from = m.index;
    const to = from + m[0].length;
    if (!cjk) {
      const [before, after] = around(text, from, to);
      if ((before && isWordChar(before)) || (after && isWordChar(after))) {
        // An occurrence inside a longer word: look again one character on.
        re.lastIndex = from + 1;
        continue;
      }
    }
    out.push({ from, to });
  }
  return out;
}
