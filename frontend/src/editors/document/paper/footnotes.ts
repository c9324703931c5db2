// Footnotes as the paper layer shows them: read from the tree, and grouped by
// the page of the top-level block that holds each reference.
import type { Node as PMNode } from 'prosemirror-model';

export interface FootnoteData {
  num: number;
  text: string;
  /** Position of the footnote item. */
  sectionPos: number;
  /** Position of the reference with this number (the last one when several share it), −1 when none. */
  refPos: number;
}

const numOf = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 1);

export function extractFootnotes(doc: PMNode): FootnoteData[] {
  const refs: [number, number][] = [];
  const items: FootnoteData[] = [];
  collectFootnoteParts(doc, 0, refs, items);
  const last = new Map(refs);
  for (const it of items) it.refPos = last.get(it.num) ?? -1;
  return items;
}

/**
 * The references (number above 0, position) and items under a node, in
 * document order, positions counted from `base` (the position of the node's
 * content); the items' `refPos` is left for the caller.
 */
export function collectFootnoteParts(node: PMNode, base: number, refs: [number, number][], items: FootnoteData[]) {
  node.descendants((child, pos) => {
    if (child.type.name === 'footnote') {
      const n = numOf(child.attrs.num);
      if (n > 0) refs.push([n, base + pos]);
      return false;
    }
    if (child.type.name === 'footnote_item') {
      items.push({ num: numOf(child.attrs.num), text: child.textContent, sectionPos: base + pos, refPos: -1 });
      return false;
    }
    return true;
  });
}

// Per tree: the window, the pagination's readings and the footnotes all ask for the same tree's starts after an edit.
const startsOf = new WeakMap<PMNode, readonly number[]>();

/** The start position of every top-level block, in order. */
export function blockStarts(doc: PMNode): readonly number[] {
  let out = startsOf.get(doc);
  if (!out) {
    const list: number[] = [];
    doc.forEach((_n, offset) => list.push(offset));
    startsOf.set(doc, (out = list));
  }
  return out;
}

/** The index of the last top-level block starting at or before `pos`, −1 before the first. */
export function blockIndexAt(starts: readonly number[], pos: number): number {
  let lo = 0;
  let hi = starts.length - 1;
  let at = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid] <= pos) {
      at = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return at;
}

/**
 * Notes by page (from 0): a note goes to the page of the last top-level block
 * starting at or before its reference; notes without a reference are left out.
 */
export function footnotesByPage(notes: readonly FootnoteData[], starts: readonly number[], blockPages: readonly number[]): Map<number, FootnoteData[]> {
  const out = new Map<number, FootnoteData[]>();
  for (const n of notes) {
    if (n.refPos < 0) continue;
    const at = blockIndexAt(starts, n.refPos);
    const page = at >= 0 ? (blockPages[at] ?? 0) : 0;
    const list = out.get(page);
    if (list) list.push(n);
    else out.set(page, [n]);
  }
  return out;
}

/** The top-level block of each note's reference (−1 without one): what places the notes on the pages. */
export const referenceBlocks = (notes: readonly FootnoteData[], starts: readonly number[]) => notes.map((n) => (n.refPos < 0 ? -1 : blockIndexAt(starts, n.refPos)));

/**
 * Whether two lists show the same: numbers, texts and the blocks holding the
 * references. Positions are left out, so typing before the notes, which
 * moves them all, redraws none.
 */
export const sameShownFootnotes = (a: readonly FootnoteData[], aBlocks: readonly number[], b: readonly FootnoteData[], bBlocks: readonly number[]) =>
  a.length === b.length && a.every((x, i) => x.num === b[i].num && x.text === b[i].text && aBlocks[i] === bBlocks[i]);

/** The note of a tree that a note shown earlier stands for now: same number and text, the nearest to where it was. */
export function currentFootnote(notes: readonly FootnoteData[], shown: FootnoteData): FootnoteData | null {
  let best: FootnoteData | null = null;
  for (const n of notes) {
    if (n.num !== shown.num || n.text !== shown.text) continue;
    if (!best || Math.abs(n.sectionPos - shown.sectionPos) < Math.abs(best.sectionPos - shown.sectionPos)) best = n;
  }
  return best;
}
