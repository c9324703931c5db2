// The view redraws a changed document by walking every top-level block,
// matching each against the one it drew and that block's decorations: on a
// long document that walk is the largest part of a keystroke's script (about
// 3 ms over 3 700 blocks). A transaction that replaced one top-level block,
// under decoration sets that only moved with the edit, leaves every other
// block's drawing exactly as the walk would leave it, so only that block is
// updated. Everything else (several blocks changed, blocks added or removed,
// a set built afresh, a composition, a damaged drawing) takes the view's own
// walk. The view's drawing classes are internal: when they are not laid out
// as expected, the view's own walk runs.
import type { Node as PMNode } from 'prosemirror-model';
import { DecorationSet, type Decoration, type DecorationSource, type EditorView } from 'prosemirror-view';

interface DecoType {
  eq(other: DecoType): boolean;
}
interface Deco {
  from: number;
  to: number;
  type: DecoType;
}
interface SetShape {
  local: Deco[];
  children: (number | SetShape)[];
  eq(other: unknown): boolean;
}
interface Desc {
  node?: PMNode;
  widget?: unknown;
  dom: Node;
  contentDOM: Node | null;
  damage: number;
  children: Desc[];
  innerDeco: DecorationSource;
  matchesNode(node: PMNode, outer: readonly Decoration[], inner: DecorationSource): boolean;
  update(node: PMNode, outer: readonly Decoration[], inner: DecorationSource, view: EditorView, pos: number): boolean;
  updateChildren(view: EditorView, pos: number): void;
}
interface SourceShape {
  members?: unknown[];
  locals(node: PMNode): Deco[];
  forChild(offset: number, node: PMNode): DecorationSource;
}

/** The drawing's damage flag "a descendant changed": any other damage of the document's drawing takes the walk. */
const DAMAGE_CHILD = 1;

const empty = DecorationSet.empty as unknown as SetShape;
const layoutKnown = Array.isArray(empty.local) && Array.isArray(empty.children);

/** The drawn document each view's top drawing was last brought to, with the decorations it was drawn under. */
interface Drawn {
  doc: PMNode;
  inner: DecorationSource;
}
const drawn = new WeakMap<Desc, Drawn>();

/** Counts for tests and probes. */
export const docUpdateStats = { fast: 0, walked: 0 };

declare global {
  interface Window {
    /** Every update walks all blocks (tests and benchmarks compare against it). */
    __qmNoFastDocUpdate?: boolean;
    /** How many document updates took the one-block path and how many walked every block. */
    __qmDocUpdateStats?: typeof docUpdateStats;
  }
}

const sameType = (a: DecoType, b: DecoType) => a === b || a.eq(b);

function membersOf(source: DecorationSource): SetShape[] | null {
  const s = source as unknown as SourceShape;
  if (source === DecorationSet.empty) return [];
  if (source instanceof DecorationSet) return [source as unknown as SetShape];
  if (Array.isArray(s.members) && s.members.every((m) => m instanceof DecorationSet)) return s.members as unknown as SetShape[];
  return null;
}

/** One edited top-level block: [start, oldEnd) in the old tree, moved by `delta` after it. */
interface Edit {
  start: number;
  oldEnd: number;
  newEnd: number;
  delta: number;
}

/** Where a position of the old tree lies in the new one; NaN inside the edited block. */
const mapPos = (p: number, e: Edit) => (p <= e.start ? p : p >= e.oldEnd ? p + e.delta : NaN);

/** Whether `b` holds `a`'s decorations moved by the edit, leaving aside those on the edited block alone. */
function sameMoved(a: SetShape, b: SetShape, e: Edit | null): boolean {
  if (a === b && (!e || e.delta === 0)) return true;
  // Decorations on the edited block alone (its node decorations) may change: it is drawn again.
  const onOld = (d: Deco) => !!e && d.from < d.to && d.from >= e.start && d.to <= e.oldEnd;
  const onNew = (d: Deco) => !!e && d.from < d.to && d.from >= e.start && d.to <= e.newEnd;
  let i = 0;
  let j = 0;
  const la = a.local;
  const lb = b.local;
  for (;;) {
    while (i < la.length && onOld(la[i])) i++;
    while (j < lb.length && onNew(lb[j])) j++;
    if (i >= la.length || j >= lb.length) {
      if (i < la.length || j < lb.length) return false;
      break;
    }
    const x = la[i++];
    const y = lb[j++];
    if (e ? y.from !== mapPos(x.from, e) || y.to !== mapPos(x.to, e) : y.from !== x.from || y.to !== x.to) return false;
    if (!sameType(x.type, y.type)) return false;
  }
  const ca = a.children;
  const cb = b.children;
  i = 0;
  j = 0;
  for (;;) {
    while (e && i < ca.length && ca[i] === e.start && ca[i + 1] === e.oldEnd) i += 3;
    while (e && j < cb.length && cb[j] === e.start && cb[j + 1] === e.newEnd) j += 3;
    if (i >= ca.length || j >= cb.length) return i >= ca.length && j >= cb.length;
    const from = e ? mapPos(ca[i] as number, e) : ca[i];
    const to = e ? mapPos(ca[i + 1] as number, e) : ca[i + 1];
    if (cb[j] !== from || cb[j + 1] !== to) return false;
    const x = ca[i + 2] as SetShape;
    const y = cb[j + 2] as SetShape;
    if (x !== y && !x.eq(y)) return false;
    i += 3;
    j += 3;
  }
}

