// The editor's style operations: the tree change and the document's style
// definitions go out together. The definitions are set on the most recent
// document before the transaction, so the change it emits carries them; a
// change of the definitions alone is emitted as a document-level record.
import type { Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import type { Document } from '../../../types/document';
import { applyStyleTr, formatFromSelection, updateStyleEverywhereTr } from './apply';
import { readStyleDefs, resolveStyle, withStyleFormat, type StyleDef, type StyleFormat } from './format';

export interface StyleHost {
  readonly view: EditorView;
  current: Document;
  emitRecord(key: 'styles', value: unknown): void;
}

export const styleDefsOf = (host: StyleHost): StyleDef[] => readStyleDefs(host.current.styles);

function commit(host: StyleHost, defs: StyleDef[] | null, tr: Transaction | null) {
  if (tr) {
    if (defs) host.current = { ...host.current, styles: defs };
    host.view.dispatch(tr);
  } else if (defs) {
    host.emitRecord('styles', defs);
  }
}

/** Applies a style (its stored format unless one is given) to the selection; true when a block took it. */
export function applyStyle(host: StyleHost, name: string, format?: StyleFormat): boolean {
  const view = host.view;
  if (view.isDestroyed) return false;
  const tr = applyStyleTr(view.state, name, format ?? resolveStyle(styleDefsOf(host), name));
  commit(host, null, tr);
  if (tr) view.focus();
  return !!tr;
}

/** Stores a style's new format and reapplies it wherever it is used. */
export function updateStyleEverywhere(host: StyleHost, name: string, format: StyleFormat, fields?: readonly (keyof StyleFormat)[]): void {
  const view = host.view;
  if (view.isDestroyed) return;
  const defs = withStyleFormat(styleDefsOf(host), name, format, fields);
  const tr = updateStyleEverywhereTr(view.state, name, format);
  commit(host, defs, tr);
  if (tr) view.focus();
}

/** Makes a style from the formatting at the cursor under a name asked for, stores it and applies it. */
export function createStyleFromSelection(host: StyleHost, ask: () => string | null): string | null {
  const view = host.view;
  if (view.isDestroyed) return null;
  const name = (ask() ?? '').trim();
  if (!name) return null;
  const format = formatFromSelection(view.state, name);
  const defs = withStyleFormat(styleDefsOf(host), name, format);
  const tr = applyStyleTr(view.state, name, format);
  commit(host, defs, tr);
  if (tr) view.focus();
  return name;
}
