// The context menu's copy, cut and paste through the host's HTML clipboard.
// Keyboard copy, cut and paste stay with the web view's own handling.
import { CellSelection } from 'prosemirror-tables';
import type { EditorView } from 'prosemirror-view';
import { hostFn, hostRuntime } from '../../../services/host';
import { STANDIN_CLASS } from '../pagination/window';
import { htmlSlice, plainTextSlice } from './pasteHtml';

export interface ClipboardContent {
  html: string;
  plain: string;
}

/** What a copy of the current selection puts on the clipboard; null for an empty selection. */
export function selectionClipboardContent(view: EditorView): ClipboardContent | null {
  const sel = view.state.selection;
  if (sel.empty) return null;
  let html = '';
  let plain = '';
  const domSel = typeof window.getSelection === 'function' ? window.getSelection() : null;
  const range = domSel && domSel.rangeCount ? domSel.getRangeAt(0) : null;
  if (range) {
    const box = document.createElement('div');
    box.appendChild(range.cloneContents());
    html = box.innerHTML;
    plain = range.toString();
  }
  // Far blocks stand in without their text: the copy is then made from the document.
  if (html.includes(STANDIN_CLASS) && !(sel instanceof CellSelection)) {
    const out = view.serializeForClipboard(sel.content());
    const box = document.createElement('div');
    box.appendChild(out.dom);
    html = box.innerHTML;
    plain = out.text;
  }
  // A cell selection is hidden: the web view's range is not what the user sees selected.
  if (sel instanceof CellSelection) {
    const texts: string[] = [];
    sel.forEachCell((cell, pos) => texts.push(view.state.doc.textBetween(pos + 1, pos + cell.nodeSize - 1, '\n\n')));
    plain = texts.join('\n\n');
  } else if (!plain) {
    plain = view.state.doc.textBetween(sel.from, sel.to, '\n\n');
  }
  return { html, plain };
}

interface AsyncClipboard {
  write?: (items: unknown[]) => Promise<void>;
  writeText?: (text: string) => Promise<void>;
  readText?: () => Promise<string>;
}

const asyncClipboard = (): AsyncClipboard | undefined => {
  try {
    return (navigator as unknown as { clipboard?: AsyncClipboard }).clipboard;
  } catch {
    return undefined;
  }
};

/** Puts HTML and text on the clipboard; true only when a write went through. */
export async function writeClipboard(html: string, plain: string): Promise<boolean> {
  const set = hostFn('SetClipboardHtml');
  if (set) {
    try {
      await set(html, plain);
      return true;
    } catch {
      return false;
    }
  }
  try {
    const clip = asyncClipboard();
    const Item = (window as unknown as { ClipboardItem?: new (data: Record<string, Blob>) => unknown }).ClipboardItem;
    if (clip?.write && Item) {
      await clip.write([
        new Item({
          'text/html': new Blob([html || plain], { type: 'text/html' }),
          'text/plain': new Blob([plain || html], { type: 'text/plain' }),
        }),
      ]);
      return true;
    }
    if (clip?.writeText) {
      await clip.writeText(plain || html);
      return true;
    }
  } catch {
    /* no clipboard the page may write */
  }
  return false;
}

/**
 * Copies the selection; a cut deletes it only once the clipboard holds it, and
 * only while the document is still the one copied from. Returns whether the
 * clipboard was written (false also for an empty selection).
 */
export async function copySelection(view: EditorView, cut: boolean): Promise<boolean> {
  const content = selectionClipboardContent(view);
  if (!content) return false;
  const { doc, selection } = view.state;
  if (!(await writeClipboard(content.html, content.plain))) return false;
  if (cut && !view.isDestroyed && view.state.doc === doc) {
    view.dispatch(view.state.tr.setSelection(selection).deleteSelection().scrollIntoView());
  }
  return true;
}

/** The clipboard's text through the window shell's runtime, else the web view's clipboard; empty when neither answers. */
export async function readClipboardText(): Promise<string> {
  try {
    const rt = hostRuntime();
    if (rt && typeof rt.ClipboardGetText === 'function') {
      const text = await (rt.ClipboardGetText as () => Promise<unknown>)();
      return typeof text === 'string' ? text : '';
    }
    const clip = asyncClipboard();
    if (clip?.readText) return await clip.readText();
  } catch {
    /* nothing readable */
  }
  return '';
}

const sameText = (a: string, b: string) => a.replace(/\r\n?/g, '\n') === b.replace(/\r\n?/g, '\n');

/** Inserts text at the selection, each line a paragraph. */
export function insertPlainText(view: EditorView, text: string): void {
  if (!/[\r\n]/.test(text)) {
    view.dispatch(view.state.tr.insertText(text).scrollIntoView());
    return;
  }
  view.dispatch(view.state.tr.replaceSelection(plainTextSlice(view.state.schema, text)).scrollIntoView());
}

/**
 * Pastes the clipboard. The host answers the HTML fragment, else the plain
 * text: an answer equal to the clipboard's text means there was no HTML, and it
 * goes in as text ("a < b" stays as typed). Failures leave the document alone.
 */
export async function pasteClipboard(view: EditorView): Promise<void> {
  try {
    const get = hostFn('GetClipboardHtml');
    const [answer, text] = await Promise.all([
      get ? Promise.resolve(get()).catch(() => '') : Promise.resolve(''),
      readClipboardText(),
    ]);
    if (view.isDestroyed) return;
    const html = typeof answer === 'string' ? answer : '';
    if (html.trim() && !(text && sameText(html, text))) {
      view.dispatch(view.state.tr.replaceSelection(htmlSlice(view.state.schema, html)).scrollIntoView());
    } else if (text) {
      insertPlainText(view, text);
    } else return;
    view.focus();
  } catch {
    /* the document stays as it was */
  }
}
