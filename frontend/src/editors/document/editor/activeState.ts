// The formatting the ribbon shows as active, read from an editor state after
// every transaction.
import type { Mark, Node as PMNode, ResolvedPos } from 'prosemirror-model';
import { NodeSelection, type EditorState } from 'prosemirror-state';

export const ACTIVE_PARA_KEYS = [
  'align', 'lineHeight', 'indent', 'indentLeft', 'firstLine', 'spaceBefore', 'spaceAfter', 'border', 'shading', 'rtl',
  'letterSpacing', 'dropCap',
] as const;

export interface ActiveState {
  marks: ReadonlySet<string>;
  para: Partial<Record<(typeof ACTIVE_PARA_KEYS)[number], unknown>>;
  font: string;
  size: string;
  color: string;
  spacing: string;
  inTable: boolean;
  cellVAlign: string;
  textBox: { node: PMNode; pos: number } | null;
}

export const EMPTY_ACTIVE_STATE: ActiveState = {
  marks: new Set(),
  para: {},
  font: '',
  size: '',
  color: '',
  spacing: '',
  inTable: false,
  cellVAlign: '',
  textBox: null,
};

/** The depth of the innermost table around a position, or -1 outside tables. */
export function tableDepth($pos: ResolvedPos): number {
  for (let d = $pos.depth; d > 0; d--) if ($pos.node(d).type.spec.tableRole === 'table') return d;
  return -1;
}

export function computeActiveState(state: EditorState): ActiveState {
  const { selection } = state;
  const { $from } = selection;
  const parent = $from.parent;

  const para: ActiveState['para'] = {};
  if (parent.type.name === 'paragraph' || parent.type.name === 'heading') {
    for (const key of ACTIVE_PARA_KEYS) if (key in parent.attrs) para[key] = parent.attrs[key];
  }

  const marks: Mark[] = [];
  if (selection.empty) {
    marks.push(...(state.storedMarks ?? []), ...$from.marks());
  } else {
    state.doc.nodesBetween(selection.from, selection.to, (node) => {
      marks.push(...node.marks);
    });
  }
  const names = new Set<string>();
  let font = '';
  let size = '';
  let color = '';
  let spacing = '';
  for (const m of marks) {
    names.add(m.type.name);
    if (m.type.name === 'fontFamily') font = String(m.attrs.font ?? '');
    else if (m.type.name === 'fontSize') size = String(m.attrs.size ?? '');
    else if (m.type.name === 'textColor') color = String(m.attrs.color ?? '');
    else if (m.type.name === 'charSpacing') spacing = String(m.attrs.value ?? '');
  }
  if (parent.type.name === 'heading') names.add(`heading-${parent.attrs.level}`);

  let inTable = false;
  let cellVAlign = '';
  let cellFound = false;
  for (let d = $from.depth; d > 0; d--) {
    const node = $from.node(d);
    if (!cellFound && (node.type.name === 'table_cell' || node.type.spec.tableRole === 'cell')) {
      cellVAlign = String(node.attrs.vAlign ?? '');
      cellFound = true;
    }
    if (node.type.name === 'table') inTable = true;
  }

  const textBox =
    selection instanceof NodeSelection && selection.node.type.name === 'text_box' ? { node: selection.node, pos: selection.from } : null;

  return { marks: names, para, font, size, color, spacing, inTable, cellVAlign, textBox };
}

/** Whether two states show the same formatting (the ribbon need not redraw). */
export function sameActiveState(a: ActiveState, b: ActiveState): boolean {
  if (a === b) return true;
  if (a.marks.size !== b.marks.size || [...a.marks].some((m) => !b.marks.has(m))) return false;
  const keys = Object.keys(a.para);
  if (keys.length !== Object.keys(b.para).length || keys.some((k) => a.para[k as keyof ActiveState['para']] !== b.para[k as keyof ActiveState['para']])) return false;
  return (
    a.font === b.font &&
    a.size === b.size &&
    a.color === b.color &&
    a.spacing === b.spacing &&
    a.inTable === b.inTable &&
    a.cellVAlign === b.cellVAlign &&
    a.textBox?.node === b.textBox?.node &&
    a.textBox?.pos === b.textBox?.pos
  );
}
