// On a long document only a window of top-level blocks is really rendered:
// the blocks around the visible area, around each end of the selection and
// around the active search match. Every other block the engine has measured
// stands in as an empty element holding no text, at the block's natural
// height plus its line-break widgets' margins and with the natural gaps above
// and below it as its margins, so the sheets, the breaks and the scroll height
// stay exactly as they were. The browser's per-keystroke work (selection, text
// input state, style and paint of the editable) then covers a few dozen
// blocks instead of thousands.
//
// The window is worked out from the state in the same update that moves the
// selection, so a caret sent into a far block (Ctrl+End, a contents jump, a
// find) finds it rendered before the DOM selection is placed. Blocks inside
// the window carry a node decoration; the node views read it and rebuild
// themselves when a block moves in or out of the window. A block whose node
// changed while it stood in is rendered again (its old measurements belong to
// the old node) and measured by the next pass like any edited block, unless
// the edit handed the old node's readings on to it (see keptLayout.ts).
import { DOMSerializer, type Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type DecorationSource, type EditorView, type NodeView, type NodeViewConstructor } from 'prosemirror-view';
import { drawBlockId, sameMarkupButId } from '../schema';
import { blockIndexAt, blockStarts } from '../paper/footnotes';
import { mapSet } from '../decorations/mapped';
import { keptInView } from '../editor/layoutHints';
import { GRID, groupRuns, memberBox, type Run, type RunMember } from './runs';
import { onGrid } from './plan';
import { drawTabFree } from './tabFree';

/** Below this many top-level blocks every block is rendered. */
export const MIN_WINDOW_BLOCKS = 400;
/** Blocks kept rendered on each side of a selection end. */
const SEL_MARGIN = 6;
/** Block types that may stand in; the rest keep their own rendering. */
const STANDIN_TYPES = new Set(['paragraph', 'heading', 'table', 'math', 'bullet_list', 'ordered_list']);
/** Blocks whose inner breaks move what follows by amounts the stand-in cannot know: they stand in only without any. */
const WHOLE_ONLY = new Set(['bullet_list', 'ordered_list']);
/** Quiet time after a pass before blocks that left the window (or were just measured) stand in. */
const REFRESH_MS = 250;
/** Longest the passes of steady typing put that off. */
const REFRESH_MAX_MS = 1000;
/** Block lookups in one tree before its blocks are indexed (see indexOfBlock). */
const INDEX_AFTER = 16;
/**
 * Stand-ins kept out of runs on each side of the window while a scroll goes
 * on. A window move makes stand-ins of the blocks it leaves and renders those
 * it reaches; while those lie in this margin no run changes, and a run drawn
 * again after the view has read the new blocks' layout back (for its
 * selection) would lay the page out a second time in the same frame. A
 * stand-in out of a run lies exactly where it would inside one.
 */
const LOOSE_MARGIN = 40;
/** Quiet time after the last scroll event before loose stand-ins join their runs. */
const FOLD_MS = 300;

export const STANDIN_CLASS = 'pg-standin';

declare global {
  interface Window {
    /** Renders every block (diagnostics and tests compare against it). */
    __pgNoWindow?: boolean;
    /** Lays every stand-in out as a box of its own (tests compare against it). */
    __pgNoRuns?: boolean;
    /** A top-level block's own rectangle, for tests: see `blockRect`. */
    __pgBlockRect?: (el: Element) => DOMRect;
    /** A reader of many blocks' rectangles, for tests: see `blockRects`. */
    __pgBlockRects?: () => (el: Element) => BlockBox;
  }
}

/** What the engine knows of a block: natural height and the gap above it. */
export interface BlockGeometry {
  wkey: string;
  height: number;
  gap: number;
  prev: PMNode | null;
}

export interface GeometrySource {
  geometry: WeakMap<PMNode, BlockGeometry>;
  /** Lines or rows of this node were read before. */
  has(node: PMNode): boolean;
  /** The nodes whose geometry was set or dropped since the last call; null when that cannot be told. */
  takeChanged?(): Set<PMNode> | null;
}

/** The geometry of blocks `at` and `at + 1` from the last call of a walk. */
interface GeometryRoll {
  at: number;
  g?: BlockGeometry;
  gn?: BlockGeometry;
}

interface StandInParams {
  h: number;
  mt: number;
  mb: number;
}

/** Layout values on Chromium's 1/64 px grid, as they were read. */
const grid = (v: number) => `${onGrid(v)}px`;

export class WindowStore {
  /** False while printing: every block is rendered. */
  enabled = true;
  /** Width and zoom the measurements must have been taken at. */
  wkey = '';
  source: GeometrySource | null = null;
  /** Nodes the engine needs rendered until it has read their lines. */
  needsReal = new WeakSet<PMNode>();
  private blockIndex = new WeakMap<PMNode, { lookups: number; of: Map<PMNode, number> | null }>();
  /** When the document last scrolled (`performance.now()`). */
  lastScrollAt = -Infinity;
  /** Set by the window's view: stand in later / rebuild stale stand-ins now / render everything. */
  refreshLater?: (waiting?: boolean) => void;
  /** Stands in every block outside the window now (after the first reading of a tree). */
  standInNow?: () => void;
  fixStale?: (all?: boolean) => boolean;
  renderAll?: () => void;

  active(doc: PMNode): boolean {
    return this.enabled && !!this.source && doc.childCount >= MIN_WINDOW_BLOCKS && window.__pgNoWindow !== true;
  }

  /** The start position of every top-level block, once per document. */
  blockStarts(doc: PMNode): readonly number[] {
    return blockStarts(doc);
  }