/**
 * Brings `top` (the view's drawing of the whole document, whose node and
 * decorations the view has just set) up to date without the block walk;
 * false when that cannot be shown to give what the walk gives.
 */
function updateOneBlock(top: Desc, view: EditorView, last: Drawn): boolean {
  if (view.composing || top.damage & ~DAMAGE_CHILD) return false;
  const doc = top.node;
  const old = last.doc;
  if (!doc || doc.childCount !== old.childCount) return false;
  const n = doc.childCount;
  const now = doc.content.content;
  const was = old.content.content;
  // The one top-level block that differs, and where it starts.
  let changed = -1;
  for (let i = 0; i < n; i++) {
    if (now[i] !== was[i]) {
      if (changed >= 0) return false;
      changed = i;
    }
  }
  let start = 0;
  for (let i = 0; i < changed; i++) start += now[i].nodeSize;
  const edit: Edit | null =
    changed < 0
      ? null
      : {
          start,
          oldEnd: start + was[changed].nodeSize,
          newEnd: start + now[changed].nodeSize,
          delta: now[changed].nodeSize - was[changed].nodeSize,
        };
  const before = membersOf(last.inner);
  const after = membersOf(top.innerDeco);
  if (!before || !after || before.length !== after.length) return false;
  for (let m = 0; m < before.length; m++) if (!sameMoved(before[m], after[m], edit)) return false;
  // The drawing holds the old tree's blocks in order, none of them damaged but the edited one.
  // (A block the walk matched by content keeps the node it was drawn from.)
  let k = 0;
  let target: Desc | null = null;
  let following: Desc | null = null;
  for (const d of top.children) {
    if (target && !following) following = d;
    if (d.widget !== undefined) {
      if (d.damage) return false;
      continue;
    }
    if (!d.node || k >= n || (d.node !== was[k] && !d.node.eq(was[k]))) return false;
    if (k === changed) target = d;
    else if (d.damage) return false;
    k++;
  }
  if (k !== n) return false;
  if (!edit || !target) return true;
  const node = now[changed];
  const source = top.innerDeco as unknown as SourceShape;
  // The block's own decorations as the walk works them out.
  const outer = source.locals(doc).filter((d) => d.from <= edit.start && d.to > edit.start) as unknown as Decoration[];
  const inner = source.forChild(edit.start, node);
  if (target.matchesNode(node, outer, inner)) return true;
  const dom = target.dom;
  const parent = top.contentDOM;
  const next = following ? following.dom : null;
  if (!parent || (next && next.parentNode !== parent) || dom.parentNode !== parent) return false;
  if (!target.update(node, outer, inner, view, edit.start)) return false;
  if (target.dom !== dom) {
    // The block's outer element changed (a node decoration's wrapper came or went): it takes the old one's place.
    parent.insertBefore(target.dom, next);
    if (dom.parentNode === parent) parent.removeChild(dom);
  }
  return true;
}

function install(top: Desc) {
  if (Object.prototype.hasOwnProperty.call(top, 'updateChildren')) return;
  window.__qmDocUpdateStats = docUpdateStats;
  const walk = top.updateChildren;
  top.updateChildren = function (this: Desc, view: EditorView, pos: number) {
    const last = drawn.get(this);
    drawn.delete(this);
    if (last && !window.__qmNoFastDocUpdate && updateOneBlock(this, view, last)) docUpdateStats.fast++;
    else {
      walk.call(this, view, pos);
      docUpdateStats.walked++;
    }
    if (this.node) drawn.set(this, { doc: this.node, inner: this.innerDeco });
  };
  if (top.node) drawn.set(top, { doc: top.node, inner: top.innerDeco });
}

/** Lets `view`'s current drawing of the document skip the block walk where it can; call again after each update (cheap). */
export function fastDocUpdates(view: EditorView) {
  if (!layoutKnown) return;
  const top = (view as unknown as { docView?: Desc }).docView;
  if (top && top.node?.type === view.state.doc.type) install(top);
}
