// The editor's command switch: the ribbon, its panels and the context menu
// run commands by name through here.
import { setBlockType, toggleMark } from 'prosemirror-commands';
import { redo, undo } from 'prosemirror-history';
import { wrapInList } from 'prosemirror-schema-list';
import type { Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { copySelection, pasteClipboard } from '../editor/clipboard';
import { alignTable, insertTable } from '../tables/commands';
import {
  insertBookmark, insertFlowchart, insertHorizontalRule, insertLink, insertPageBreak, insertSymbol,
  insertTextBox, insertWordArt, setImageWrapMode, tableSizeAnswer, WORD_ART_PRESETS,
} from './insert';
import {
  bumpFontSize, clearFormat, clearTextColor, setCharSpacing, setFont, setFontSize, setHighlight, setTextColor,
} from './marks';
import {
  changeIndent, changeSpace, letterSpacingFromInput, officialTemplate, setParaAttr, toggleBorderAll, toggleBorderSide,
  toggleParaFlag, toggleRedBottom, type BorderSide,
} from './paragraph';

export interface CommandDeps {
  /** The clipboard could not be written: nothing was copied or cut. */
  onClipboardFailed: () => void;
  /** Asks the user; null when cancelled. */
  prompt?: (message: string, initial?: string) => string | null;
  toast?: (message: string) => void;
  t?: (key: string) => string;
}

export const defaultPrompt = (message: string, initial = '') =>
  typeof window !== 'undefined' && typeof window.prompt === 'function' ? window.prompt(message, initial) : null;

export const MARK_COMMANDS = ['bold', 'italic', 'underline', 'strikethrough', 'superscript', 'subscript'] as const;

/** Commands that leave the focus where it is (typing in a box keeps its focus). */
export const KEEPS_FOCUS = new Set(['setFontSize', 'letterSpacing']);

const run = (view: EditorView, tr: Transaction | null) => {
  if (tr) view.dispatch(tr);
  return true;
};

/** Runs a named command on the view; false when the name is unknown. */
export function runCommand(view: EditorView, name: string, given: CommandDeps, arg = ''): boolean {
  const deps: Required<CommandDeps> = {
    prompt: defaultPrompt,
    toast: () => undefined,
    t: (key) => key,
    ...given,
  };
  const { state } = view;
  const { marks, nodes } = state.schema;
  const [head, rest] = name.includes(':') ? [name.slice(0, name.indexOf(':')), name.slice(name.indexOf(':') + 1)] : [name, ''];
  if ((MARK_COMMANDS as readonly string[]).includes(name)) {
    toggleMark(marks[name])(state, view.dispatch);
    return true;
  }
  switch (head) {
    case 'paragraph':
      setBlockType(nodes.paragraph)(state, view.dispatch);
      return true;
    case 'h1':
    case 'h2':
    case 'h3':
      setBlockType(nodes.heading, { level: Number(name[1]) })(state, view.dispatch);
      return true;
    case 'bulletList':
      wrapInList(nodes.bullet_list)(state, view.dispatch);
      return true;
    case 'orderedList':
      wrapInList(nodes.ordered_list)(state, view.dispatch);
      return true;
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
    case 'clearFormat':
      return run(view, clearFormat(state));
    case 'pageBreak':
      return run(view, insertPageBreak(state, false));
    case 'pageBreakRestart':
      return run(view, insertPageBreak(state, true));
    case 'horizontalRule':
      return run(view, insertHorizontalRule(state));
    case 'textBox':
      return run(view, insertTextBox(state, deps.t('doc.textBoxDefault')));
    case 'shape':
      return run(view, insertTextBox(state, deps.t('doc.textBoxDefault'), rest));
    case 'imgWrapMode':
      return run(view, setImageWrapMode(state, rest));
    case 'tableAlignLeft':
    case 'tableAlignCenter':
    case 'tableAlignRight':
      alignTable(name.slice('tableAlign'.length).toLowerCase())(state, view.dispatch);
      return true;
    case 'bookmark': {
      const answer = deps.prompt(deps.t('doc.prompt.bookmark'), '');
      return run(view, answer ? insertBookmark(view.state, answer) : null);
    }
    case 'insertTable': {
      const rows = tableSizeAnswer(deps.prompt(deps.t('doc.prompt.rows'), '3'));
      const cols = tableSizeAnswer(deps.prompt(deps.t('doc.prompt.cols'), '3'));
      insertTable(rows, cols)(view.state, view.dispatch);
      return true;
    }
    case 'flowchart':
      return run(view, insertFlowchart(state, deps.t));
    case 'dropCap':
      return run(view, toggleParaFlag(state, 'dropCap'));
    case 'toggleRTL':
      return run(view, toggleParaFlag(state, 'rtl'));
    case 'setFont':
      return run(view, setFont(state, arg));
    case 'setFontSize':
      return run(view, setFontSize(state, arg));
    case 'bumpFontSize':
      return run(view, bumpFontSize(state, Number(arg) || 0));
    case 'setCharSpacing':
      return run(view, setCharSpacing(state, arg));
    case 'setTextColor':
      return run(view, setTextColor(state, arg));
    case 'clearTextColor':
      return run(view, clearTextColor(state));
    case 'setHighlight':
      return run(view, setHighlight(state, arg));
    case 'align':
      return run(view, setParaAttr(state, 'align', rest));
    case 'indentMore':
      return run(view, changeIndent(state, 1));
    case 'indentLess':
      return run(view, changeIndent(state, -1));
    case 'lineHeight':
      return run(view, setParaAttr(state, 'lineHeight', arg));
    case 'letterSpacing':
      return run(view, setParaAttr(state, 'letterSpacing', letterSpacingFromInput(arg)));
    case 'spaceBefore':
      return run(view, changeSpace(state, 'spaceBefore'));
    case 'spaceAfter':
      return run(view, changeSpace(state, 'spaceAfter'));
    case 'borderAll':
      return run(view, toggleBorderAll(state));
    case 'border':
      return run(view, toggleBorderSide(state, rest as BorderSide));
    case 'redBottom':
      return run(view, toggleRedBottom(state));
    case 'officialTemplate':
      return run(view, officialTemplate(state));
    case 'shading':
      return run(view, setParaAttr(state, 'shading', arg));
    case 'symbol':
      return run(view, insertSymbol(state, arg));
    case 'link': {
      const answer = deps.prompt('URL:', '');
      if (!answer || state.selection.empty) return true;
      const tr = insertLink(view.state, answer);
      if (!tr) deps.toast(deps.t('doc.linkRefused'));
      return run(view, tr);
    }
    case 'wordArt': {
      const preset = WORD_ART_PRESETS[Number(rest)];
      if (!preset) return true;
      const text = deps.prompt(deps.t('doc.prompt.wordArt'), '');
      return run(view, text ? insertWordArt(view.state, text, preset) : null);
    }
    default:
      return false;
  }
}