  /**
   * The index of a top-level block node in `doc`, -1 when it is not one of
   * its blocks. A few lookups in one tree walk to the block's position; an
   * edit that redraws hundreds of blocks would walk the tree for each, so
   * past a few the tree's blocks are indexed once. The index serves only a
   * view known to be drawn at the top level (`topLevel`): a node object may
   * also stand inside a table cell.
   */
  indexOfBlock(doc: PMNode, node: PMNode, getPos: () => number | undefined, topLevel: boolean): number {
    let ix = topLevel ? this.blockIndex.get(doc) : undefined;
    if (topLevel && !ix) this.blockIndex.set(doc, (ix = { lookups: 0, of: null }));
    if (ix && !ix.of && ++ix.lookups > INDEX_AFTER) {
      ix.of = new Map();
      for (let i = 0; i < doc.childCount; i++) {
        const child = doc.child(i);
        // A node object can stand at two places; those are found by position.
        ix.of.set(child, ix.of.has(child) ? -2 : i);
      }
    }
    const known = ix?.of?.get(node);
    if (ix?.of && known === undefined) return -1;
    if (known !== undefined && known >= 0) return known;
    const pos = getPos();
    if (pos === undefined) return -1;
    const i = this.indexAt(doc, pos);
    return i >= 0 && doc.child(i) === node ? i : -1;
  }

  /** The index of the top-level block containing (or starting at) `pos`. */
  indexAt(doc: PMNode, pos: number): number {
    const s = this.blockStarts(doc);
    // The first block starts at 0: a position before it is in it.
    return s.length ? Math.max(0, blockIndexAt(s, pos)) : -1;
  }

  /**
   * How block `i` stands in, or null when it must be rendered. A walk over
   * the blocks in order (`roll`, for a document known to be windowed) reads
   * each block's geometry once instead of three times.
   */
  params(doc: PMNode, i: number, roll?: GeometryRoll): StandInParams | null {
    const src = this.source;
    if (!src || (!roll && !this.active(doc))) return null;
    const n = doc.childCount;
    // The first block's gap includes the content element's padding; the last has nothing below.
    if (i <= 0 || i >= n - 1) return null;
    const node = doc.child(i);
    if (!STANDIN_TYPES.has(node.type.name)) return null;
    if (this.needsReal.has(node)) {
      if (!src.has(node)) return null;
      this.needsReal.delete(node);
    }
    const geo = src.geometry;
    const prev = doc.child(i - 1);
    const next = doc.child(i + 1);
    const known = roll?.at === i - 1;
    const g = known ? roll!.gn : geo.get(node);
    const gp = known ? roll!.g : geo.get(prev);
    const gn = geo.get(next);
    if (roll) {
      roll.at = i;
      roll.g = g;
      roll.gn = gn;
    }
    if (!g || g.wkey !== this.wkey || g.prev !== prev || !(g.height > 0) || !(g.gap >= 0)) return null;
    // Margins collapse through a block without height: keep such neighbourhoods rendered.
    if (!gp || gp.wkey !== this.wkey || !(gp.height > 0)) return null;
    if (!gn || gn.wkey !== this.wkey || gn.prev !== node || !(gn.height > 0) || !(gn.gap >= 0)) return null;
    return { h: g.height, mt: g.gap, mb: gn.gap };
  }
}

interface WindowState {
  store: WindowStore;
  /** Positions of the rendered range around the visible area. */
  vis: [number, number];
  /** Block index ranges rendered for the selection, the search and the visible area. */
  near: [number, number][];
  set: DecorationSet;
  /** The last transaction only moved the window or rebuilt views: layout is unchanged. */
  windowOnly: boolean;
  searchAt: number;
}

interface WindowMeta {
  vis?: [number, number];
  /** Block positions whose views decide again whether to stand in. */
  poke?: number[];
}

export const pageWindowKey = new PluginKey<WindowState>('pageWindow');

const NEAR = { pgNear: true };
let pokeGeneration = 0;

export function windowStore(state: EditorState): WindowStore | null {
  return pageWindowKey.getState(state)?.store ?? null;
}

/** Whether the last transaction changed only which blocks stand in. */
export function windowOnly(state: EditorState): boolean {
  return pageWindowKey.getState(state)?.windowOnly ?? false;
}

function nearRanges(store: WindowStore, state: EditorState, vis: [number, number], searchAt: number): [number, number][] {
  const doc = state.doc;
  const n = doc.childCount;
  const out: [number, number][] = [];
  const around = (pos: number, margin: number) => {
    const i = store.indexAt(doc, Math.max(0, Math.min(pos, doc.content.size)));
    if (i >= 0) out.push([Math.max(0, i - margin), Math.min(n - 1, i + margin)]);
  };
  const sel = state.selection;
  around(sel.from, SEL_MARGIN);
  around(sel.to, SEL_MARGIN);
  if (searchAt >= 0) around(searchAt, 2);
  if (vis[1] > vis[0]) {
    const a = store.indexAt(doc, vis[0]);
    const b = store.indexAt(doc, vis[1]);
    if (a >= 0 && b >= a) out.push([a, b]);
  }
  out.sort((x, y) => x[0] - y[0]);
  const merged: [number, number][] = [];
  for (const r of out) {
    const last = merged[merged.length - 1];
    if (last && r[0] <= last[1] + 1) last[1] = Math.max(last[1], r[1]);
    else merged.push([r[0], r[1]]);
  }
  return merged;
}

const sameRanges = (a: [number, number][], b: [number, number][]) => a.length === b.length && a.every((r, i) => r[0] === b[i][0] && r[1] === b[i][1]);

function buildSet(store: WindowStore, doc: PMNode, near: [number, number][], poke: readonly number[]): DecorationSet {
  const starts = store.blockStarts(doc);
  const decos: Decoration[] = [];
  const nearSpec = NEAR;
  for (const [a, b] of near) {
    for (let i = a; i <= b; i++) decos.push(Decoration.node(starts[i], starts[i] + doc.child(i).nodeSize, {}, nearSpec));
  }
  if (poke.length) {
    const spec = { pgPoke: ++pokeGeneration };
    for (const pos of poke) {
      const i = store.indexAt(doc, pos);
      if (i < 0 || starts[i] !== pos) continue;
      decos.push(Decoration.node(pos, pos + doc.child(i).nodeSize, {}, spec));
    }
  }
  return DecorationSet.create(doc, decos);
}

