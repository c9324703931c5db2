// Comments and footnotes in the tree: the list of comments, and the
// transactions that add, edit and remove comments and footnotes. Each one
// checks that the node at a remembered position is still of its kind.
import type { Node as PMNode } from 'prosemirror-model';
import type { EditorState, Transaction } from 'prosemirror-state';
import { TRACK_SKIP } from './track';

export interface CommentData {
  id: string;
  author: string;
  text: string;
  pos: number;
}

/** Every comment anchor with a text, in document order. */
export function extractComments(doc: PMNode): CommentData[] {
  const out: CommentData[] = [];
  collectComments(doc, 0, out);
  return out;
}

/** The comments under a node, positions counted from `base` (the position of the node's content). */
export function collectComments(node: PMNode, base: number, out: CommentData[]) {
  node.descendants((child, pos) => {
    if (child.type.name !== 'comment_mark') return true;
    const text = String(child.attrs.text ?? '');
    if (text) out.push({ id: String(child.attrs.id), author: String(child.attrs.author || 'User'), text, pos: base + pos });
    return false;
  });
}

/** Whether two lists draw the same cards; positions are left out, as typing before the anchors moves them all. */
export const sameShownComments = (a: readonly CommentData[], b: readonly CommentData[]) =>
  a.length === b.length && a.every((x, i) => x.id === b[i].id && x.text === b[i].text && x.author === b[i].author);

// The comments of a list by id, once per list: the pane looks up every card's comment in a pass.
const byId = new WeakMap<readonly CommentData[], Map<string, CommentData[]>>();

/** The comment of a tree that a card drawn earlier stands for now: same id, the nearest to where it was. */
export function currentComment(comments: readonly CommentData[], shown: Pick<CommentData, 'id' | 'pos'>): CommentData | null {
  let index = byId.get(comments);
  if (!index) {
    index = new Map();
    for (const c of comments) {
      const same = index.get(c.id);
      if (same) same.push(c);
      else index.set(c.id, [c]);
    }
    byId.set(comments, index);
  }
  let best: CommentData | null = null;
  for (const c of index.get(shown.id) ?? []) {
    if (!best || Math.abs(c.pos - shown.pos) < Math.abs(best.pos - shown.pos)) best = c;
  }
  return best;
}

/** A comment anchor at the selection's end; null without a selection or a text. */
export function insertComment(state: EditorState, text: string, id = String(Date.now())): Transaction | null {
  if (!text || state.selection.empty) return null;
  const node = state.schema.nodes.comment_mark.create({ id, author: 'User', text });
  return state.tr.insert(state.selection.to, node).setMeta(TRACK_SKIP, true);
}

const commentAt = (doc: PMNode, pos: number, id: string) => {
  const node = pos >= 0 && pos < doc.content.size ? doc.nodeAt(pos) : null;
  return node?.type.name === 'comment_mark' && String(node.attrs.id) === id ? node : null;
};

/** The anchor of a comment with a new text (same id and author). */
export function editComment(state: EditorState, c: Pick<CommentData, 'id' | 'pos'>, text: string): Transaction | null {
  const node = commentAt(state.doc, c.pos, c.id);
  if (!node) return null;
  return state.tr.setNodeMarkup(c.pos, undefined, { ...node.attrs, text }).setMeta(TRACK_SKIP, true);
}

export function deleteComment(state: EditorState, c: Pick<CommentData, 'id' | 'pos'>): Transaction | null {
  const node = commentAt(state.doc, c.pos, c.id);
  if (!node) return null;
  return state.tr.delete(c.pos, c.pos + node.nodeSize).setMeta(TRACK_SKIP, true);
}

/** The largest number among the references and the items: a new note takes the next one, so numbers never repeat. */
export function lastFootnoteNumber(doc: PMNode): number {
  let max = 0;
  doc.descendants((node) => {
    if (node.type.name === 'footnote' || node.type.name === 'footnote_item') {
      const n = Number(node.attrs.num);
      if (Number.isFinite(n) && n > max) max = n;
      return false;
    }
    return true;
  });
  return max;
}

/**
 * A new footnote: its reference after the selection (the selected words
 * stay), its item at the end of the footnote section, or in a new section
 * at the end of the document.
 */
export function insertFootnote(state: EditorState, text: string): Transaction | null {
  if (!text) return null;
  const { nodes } = state.schema;
  const num = lastFootnoteNumber(state.doc) + 1;
  const tr = state.tr;
  const at = state.selection.to;
  tr.insert(at, nodes.footnote.create({ num, content: text }));
  const item = nodes.footnote_item.create({ num }, state.schema.text(text));
  let sectionEnd = -1;
  tr.doc.forEach((node, offset) => {
    if (node.type.name === 'footnote_section') sectionEnd = offset + node.nodeSize - 1;
  });
  if (sectionEnd >= 0) tr.insert(sectionEnd, item);
  else tr.insert(tr.doc.content.size, nodes.footnote_section.create(null, item));
  return tr.setMeta(TRACK_SKIP, true);
}

/** The item at a position with new text and the same number; the reference's content stays. */
export function saveFootnoteEdit(state: EditorState, sectionPos: number, text: string): Transaction | null {
  const node = sectionPos >= 0 && sectionPos < state.doc.content.size ? state.doc.nodeAt(sectionPos) : null;
  if (node?.type.name !== 'footnote_item' || !text.trim()) return null;
  const item = state.schema.nodes.footnote_item.create({ ...node.attrs }, state.schema.text(text));
  return state.tr.replaceWith(sectionPos, sectionPos + node.nodeSize, item).setMeta(TRACK_SKIP, true);
}

/** The title of the footnote dialog: the prompt without its colon, then the number. */
export const footnoteDialogTitle = (prompt: string, num: number) => `${prompt.replace(/[:：]\s*$/, '')} #${num}`;
