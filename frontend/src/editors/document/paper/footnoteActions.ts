// What the buttons of a footnote on the paper do: copy its text, delete the
// note (its reference stays in the text). Editing a note opens the review
// tools' dialog, which hooks in through `edit`.
import type { EditorView } from 'prosemirror-view';
import type { FootnoteData } from './footnotes';
import type { FootnoteActions } from './PageContainer';

/** `current` gives the note as the tree holds it now (a note shown earlier may have moved since). */
export function footnoteActions(getView: () => EditorView | null, current: (note: FootnoteData) => FootnoteData | null = (n) => n): FootnoteActions {
  return {
    copy: (note) => {
      const text = `${note.num}. ${note.text}`;
      const fallback = () => {
        try {
          const area = document.createElement('textarea');
          area.value = text;
          area.style.position = 'fixed';
          area.style.opacity = '0';
          document.body.appendChild(area);
          area.select();
          document.execCommand('copy');
          area.remove();
        } catch {
          /* nothing to copy to */
        }
      };
      try {
        if (navigator.clipboard?.writeText) void navigator.clipboard.writeText(text).catch(fallback);
        else fallback();
      } catch {
        fallback();
      }
    },
    remove: (shown) => {
      const view = getView();
      const note = current(shown);
      if (!view || view.isDestroyed || !note) return;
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