/**
 * The window's set mapped through an edit that kept the same blocks in the
 * window, when it is exactly the set `buildSet` would make: one decoration
 * over each of those blocks, from its start to its end. Null otherwise.
 */
function mappedSet(store: WindowStore, set: DecorationSet, tr: Transaction, doc: PMNode, near: [number, number][]): DecorationSet | null {
  if (tr.before.childCount !== doc.childCount) return null;
  const mapped = mapSet(set, tr);
  const found = mapped.find();
  const starts = store.blockStarts(doc);
  let k = 0;
  for (const [a, b] of near) {
    for (let i = a; i <= b; i++, k++) {
      const d = found[k];
      if (!d || d.from !== starts[i] || d.to !== starts[i] + doc.child(i).nodeSize || d.spec !== NEAR) return null;
    }
  }
  return k === found.length ? mapped : null;
}

/** The position a plugin wants kept rendered (the find bar's active match), -1 for none. */
function activeMatch(state: EditorState): number {
  try {
    return keptInView(state);
  } catch {
    return -1;
  }
}

function apply(tr: Transaction, prev: WindowState, state: EditorState): WindowState {
  const meta = tr.getMeta(pageWindowKey) as WindowMeta | undefined;
  const store = prev.store;
  let vis = prev.vis;
  if (tr.docChanged) vis = [tr.mapping.map(vis[0], -1), tr.mapping.map(vis[1], 1)];
  if (meta?.vis) vis = meta.vis;
  const searchAt = activeMatch(state);
  const windowOnly = !!meta && !tr.docChanged && !tr.selectionSet;
  const poke = meta?.poke ?? [];
  if (!store.active(state.doc)) {
    // Stand-ins left from before (printing, a document grown short) are poked into rendering.
    return { store, vis, near: [], set: poke.length ? buildSet(store, state.doc, [], poke) : DecorationSet.empty, windowOnly, searchAt };
  }
  const near = nearRanges(store, state, vis, searchAt);
  // A poke decoration lives for one transaction; the next one takes it away again.
  const hadPoke = prev.set.find().some((d) => (d.spec as { pgPoke?: number }).pgPoke);
  if (!tr.docChanged && !poke.length && !hadPoke && sameRanges(near, prev.near)) return { ...prev, vis, windowOnly, searchAt };
  const kept = !poke.length && !hadPoke && sameRanges(near, prev.near) ? mappedSet(store, prev.set, tr, state.doc, near) : null;
  return { store, vis, near, set: kept ?? buildSet(store, state.doc, near, poke), windowOnly, searchAt };
}

/** The window plugin; the pagination engine gives its store the measurements. */
export function createPageWindowPlugin(): Plugin<WindowState> {
  const store = new WindowStore();
  return new Plugin<WindowState>({
    key: pageWindowKey,
    state: {
      init: () => ({ store, vis: [0, 0], near: [], set: DecorationSet.empty, windowOnly: false, searchAt: -1 }),
      apply: (tr, prev, _old, state) => apply(tr, prev, state),
    },
    props: {
      decorations: (state) => pageWindowKey.getState(state)?.set ?? DecorationSet.empty,
    },
    view: (view) => new WindowView(view, store),
  });
}

const isNear = (outer: readonly Decoration[]) => outer.some((d) => (d.spec as { pgNear?: boolean }).pgNear);

/** Sum of the line-break widgets' margins inside a block (their displacement of what follows). */
function widgetMargins(inner: DecorationSource): number {
  let sum = 0;
  inner.forEachSet((set) => {
    for (const d of set.find()) {
      const mt = (d.spec as { pgMt?: number }).pgMt;
      if (typeof mt === 'number') sum += mt;
    }
  });
  return sum;
}

type GetPos = () => number | undefined;

/** Whether the engine decorated anything inside the block. */
function paginatedInside(inner: DecorationSource): boolean {
  let found = false;
  inner.forEachSet((set) => {
    if (!found) found = set.find().some((d) => (d.spec as { pgBody?: string }).pgBody !== undefined);
  });
  return found;
}

/** How the block at `getPos` should stand in now, or null to render it. */
function decide(view: EditorView, node: PMNode, getPos: GetPos, outer: readonly Decoration[], inner: DecorationSource, dom?: Node): StandInParams | null {
  const store = windowStore(view.state);
  if (!store) return null;
  const doc = view.state.doc;
  if (!store.active(doc) || isNear(outer)) return null;
  if (WHOLE_ONLY.has(node.type.name) && paginatedInside(inner)) return null;
  let i: number;
  try {
    i = store.indexOfBlock(doc, node, getPos, !!dom && dom.parentNode === view.dom);
  } catch {
    return null;
  }
  if (i < 0) return null;
  return store.params(doc, i);
}

interface StandInElement extends HTMLElement {
  pgStandIn?: StandInParams;
  /** The height as shown (natural plus the line-break widgets' margins), as last written. */
  pgHd?: number;
  /** The run the stand-in lies in, and its place there. */
  pgRunAt?: { ref: RunRef; k: number };
  /** What the run classes and styles on it were written from: '' none, 'in' a later member, else the first's values. */
  pgRunSig?: string;
}

class StandInView implements NodeView {
  dom: StandInElement;
  /** The height with the line-break widgets' margins, as last written. */
  private hd = NaN;

