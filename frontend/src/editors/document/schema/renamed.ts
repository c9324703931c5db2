// A paragraph or heading given a new id (contents targets) is the same block
// in every other respect: the id draws nothing but a data attribute, so what
// was made of the old node (its drawing, its model block) serves the new one.
import { Mark, type Node as PMNode } from 'prosemirror-model';

/** Whether `b` is `a` with another `id` attribute (content aside): same type, marks and other attributes. */
export function sameMarkupButId(a: PMNode, b: PMNode): boolean {
  if (a.type !== b.type || !Mark.sameSet(a.marks, b.marks)) return false;
  const x = a.attrs;
  const y = b.attrs;
  // Attribute records of one type have the same keys (the schema fills in every default).
  for (const key in x) if (key !== 'id' && x[key] !== y[key]) return false;
  return true;
}

/** The attribute a paragraph's or heading's element carries its id in. */
export const BLOCK_ID_ATTR = 'data-block-id';

/** Writes a renamed node's id onto the element drawn for the node it replaced, as its own drawing has it (headings draw none). */
export function drawBlockId(dom: HTMLElement, node: PMNode) {
  const spec = node.type.spec.toDOM?.(node);
  const attrs = Array.isArray(spec) && spec[1] && typeof spec[1] === 'object' && !Array.isArray(spec[1]) ? (spec[1] as Record<string, unknown>) : null;
  const id = attrs?.[BLOCK_ID_ATTR];
  if (typeof id === 'string' && id) dom.setAttribute(BLOCK_ID_ATTR, id);
  else dom.removeAttribute(BLOCK_ID_ATTR);
}
