// Character formatting over an editor state: each function returns the
// transaction to dispatch, or null when it would change nothing.
import type { Mark, MarkType, Node as PMNode } from 'prosemirror-model';
import { NodeSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { resolveFontSizeInput } from '../../../lib/fontSizes';

/** Replaces a mark with one of new attributes over the selection, or in the stored marks at an empty selection; null removes it. */
export function setMark(state: EditorState, type: MarkType, attrs: Record<string, unknown> | null): Transaction {
  const { empty, $from } = state.selection;
  const tr = state.tr;
  if (empty) {
    const marks = type.removeFromSet(state.storedMarks ?? $from.marks());
    tr.setStoredMarks(attrs ? type.create(attrs).addToSet(marks) : marks);
    return tr;
  }
  // A mark excludes others of its type, so adding one replaces them in the
  // same step: over a whole document half the work of removing first.
  const mark = attrs ? type.create(attrs) : null;
  for (const [from, to] of selectionRanges(state)) {
    if (mark && type.excludes(type)) tr.addMark(from, to, mark);
    else {
      tr.removeMark(from, to, type);
      if (mark) tr.addMark(from, to, mark);
    }
  }
  return tr;
}

/** The selection's ranges: one for a text selection, one per cell for a cell selection. */
export function selectionRanges(state: EditorState): [number, number][] {
  return state.selection.ranges.map((r) => [r.$from.pos, r.$to.pos] as [number, number]).filter(([a, b]) => b > a);
}

/** Removes a mark from a non-empty selection; null at an empty one. */
function removeFromSelection(state: EditorState, type: MarkType): Transaction | null {
  if (state.selection.empty) return null;
  const tr = state.tr;
  for (const [from, to] of selectionRanges(state)) tr.removeMark(from, to, type);
  return tr;
}

export function setFont(state: EditorState, font: string): Transaction {
  return setMark(state, state.schema.marks.fontFamily, font ? { font } : null);
}

/** The formulas inside the selection, with their positions. */
function formulasIn(state: EditorState, from: number, to: number): { node: PMNode; pos: number }[] {
  const out: { node: PMNode; pos: number }[] = [];
  state.doc.nodesBetween(Math.max(0, from), Math.min(state.doc.content.size, to), (node, pos) => {
    if (node.type.name === 'math') out.push({ node, pos });
  });
  return out;
}

/** Over a selection holding formulas, only the formulas take the size (as a number); else the `fontSize` mark. */
export function setFontSize(state: EditorState, size: string): Transaction {
  const { from, to, empty } = state.selection;
  if (!empty) {
    const formulas = formulasIn(state, from, to).filter((f) => f.pos >= from && f.pos + f.node.nodeSize <= to);
    if (formulas.length) {
      const n = parseFloat(size);
      const value = Number.isFinite(n) ? String(n) : '';
      const tr = state.tr;
      for (const f of formulas) tr.setNodeMarkup(f.pos, undefined, { ...f.node.attrs, fontSize: value });
      return tr;
    }
  }
  return setMark(state, state.schema.marks.fontSize, size ? { size } : null);
}

/** A CSS size in px; "pt" values count as pt × 96 / 72. NaN when unreadable. */
export function sizeToPx(size: unknown): number {
  const text = String(size ?? '').trim().toLowerCase();
  const n = parseFloat(text);
  if (!Number.isFinite(n)) return NaN;
  return text.endsWith('pt') ? (n * 96) / 72 : n;
}

const fontSizeOf = (marks: readonly Mark[]) => marks.find((m) => m.type.name === 'fontSize')?.attrs.size as string | undefined;

/** The "-" and "+" buttons: a formula near the selection takes the new number, else the text a px size. */
export function bumpFontSize(state: EditorState, delta: number): Transaction {
  const { from, to, empty, $from } = state.selection;
  const formula = formulasIn(state, from - 1, to + 1)[0];
  let base = NaN;
  const markSize = empty ? fontSizeOf(state.storedMarks ?? $from.marks()) : fontSizeOf(state.doc.nodeAt(from)?.marks ?? []);
  if (markSize) base = sizeToPx(markSize);
  if (!Number.isFinite(base) && formula) base = sizeToPx(formula.node.attrs.fontSize);
  if (!Number.isFinite(base)) base = formula ? 16 : 15;
  const next = Math.max(1, Math.round(base + delta));
  if (formula) return state.tr.setNodeMarkup(formula.pos, undefined, { ...formula.node.attrs, fontSize: String(next) });
  return setFontSize(state, `${next}px`);
}

/** The size box's typed text: empty sets no size, a name or number resolves to px, other text is ignored (null). */
export function fontSizeFromInput(text: string): string | null {
  if (!text.trim()) return '';
  return resolveFontSizeInput(text) || null;
}

/** Character spacing: empty removes it from a non-empty selection, a plain number is px, other text a CSS length. */
export function setCharSpacing(state: EditorState, value: string): Transaction | null {
  const v = value.trim();
  const type = state.schema.marks.charSpacing;
  if (!v) return removeFromSelection(state, type);
  return setMark(state, type, { value: /^-?\d+(?:\.\d+)?$/.test(v) ? `${v}px` : v });
}

export function setTextColor(state: EditorState, color: string): Transaction {
  return setMark(state, state.schema.marks.textColor, { color });
}

/** The colour panel's "Automatic". */
export function clearTextColor(state: EditorState): Transaction | null {
  return removeFromSelection(state, state.schema.marks.textColor);
}

export function setHighlight(state: EditorState, color: string): Transaction | null {
  if (!color) return removeFromSelection(state, state.schema.marks.highlight);
  return setMark(state, state.schema.marks.highlight, { color });
}

/** The marks "clear formatting" removes; tracked changes stay. */
export const CLEARED_MARKS = [
  'bold', 'italic', 'underline', 'strikethrough', 'subscript', 'superscript', 'code', 'fontSize', 'fontFamily', 'textColor',
  'highlight', 'charSpacing', 'link', 'wordArt',
] as const;

export function clearFormat(state: EditorState): Transaction | null {
  if (state.selection.empty) return null;
  const tr = state.tr;
  for (const [from, to] of selectionRanges(state))
    for (const name of CLEARED_MARKS) {
      const type = state.schema.marks[name];
      if (type) tr.removeMark(from, to, type);
    }
  return tr;
}

const TRACK_MARKS = ['insert_track', 'delete_track'];

/** Every mark of the selection's text (a later node's attributes win), or the marks at the cursor. */
export function getActiveMarks(state: EditorState): Map<string, Record<string, unknown>> {
  const out = new Map<string, Record<string, unknown>>();
  const { selection } = state;
  // A painted tracked change would fake a revision by nobody.
  const add = (marks: readonly Mark[]) =>
    marks.forEach((m) => {
      if (!TRACK_MARKS.includes(m.type.name)) out.set(m.type.name, { ...m.attrs });
    });
  if (selection.empty) add(state.storedMarks ?? selection.$from.marks());
  else if (!(selection instanceof NodeSelection))
    for (const [from, to] of selectionRanges(state))
      state.doc.nodesBetween(from, to, (node) => {
        if (node.isText) add(node.marks);
      });
  return out;
}