  constructor(
    private node: PMNode,
    private view: EditorView,
    private getPos: GetPos,
    p: StandInParams,
    inner: DecorationSource,
  ) {
    this.dom = document.createElement('div');
    this.dom.className = STANDIN_CLASS;
    this.dom.setAttribute('aria-hidden', 'true');
    this.apply(p, inner);
    staleRuns(view, this.dom, false);
  }

  private apply(p: StandInParams, inner: DecorationSource) {
    const hd = p.h + widgetMargins(inner);
    const was = this.dom.pgStandIn;
    this.dom.pgStandIn = p;
    // Unchanged values are not written again: an edit of hundreds of far blocks restyles none of them.
    if (was && was.h === p.h && was.mt === p.mt && was.mb === p.mb && this.hd === hd) return;
    this.hd = hd;
    this.dom.pgHd = hd;
    const s = this.dom.style;
    s.setProperty('--pg-h', grid(p.h));
    s.setProperty('--pg-hd', grid(hd));
    s.marginTop = grid(p.mt);
    s.marginBottom = grid(p.mb);
  }

  update(node: PMNode, outer: readonly Decoration[], inner: DecorationSource): boolean {
    // A new node stands in here only with readings of its own (carried over from the node it replaced).
    if (node.type !== this.node.type) return false;
    const p = decide(this.view, node, this.getPos, outer, inner, this.dom);
    if (!p) return false;
    this.node = node;
    this.apply(p, inner);
    // Its decorations (a break on it) are written after this returns: read when the runs are drawn.
    staleRuns(this.view, this.dom, !!this.dom.pgRunAt);
    return true;
  }

  destroy() {
    // A member leaves its run's box wrong; a loose stand-in takes nothing with it.
    staleRuns(this.view, undefined, !!this.dom.pgRunAt);
  }

  ignoreMutation(): boolean {
    return true;
  }

  stopEvent(): boolean {
    return false;
  }
}

/** A paragraph or heading rendered as its schema renders it, able to give way to a stand-in. */
class BlockView implements NodeView {
  dom: HTMLElement;
  contentDOM: HTMLElement | null;

  constructor(
    private node: PMNode,
    private view: EditorView,
    private getPos: GetPos,
  ) {
    // As ProseMirror draws a node without a view of its own.
    const render = DOMSerializer.renderSpec as (d: Document, s: unknown, ns: string | null, attrs: unknown) => { dom: Node; contentDOM?: HTMLElement };
    const r = render(document, node.type.spec.toDOM!(node), null, node.attrs);
    this.dom = r.dom as HTMLElement;
    this.contentDOM = r.contentDOM ?? null;
    drawTabFree(this.dom, node);
  }

  update(node: PMNode, outer: readonly Decoration[], inner: DecorationSource): boolean {
    const renamed = !node.sameMarkup(this.node);
    if (renamed && !sameMarkupButId(this.node, node)) return false;
    if (decide(this.view, node, this.getPos, outer, inner, this.dom)) return false;
    // A new id draws only its data attribute: the element, and its layout, stay.
    if (renamed) drawBlockId(this.dom, node);
    drawTabFree(this.dom, node);
    this.node = node;
    return true;
  }
}

/**
 * The editor's node views with stand-ins: a block outside the window that
 * the engine has measured is drawn as a stand-in, any other as before.
 * Short documents keep the default rendering of paragraphs and headings.
 */
export function withStandIns(views: Record<string, NodeViewConstructor>): Record<string, NodeViewConstructor> {
  const out: Record<string, NodeViewConstructor> = { ...views };
  for (const type of STANDIN_TYPES) {
    const base = views[type];
    out[type] = (node, view, getPos, outer, inner) => {
      const p = decide(view, node, getPos, outer, inner);
      if (p) return new StandInView(node, view, getPos, p, inner);
      if (!base) {
        const store = windowStore(view.state);
        if (!store || view.state.doc.childCount < MIN_WINDOW_BLOCKS) return undefined as unknown as NodeView;
        return new BlockView(node, view, getPos);
      }
      const v = base(node, view, getPos, outer, inner);
      const own = v.update?.bind(v);
      v.update = (n, o, i) => {
        if (decide(view, n, getPos, o, i, v.dom)) return false;
        return own ? own(n, o, i) : false;
      };
      return v;
    };
  }
  return out;
}

/**
 * Reads what the browser changed and the view has not seen yet, above all a
 * caret the browser itself moved (Ctrl+End): an update of the window would
 * otherwise put the old selection back into the DOM.
 */
function flushDom(view: EditorView) {
  try {
    (view as unknown as { domObserver?: { flush?: () => void } }).domObserver?.flush?.();
  } catch {
    /* nothing pending */
  }
}

/** Whether the element is a stand-in, and how it stands. */
export const standInOf = (el: Element): StandInParams | undefined => (el as StandInElement).pgStandIn;

interface DomObserverLike {
  stop(): void;
  start(): void;
}
/** The view's DOM observer, where it can be paused (an internal of the view). */
export const observerOf = (view: EditorView) => (view as unknown as { domObserver?: DomObserverLike }).domObserver;

/** One run as drawn: its members' elements and boxes; `open` while taken apart for reading. */
interface RunRef {
  run: Run;
  els: StandInElement[];
  members: RunMember[];
  open: boolean;
}

const RUN = 'pg-run';
const RUN_IN = 'pg-run-in';
const RUN_TABLE = 'pg-run-tbl';
const RUN_VARS = ['--pg-run-h', '--pg-run-hd', '--pg-run-mb', '--pg-run-tmb'];

const px = (units: number) => `${units / GRID}px`;

function memberOf(el: StandInElement): RunMember | null {
  const p = el.pgStandIn;
  if (!p || el.classList.contains('pg-natural')) return null;
  return { h: p.h, hd: el.pgHd ?? p.h, mt: p.mt, mb: p.mb, breakBefore: el.classList.contains('pg-brk'), breakAfter: el.classList.contains('pg-brk-table') };
}

