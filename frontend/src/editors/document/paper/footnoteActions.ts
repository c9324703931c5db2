// What the buttons of a footnote on the paper do: copy its text, delete the
// note (its reference stays in the text). Editing a note opens the review
// tools' dialog, which hooks in through `edit`.
import type { EditorView } from 'prosemirror-view';
import type { FootnoteActions } from './PageContainer';

export function footnoteActions(getView: () => EditorView | null): FootnoteActions {
  return {
    copy: (note) => {
      try {
        void navigator.clipboard?.writeText(note.text).catch(() => {});
      } catch {
        /* nothing to copy to */
      }
    },
    remove: (note) => {
      const view = getView();
      if (!view || view.isDestroyed) return;
      const { doc } = view.state;
      const item = doc.nodeAt(note.sectionPos);
      if (item?.type.name !== 'footnote_item') return;
      const $pos = doc.resolve(note.sectionPos);
      const section = $pos.parent;
      const tr = view.state.tr;
      // The last note takes its (then empty) section with it.
      if (section.type.name === 'footnote_section' && section.childCount === 1) tr.delete($pos.before(), $pos.after());
      else tr.delete(note.sectionPos, note.sectionPos + item.nodeSize);
      view.dispatch(tr);
    },
  };
}
