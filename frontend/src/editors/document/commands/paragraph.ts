// Paragraph formatting: every paragraph and heading between the selection's
// ends takes the attribute, in one transaction.
import type { Node as PMNode } from 'prosemirror-model';
import type { EditorState, Transaction } from 'prosemirror-state';

const isTextBlock = (node: PMNode) => node.type.name === 'paragraph' || node.type.name === 'heading';

/** Sets attributes on each paragraph and heading of the selection; a function value is given the block's current attributes. */
export function setParaAttrs(
  state: EditorState,
  attrs: Record<string, unknown> | ((node: PMNode) => Record<string, unknown>),
): Transaction | null {
  const tr = state.tr;
  // A cell selection has one range per cell; a caret still names its block.
  const ranges = state.selection.ranges.map((r) => [r.$from.pos, r.$to.pos]);
  for (const [from, to] of ranges) state.doc.nodesBetween(from, to, (node, pos) => {
    if (!isTextBlock(node)) return true;
    const want = typeof attrs === 'function' ? attrs(node) : attrs;
    const next = { ...node.attrs };
    let changed = false;
    for (const [k, v] of Object.entries(want)) {
      if (!(k in node.attrs) || node.attrs[k] === v) continue;
      next[k] = v;
      changed = true;
    }
    if (changed) tr.setNodeMarkup(pos, undefined, next);
    return false;
  });
  return tr.docChanged ? tr : null;
}

export const setParaAttr = (state: EditorState, name: string, value: unknown) => setParaAttrs(state, { [name]: value });