/** What a view's runs were last drawn from: its top-level elements, how each took part, and the runs. */
interface RunsDrawn {
  on: boolean;
  els: StandInElement[];
  items: (RunMember | null)[];
  runs: Run[];
  refs: RunRef[];
  /** The loose margin kept around the window when they were drawn. */
  margin: number;
}
const runsDrawn = new WeakMap<EditorView, RunsDrawn>();
/**
 * Views whose stand-ins were made, restyled or removed since their runs were
 * drawn (every change a run is drawn from goes through a stand-in's view),
 * with the stand-ins made or restyled, and whether any of them was a run's
 * member (its run no longer fits it).
 */
interface RunsStale {
  els: Set<Element>;
  members: boolean;
}
const runsStale = new WeakMap<EditorView, RunsStale>();
/** Changed stand-ins kept loose before every run is looked at again anyway. */
const MAX_LOOSE_CHANGES = 1024;
function staleRuns(view: EditorView, el: StandInElement | undefined, member: boolean) {
  let rec = runsStale.get(view);
  if (!rec) runsStale.set(view, (rec = { els: new Set(), members: false }));
  if (el) rec.els.add(el);
  if (member || rec.els.size > MAX_LOOSE_CHANGES) rec.members = true;
}

/** The items with the stand-ins near the window's ranges left out of runs. */
function looseNearWindow(view: EditorView, items: (RunMember | null)[], margin: number): (RunMember | null)[] {
  const near = pageWindowKey.getState(view.state)?.near;
  if (!margin || !near?.length || view.state.doc.childCount !== items.length) return items;
  const out = items.slice();
  for (const [a, b] of near) for (let i = Math.max(0, a - margin), end = Math.min(out.length - 1, b + margin); i <= end; i++) out[i] = null;
  return out;
}

/** Takes the run classes and styles off an element (a run left it, or it was redrawn). */
function clearRun(el: StandInElement) {
  if (el.pgRunAt) el.pgRunAt = undefined;
  if (!el.pgRunSig) return;
  el.classList.remove(RUN, RUN_IN, RUN_TABLE);
  for (const v of RUN_VARS) el.style.removeProperty(v);
  el.pgRunSig = '';
}

/** Writes a run onto its members: the first becomes the run's box, the others leave the layout. */
function drawRun(run: Run, kids: readonly StandInElement[], items: readonly (RunMember | null)[]): RunRef {
  const ref: RunRef = { run, els: kids.slice(run.from, run.to + 1), members: items.slice(run.from, run.to + 1) as RunMember[], open: false };
  const first = ref.els[0];
  const lastM = ref.members[ref.members.length - 1];
  const tmb = lastM.breakAfter ? ref.els[ref.els.length - 1].style.getPropertyValue('--pg-mb') : '';
  const sig = `${run.h}|${run.hd}|${lastM.mb}|${tmb}`;
  if (first.pgRunSig !== sig) {
    const s = first.style;
    first.classList.remove(RUN_IN);
    first.classList.add(RUN);
    first.classList.toggle(RUN_TABLE, !!tmb);
    s.setProperty('--pg-run-h', px(run.h));
    s.setProperty('--pg-run-hd', px(run.hd));
    s.setProperty('--pg-run-mb', grid(lastM.mb));
    if (tmb) s.setProperty('--pg-run-tmb', tmb);
    else s.removeProperty('--pg-run-tmb');
    first.pgRunSig = sig;
  }
  for (let k = 1; k < ref.els.length; k++) {
    const el = ref.els[k];
    if (el.pgRunSig === 'in') continue;
    clearRun(el);
    el.classList.add(RUN_IN);
    el.pgRunSig = 'in';
  }
  for (let k = 0; k < ref.els.length; k++) ref.els[k].pgRunAt = { ref, k };
  return ref;
}

/**
 * Draws the runs of consecutive stand-ins in the content element: the first
 * member of each becomes the run's box (its height, the last member's bottom
 * margin), the others leave the layout. Run after every view update. Only
 * what changed is looked at again: an element that stands where it stood,
 * with a view that did not change, takes part as it did, and a run all of
 * whose members are such stays as drawn (a window move changes a few runs of
 * hundreds; most keystrokes none).
 *
 * With a `margin` (while scrolling) stand-ins made or removed outside any
 * run stay loose and no run is drawn for them; when runs must be drawn, the
 * stand-ins within `margin` blocks of the window stay out of them. Without
 * one, every stand-in that can joins a run.
 */
