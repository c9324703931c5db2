// Blocks an edit rebuilt without changing their layout. A transaction that
// knows it (accepting an insertion only drops a mark that sets colour and
// underline: same text, same line breaks) names the old and the new block
// nodes; the pagination then keeps the old block's measured height, gap and
// lines for the new node instead of reading it from the page again, so an
// edit of hundreds of such blocks stays a partial reading.
import type { Node as PMNode } from 'prosemirror-model';
import type { Transaction } from 'prosemirror-state';
import type { MeasureCache } from './measure';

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

/**
 * Gives the new blocks of `doc` the readings of the blocks they replaced. A
 * block's gap depends on the block above it, so a reading moves over only
 * when the block above is the same, or its replacement: the blocks below a
 * kept one keep theirs too, and the rest is read as after any edit.
 */
export function carryLayout(cache: MeasureCache, doc: PMNode, pairs: KeptLayout, near?: { pairs: KeptLayout; guesses: Set<PMNode> }): void {
  const before = new Map<PMNode, PMNode>();
  for (const [old, next] of pairs) before.set(next, old);
  const guessed = new Set<PMNode>();
  for (const [old, next] of near?.pairs ?? []) {
    before.set(next, old);
    guessed.add(next);
  }
  let prev: PMNode | null = null;
  let prevSource: PMNode | null = null;
  doc.forEach((node) => {
    const source = before.get(node) ?? node;
    // A block kept as it was below a block kept as it was has its readings already.
    const g = source !== node || prev !== prevSource ? cache.geometry.get(source) : undefined;
    if (g && g.prev === prevSource) {
      cache.geometry.set(node, { ...g, prev });
      // A near block's lines are its own: they are read when a page break
      // needs them, first where the old block's lines started.
      if (guessed.has(node)) {
        near!.guesses.add(node);
        cache.replaced.set(node, source);
      }
      else if (source !== node) cache.copyLines(source, node);
    }
    prev = node;
    prevSource = source;
  });
}