/** The block the selection starts in (a paragraph or heading), if any. */
export function blockAtStart(state: EditorState): PMNode | null {
  const parent = state.selection.$from.parent;
  return isTextBlock(parent) ? parent : null;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** Indent more / less: one step from the active value, within 0-8. */
export function changeIndent(state: EditorState, delta: number): Transaction | null {
  const active = num(blockAtStart(state)?.attrs.indent);
  return setParaAttr(state, 'indent', clamp(active + delta, 0, 8));
}

/** Space before / after: 6 pt more on each block, within 0-120. */
export function changeSpace(state: EditorState, key: 'spaceBefore' | 'spaceAfter', delta = 6): Transaction | null {
  return setParaAttrs(state, (node) => ({ [key]: clamp(num(node.attrs[key]) + delta, 0, 120) }));
}

/** The line-spacing box's typed text: "" clears, "28 pt" is fixed, a positive number a multiple; null ignores it. */
export function lineHeightFromInput(text: string): string | null {
  const t = text.trim();
  if (!t) return '';
  const fixed = /^(\d+(?:\.\d+)?)\s*(pt|px)$/i.exec(t);
  if (fixed) return `${fixed[1]}${fixed[2].toLowerCase()}`;
  if (/^\d+(?:\.\d+)?$/.test(t) && parseFloat(t) > 0) return t;
  return null;
}

/** The letter-spacing box's text: a number becomes px, empty clears. */
export function letterSpacingFromInput(text: string): string {
  const t = text.trim();
  return /^-?\d+(?:\.\d+)?$/.test(t) ? `${t}px` : t;
}

const SIDES = ['top', 'right', 'bottom', 'left'] as const;
export type BorderSide = (typeof SIDES)[number];

export function borderHas(border: unknown, side: BorderSide): boolean {
  const v = String(border ?? '');
  return v === 'all' || v.split(/\s+/).includes(side);
}

export function toggleBorderAll(state: EditorState): Transaction | null {
  const active = blockAtStart(state)?.attrs.border;
  return setParaAttr(state, 'border', active === 'all' ? '' : 'all');
}

/** Toggles one side; "all" first expands to the four sides, no side left clears the border. */
export function toggleBorderSide(state: EditorState, side: BorderSide): Transaction | null {
  const active = String(blockAtStart(state)?.attrs.border ?? '');
  const sides = new Set<string>(active === 'all' ? SIDES : active.split(/\s+/).filter((s) => (SIDES as readonly string[]).includes(s)));
  if (sides.has(side)) sides.delete(side);
  else sides.add(side);
  return setParaAttr(state, 'border', SIDES.filter((s) => sides.has(s)).join(' '));
}

/** The red line under an official document's head. */
export function toggleRedBottom(state: EditorState): Transaction | null {
  const active = blockAtStart(state)?.attrs.border;
  return setParaAttr(state, 'border', active === 'redBottom' ? '' : 'redBottom');
}

/** The official-document template on the selected paragraphs. */
export const officialTemplate = (state: EditorState) => setParaAttrs(state, { lineHeight: '28pt', firstLine: 2, align: 'justify' });

/** Drop cap and right-to-left: toggled from the active value. */
export function toggleParaFlag(state: EditorState, key: 'dropCap' | 'rtl'): Transaction | null {
  return setParaAttr(state, key, !blockAtStart(state)?.attrs[key]);
}

export type SpecialIndent = 'none' | 'firstLine' | 'hanging';
export type LineKind = '' | 'single' | '1.5' | 'double' | 'multiple' | 'exact' | 'atLeast';

export interface ParagraphFormat {
  indentLeft: number;
  indentRight: number;
  special: SpecialIndent;
  by: number;
  spaceBefore: number;
  spaceAfter: number;
  lineKind: LineKind;
  lineValue: number;
  keepLines: boolean;
  keepWithNext: boolean;
  pageBreakBefore: boolean;
  outlineLevel: number;
}

export const LINE_KINDS_WITH_VALUE: readonly LineKind[] = ['multiple', 'exact', 'atLeast'];

/** The paragraph dialog's values from the block at the selection start. */
export function readParagraphFormat(state: EditorState): ParagraphFormat {
  const a = blockAtStart(state)?.attrs ?? {};
  const special: SpecialIndent = num(a.firstLine) ? 'firstLine' : num(a.hanging) ? 'hanging' : 'none';
  const lineHeight = String(a.lineHeight ?? '');
  const lineValue = num(a.lineSpacingValue) || parseFloat(lineHeight) || 1;
  return {
    indentLeft: num(a.indentLeft),
    indentRight: num(a.indentRight),
    special,
    by: special === 'firstLine' ? num(a.firstLine) : special === 'hanging' ? num(a.hanging) : 0,
    spaceBefore: num(a.spaceBefore),
    spaceAfter: num(a.spaceAfter),
    lineKind: (a.lineSpacingKind as LineKind) || (lineHeight ? '' : 'single'),
    lineValue,
    keepLines: !!a.keepLines,
    keepWithNext: !!a.keepWithNext,
    pageBreakBefore: !!a.pageBreakBefore,
    outlineLevel: num(a.outlineLevel),
  };
}

const numOr = (v: unknown, fallback: number) => {
  const n = typeof v === 'number' ? v : parseFloat(String(v));
  return Number.isFinite(n) ? n : fallback;
};

/** What the dialog's OK writes to every paragraph and heading of the selection. */
export function applyParagraphFormat(state: EditorState, f: ParagraphFormat): Transaction | null {
  const by = numOr(f.by, 0);
  return setParaAttrs(state, {
    indentLeft: numOr(f.indentLeft, 0),
    indentRight: numOr(f.indentRight, 0),
    spaceBefore: numOr(f.spaceBefore, 0),
    spaceAfter: numOr(f.spaceAfter, 0),
    firstLine: f.special === 'firstLine' ? by : 0,
    hanging: f.special === 'hanging' ? by : 0,
    lineSpacingKind: f.lineKind || '',
    lineSpacingValue: LINE_KINDS_WITH_VALUE.includes(f.lineKind) ? numOr(f.lineValue, 1) : 0,
    keepLines: !!f.keepLines,
    keepWithNext: !!f.keepWithNext,
    pageBreakBefore: !!f.pageBreakBefore,
    outlineLevel: numOr(f.outlineLevel, 0),
  });
}
