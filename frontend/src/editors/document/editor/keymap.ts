// The editor's own keys, ahead of ProseMirror's base keymap.
import { chainCommands, createParagraphNear, liftEmptyBlock, newlineInCode, splitBlockAs, toggleMark } from 'prosemirror-commands';
import { redo, undo } from 'prosemirror-history';
import { keymap } from 'prosemirror-keymap';
import type { Node as PMNode, Schema } from 'prosemirror-model';
import { splitListItem } from 'prosemirror-schema-list';
import { Selection, TextSelection, type Command, type Plugin } from 'prosemirror-state';
import { goToCell } from '../tables/commands';
import { tableDepth } from './activeState';

/**
 * Splits a block; a new paragraph takes every attribute of the one it was split
 * from (alignment, indents, spacing, style, borders …). Other blocks split the
 * default way.
 */
export const splitKeepingFormat: Command = splitBlockAs((node: PMNode) =>
  node.type.name === 'paragraph' ? { type: node.type, attrs: node.attrs } : null,
);

/**
 * A split never copies the block `id`: a copied id sends contents jumps and
 * page numbers to the first copy. The new block goes without it, except when
 * the split was at the very start of a block: there the text moves down into
 * the new block and takes its id along.
 */
export function keepIdUnique(command: Command): Command {
  return (state, dispatch, view) => {
    const { $from, empty } = state.selection;
    const id = $from.parent.isTextblock ? $from.parent.attrs.id : '';
    if (!id || !dispatch) return command(state, dispatch, view);
    const atStart = empty && $from.parentOffset === 0 && $from.parent.content.size > 0;
    return command(
      state,
      (tr) => {
        const $cur = tr.selection.$from;
        const cur = $cur.parent;
        if ($cur.depth > 0 && cur.isTextblock && cur.attrs.id === id) {
          const curPos = $cur.before();
          const prev = Selection.findFrom(tr.doc.resolve(curPos), -1, true)?.$from;
          if (prev && prev.depth > 0 && prev.parent.attrs.id === id) {
            if (atStart) tr.setNodeMarkup(prev.before(), undefined, { ...prev.parent.attrs, id: '' });
            else tr.setNodeMarkup(curPos, undefined, { ...cur.attrs, id: '' });
          }
        }
        dispatch(tr);
      },
      view,
    );
  };
}

/** Escape in a table: the cursor goes right after the table; a final table gets an empty paragraph to hold it. */
export const leaveTable: Command = (state, dispatch) => {
  const { $from } = state.selection;
  const depth = tableDepth($from);
  if (depth < 0) return false;
  if (dispatch) {
    const after = $from.after(depth);
    const tr = state.tr;
    const next = tr.doc.resolve(after).nodeAfter;
    if (!next || !next.isTextblock) {
      const paragraph = state.schema.nodes.paragraph;
      const $after = tr.doc.resolve(after);
      if (next || !$after.parent.canReplaceWith($after.index(), $after.index(), paragraph)) {
        tr.setSelection(TextSelection.near(tr.doc.resolve(after), 1));
        dispatch(tr.scrollIntoView());
        return true;
      }
      tr.insert(after, paragraph.create());
    }
    tr.setSelection(TextSelection.create(tr.doc, after + 1));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

export interface KeymapHooks {
  /** Opens the find bar; false while there is none (the key then stays the web view's). */
  openFind: () => boolean;
}

export function editorKeymap(schema: Schema, hooks: KeymapHooks): Plugin {
  const openFind: Command = () => hooks.openFind();
  return keymap({
    'Mod-z': undo,
    'Mod-y': redo,
    'Mod-Shift-z': redo,
    'Mod-b': toggleMark(schema.marks.bold),
    'Mod-i': toggleMark(schema.marks.italic),
    'Mod-u': toggleMark(schema.marks.underline),
    'Mod-f': openFind,
    Escape: leaveTable,
    Tab: goToCell(1),
    'Shift-Tab': goToCell(-1),
    Enter: keepIdUnique(chainCommands(splitListItem(schema.nodes.list_item), newlineInCode, createParagraphNear, liftEmptyBlock, splitKeepingFormat)),
  });
}
