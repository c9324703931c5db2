// The review tools as the editing core sees them: the plugins and view props
// it installs and the lists it derives after every transaction.
import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey } from 'prosemirror-state';
import { extractFootnotes, type FootnoteData } from '../paper/footnotes';
import { extractComments, type CommentData } from './notes';

export { diffDecorationPlugin } from './compare';
export { trackChangesProps, trackRecorderPlugin } from './track';

export interface ReviewLists {
  footnotes: FootnoteData[];
  comments: CommentData[];
}

/** The footnotes and comments of a tree. */
export function deriveReviewLists(doc: PMNode): ReviewLists {
  return { footnotes: extractFootnotes(doc), comments: extractComments(doc) };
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
