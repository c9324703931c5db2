// The formula editor's answer applied to the tree: a new formula replaces the
// selection; an edited one replaces the very node it was opened on. Either way
// the caret goes after it, never onto it or onto the block that follows.
import type { EditorState, Transaction } from 'prosemirror-state';
import { caretAfterBlock, insertBlock } from '../commands/insert';

export interface MathEditTarget {
  pos: number;
  fontSize: string;
}

export function mathInsertTransaction(state: EditorState, target: MathEditTarget | null, latex: string, inline: boolean, fontSize: string): Transaction | null {
  if (!latex.trim()) return null;
  // "默认" on an edited formula keeps the formula's own size.
  const size = fontSize || (target ? target.fontSize : '');
  const node = state.schema.nodes.math.create({ latex, inline, fontSize: size });
  if (target) {
    const old = state.doc.nodeAt(target.pos);
    if (old?.type.name !== 'math') return null;
    return caretAfterBlock(state.tr.replaceWith(target.pos, target.pos + old.nodeSize, node), node, target.pos, false);
  }
  return insertBlock(state, node);
}
