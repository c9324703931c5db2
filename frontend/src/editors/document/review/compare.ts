// Comparison by paragraph text: which paragraphs one side has and the other
// lacks (plain set membership), and the highlighting of them in a view.
import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';

/** The trimmed text of every text block, non-empty ones only, containers searched through. */
export function collectParagraphTexts(doc: PMNode): string[] {
  const out: string[] = [];
  doc.descendants((node) => {
    if (!node.isTextblock) return true;
    const text = node.textContent.trim();
    if (text) out.push(text);
    return false;
  });
  return out;
}

export interface DiffSets {
  added: Set<string>;
  deleted: Set<string>;
}

/** Added: the target's texts the editor lacks; deleted: the editor's texts the target lacks. */
export function computeDiffSets(mine: readonly string[], target: readonly string[]): DiffSets {
  const a = new Set(mine);
  const b = new Set(target);
  return { added: new Set(target.filter((t) => !a.has(t))), deleted: new Set(mine.filter((t) => !b.has(t))) };
}

export const DIFF_UPDATE = 'diffUpdate';

function decorate(doc: PMNode, texts: ReadonlySet<string>, cls: string): DecorationSet {
  if (!texts.size) return DecorationSet.empty;
  const decos: Decoration[] = [];
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    if (texts.has(node.textContent.trim())) decos.push(Decoration.node(pos, pos + node.nodeSize, { class: cls }));
    return false;
  });
  return DecorationSet.create(doc, decos);
}

/** Highlights the text blocks whose text is in the set; redrawn on a `diffUpdate` transaction. */
export function diffDecorationPlugin(getTexts: () => ReadonlySet<string>, cls = 'diff-del'): Plugin {
  const key = new PluginKey(`diffDecoration-${cls}`);
  return new Plugin({
    key,
    state: {
      init: (_c, state) => decorate(state.doc, getTexts(), cls),
      apply: (tr, old, _o, state) => (tr.getMeta(DIFF_UPDATE) || tr.docChanged ? (getTexts().size ? decorate(state.doc, getTexts(), cls) : DecorationSet.empty) : old),
    },
    props: { decorations: (state) => key.getState(state) as DecorationSet },
  });
}

/** The last segment of a path, after the last "/" or "\". */
export const fileNameOf = (path: string) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
