// Readings moved from the blocks an edit replaced to the blocks that replaced
// them, when the transaction names them (see editor/layoutHints.ts).
import type { Node as PMNode } from 'prosemirror-model';
import type { KeptLayout } from '../editor/layoutHints';
import type { MeasureCache } from './measure';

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
