// Decoration sets of many decorations over long documents. The library's
// `DecorationSet.create` scans every decoration for every top-level block
// (2 000 blocks × 8 000 highlights is sixteen million steps); here the sorted
// decorations are cut per top-level block, each block's set is built from its
// own few, and the blocks' sets are joined the way the library's tree holds them.
import type { Node as PMNode } from 'prosemirror-model';
import { Decoration, DecorationSet } from 'prosemirror-view';

type SetShape = { local: unknown; children: unknown };
type SetConstructor = new (local: Decoration[], children: (number | DecorationSet)[]) => DecorationSet;

// The join needs the set's tree layout: a list of local decorations and a flat
// list of (start, end, child set) of the blocks. When a library version lays it
// out otherwise, the library's own builder is used.
const empty = DecorationSet.empty as unknown as SetShape;
const layoutKnown = Array.isArray(empty.local) && Array.isArray(empty.children);

export interface InlineSpan {
  from: number;
  to: number;
  attrs: Record<string, string>;
  spec?: Record<string, unknown>;
}

const inline = (s: InlineSpan, shift = 0) => Decoration.inline(s.from - shift, s.to - shift, s.attrs, s.spec);
const direct = (doc: PMNode, spans: readonly InlineSpan[]) => DecorationSet.create(doc, spans.map((s) => inline(s)));
const byPos = (a: InlineSpan, b: InlineSpan) => a.from - b.from || a.to - b.to;

/** A textblock whose inline content is all leaves: the library would keep every inline decoration of it as its own. */
function flatTextblock(node: PMNode): boolean {
  if (!node.isTextblock) return false;
  for (let i = 0; i < node.childCount; i++) if (!node.child(i).isLeaf) return false;
  return true;
}

/** A set of inline decorations over a tree, one per span; the spans need not be sorted. */
export function decorationSetOf(doc: PMNode, spans: readonly InlineSpan[]): DecorationSet {
  if (!spans.length) return DecorationSet.empty;
  if (!layoutKnown || spans.length < 64) return direct(doc, spans);
  // Lists made in document order (the usual case) need no sort.
  let inOrder = true;
  for (let k = 1; k < spans.length && inOrder; k++) inOrder = byPos(spans[k - 1], spans[k]) <= 0;
  const sorted = inOrder ? spans : spans.slice().sort(byPos);
  const children: (number | DecorationSet)[] = [];
  let i = 0;
  let ok = true;
  doc.forEach((child, offset) => {
    if (!ok || i >= sorted.length) return;
    const end = offset + child.nodeSize;
    if (sorted[i].from < offset) ok = false;
    const own: Decoration[] = [];
    while (i < sorted.length && sorted[i].to <= end) {
      const d = sorted[i++];
      if (d.from <= offset) {
        ok = false;
        return;
      }
      // The block's set counts from its content's start.
      own.push(inline(d, offset + 1));
    }
    if (!own.length) return;
    // What `create` builds for such a block: the sorted, non-empty spans as its own.
    const set = flatTextblock(child) && own.every((d) => d.from < d.to) ? new (DecorationSet as unknown as SetConstructor)(own, []) : DecorationSet.create(child, own);
    if (set !== DecorationSet.empty) children.push(offset, end, set);
  });
  // Decorations across blocks (never made here) go through the library.
  if (!ok || i < sorted.length) return direct(doc, spans);
  return new (DecorationSet as unknown as SetConstructor)([], children);
}

type LookupShape = { local: { inline: boolean }[]; children: (number | DecorationSet)[]; forChild(offset: number, node: PMNode): unknown };
const plainLocals = new WeakMap<object, boolean>();
let lookupInstalled = false;

/**
 * The view asks the document's sets for each top-level block's decorations
 * (`forChild`) on every update, and the library scans all of a set's own
 * decorations each time for inline ones to cut to that block. The
 * pagination's set holds hundreds of node and widget decorations at the top
 * and no inline one, so an update of a long document cost blocks ×
 * decorations. A set whose own decorations hold no inline one (sets never
 * change after they are made, so this is found once per set) answers from its
 * sorted children alone, as the library does after that scan.
 */
export function installChildLookup(): void {
  if (lookupInstalled || !layoutKnown) return;
  lookupInstalled = true;
  const proto = DecorationSet.prototype as unknown as LookupShape;
  const original = proto.forChild;
  if (typeof original !== 'function') return;
  proto.forChild = function (this: LookupShape, offset: number, node: PMNode) {
    if (node.isLeaf || (this as unknown) === DecorationSet.empty) return original.call(this, offset, node);
    let plain = plainLocals.get(this);
    if (plain === undefined) {
      plain = Array.isArray(this.local) && Array.isArray(this.children) && !this.local.some((d) => d.inline);
      plainLocals.set(this, plain);
    }
    if (!plain) return original.call(this, offset, node);
    const children = this.children;
    let lo = 0;
    let hi = children.length / 3;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      const start = children[mid * 3] as number;
      if (start < offset) lo = mid + 1;
      else if (start > offset) hi = mid;
      else return children[mid * 3 + 2];
    }
    return DecorationSet.empty;
  };
}
