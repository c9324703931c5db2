// Stand-in for the ribbon's command switch, behind its interface: the commands
// the context menu and the font menus use. The ribbon's full set takes this
// slot.
import { toggleMark } from 'prosemirror-commands';
import { redo, undo } from 'prosemirror-history';
import type { MarkType } from 'prosemirror-model';
import type { EditorState, Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { copySelection, pasteClipboard } from '../editor/clipboard';

export interface CommandDeps {
  /** The clipboard could not be written: nothing was copied or cut. */
  onClipboardFailed: () => void;
}

const MARK_COMMANDS = ['bold', 'italic', 'underline', 'strikethrough', 'superscript', 'subscript'] as const;

/** Replaces a mark with one of new attributes over the selection, or in the stored marks at an empty selection; null removes it. */
export function setMark(state: EditorState, type: MarkType, attrs: Record<string, unknown> | null): Transaction {
  const { from, to, empty, $from } = state.selection;
  const tr = state.tr;
  if (empty) {
    const marks = type.removeFromSet(state.storedMarks ?? $from.marks());
    tr.setStoredMarks(attrs ? type.create(attrs).addToSet(marks) : marks);
    return tr;
  }
  tr.removeMark(from, to, type);
  if (attrs) tr.addMark(from, to, type.create(attrs));
  return tr;
}

/** Runs a named command on the view; false when the name is unknown. */
export function runCommand(view: EditorView, name: string, deps: CommandDeps, arg?: string): boolean {
  const { state } = view;
  const marks = state.schema.marks;
  if ((MARK_COMMANDS as readonly string[]).includes(name)) {
    toggleMark(marks[name])(state, view.dispatch);
    return true;
  }
  switch (name) {
    case 'undo':
      undo(state, view.dispatch);
      return true;
    case 'redo':
      redo(state, view.dispatch);
      return true;
    case 'copy':
    case 'cut': {
      const hadSelection = !state.selection.empty;
      void copySelection(view, name === 'cut').then((ok) => {
        if (!ok && hadSelection) deps.onClipboardFailed();
      });
      return true;
    }
    case 'paste':
      void pasteClipboard(view);
      return true;
    case 'setFont':
      view.dispatch(setMark(state, marks.fontFamily, arg ? { font: arg } : null));
      return true;
    case 'setFontSize':
      view.dispatch(setMark(state, marks.fontSize, arg ? { size: arg } : null));
      return true;
    default:
      return false;
  }
}
