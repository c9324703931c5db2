// Paragraph-format keys between the model's `props` and node attributes.
import type { Node as PMNode, NodeType } from 'prosemirror-model';
import type { Block } from '../../../types/document';

/** The paragraph-format keys that travel in `props`, in order. */
export const PARA_PROP_KEYS = [
  'indent',
  'indentLeft',
  'indentRight',
  'firstLine',
  'hanging',
  'lineHeight',
  'spaceBefore',
  'spaceAfter',
  'lineSpacingKind',
  'lineSpacingValue',
  'keepLines',
  'keepWithNext',
  'pageBreakBefore',
  'outlineLevel',
  'border',
  'shading',
  'columnSpan',
  'dropCap',
  'letterSpacing',
  'rtl',
] as const;

const PARA_KEY_SET: ReadonlySet<string> = new Set(PARA_PROP_KEYS);

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

/**
 * Attributes from a block's `props` (or, for older documents, its top-level key
 * of the same name). Keys the node type has no attribute for are kept whole in
 * `extraProps`, so they go back unchanged.
 */
export function propsToAttrs(block: Block, type: NodeType): Record<string, unknown> {
  const props = isRecord(block.props) ? block.props : {};
  const spec = type.spec.attrs ?? {};
  const out: Record<string, unknown> = {};
  for (const key of PARA_PROP_KEYS) {
    const value = key in props ? props[key] : block[key];
    if (value !== undefined && key in spec) out[key] = value;
  }
  const extra: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(props)) {
    if (!PARA_KEY_SET.has(key) || !(key in spec)) extra[key] = value;
  }
  if (Object.keys(extra).length) out.extraProps = extra;
  return out;
}

const isEmpty = (v: unknown) => v === undefined || v === null || v === '' || v === 0 || v === false;

/** The model's `props` of a paragraph or heading node; null when there is none. */
export function attrsToProps(node: PMNode): Record<string, unknown> | null {
  const out: Record<string, unknown> = {};
  for (const key of PARA_PROP_KEYS) {
    if (key in node.attrs && !isEmpty(node.attrs[key])) out[key] = node.attrs[key];
  }
  const extra = node.attrs.extraProps;
  if (isRecord(extra)) for (const [key, value] of Object.entries(extra)) if (!(key in out)) out[key] = value;
  return Object.keys(out).length ? out : null;
}