export function applyRuns(view: EditorView, margin = 0) {
  const n = view.dom.childElementCount;
  const on = window.__pgNoRuns !== true;
  const was = runsDrawn.get(view);
  const stale = runsStale.get(view);
  if (was && was.on === on && was.els.length === n) {
    if (!stale && !(margin === 0 && was.margin > 0)) return;
    if (stale && !stale.members && margin > 0) return;
  }
  runsStale.delete(view);
  const kids = topElements(view, n);
  const items: (RunMember | null)[] = new Array(n);
  // changedBefore[i]: how many of the first i elements are new or changed.
  const changedBefore = new Int32Array(n + 1);
  const prev = was && was.on === on ? was : null;
  let any = false;
  for (let i = 0; i < n; i++) {
    const el = kids[i];
    let m: RunMember | null;
    let changed = 0;
    if (prev && prev.els[i] === el && !stale?.els.has(el)) m = prev.items[i];
    else {
      m = on && el.pgStandIn ? memberOf(el) : null;
      changed = 1;
    }
    items[i] = m;
    if (m) any = true;
    changedBefore[i + 1] = changedBefore[i] + changed;
  }
  const grouped = any ? looseNearWindow(view, items, margin) : items;
  const runs = any ? groupRuns(grouped) : [];
  const refs: RunRef[] = new Array(runs.length);
  // Runs drawn before that stay as they are keep their elements untouched.
  const kept = new Array<boolean>(runs.length).fill(false);
  const prevRuns = was?.runs ?? [];
  const prevKept = new Array<boolean>(prevRuns.length).fill(false);
  if (prev) {
    let j = 0;
    for (let r = 0; r < runs.length; r++) {
      const run = runs[r];
      while (j < prevRuns.length && prevRuns[j].from < run.from) j++;
      const old = prevRuns[j];
      if (old && old.from === run.from && old.to === run.to && changedBefore[run.to + 1] === changedBefore[run.from] && !prev.refs[j].open) {
        kept[r] = prevKept[j] = true;
        refs[r] = prev.refs[j];
      }
    }
  }
  let obs: DomObserverLike | undefined;
  try {
    for (let r = 0; r < runs.length; r++) {
      if (kept[r]) continue;
      obs ??= pause(view);
      refs[r] = drawRun(runs[r], kids, grouped);
    }
    // Members of runs gone that no new run took.
    for (let j = 0; j < prevRuns.length; j++) {
      if (prevKept[j]) continue;
      const ref = was!.refs[j];
      obs ??= pause(view);
      for (const el of ref.els) if (!el.pgRunAt || el.pgRunAt.ref === ref) clearRun(el);
    }
  } finally {
    obs?.start();
  }
  runsDrawn.set(view, { on, els: kids, items, runs, refs, margin });
}

/**
 * The content element's children, from the view's own list of the blocks it
 * drew (an internal of the view) where that is theirs one for one: walking
 * the live DOM collection costs a call into the DOM per element.
 */
function topElements(view: EditorView, n: number): StandInElement[] {
  const descs = (view as unknown as { docView?: { children?: { dom?: Node }[] } }).docView?.children;
  if (descs?.length === n && n && descs[0].dom?.parentNode === view.dom && descs[n - 1].dom?.parentNode === view.dom) {
    const out = new Array<StandInElement>(n);
    for (let i = 0; i < n; i++) out[i] = descs[i].dom as StandInElement;
    return out;
  }
  return Array.from(view.dom.children) as StandInElement[];
}

/** Pauses the view's DOM observer: the run classes are no edit for the view to read back. */
function pause(view: EditorView): DomObserverLike {
  const obs = observerOf(view) ?? { stop() {}, start() {} };
  obs.stop();
  return obs;
}

/**
 * The rectangle of a top-level block as it lies, in screen pixels. A member
 * of a run has no box of its own: its rectangle is the run's, from the run's
 * top by the boxes and margins of the members before it.
 */
export function blockRect(el: Element): DOMRect {
  const at = (el as StandInElement).pgRunAt;
  const box = at && runBox(at.ref);
  if (!box) return el.getBoundingClientRect();
  const { r, top, height } = memberPlace(box, at);
  return new DOMRect(r.left, top, r.width, height);
}

/**
 * `blockRect` for a walk over many blocks while the layout stays as it is:
 * each run's box is read once for all its members (a check over every block
 * otherwise reads the same box once per stand-in, thousands of times).
 */
export function blockRects(): (el: Element) => BlockBox {
  const boxes = new Map<RunRef, RunBox | null>();
  return (el) => {
    const at = (el as StandInElement).pgRunAt;
    if (!at) return el.getBoundingClientRect();
    let box = boxes.get(at.ref);
    if (box === undefined) boxes.set(at.ref, (box = runBox(at.ref)));
    if (!box) return el.getBoundingClientRect();
    // A plain object: a DOMRect made for each of thousands of members costs more than the reading.
    const { r, top, height } = memberPlace(box, at);
    return { left: r.left, width: r.width, top, height, bottom: top + height };
  };
}

/** The edges of a block's rectangle that the readers over many blocks use. */
export type BlockBox = Pick<DOMRectReadOnly, 'left' | 'width' | 'top' | 'height' | 'bottom'>;

/** A drawn run's box as it lies, with the scale from layout px to screen px; null when its members show boxes of their own. */
interface RunBox {
  rect: DOMRect;
  measuring: boolean;
  scale: number;
}

function runBox(ref: RunRef): RunBox | null {
  const first = ref.els[0];
  if (ref.open || !first?.isConnected || !first.classList.contains(RUN)) return null;
  const rect = first.getBoundingClientRect();
  const measuring = !!first.parentElement?.classList.contains('pg-measuring');
  const whole = (measuring ? ref.run.h : ref.run.hd) / GRID;
  return { rect, measuring, scale: whole > 0 ? rect.height / whole : 1 };
}

/** A member's top and height in screen px, inside its run's box `r`. */
function memberPlace({ rect: r, measuring, scale }: RunBox, at: { ref: RunRef; k: number }): { r: DOMRect; top: number; height: number } {
  const b = memberBox(at.ref.run, at.ref.members[at.k], at.k, measuring);
  return { r, top: r.top + b.top * scale, height: b.height * scale };
}

/**
 * Takes apart the runs holding any of `els`, for their members to be read
 * one by one (a block switched to its natural layout shows its own box);
 * returns what puts them together again. The caller pauses the DOM observer.
 */
export function openRuns(els: readonly Element[]): () => void {
  const opened: RunRef[] = [];
  for (const el of els) {
    const ref = (el as StandInElement).pgRunAt?.ref;
    if (!ref || ref.open || !ref.els[0].classList.contains(RUN)) continue;
    ref.open = true;
    opened.push(ref);
    ref.els[0].classList.remove(RUN);
    for (let k = 1; k < ref.els.length; k++) ref.els[k].classList.remove(RUN_IN);
  }
  return () => {
    for (const ref of opened) {
      ref.open = false;
      ref.els[0].classList.add(RUN);
      for (let k = 1; k < ref.els.length; k++) ref.els[k].classList.add(RUN_IN);
    }
  };
}

