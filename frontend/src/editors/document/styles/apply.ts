// Applying and changing named styles over the editing tree. Each builds one
// transaction (or none when there is nothing to change).
import type { Mark, MarkType, Node as PMNode } from 'prosemirror-model';
import type { EditorState, Transaction } from 'prosemirror-state';
import { outlineLevelFromName } from './outline';
import type { StyleFormat } from './format';

const isTextBlock = (node: PMNode) => node.type.name === 'paragraph' || node.type.name === 'heading';

/** The character formatting of a format over a range: flags added or removed, sizes, colours and fonts replaced. */
export function applyStyleMarks(tr: Transaction, from: number, to: number, format: StyleFormat): void {
  if (to <= from) return;
  const { marks } = tr.doc.type.schema;
  const flag = (type: MarkType | undefined, on: boolean | undefined) => {
    if (!type || on === undefined) return;
    if (on) tr.addMark(from, to, type.create());
    else tr.removeMark(from, to, type);
  };
  const replace = (type: MarkType | undefined, attrs: Record<string, unknown> | null) => {
    if (!type || !attrs) return;
    tr.removeMark(from, to, type);
    tr.addMark(from, to, type.create(attrs));
  };
  flag(marks.bold, format.bold);
  flag(marks.italic, format.italic);
  replace(marks.fontSize, format.fontSize ? { size: format.fontSize } : null);
  replace(marks.textColor, format.color ? { color: format.color } : null);
  replace(marks.fontFamily, format.fontFamily ? { font: format.fontFamily } : null);
}

/**
 * Applies a style to the paragraphs and headings between the selection's ends
 * that sit directly in the document (blocks inside tables, lists, quotes and
 * text boxes keep theirs). An outline level above 0 makes a heading of that
 * level. Every other block attribute returns to its default, except the
 * block's id (links and contents entries point at it).
 */
export function applyStyleTr(state: EditorState, name: string, format: StyleFormat): Transaction | null {
  const { doc, selection, schema } = state;
  const tr = state.tr;
  const level = format.outlineLevel && format.outlineLevel > 0 ? Math.round(format.outlineLevel) : 0;
  const targets: { node: PMNode; pos: number }[] = [];
  doc.nodesBetween(selection.from, selection.to, (node, pos, parent) => {
    if (parent === doc && isTextBlock(node)) targets.push({ node, pos });
    return false;
  });
  if (!targets.length) return null;
  for (const { node, pos } of targets) {
    const align = format.align ?? node.attrs.align ?? '';
    const id = node.attrs.id ?? '';
    if (level > 0) tr.setNodeMarkup(pos, schema.nodes.heading, { level, id, style: name, align });
    else tr.setNodeMarkup(pos, schema.nodes.paragraph, { style: name, align, id });
    applyStyleMarks(tr, pos + 1, pos + 1 + node.content.size, format);
  }
  return tr;
}

/** Reapplies a changed style wherever a paragraph or heading uses it, at any depth; null when none does. */
export function updateStyleEverywhereTr(state: EditorState, name: string, format: StyleFormat): Transaction | null {
  const tr = state.tr;
  let any = false;
  state.doc.descendants((node, pos) => {
    if (!isTextBlock(node)) return true;
    if (node.attrs.style !== name) return false;
    any = true;
    if (format.align !== undefined && node.attrs.align !== format.align) tr.setNodeMarkup(pos, undefined, { ...node.attrs, align: format.align });
    applyStyleMarks(tr, pos + 1, pos + 1 + node.content.size, format);
    return false;
  });
  return any ? tr : null;
}

const markOf = (marks: readonly Mark[], name: string) => marks.find((m) => m.type.name === name);

/** A new style's format: the formatting of the block at the selection start and its first child, the outline level from the name. */
export function formatFromSelection(state: EditorState, name: string): StyleFormat {
  const block = state.selection.$from.parent;
  const out: StyleFormat = {};
  const first = block.firstChild;
  const marks = first?.marks ?? [];
  if (markOf(marks, 'bold')) out.bold = true;
  if (markOf(marks, 'italic')) out.italic = true;
  const size = markOf(marks, 'fontSize')?.attrs.size;
  if (size) out.fontSize = String(size);
  const color = markOf(marks, 'textColor')?.attrs.color;
  if (color) out.color = String(color);
  const font = markOf(marks, 'fontFamily')?.attrs.font;
  if (font) out.fontFamily = String(font);
  if (isTextBlock(block) && block.attrs.align) out.align = String(block.attrs.align);
  const level = outlineLevelFromName(name);
  if (level) out.outlineLevel = level;
  return out;
}
