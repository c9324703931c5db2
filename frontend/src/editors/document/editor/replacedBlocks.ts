// Which top-level blocks an edit replaced. Nodes are immutable and an edit
// rebuilds only the blocks it touched, so comparing two trees' blocks by
// identity from both ends finds them without reading any block: the lists
// drawn beside the text (matches, headings, comments, tracked marks) bring
// themselves up to date from those blocks alone.
import type { Node as PMNode } from 'prosemirror-model';

export interface ReplacedSpan {
  /** Index of the first block that differs (the same in both trees). */
  first: number;
  /** End (exclusive) of the differing blocks in the old tree, and in the new one. */
  endBefore: number;
  endAfter: number;
  /** Position of block `first` (the same in both trees). */
  from: number;
}

export function replacedSpan(before: PMNode, after: PMNode): ReplacedSpan {
  let first = 0;
  let from = 0;
  const n = Math.min(before.childCount, after.childCount);
  while (first < n && before.child(first) === after.child(first)) from += after.child(first++).nodeSize;
  let endBefore = before.childCount;
  let endAfter = after.childCount;
  while (endBefore > first && endAfter > first && before.child(endBefore - 1) === after.child(endAfter - 1)) {
    endBefore--;
    endAfter--;
  }
  return { first, endBefore, endAfter, from };
}