/** What the last look for stale stand-ins saw; blocks whose node or neighbours changed since are noted. */
interface StaleBase {
  doc: PMNode;
  wkey: string;
  active: boolean;
  source: GeometrySource | null;
  /** Top-level indices whose node changed in a view update since (the count stayed); null: look at every block. */
  edited: Set<number> | null;
}

/** Above this many edited blocks since the last look, every block is looked at. */
const MAX_EDITED = 256;

class WindowView {
  private refreshTimer: ReturnType<typeof setTimeout> | null = null;
  private foldTimer: ReturnType<typeof setTimeout> | null = null;
  /** When the refresh waiting now was first asked for, and whether the last pass waits for lines. */
  private refreshAskedAt = 0;
  private refreshWaiting = false;
  private staleBase: StaleBase | null = null;

  constructor(
    private view: EditorView,
    private store: WindowStore,
  ) {
    document.addEventListener('scroll', this.onScroll, { capture: true, passive: true });
    window.addEventListener('resize', this.onScroll);
    window.addEventListener('beforeprint', this.beforePrint);
    window.addEventListener('afterprint', this.afterPrint);
    store.refreshLater = (waiting) => this.refreshLater(waiting);
    store.standInNow = () => this.standInNow();
    store.fixStale = (all = false) => this.poke(true, all);
    store.renderAll = () => this.renderAll();
    window.__pgBlockRect = blockRect;
    window.__pgBlockRects = blockRects;
  }

  update(view: EditorView, prev: EditorState) {
    applyRuns(view, this.scrolling() ? LOOSE_MARGIN : 0);
    const base = this.staleBase;
    const doc = view.state.doc;
    if (!base?.edited || prev.doc === doc) return;
    const was = prev.doc;
    if (was.childCount !== doc.childCount) {
      base.edited = null;
      return;
    }
    for (let i = 0; i < doc.childCount; i++) {
      if (doc.child(i) === was.child(i)) continue;
      base.edited.add(i);
      if (base.edited.size > MAX_EDITED) {
        base.edited = null;
        return;
      }
    }
  }

  /**
   * The blocks whose stand-in may have gone stale since the last look (a
   * changed node or reading at, before or after it), in order; null when
   * every block must be looked at. A stand-in is drawn from its own node,
   * its neighbours, their readings, the width and whether the window is on:
   * when none of those changed, it still stands as it should.
   */
  private staleCandidates(doc: PMNode, active: boolean): number[] | null {
    const base = this.staleBase;
    const src = this.store.source;
    const changed = src?.takeChanged ? src.takeChanged() : null;
    this.staleBase = { doc, wkey: this.store.wkey, active, source: src, edited: new Set() };
    if (!base?.edited || !changed || base.source !== src || base.wkey !== this.store.wkey || base.active !== active || base.doc.childCount !== doc.childCount) return null;
    const n = doc.childCount;
    const out = new Set<number>();
    const around = (i: number) => {
      if (i > 0) out.add(i - 1);
      out.add(i);
      if (i + 1 < n) out.add(i + 1);
    };
    for (const i of base.edited) if (i < n) around(i);
    if (changed.size) for (let i = 0; i < n; i++) if (changed.has(doc.child(i))) around(i);
    return [...out].sort((a, b) => a - b);
  }

  destroy() {
    document.removeEventListener('scroll', this.onScroll, { capture: true });
    window.removeEventListener('resize', this.onScroll);
    window.removeEventListener('beforeprint', this.beforePrint);
    window.removeEventListener('afterprint', this.afterPrint);
    if (this.refreshTimer) clearTimeout(this.refreshTimer);
    if (this.foldTimer) clearTimeout(this.foldTimer);
    this.store.refreshLater = this.store.fixStale = this.store.renderAll = undefined;
    this.store.standInNow = undefined;
    if (window.__pgBlockRect === blockRect) delete window.__pgBlockRect;
    if (window.__pgBlockRects === blockRects) delete window.__pgBlockRects;
  }

  private scrolling() {
    return performance.now() - this.store.lastScrollAt < FOLD_MS;
  }

  /** Once the scroll has stopped, the stand-ins left loose join their runs. */
  private fold = () => {
    this.foldTimer = null;
    if (this.view.isDestroyed) return;
    const quiet = performance.now() - this.store.lastScrollAt;
    if (quiet < FOLD_MS) {
      this.foldTimer = setTimeout(this.fold, FOLD_MS - quiet);
      return;
    }
    applyRuns(this.view);
  };

  private onScroll = () => {
    this.store.lastScrollAt = performance.now();
    this.foldTimer ??= setTimeout(this.fold, FOLD_MS);
    try {
      this.follow();
    } catch {
      /* the window stays where it was */
    }
  };

  private beforePrint = () => {
    this.renderAll();
  };

  private afterPrint = () => {
    this.store.enabled = true;
    this.refreshLater();
  };

  /** Renders every block now (printing reads the live content). */
  private renderAll() {
    this.store.enabled = false;
    this.poke(true);
  }

