// The review tools as the editing core sees them: the plugins and view props
// it installs and the lists it derives after every transaction.
import type { Fragment, Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey } from 'prosemirror-state';
import { collectFootnoteParts, type FootnoteData } from '../paper/footnotes';
import { collectComments, type CommentData } from './notes';
import { replacedSpan } from '../editor/replacedBlocks';

export { diffDecorationPlugin } from './compare';
export { trackChangesProps, trackRecorderPlugin } from './track';

export interface ReviewLists {
  footnotes: FootnoteData[];
  comments: CommentData[];
}

interface BlockLists {
  /** Positions relative to the block's start. */
  comments: CommentData[];
  refs: [num: number, pos: number][];
  items: FootnoteData[];
}

// Per top-level block's content: fragments are immutable, so a block an edit
// did not touch keeps its lists and a keystroke walks one block, not the tree.
// The lists come from the content alone, so a block given new attributes
// (heading ids for the contents) keeps them too.
const listsOfBlocks = new WeakMap<Fragment, BlockLists>();

function listsOfBlock(block: PMNode): BlockLists {
  let out = listsOfBlocks.get(block.content);
  if (!out) {
    out = { comments: [], refs: [], items: [] };
    collectComments(block, 1, out.comments);
    collectFootnoteParts(block, 1, out.refs, out.items);
    listsOfBlocks.set(block.content, out);
  }
  return out;
}

// What a list was made from: its tree, and the footnote references in it (number, position).
const madeFrom = new WeakMap<ReviewLists, { doc: PMNode; refs: [number, number][] }>();

/** The first index whose position is at or after `pos` (the list is in document order). */
function firstAtOrAfter<T>(list: readonly T[], pos: number, at: (x: T) => number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (at(list[mid]) < pos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The items of a list in document order after an edit that replaced the
 * blocks between `from` and `oldEnd` by `fresh`: those before stay as they
 * are, those after move by `delta`.
 */
function spliced<T>(list: readonly T[], from: number, oldEnd: number, fresh: T[], delta: number, at: (x: T) => number, moved: (x: T, by: number) => T): T[] {
  const a = firstAtOrAfter(list, from, at);
  const b = firstAtOrAfter(list, oldEnd, at);
  const out = list.slice(0, a);
  for (const x of fresh) out.push(x);
  for (let i = b; i < list.length; i++) out.push(delta ? moved(list[i], delta) : list[i]);
  return out;
}

/**
 * The footnotes and comments of a tree (as `extractFootnotes` and
 * `extractComments` give them). Given the lists of the tree before an edit,
 * only the blocks the edit replaced are read: the rest of the lists is
 * taken over, moved by the edit's change of size.
 */
export function deriveReviewLists(doc: PMNode, prev?: ReviewLists | null): ReviewLists {
  const was = prev ? madeFrom.get(prev) : undefined;
  let comments: CommentData[];
  let items: FootnoteData[];
  let refs: [number, number][];
  if (prev && was && was.doc !== doc) {
    const span = replacedSpan(was.doc, doc);
    let oldEnd = span.from;
    for (let i = span.first; i < span.endBefore; i++) oldEnd += was.doc.child(i).nodeSize;
    const freshComments: CommentData[] = [];
    const freshItems: FootnoteData[] = [];
    const freshRefs: [number, number][] = [];
    let at = span.from;
    // Index loops: an edit that renames many blocks (heading ids) walks
    // thousands of blocks here, most with empty lists.
    for (let i = span.first; i < span.endAfter; i++) {
      const block = doc.child(i);
      const { comments: cs, refs: rs, items: its } = listsOfBlock(block);
      for (let k = 0; k < cs.length; k++) freshComments.push({ ...cs[k], pos: cs[k].pos + at });
      for (let k = 0; k < rs.length; k++) freshRefs.push([rs[k][0], rs[k][1] + at]);
      for (let k = 0; k < its.length; k++) freshItems.push({ ...its[k], sectionPos: its[k].sectionPos + at });
      at += block.nodeSize;
    }
    const delta = at - oldEnd;
    comments = spliced(prev.comments, span.from, oldEnd, freshComments, delta, (c) => c.pos, (c, by) => ({ ...c, pos: c.pos + by }));
    refs = spliced(was.refs, span.from, oldEnd, freshRefs, delta, (r) => r[1], (r, by) => [r[0], r[1] + by]);
    items = spliced(prev.footnotes, span.from, oldEnd, freshItems, delta, (it) => it.sectionPos, (it, by) => ({ ...it, sectionPos: it.sectionPos + by }));
  } else {
    comments = [];
    items = [];
    refs = [];
    doc.forEach((block, offset) => {
      const l = listsOfBlock(block);
      for (const c of l.comments) comments.push({ ...c, pos: c.pos + offset });
      for (const [n, p] of l.refs) refs.push([n, p + offset]);
      for (const it of l.items) items.push({ ...it, sectionPos: it.sectionPos + offset });
    });
  }
  // When several references share a number the last one counts.
  const refAt = new Map<number, number>();
  for (const [n, p] of refs) refAt.set(n, p);
  const footnotes = items.map((it) => {
    const refPos = refAt.get(it.num) ?? -1;
    return it.refPos === refPos ? it : { ...it, refPos };
  });
  const lists = { footnotes, comments };
  madeFrom.set(lists, { doc, refs });
  return lists;
}

/**
 * The editing lock of a protected document: while it holds, the view is
 * read-only and every transaction that changes the document is refused,
 * whatever sent it. Transactions kept out of the history (loading, the
 * trailing paragraph, fix-ups) and those appended to an accepted one pass.
 */
export function protectLockPlugin(isLocked: () => boolean): Plugin {
  return new Plugin({
    key: new PluginKey('protectLock'),
    filterTransaction: (tr) =>
      !isLocked() || !tr.docChanged || tr.getMeta('addToHistory') === false || !!tr.getMeta('appendedTransaction'),
    props: { editable: () => !isLocked() },
  });
}
