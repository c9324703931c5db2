// The text-box panel's tables and its change applied to the selected box.
import { NodeSelection, type EditorState, type Transaction } from 'prosemirror-state';

export const TEXT_BOX_SHAPES: [string, string][] = [
  ['rect', '矩形'], ['roundRect', '圆角矩形'], ['ellipse', '椭圆'], ['triangle', '三角'],
  ['diamond', '菱形'], ['rightArrow', '右箭头'], ['star5', '五角星'], ['heart', '心形'],
];
export const LINE_STYLES: [string, string][] = [['solid', '实线'], ['dash', '虚线'], ['dot', '点线'], ['dashDot', '点划线']];
export const FLOATS: [string, string][] = [['', '无'], ['left', '左'], ['right', '右']];
export const V_ALIGNS: [string, string][] = [['top', '顶端'], ['middle', '居中'], ['bottom', '底端']];
export const DIRECTIONS: [string, string][] = [['', '横排'], ['vertical', '竖排']];

export interface TextBoxAttrs {
  shape: string;
  borderW: number;
  lineStyle: string;
  borderColor: string;
  bgColor: string;
  width: number;
  float: string;
  vAlign: string;
  textDirection: string;
}

/** The panel's values from the node's attributes, defaults for what is absent. */
export function panelValues(attrs: Record<string, unknown>): TextBoxAttrs {
  const str = (k: string, d: string) => (typeof attrs[k] === 'string' ? (attrs[k] as string) : d);
  const num = (k: string, d: number) => (typeof attrs[k] === 'number' && Number.isFinite(attrs[k]) ? (attrs[k] as number) : d);
  return {
    shape: str('shape', 'rect') || 'rect',
    borderW: num('borderW', 1),
    lineStyle: str('lineStyle', 'solid') || 'solid',
    borderColor: str('borderColor', '#f59e0b') || '#f59e0b',
    bgColor: str('bgColor', '#fef3c7'),
    width: num('width', 0),
    float: str('float', ''),
    vAlign: str('vAlign', ''),
    textDirection: str('textDirection', ''),
  };
}

/** The selected text box and its position, or null. */
export function selectedTextBox(state: EditorState): { pos: number; attrs: Record<string, unknown> } | null {
  const sel = state.selection;
  if (sel instanceof NodeSelection && sel.node.type.name === 'text_box') return { pos: sel.from, attrs: sel.node.attrs };
  return null;
}

/** The box at `pos` with the change over its attributes, same content, still selected. */
export function updateTextBox(state: EditorState, pos: number, change: Partial<TextBoxAttrs>): Transaction | null {
  const node = state.doc.nodeAt(pos);
  if (node?.type.name !== 'text_box') return null;
  const tr = state.tr.replaceWith(pos, pos + node.nodeSize, node.type.create({ ...node.attrs, ...change }, node.content, node.marks));
  return tr.setSelection(NodeSelection.create(tr.doc, pos));
}
