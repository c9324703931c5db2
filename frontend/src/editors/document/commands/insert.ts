// Insertions and picture layout: pictures, shapes, word art, flowcharts,
// symbols, links, bookmarks, tables and breaks.
import type { Node as PMNode } from 'prosemirror-model';
import { NodeSelection, TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { safeHref } from '../cssValues';
import { selectionRanges } from './marks';

export const WRAP_MODES = ['inline', 'left', 'right', 'topBottom', 'behind', 'front'] as const;
export type WrapMode = (typeof WRAP_MODES)[number];

const WRAP_FLOAT: Record<WrapMode, string> = { inline: '', left: 'left', right: 'right', topBottom: 'center', behind: '', front: '' };

/** The selected picture and its position, if a picture is selected. */
export function selectedImage(state: EditorState): { node: PMNode; pos: number } | null {
  const sel = state.selection;
  if (sel instanceof NodeSelection && (sel.node.type.name === 'image' || sel.node.type.name === 'inlineImage')) return { node: sel.node, pos: sel.from };
  return null;
}

/** The wrap mode the menu shows for the selection. */
export function activeWrapMode(state: EditorState): WrapMode {
  const img = selectedImage(state);
  if (!img) return 'inline';
  const mode = img.node.attrs.wrapMode as WrapMode;
  if ((WRAP_MODES as readonly string[]).includes(mode)) return mode;
  return img.node.attrs.float === 'left' || img.node.attrs.float === 'right' ? img.node.attrs.float : 'inline';
}

export function setImageWrapMode(state: EditorState, mode: string): Transaction | null {
  const img = selectedImage(state);
  if (!img || !(WRAP_MODES as readonly string[]).includes(mode) || !('wrapMode' in img.node.attrs)) return null;
  const m = mode as WrapMode;
  const tr = state.tr.setNodeMarkup(img.pos, undefined, {
    ...img.node.attrs,
    wrapMode: m,
    float: WRAP_FLOAT[m],
    wrap: m !== 'behind' && m !== 'front',
  });
  return tr.setSelection(NodeSelection.create(tr.doc, img.pos));
}

/** A picture's inserted size: at most min(300, max(80, content width − 24)) wide, in proportion; unknown sizes give 300 × 200. */
export function pictureSize(natural: { width: number; height: number } | null, contentWidth: number): { width: number; height: number } {
  let w = natural?.width || 0;
  let h = natural?.height || 0;
  if (!(w > 0) || !(h > 0)) {
    w = 300;
    h = 200;
  }
  const max = Math.min(300, Math.max(80, contentWidth - 24));
  const width = Math.min(w, max);
  return { width: Math.round(width), height: Math.round((h * width) / w) };
}

/** Only picture files are inserted. */
export const isPictureFile = (file: { type: string }) => /^image\//i.test(file.type);

export function insertPicture(state: EditorState, src: string, size: { width: number; height: number }): Transaction {
  const node = state.schema.nodes.image.create({ src, width: size.width, height: size.height, float: '', wrap: true });
  return insertBlock(state, node).scrollIntoView();
}

/** `node` (a block the caret cannot enter) in place of the selection, the caret after it. */
export function insertBlock(state: EditorState, node: PMNode): Transaction {
  const tr = state.tr.replaceSelectionWith(node);
  return caretAfterBlock(tr, node, tr.mapping.map(state.selection.from, -1));
}

/**
 * After a block the caret cannot enter (a picture, a formula, a rule, a page
 * break) has gone in, the caret goes to the start of the next block when that
 * is a paragraph or heading; otherwise an empty paragraph is put right after
 * the new block to hold it. Never a node selection: the next key would
 * replace what is selected (the new block, or a formula after it). With
 * `addParagraph` false (a block edited in place) nothing is added: the caret
 * goes to the nearest text position after the block, else before it.
 */
export function caretAfterBlock(tr: Transaction, node: PMNode, near: number, addParagraph = true): Transaction {
  // The block lands at `near`, or a few levels out of the blocks around it.
  const slack = 2 * (tr.doc.resolve(Math.min(near, tr.doc.content.size)).depth + 2);
  let pos = -1;
  tr.doc.nodesBetween(Math.max(0, near - slack), Math.min(tr.doc.content.size, near + node.nodeSize + slack), (n, at) => {
    if (pos >= 0) return false;
    if (n === node) pos = at;
    return pos < 0 && !n.isTextblock && !n.isAtom;
  });
  if (pos < 0) return tr;
  const after = pos + node.nodeSize;
  const $after = tr.doc.resolve(after);
  const next = $after.nodeAfter;
  if (next && (next.type.name === 'paragraph' || next.type.name === 'heading')) {
    return tr.setSelection(TextSelection.create(tr.doc, after + 1));
  }
  const paragraph = tr.doc.type.schema.nodes.paragraph;
  const index = $after.index();
  if (addParagraph && $after.parent.canReplaceWith(index, index, paragraph)) {
    tr.insert(after, paragraph.create());
    return tr.setSelection(TextSelection.create(tr.doc, after + 1));
  }
  const text = TextSelection.findFrom($after, 1, true) ?? TextSelection.findFrom($after, -1, true);
  return text ? tr.setSelection(text) : tr;
}

/** A link target that is allowed into the document, or null. */
export const linkTarget = (href: string): string | null => safeHref(href);

/** The link mark on a non-empty selection; null when there is nothing to mark or the target is refused. */
export function insertLink(state: EditorState, href: string): Transaction | null {
  const target = linkTarget(href);
  if (state.selection.empty || !target) return null;
  const type = state.schema.marks.link;
  const tr = state.tr;
  for (const [from, to] of selectionRanges(state)) tr.removeMark(from, to, type).addMark(from, to, type.create({ href: target }));
  return tr;
}

/** A bookmark at the selection's start; the selected words stay. */
export function insertBookmark(state: EditorState, name: string): Transaction | null {
  const n = name.trim();
  if (!n) return null;
  return state.tr.insert(state.selection.from, state.schema.nodes.bookmark.create({ name: n }));
}

/** The table size prompts: empty or cancelled counts as 3, other text its whole number (0 or less inserts nothing). */
export function tableSizeAnswer(answer: string | null): number {
  if (answer === null || !answer.trim()) return 3;
  const n = parseInt(answer.trim(), 10);
  return Number.isFinite(n) ? n : 0;
}

export function insertFlowchart(state: EditorState, t: (key: string) => string): Transaction {
  const pairs = [
    ['flow.step', 'flow.content'], ['flow.start', 'flow.userInput'], ['flow.process', 'flow.aiAnalysis'],
    ['flow.decision', 'flow.complete'], ['flow.end', 'flow.output'],
  ];
  const { table, table_row: row, table_cell: cell, paragraph } = state.schema.nodes;
  const rows = pairs.map((pair, r) =>
    row.create(null, pair.map((key) => cell.create({ isHeader: r === 0 }, paragraph.create(null, state.schema.text(t(key)))))),
  );
  return state.tr.replaceSelectionWith(table.create(null, rows)).scrollIntoView();
}

/** A text box holding one paragraph of the default text, optionally of a shape. */
export function insertTextBox(state: EditorState, text: string, shape?: string): Transaction {
  const { text_box: box, paragraph } = state.schema.nodes;
  const node = box.create(shape ? { shape } : null, paragraph.create(null, text ? state.schema.text(text) : null));
  return state.tr.replaceSelectionWith(node).scrollIntoView();
}

export const SHAPES = [
  { name: 'rect', glyph: '▭', label: 'doc.shape.rect' },
  { name: 'roundRect', glyph: '▢', label: 'doc.shape.rounded' },
  { name: 'ellipse', glyph: '⬭', label: 'doc.shape.ellipse' },
  { name: 'triangle', glyph: '△', label: 'doc.shape.triangle' },
  { name: 'diamond', glyph: '◇', label: 'doc.shape.diamond' },
  { name: 'rightArrow', glyph: '→', label: 'doc.shape.arrow' },
  { name: 'star5', glyph: '★', label: 'doc.shape.star' },
  { name: 'heart', glyph: '♥', label: 'doc.shape.heart' },
] as const;

export const WORD_ART_PRESETS = [
  { label: 'art.shadow', style: 'shadow', color: '#4f46e5' },
  { label: 'art.gradient', style: 'gradient', color: '#667eea' },
  { label: 'art.glow', style: 'glow', color: '#10b981' },
  { label: 'art.outline', style: 'outline', color: '#3b82f6' },
  { label: 'art.3d', style: '3d', color: '#f59e0b' },
  { label: 'art.red', style: 'shadow', color: '#ef4444' },
] as const;

/** A centred paragraph of word art in place of the selection; null for an empty text. */
export function insertWordArt(state: EditorState, text: string, preset: { style: string; color: string }): Transaction | null {
  if (!text) return null;
  const { marks, nodes } = state.schema;
  const set = [marks.bold.create(), marks.fontSize.create({ size: '36px' }), marks.wordArt.create({ style: preset.style })];
  if (preset.style !== 'gradient' && preset.style !== 'outline') set.push(marks.textColor.create({ color: preset.color }));
  const para = nodes.paragraph.create({ align: 'center' }, state.schema.text(text, set));
  return state.tr.replaceSelectionWith(para).scrollIntoView();
}

export const SYMBOLS = [
  { id: 'greek', chars: 'αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ' },
  { id: 'latin', chars: 'ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿ' },
  { id: 'circled', chars: '①②③④⑤⑥⑦⑧⑨⑩⑪⑫⑬⑭⑮⑯⑰⑱⑲⑳⓪ⓐⓑⓒⓓⓔⓕⓖⓗⓘⓙ' },
  { id: 'roman', chars: 'ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩⅪⅫⅰⅱⅲⅳⅴⅵⅶⅷⅸⅹⅺⅻ' },
  { id: 'math', chars: '±×÷·∗∘∝∞∠∡∇∂√∫∮∑∏⊕⊗⊥∥≡≅≈≠≤≥≪≫∈∉∩∪⊂⊃⊆⊇∅∀∃¬∧∨⇒⇔' },
  { id: 'arrows', chars: '←↑→↓↔↕↖↗↘↙⇄⇅⇒⇐⇔⇑⇓⇕⟶⟵⟷' },
] as const;

/** A character in place of the selection, keeping the formatting around it. */
export function insertSymbol(state: EditorState, ch: string): Transaction {
  const marks = state.storedMarks ?? state.selection.$from.marks();
  return state.tr.replaceSelectionWith(state.schema.text(ch, marks), false).scrollIntoView();
}

export function insertPageBreak(state: EditorState, restart: boolean): Transaction {
  const node = state.schema.nodes.page_break.create({ restart, startNumber: 1 });
  return insertBlock(state, node).scrollIntoView();
}

export function insertHorizontalRule(state: EditorState): Transaction {
  const node = state.schema.nodes.horizontal_rule.create();
  return insertBlock(state, node).scrollIntoView();
}