  /** The visible block range (with `screens` screens on each side), as indices. */
  private visible(screens: number): [number, number] | null {
    const view = this.view;
    const children = view.dom.children;
    const n = view.state.doc.childCount;
    if (children.length !== n || !n) return null;
    const h = window.innerHeight || 800;
    const top = -screens * h;
    const bottom = h + screens * h;
    // A block out of the flow has an empty box at the viewport's corner: take the one before it.
    const rectAt = (i: number) => {
      for (let j = i; j >= 0; j--) {
        const r = blockRect(children[j]);
        if (r.width || r.height) return r;
      }
      return blockRect(children[i]);
    };
    let lo = 0;
    let hi = n - 1;
    // First block whose bottom reaches the range.
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (rectAt(mid).bottom >= top) hi = mid;
      else lo = mid + 1;
    }
    const first = lo;
    lo = first;
    hi = n - 1;
    // Last block whose top is inside the range.
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (rectAt(mid).top <= bottom) lo = mid;
      else hi = mid - 1;
    }
    return [first, Math.max(first, lo)];
  }

  private visMeta(range: [number, number]): [number, number] {
    const doc = this.view.state.doc;
    const starts = this.store.blockStarts(doc);
    return [starts[range[0]], starts[range[1]] + doc.child(range[1]).nodeSize - 1];
  }

  /**
   * Moves the window, to the two screens around the visible area, as soon as
   * a block outside it enters them. Each frame of a scroll then renders the
   * blocks that frame's step brought in; waiting for a screen of slack before
   * moving left some frames with nothing to render and the next with twice
   * as much.
   */
  private follow() {
    const view = this.view;
    if (view.isDestroyed || !this.store.active(view.state.doc)) return;
    flushDom(view);
    const wide = this.visible(2);
    if (!wide) return;
    const st = pageWindowKey.getState(view.state);
    if (!st) return;
    const doc = view.state.doc;
    const a = this.store.indexAt(doc, st.vis[0]);
    const b = this.store.indexAt(doc, st.vis[1]);
    if (st.vis[1] > st.vis[0] && wide[0] >= a && wide[1] <= b) return;
    view.dispatch(view.state.tr.setMeta(pageWindowKey, { vis: this.visMeta(wide) } satisfies WindowMeta).setMeta('addToHistory', false));
  }

  /** After a pass; `waiting`: it ended asking for lines of blocks it had rendered. */
  refreshLater(waiting = false) {
    this.refreshWaiting = waiting;
    const now = performance.now();
    if (this.refreshTimer) {
      // Typing runs a pass every key: once the first pass asked long enough
      // ago, its timer runs. Blocks far from the view that stay rendered cost
      // the browser's work of every later key (a short document has none).
      if (now - this.refreshAskedAt >= REFRESH_MAX_MS - REFRESH_MS && this.store.active(this.view.state.doc)) return;
      clearTimeout(this.refreshTimer);
    } else this.refreshAskedAt = now;
    this.refreshTimer = setTimeout(() => {
      this.refreshTimer = null;
      try {
        // When the last pass finished without asking for lines it lacked,
        // blocks rendered for lines it did not read after all (an insertion
        // moved every break) may stand in again; otherwise only those whose
        // lines were read do.
        if (!this.refreshWaiting) this.store.needsReal = new WeakSet();
        this.poke(false);
      } catch {
        /* tried again after the next pass */
      }
    }, REFRESH_MS);
  }

  /**
   * A tree the engine has read for the first time (just loaded): its far
   * blocks stand in at once, before the frame is laid out and painted,
   * instead of a quiet time later. Otherwise the first frame lays out and
   * paints every block decorated, and a later task swaps thousands of blocks
   * for stand-ins while the user may already type.
   */
  private standInNow() {
    const view = this.view;
    if (view.isDestroyed || !this.store.active(view.state.doc)) return;
    if (this.refreshTimer) clearTimeout(this.refreshTimer);
    this.refreshTimer = null;
    this.store.needsReal = new WeakSet();
    this.poke(false);
  }

  /**
   * Rebuilds the views of blocks whose way of drawing no longer fits: with
   * `staleOnly`, only stand-ins that must be rendered or redrawn (the engine
   * is about to measure); otherwise also rendered blocks that may stand in.
   * Returns whether anything was rebuilt. Stale stand-ins are looked for
   * only where something changed since the last look, unless `all`.
   */
  poke(staleOnly: boolean, all = false): boolean {
    const view = this.view;
    if (view.isDestroyed) return false;
    flushDom(view);
    const state = view.state;
    const doc = state.doc;
    const children = view.dom.children;
    const n = doc.childCount;
    if (children.length !== n) return false;
    const active = this.store.active(doc);
    let vis: [number, number] | undefined;
    if (!staleOnly && active) {
      const v = this.visible(2);
      if (v) vis = this.visMeta(v);
    }
    const st = pageWindowKey.getState(state);
    const near = active && st ? nearRanges(this.store, state, vis ?? st.vis, st.searchAt) : [];
    const starts = this.store.blockStarts(doc);
    const poke: number[] = [];
    const roll: GeometryRoll = { at: -2 };
    let k = 0;
    let only: number[] | null = null;
    if (staleOnly) {
      only = this.staleCandidates(doc, active);
      if (all) only = null;
      // Stand-ins inside the window are rendered by the view's own update; these are looked at whatever changed.
      if (only) for (const [a, b] of near) for (let i = a; i <= b; i++) only.push(i);
      if (only && near.length) only = [...new Set(only)].sort((a, b) => a - b);
    }
    const count = only ? only.length : n;
    for (let j = 0; j < count; j++) {
      const i = only ? only[j] : j;
      while (k < near.length && near[k][1] < i) k++;
      const inNear = k < near.length && near[k][0] <= i;
      const now = standInOf(children[i]);
      // Only stand-ins can be stale: a rendered block is asked only when it may stand in.
      if (!now && staleOnly) continue;
      const want = !active || inNear ? null : this.store.params(doc, i, roll);
      if (now) {
        if (!want || want.h !== now.h || want.mt !== now.mt || want.mb !== now.mb) poke.push(starts[i]);
      } else if (want) poke.push(starts[i]);
    }
    if (!poke.length && !vis) return false;
    view.dispatch(state.tr.setMeta(pageWindowKey, { vis, poke } satisfies WindowMeta).setMeta('addToHistory', false));
    // The poke decorations go again at once, so later updates do not carry them.
    if (poke.length) view.dispatch(view.state.tr.setMeta(pageWindowKey, {} satisfies WindowMeta).setMeta('addToHistory', false));
    return poke.length > 0;
  }
}

