// What the editor's features hand the pagination without the pagination
// knowing them (it imports no feature module):
// - blocks an edit rebuilt without changing their layout, named on the
//   transaction (accepting an insertion only drops a mark that sets colour and
//   underline: same text, same line breaks), so the pagination keeps the old
//   block's measured height, gap and lines for the new node instead of
//   reading it from the page again, and an edit of hundreds of such blocks
//   stays a partial reading;
// - a position a plugin's state wants kept rendered (the find bar's active
//   match), which the window of rendered blocks asks of every plugin whose
//   spec gives `keepInView`.
import type { Node as PMNode } from 'prosemirror-model';
import type { EditorState, Transaction } from 'prosemirror-state';

/** Pairs of top-level blocks: the one before the transaction and the one that replaced it. */
export type KeptLayout = readonly (readonly [before: PMNode, after: PMNode])[];

const KEPT_LAYOUT = 'paginationKeptLayout';
const NEAR_LAYOUT = 'paginationNearLayout';

/**
 * Names blocks of a transaction whose layout is that of the blocks they
 * replaced and, as `near`, blocks whose layout is probably close to it (a
 * paragraph that lost a few words). A near block far from the view stands in
 * at its old block's height until it is read, a few at a time after the edit
 * has been drawn; one in the view is read at once.
 */
export function keepLayout(tr: Transaction, pairs: KeptLayout, near: KeptLayout = []): Transaction {
  if (near.length) tr.setMeta(NEAR_LAYOUT, near);
  return pairs.length ? tr.setMeta(KEPT_LAYOUT, pairs) : tr;
}

const pairsOf = (tr: Transaction, key: string) => {
  const pairs = tr.getMeta(key) as KeptLayout | undefined;
  return Array.isArray(pairs) && pairs.length ? pairs : undefined;
};

export const keptLayoutOf = (tr: Transaction): KeptLayout | undefined => pairsOf(tr, KEPT_LAYOUT);
export const nearLayoutOf = (tr: Transaction): KeptLayout | undefined => pairsOf(tr, NEAR_LAYOUT);

/** A plugin spec's field: the document position its state wants kept rendered, -1 for none. */
export interface KeepsInView {
  keepInView?: (state: EditorState) => number;
}

/** The first position a plugin of `state` wants kept rendered, -1 when none does. */
export function keptInView(state: EditorState): number {
  for (const p of state.plugins) {
    const ask = (p.spec as KeepsInView).keepInView;
    if (!ask) continue;
    const at = ask(state);
    if (at >= 0) return at;
  }
  return -1;
}
