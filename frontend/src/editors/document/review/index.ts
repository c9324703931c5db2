// The review tools as the editing core sees them: the plugins and view props
// it installs and the lists it derives after every transaction.
import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey } from 'prosemirror-state';
import { collectFootnoteParts, type FootnoteData } from '../paper/footnotes';
import { collectComments, type CommentData } from './notes';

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

// Per top-level block node: nodes are immutable, so a block an edit did not
// touch keeps its lists and a keystroke walks one block, not the tree.
const listsOfBlocks = new WeakMap<PMNode, BlockLists>();

function listsOfBlock(block: PMNode): BlockLists {
  let out = listsOfBlocks.get(block);
  if (!out) {
    out = { comments: [], refs: [], items: [] };
    collectComments(block, 1, out.comments);
    collectFootnoteParts(block, 1, out.refs, out.items);
    listsOfBlocks.set(block, out);
  }
  return out;
}

/** The footnotes and comments of a tree (as `extractFootnotes` and `extractComments` give them). */
export function deriveReviewLists(doc: PMNode): ReviewLists {
  const comments: CommentData[] = [];
  const footnotes: FootnoteData[] = [];
  const refs = new Map<number, number>();
  doc.forEach((block, offset) => {
    const l = listsOfBlock(block);
    for (const c of l.comments) comments.push({ ...c, pos: c.pos + offset });
    for (const [n, p] of l.refs) refs.set(n, p + offset);
    for (const it of l.items) footnotes.push({ ...it, sectionPos: it.sectionPos + offset });
  });
  for (const it of footnotes) it.refPos = refs.get(it.num) ?? -1;
  return { footnotes, comments };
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
