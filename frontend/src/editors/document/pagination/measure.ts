// The natural layout of the editor's content, read from the DOM with every
// pagination displacement switched off: the top and height of each top-level
// block, the lines of text blocks and the rows and items of tables and lists,
// all in layout pixels (screen pixels / zoom).
//
// A full reading puts class `pg-measuring` on the content element, which lays
// the whole document out again without its displacements. After an edit only
// the blocks whose node changed (and the gap below them) are read again, each
// with class `pg-natural` on it and its neighbour above, which switches the
// displacements off there alone; every other block keeps its height and the
// gap above it from earlier readings, and tops are summed from those. Both
// readings round to the same grid, so they give the same numbers.
//
// Lines come from one of two readers that give the same result: the
// reference measures every character through a one-character range; the fast
// one takes a text node's line fragments at once and looks for the character
// that starts each line by bisection. A block whose node, height and width are
// unchanged since the last pass keeps its lines and rows from then, so a
// keystroke re-measures only the block it changed.
import { DOMSerializer, type Node as PMNode } from 'prosemirror-model';
import type { EditorView } from 'prosemirror-view';
import type { BlockClass, MeasuredBlock, MeasuredCell, MeasuredLine, MeasuredPiece } from './plan';
import { blockStarts } from '../paper/footnotes';
import { editedSpan, mapLineStart, widgetsStay } from './shown';
import { blockRect, blockRects, observerOf, openRuns, STANDIN_CLASS } from './window';
import { drawTabFree } from './tabFree';

const LINE_TYPES = new Set(['paragraph', 'heading', 'code_block']);
const ROW_TYPES = new Set(['table', 'ordered_list', 'bullet_list']);

export function blockClass(type: string): BlockClass {
  return LINE_TYPES.has(type) ? 'line' : ROW_TYPES.has(type) ? 'row' : 'whole';
}

interface CachedBlock {
  key: string;
  lines?: MeasuredLine[];
  pieces?: MeasuredPiece[];
}

/** A block's natural height and the natural gap above it, valid for its width and zoom and the block before it. */
export interface Geometry {
  wkey: string;
  height: number;
  gap: number;
  prev: PMNode | null;
}

/**
 * A block as it was shown after a pass that kept its decorations: height, gap
 * above and (when its natural lines were read) lines, with displacements.
 */
interface ShownRecord {
  version: number;
  wkey: string;
  prev: PMNode | null;
  height: number;
  gap: number;
  /** Line starts relative to the block, tops relative to its top as shown. */
  lines?: MeasuredLine[];
  /** A table's rows as shown (translations included): tops relative to its top, and heights. */
  rows?: { top: number; height: number }[];
  /** The reading (`MeasureCache.readings`) that took it. */
  reading?: number;
}

/** Above this many nodes changed since the window last looked, it looks at every block. */
const MAX_CHANGED = 256;

/** Readings by node, noting the nodes whose reading was set or dropped since `takeChanged`. */
class GeometryMap extends WeakMap<PMNode, Geometry> {
  /** For the window (`takeChanged`). Null: too many to tell, or read afresh. */
  changed: Set<PMNode> | null = new Set();
  /** The same since the last partial reading ended. */
  sinceReading: Set<PMNode> | null = new Set();
  set(node: PMNode, g: Geometry) {
    this.note(node);
    return super.set(node, g);
  }
  delete(node: PMNode) {
    this.note(node);
    return super.delete(node);
  }
  private note(node: PMNode) {
    if (this.changed) {
      this.changed.add(node);
      if (this.changed.size > MAX_CHANGED) this.changed = null;
    }
    if (this.sinceReading) {
      this.sinceReading.add(node);
      if (this.sinceReading.size > MAX_CHANGED) this.sinceReading = null;
    }
  }
}

export class MeasureCache {
  private map = new WeakMap<PMNode, CachedBlock>();
  geometry = new GeometryMap();
  shown = new WeakMap<PMNode, ShownRecord>();
  /** Blocks whose natural reading a reading as shown stood in for. */
  shownKept = 0;
  hits = 0;
  misses = 0;
  /** Blocks whose height and gap were read again by a partial reading. */
  reread = 0;
  /** Text blocks standing in whose lines were read from copies drawn apart. */
  apartRead = 0;
  /** Counts the readings (measureContent calls). */
  readings = 0;
  /** The tree and every block's geometry as the last partial reading left them. */
  lastReading: { doc: PMNode; wkey: string; geo: Geometry[] } | null = null;
  get(node: PMNode, key: string): CachedBlock | undefined {
    const c = this.map.get(node);
    return c && c.key === key ? c : undefined;
  }
  set(node: PMNode, entry: CachedBlock) {
    this.map.set(node, entry);
  }
  /** Lines or rows of this node were read at some width. */
  has(node: PMNode): boolean {
    return this.map.has(node);
  }
  clear() {
    this.map = new WeakMap();
    this.geometry = new GeometryMap();
    this.geometry.changed = null;
    this.geometry.sinceReading = null;
    this.shown = new WeakMap();
    this.lastReading = null;
  }
  /** The nodes whose height or gap was set or dropped since the last call; null when that cannot be told. */
  takeChanged(): Set<PMNode> | null {
    const c = this.geometry.changed;
    this.geometry.changed = new Set();
    return c;
  }
  /** The blocks that near blocks replaced: their line starts, moved by the edit, are where the new lines are first looked for. */
  replaced = new WeakMap<PMNode, PMNode>();
  /** Lets a block whose layout is another's use that one's lines and rows. */
  copyLines(from: PMNode, to: PMNode) {
    const c = this.map.get(from);
    if (c && !this.map.has(to)) this.map.set(to, c);
  }
  /** Forgets the lines or rows read of one block, keeping its height and gap. */
  dropLines(node: PMNode) {
    this.map.delete(node);
    this.geometry.changed = null;
  }
  /** Reads one block afresh next time. */
  forget(node: PMNode) {
    this.map.delete(node);
    this.geometry.delete(node);
  }
}

export interface MeasureOptions {
  zoom: number;
  /** Measure every character (the reference) instead of line fragments. */
  reference?: boolean;
  cache?: MeasureCache;
  /** Lets a partial reading take changed blocks as shown (see `ShownHints`). */
  shown?: ShownHints;
}

/**
 * What a partial reading needs to read changed blocks as shown instead of
 * switching their displacements off: the decorations shown must be the set a
 * record was taken with, only mapped through the edits since.
 */
export interface ShownHints {
  /** Counts the sets dispatched: a record taken under another set says nothing. */
  version: number;
  /** The node block `i` had at the last pass (no block came or went since). */
  before(i: number): PMNode | undefined;
  /** The decorations on and inside the block at `pos`: content offsets of its line-break widgets, and whether any node decoration lies there. */
  decorated(pos: number, node: PMNode): { widgets: number[]; mts: number[]; nodes: boolean };
}

export type MeasureResult =
  | ({
      ok: true;
      blocks: MeasuredBlock[];
      domTop: number;
      /** Stand-in blocks whose lines or rows the plan asked for and no earlier reading had: filled while planning. */
      missing: PMNode[];
      /** Blocks a partial reading read again. */
      reread: number[];
      /** Reads the lines the last plan asked of text blocks standing in (see `planApart`); false when it asked none. */
      readApart(): boolean;
      /** Leaves the lines still asked for to be rendered (`missing`). */
      unreadApart(): void;
    } & BlockReading)
  | { ok: false; dom: number; doc: number; kinds: string };

/** A reading that succeeded. */
export type MeasureReading = Extract<MeasureResult, { ok: true }>;

/**
 * A reading block by block: natural tops, heights and start positions, and
 * each block's record, built when asked for (a keystroke that keeps the plan
 * looks at the edited blocks' records alone).
 */
export interface BlockReading {
  tops: readonly number[];
  heights: readonly number[];
  starts: readonly number[];
  block(i: number): MeasuredBlock;
}

/** The width and zoom a reading is valid for. */
export const widthKey = (dom: HTMLElement, z: number) => `${Math.round(dom.clientWidth * 100)}|${z}`;

/**
 * The one range every reading of lines uses. A live range is updated on
 * every later change of the page, and WebKit lets unused ones live until its
 * collector runs: a range per reading left hundreds in the page, and each
 * block the view drew or removed then cost milliseconds. Between readings the
 * range lies in a document of its own, where no change of the page reaches it.
 */
let sharedRange: Range | null = null;
let parking: Text | null = null;
function withRange<T>(read: (r: Range) => T): T {
  const r = (sharedRange ??= document.createRange());
  try {
    return read(r);
  } finally {
    try {
      parking ??= document.implementation.createHTMLDocument('').createTextNode('');
      r.setStart(parking, 0);
      r.collapse(true);
    } catch {
      /* a range left in the page is slower, not wrong */
    }
  }
}

function insideLineBreak(node: Node, root: Element): boolean {
  for (let el = node.parentElement; el && el !== root; el = el.parentElement) if (el.classList.contains('pg-linebreak')) return true;
  return false;
}

function textNodes(root: Element): Text[] {
  const out: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if (!insideLineBreak(n, root)) out.push(n as Text);
  return out;
}

const empty = (r: DOMRect | undefined) => !r || (r.width === 0 && r.height === 0);

/**
 * The box of the one character a range holds. A character that starts a
 * line may also give a zero-width box at the end of the line before (the
 * range's start is a place on both lines): the union of the two would put the
 * character on the earlier line, and the line start one character later.
 */
function charBox(r: Range): DOMRect {
  const rects = r.getClientRects();
  if (rects.length > 1) for (let k = rects.length - 1; k >= 0; k--) if (rects[k].width > 0) return rects[k];
  return r.getBoundingClientRect();
}

/** A line start found in the DOM: its text node and offset, its top relative to the block, its first character's height. */
interface RawLine {
  node: Text;
  offset: number;
  top: number;
  charHeight: number;
}

/**
 * The vertical extent of the line read so far: the lowest glyph top and the
 * lowest glyph bottom on it, relative to the block.
 */
interface LineBox {
  top: number;
  bottom: number;
}

/**
 * A glyph starts a new line when it lies below the line so far: its top more
 * than 1 px below every top on the line and its middle below the line's
 * bottom. Lower alone is not enough: a larger run, a subscript or another
 * face sits lower than its neighbours inside the same line box, while glyph
 * boxes of successive lines may overlap a little when the line height is
 * tighter than the font's own.
 */
const belowLine = (line: LineBox, top: number, height: number) => top > line.top + 1 && top + height / 2 > line.bottom;

/** Widens the line so far by a glyph on it. */
function widenLine(line: LineBox, top: number, height: number): void {
  if (top > line.top) line.top = top;
  if (top + height > line.bottom) line.bottom = top + height;
}

function linesReference(el: Element, blockTop: number, z: number): RawLine[] {
  return withRange((r) => linesReferenceWith(r, el, blockTop, z));
}

function linesReferenceWith(r: Range, el: Element, blockTop: number, z: number): RawLine[] {
  const out: RawLine[] = [];
  const line: LineBox = { top: -Infinity, bottom: -Infinity };
  for (const t of textNodes(el)) {
    const len = t.data.length;
    for (let i = 0; i < len; i++) {
      r.setStart(t, i);
      r.setEnd(t, i + 1);
      const rect = charBox(r);
      if (empty(rect)) continue;
      const top = (rect.top - blockTop) / z;
      const height = rect.height / z;
      if (!out.length || belowLine(line, top, height)) out.push({ node: t, offset: i, top, charHeight: height });
      widenLine(line, top, height);
    }
  }
  return out;
}

/** Where lines probably start: for a text node, offsets into it, ascending. */
type LineHints = (t: Text) => readonly number[];
const NO_HINTS: readonly number[] = [];

function linesFast(el: Element, blockTop: number, z: number, hintsOf?: LineHints): RawLine[] {
  return withRange((r) => linesFastWith(r, el, blockTop, z, hintsOf));
}

function linesFastWith(r: Range, el: Element, blockTop: number, z: number, hintsOf?: LineHints): RawLine[] {
  const out: RawLine[] = [];
  const line: LineBox = { top: -Infinity, bottom: -Infinity };
  const charRect = (t: Text, i: number) => {
    r.setStart(t, i);
    r.setEnd(t, i + 1);
    return charBox(r);
  };
  for (const t of textNodes(el)) {
    const len = t.data.length;
    if (!len) continue;
    r.selectNodeContents(t);
    const frags = Array.from(r.getClientRects()).filter((f) => !empty(f));
    if (!frags.length) continue;
    // The first character at or after i that has a box, with its box.
    const probe = (i: number, hi: number): [number, DOMRect] | null => {
      for (let j = i; j < hi; j++) {
        const rect = charRect(t, j);
        if (!empty(rect)) return [j, rect];
      }
      return null;
    };
    const hints = hintsOf?.(t) ?? NO_HINTS;
    let h = 0;
    // Characters per pixel of line over the whole node: where the last line
    // started plus its fragment's width in characters is close to where the
    // next one starts, so the search looks there first.
    let fragWidth = 0;
    for (const f of frags) fragWidth += f.width;
    const perPx = fragWidth > 0 ? len / fragWidth : 0;
    let lo = 0;
    let lineFrom = 0;
    let before: DOMRect | null = null;
    for (const f of frags) {
      const top = (f.top - blockTop) / z;
      const height = f.height / z;
      // A fragment's characters share its vertical extent: one on the line so
      // far holds no start (it may still widen the line).
      if (out.length && !belowLine(line, top, height)) {
        widenLine(line, top, height);
        before = f;
        continue;
      }
      // The first character that lies below the line so far.
      const limit: LineBox = { ...line };
      const starts = (rect: DOMRect) => !out.length || belowLine(limit, (rect.top - blockTop) / z, rect.height / z);
      // The search range [a, b) of the line start, and the first start seen
      // at or after b: each look narrows one or the other.
      const q = { a: lo, b: len, found: null as [number, DOMRect] | null };
      const look = (at: number): 'none' | 'start' | 'before' => {
        const hit = probe(at, q.b);
        if (!hit) {
          q.b = at;
          return 'none';
        }
        if (starts(hit[1])) {
          q.found = hit;
          q.b = at;
          return 'start';
        }
        q.a = hit[0] + 1;
        return 'before';
      };
      // A probable start is taken when the character before it (with a box)
      // does not start a line and it does: tops only grow along the text, so
      // that is the character the search below would find.
      while (h < hints.length && hints[h] <= lo) h++;
      if (!out.length) {
        // Every character starts the block's first line: the first with a box is the one.
        q.found = probe(lo, len);
        q.b = q.a;
      } else if (h < hints.length && hints[h] < len) {
        const at = hints[h];
        const prev = probe(at - 1, at);
        const hit = prev && !starts(prev[1]) ? probe(at, at + 1) : null;
        if (hit && starts(hit[1])) {
          q.found = hit;
          q.b = q.a;
        }
      }
      if (out.length && before && perPx > 0 && q.a < q.b) {
        // First where the width of the line before puts it, then steps that
        // double away from there, until the start is bracketed.
        const seen = look(Math.min(len - 1, Math.max(q.a, Math.round(lineFrom + before.width * perPx))));
        if (seen === 'start') {
          for (let step = 1; q.b > q.a; step *= 2) if (look(Math.max(q.a, q.b - step)) === 'before') break;
        } else if (seen === 'before') {
          for (let step = 1; q.a < q.b; step *= 2) if (look(Math.min(q.b - 1, q.a + step - 1)) !== 'before') break;
        }
      }
      // Bisection inside what is left.
      while (q.a < q.b) look((q.a + q.b) >> 1);
      if (!q.found) {
        const hit = probe(q.a, len);
        if (hit && starts(hit[1])) q.found = hit;
      }
      const found = q.found;
      before = f;
      if (!found) continue;
      const ftop = (found[1].top - blockTop) / z;
      out.push({ node: t, offset: found[0], top: ftop, charHeight: found[1].height / z });
      widenLine(line, ftop, found[1].height / z);
      lo = found[0] + 1;
      lineFrom = found[0];
    }
  }
  return out;
}

/** The document position of a line start; counted over the text nodes when the view cannot tell (or `el` is none of its own). */
function linePositions(view: EditorView | null, raw: RawLine[], el: Element, blockPos: number): number[] {
  let counted: Map<Text, number> | null = null;
  return raw.map((l) => {
    try {
      const p = view ? view.posAtDOM(l.node, l.offset) : -1;
      if (p > blockPos) return p;
    } catch {
      /* counted below */
    }
    if (!counted) {
      counted = new Map();
      let n = 0;
      for (const t of textNodes(el)) {
        counted.set(t, n);
        n += t.data.length;
      }
    }
    return blockPos + 1 + (counted.get(l.node) ?? 0) + l.offset;
  });
}

/**
 * The lines of a text block. `hints` (document positions, ascending) are
 * where lines probably start, checked before they are searched for.
 */
export function measureLines(view: EditorView, el: Element, blockPos: number, blockTop: number, blockHeight: number, z: number, reference = false, hints?: readonly number[]): MeasuredLine[] {
  const raw = reference ? linesReference(el, blockTop, z) : linesFast(el, blockTop, z, hints?.length ? hintsIn(view, hints) : undefined);
  const pos = linePositions(view, raw, el, blockPos);
  const top = (v: number) => v;
  return raw.map((l, i) => {
    const next = raw[i + 1];
    const height = next ? next.top - l.top : Math.max(l.charHeight, blockHeight - l.top);
    return { pos: pos[i], top: top(l.top), height };
  });
}

/** A text block whose content is text alone: a copy drawn by the schema draws it as the view does. */
function textOnly(node: PMNode): boolean {
  if (!node.childCount) return false;
  for (let i = 0; i < node.childCount; i++) if (!node.child(i).isText) return false;
  return true;
}

/** The content element's own width, as laid out (a copy of a block is drawn at it). */
function contentWidth(dom: HTMLElement): string {
  const cs = getComputedStyle(dom);
  const px = (v: string) => parseFloat(v) || 0;
  const inner = cs.boxSizing === 'border-box' ? px(cs.paddingLeft) + px(cs.paddingRight) + px(cs.borderLeftWidth) + px(cs.borderRightWidth) : 0;
  return `${px(cs.width) - inner}px`;
}

/** A text block standing in whose lines a plan asked for: read from a copy drawn apart. */
interface ApartRequest {
  block?: Block;
  node: PMNode;
  pos: number;
  height: number;
  key?: string;
}

/** What a copy drawn apart gave: its natural height (on the natural grid) and its lines. */
interface CopyReading {
  height: number;
  lines: MeasuredLine[];
}

/**
 * The natural lines of text blocks standing in, read from copies of them
 * drawn beside the content element: with its classes, at its width, out of
 * the flow and contained, all in one layout that is the copies' alone
 * (rendering the blocks in the editor costs two view updates, a layout of the
 * page, a frame, and two view updates more when they stand in again). Only
 * blocks of plain text are copied, which the schema draws as the view does;
 * a copy that does not come out at its block's natural height says it is
 * drawn otherwise (then that block is rendered for real). Positions are
 * counted over the copy's text; null for a block that is not copied.
 */
function linesApart(view: EditorView, reqs: readonly ApartRequest[], z: number, width: string): (CopyReading | null)[] {
  const dom = view.dom as HTMLElement;
  const host = dom.parentElement;
  const out: (CopyReading | null)[] = reqs.map(() => null);
  if (!host) return out;
  const box = document.createElement('div');
  box.className = dom.className;
  // Editable as the content is: the browser breaks lines of editable text otherwise (spaces at a line's end).
  box.contentEditable = 'true';
  box.setAttribute('aria-hidden', 'true');
  box.style.cssText = `position:absolute;left:0;top:0;height:0;margin:0;padding:0;border:0;box-sizing:content-box;contain:strict;visibility:hidden;pointer-events:none;width:${width}`;
  const els = reqs.map((r) => {
    if (!textOnly(r.node)) return null;
    try {
      const el = DOMSerializer.fromSchema(r.node.type.schema).serializeNode(r.node) as HTMLElement;
      drawTabFree(el, r.node);
      box.appendChild(el);
      return el;
    } catch {
      return null;
    }
  });
  host.appendChild(box);
  try {
    for (let k = 0; k < reqs.length; k++) {
      const el = els[k];
      if (!el) continue;
      const { pos } = reqs[k];
      const rect = el.getBoundingClientRect();
      const height = snap(rect.height / z);
      // The lines are kept only at the block's own height, which `reqs[k].height` is then.
      const raw = height === reqs[k].height || Number.isNaN(reqs[k].height) ? linesFast(el, rect.top, z) : [];
      const at = linePositions(null, raw, el, pos);
      out[k] = {
        height,
        lines: raw.map((l, i) => {
          const next = raw[i + 1];
          return { pos: at[i], top: l.top, height: next ? next.top - l.top : Math.max(l.charHeight, height - l.top) };
        }),
      };
    }
  } finally {
    box.remove();
  }
  return out;
}

/** Hints as offsets into each text node, from the node's own position. */
function hintsIn(view: EditorView, hints: readonly number[]): LineHints {
  return (t) => {
    let base: number;
    try {
      base = view.posAtDOM(t, 0);
    } catch {
      return NO_HINTS;
    }
    const end = base + t.data.length;
    const out: number[] = [];
    for (const p of hints) if (p > base && p < end) out.push(p - base);
    return out;
  };
}

/**
 * Where the lines of a block that replaced `old` probably start: the old
 * block's line starts (as read at its own height) outside the span the edit
 * changed, moved past it. Document positions, for the new block at `at`.
 */
function hintsFrom(cache: MeasureCache, old: PMNode, node: PMNode, at: number, width: number, z: number): number[] | undefined {
  const g = cache.geometry.get(old);
  const lines = g && cache.get(old, linesKey(width, z, g.height, false))?.lines;
  if (!lines?.length) return undefined;
  const span = editedSpan(old, node);
  const out: number[] = [];
  for (const l of lines) {
    const o = mapLineStart(l.pos - 1, span);
    if (o !== null) out.push(at + 1 + o);
  }
  return out;
}

function measurePieces(view: EditorView, node: PMNode, pos: number, blockTop: number, z: number): MeasuredPiece[] {
  const out: MeasuredPiece[] = [];
  const isTable = node.type.name === 'table';
  node.forEach((child, offset) => {
    const cpos = pos + 1 + offset;
    const dom = view.nodeDOM(cpos);
    if (!(dom instanceof Element)) return;
    const rect = dom.getBoundingClientRect();
    const piece: MeasuredPiece = { pos: cpos, size: child.nodeSize, top: (rect.top - blockTop) / z, height: rect.height / z };
    if (isTable) {
      piece.cells = [];
      child.forEach((cell, coff) => {
        piece.cells!.push({ pos: cpos + 1 + coff, size: cell.nodeSize, borders: typeof cell.attrs.borders === 'string' ? cell.attrs.borders : '' });
      });
    }
    out.push(piece);
  });
  return out;
}

const rel = <T extends { pos: number }>(list: T[], base: number, sign: number): T[] => list.map((x) => ({ ...x, pos: x.pos + sign * base }));

/** Natural sizes on one grid, so that sums of heights and gaps read at different times agree to the bit. */
const GRID = 256;
const snap = (v: number) => Math.round(v * GRID) / GRID;

const emptyText = new WeakMap<PMNode, boolean>();
function textEmpty(node: PMNode): boolean {
  let e = emptyText.get(node);
  if (e === undefined) {
    e = node.textContent.trim() === '';
    emptyText.set(node, e);
  }
  return e;
}

const NATURAL = 'pg-natural';
/** What moves content inside a top-level block: row translations, line-break widgets, list items pushed down. */
const INNER_DISPLACED = '.pg-brk-row, .pg-linebreak, .pg-brk';

/**
 * Runs `read` with the displacements switched off in some top-level blocks;
 * a run of stand-ins holding one of them is taken apart meanwhile. The class
 * is set and taken away with the view's DOM observer stopped: a class change
 * on a block is no edit for ProseMirror to read back.
 */
function withNatural<T>(view: EditorView, els: readonly Element[], read: () => T): T {
  const obs = observerOf(view);
  obs?.stop();
  const added = els.filter((el) => !el.classList.contains(NATURAL));
  const close = openRuns(els);
  try {
    for (const el of added) el.classList.add(NATURAL);
    return read();
  } finally {
    for (const el of added) el.classList.remove(NATURAL);
    close();
    obs?.start();
  }
}

/** A partial reading is possible on this view (it needs the DOM observer's stop and start). */
export function canReadPartly(view: EditorView): boolean {
  const obs = observerOf(view);
  return !!obs && typeof obs.stop === 'function' && typeof obs.start === 'function';
}

/** Above this many changed blocks a full reading is cheaper. */
const MAX_PARTIAL = 48;

interface Layout {
  /** Natural top, height, and whether the block is out of the flow. */
  tops: number[];
  heights: number[];
  /** The block's top in screen pixels when the full reading took it (lines are read relative to it then); null for a partial reading. */
  screenTops: number[] | null;
  domTop: number;
  partial: boolean;
  /** Indices of the blocks read again. */
  reread: number[];
}

const linesKey = (width: number, z: number, height: number, reference: boolean) => `${width}|${z}|${Math.round(height * 100)}|${reference ? 'r' : 'f'}`;

/** A block's height and the gap above it as shown, on the natural grid. */
function shownBox(children: HTMLCollection, i: number, domTop: number, z: number): { height: number; gap: number; top: number; raw: number } | null {
  const rect = blockRect(children[i]);
  const above = i > 0 ? blockRect(children[i - 1]) : null;
  if (rect.height <= 0 || (above && above.height <= 0)) return null;
  return { height: snap(rect.height / z), gap: snap(((above ? rect.top - above.bottom : rect.top - domTop) / z)), top: rect.top, raw: rect.height / z };
}

/** A table's rows where they show: tops relative to the table's top, and heights. */
const shownRows = (view: EditorView, node: PMNode, at: number, top: number, z: number) => measurePieces(view, node, at, top, z).map((p) => ({ top: p.top, height: p.height }));

/** A table's rows and cells as a reading records them, relative to the table, without their boxes. */
function pieceFrame(node: PMNode): MeasuredPiece[] {
  const out: MeasuredPiece[] = [];
  node.forEach((row, offset) => {
    const pos = 1 + offset;
    const cells: MeasuredCell[] = [];
    row.forEach((cell, coff) => cells.push({ pos: pos + 1 + coff, size: cell.nodeSize, borders: typeof cell.attrs.borders === 'string' ? cell.attrs.borders : '' }));
    out.push({ pos, size: row.nodeSize, top: 0, height: 0, cells });
  });
  return out;
}

const relLines = (lines: readonly MeasuredLine[], at: number) => lines.map((l) => ({ ...l, pos: l.pos - at }));

/**
 * A text block's natural lines from its lines as shown: every line from a
 * widget on lies lower by that widget's margin. Null when a widget does not
 * start a line as shown. Positions are relative to the block.
 */
export function lessWidgets(shown: readonly MeasuredLine[], widgets: readonly number[], mts: readonly number[]): MeasuredLine[] | null {
  const order = widgets.map((w, k) => [w, mts[k]] as const).sort((a, b) => a[0] - b[0]);
  for (const [w] of order) if (!shown.some((l) => l.pos - 1 === w)) return null;
  const tops: number[] = [];
  let k = 0;
  let pushed = 0;
  for (const l of shown) {
    while (k < order.length && order[k][0] <= l.pos - 1) pushed += order[k++][1];
    tops.push(l.top - pushed);
  }
  // The last line's height is what the block holds below its top: the same either way.
  return shown.map((l, j) => ({ pos: l.pos, top: tops[j], height: j + 1 < shown.length ? tops[j + 1] - tops[j] : l.height }));
}

/**
 * The changed blocks' natural height and gap (and lines, where read) from
 * their reading as shown, when that reading proves them unchanged: the
 * record of the block's last version was taken under the same decorations,
 * it shows the same height, gap and lines now, and its widgets still sit at
 * natural line starts. A table's row translations, cell borders and bottom
 * margin move nothing but its rows' boxes and the gap below it, so a table
 * whose rows show as they did lies as it did, and one whose cells grew lies
 * as its rows show, less their translations. All blocks or none: returns
 * whether it did them all.
 */
function readAsShown(view: EditorView, doc: PMNode, need: readonly number[], z: number, wkey: string, cache: MeasureCache, hints: ShownHints, geo: (Geometry | undefined)[]): boolean {
  const dom = view.dom as HTMLElement;
  const children = dom.children;
  const width = Math.round(dom.clientWidth * 100);
  const starts = blockStarts(doc);
  // Every check that needs no layout first: a miss then costs nothing.
  const plans: { i: number; node: PMNode; old: PMNode; rec: ShownRecord; oldGeo: Geometry; span: ReturnType<typeof editedSpan>; table: boolean; widgets: number[]; mts: number[]; nodes: boolean }[] = [];
  for (const i of need) {
    const node = doc.child(i);
    const old = hints.before(i);
    if (!old) return false;
    const rec = cache.shown.get(old);
    const oldGeo = cache.geometry.get(old);
    const prevOld = i > 0 ? (hints.before(i - 1) ?? null) : null;
    if (!rec || rec.version !== hints.version || rec.wkey !== wkey || rec.prev !== prevOld) return false;
    if (!oldGeo || oldGeo.wkey !== wkey || oldGeo.prev !== prevOld) return false;
    if (children[i].classList.contains(STANDIN_CLASS) || (i > 0 && children[i - 1].classList.contains(STANDIN_CLASS))) return false;
    let span: ReturnType<typeof editedSpan> = null;
    const table = node.type.name === 'table';
    if (node !== old) {
      // Text blocks and tables: their outer margins follow their own markup alone.
      if ((blockClass(node.type.name) !== 'line' && !table) || !old.sameMarkup(node)) return false;
      span = editedSpan(old, node);
    }
    const decos = hints.decorated(starts[i], node);
    if ((decos.nodes && !table) || !widgetsStay(node, decos.widgets, span)) return false;
    plans.push({ i, node, old, rec, oldGeo, span, table, widgets: decos.widgets, mts: decos.mts, nodes: decos.nodes });
  }
  const domTop = dom.getBoundingClientRect().top;
  const done: (() => void)[] = [];
  for (const { i, node, old, rec, oldGeo, span, table, widgets, mts, nodes } of plans) {
    const box = shownBox(children, i, domTop, z);
    if (!box || box.gap !== rec.gap) return false;
    const at = starts[i];
    // A block whose box changed is read from how it shows now. Nothing
    // displaced inside it: it shows as it naturally lies, whatever the edit
    // did to it (only the gap above it needs the record). A table's row
    // translations move nothing but the rows' own boxes (its bottom margin
    // lies outside it, its borders change colour only): its height shows as
    // it naturally is too. A text block's widgets, each at a natural line
    // start (see `widgetsStay`), push the lines after them down by their
    // margins and add nothing else. Each holds only where the record showed
    // it: the natural height then is the one shown less those margins.
    const plain = !nodes && !widgets.length && !table;
    const pushed = mts.reduce((a, v) => a + v, 0);
    if (!Number.isFinite(pushed)) return false;
    const held = oldGeo.height === snap(rec.height - pushed);
    if (box.height !== rec.height && !held) return false;
    const height = box.height === rec.height ? oldGeo.height : snap(box.height - pushed);
    let lines: { shown: MeasuredLine[]; natural: MeasuredLine[]; key: string } | null = null;
    if (rec.lines) {
      const natural = cache.get(old, linesKey(width, z, oldGeo.height, false))?.lines;
      if (!natural) return false;
      const shown = relLines(measureLines(view, children[i], at, box.top, box.raw, z), at);
      const same =
        shown.length === rec.lines.length &&
        shown.every((b, k) => {
          const a = rec.lines![k];
          return a.top === b.top && a.height === b.height && mapLineStart(a.pos - 1, span) === b.pos - 1;
        });
      if (same) {
        const moved: MeasuredLine[] = [];
        for (const l of natural) {
          const o = mapLineStart(l.pos - 1, span);
          if (o === null) return false;
          moved.push({ ...l, pos: o + 1 });
        }
        lines = { shown, natural: moved, key: linesKey(width, z, height, false) };
      } else if (!table && held) {
        const natural = plain ? shown : lessWidgets(shown, widgets, mts);
        if (!natural) return false;
        lines = { shown, natural, key: linesKey(width, z, height, false) };
      } else return false;
    }
    let rows: { shown: { top: number; height: number }[]; natural: MeasuredPiece[]; key: string } | null = null;
    if (rec.rows) {
      const natural = cache.get(old, linesKey(width, z, oldGeo.height, false))?.pieces;
      if (!natural || natural.length !== node.childCount) return false;
      const shown = shownRows(view, node, at, box.top, z);
      if (shown.length !== rec.rows.length) return false;
      const frame = pieceFrame(node);
      if (box.height === rec.height && shown.every((r, k) => r.top === rec.rows![k].top && r.height === rec.rows![k].height)) {
        // Where the rows and cells are now, at their old natural places.
        rows = { shown, natural: frame.map((p, k) => ({ ...p, top: natural[k].top, height: natural[k].height })), key: linesKey(width, z, height, false) };
      } else {
        // Each row lies where it naturally does plus the translation it
        // carried when recorded, which the edits since (inside cells, the
        // rows kept) have not changed.
        if (natural.some((r, k) => r.height !== rec.rows![k].height)) return false;
        rows = {
          shown,
          natural: frame.map((p, k) => ({ ...p, top: shown[k].top - (rec.rows![k].top - natural[k].top), height: shown[k].height })),
          key: linesKey(width, z, height, false),
        };
      }
    }
    const prev = i > 0 ? doc.child(i - 1) : null;
    done.push(() => {
      const g = { wkey, height, gap: oldGeo.gap, prev };
      cache.geometry.set(node, g);
      geo[i] = g;
      if (lines && !cache.get(node, lines.key)) cache.set(node, { key: lines.key, lines: lines.natural });
      if (rows && !cache.get(node, rows.key)) cache.set(node, { key: rows.key, pieces: rows.natural });
      cache.shown.set(node, { version: hints.version, wkey, prev, height: box.height, gap: box.gap, lines: lines?.shown, rows: rows?.shown, reading: cache.readings });
    });
  }
  for (const f of done) f();
  cache.shownKept += plans.length;
  return true;
}

/** What a dispatch changed: the blocks recorded under the set before it whose decorations it left alone keep their lines and rows. */
export interface ShownSince {
  version: number;
  /** No decoration inside or on the block [from, to) was taken out or put in. */
  untouched(from: number, to: number): boolean;
}

/**
 * Records how the blocks read again last look as shown, for the next edit of
 * them to be read that way. Run when the decorations shown stay as they are.
 */
export function recordShown(view: EditorView, reread: readonly number[], z: number, cache: MeasureCache, version: number, since?: ShownSince): void {
  if (!reread.length) return;
  const dom = view.dom as HTMLElement;
  const doc = view.state.doc;
  const children = dom.children;
  if (children.length !== doc.childCount) return;
  const width = Math.round(dom.clientWidth * 100);
  const wkey = widthKey(dom, z);
  const starts = blockStarts(doc);
  const domTop = dom.getBoundingClientRect().top;
  for (const i of reread) {
    const node = doc.maybeChild(i);
    if (!node) continue;
    const g = cache.geometry.get(node);
    const prev = i > 0 ? doc.child(i - 1) : null;
    if (!g || g.wkey !== wkey || g.prev !== prev || children[i].classList.contains(STANDIN_CLASS)) continue;
    const read = cache.get(node, linesKey(width, z, g.height, false));
    const wantLines = blockClass(node.type.name) === 'line' && !!read?.lines;
    const wantRows = node.type.name === 'table' && !!read?.pieces;
    // Read as shown by this very reading, under the same set: the record is what a second look would take.
    const rec = cache.shown.get(node);
    if (rec && rec.reading === cache.readings && rec.version === version && rec.wkey === wkey && rec.prev === prev && !!rec.lines === wantLines && !!rec.rows === wantRows) continue;
    const box = shownBox(children, i, domTop, z);
    if (!box) continue;
    // A block the new set left as it was shows its lines and rows as its record (of this pass) does.
    if (since && rec && rec.version === since.version && rec.wkey === wkey && rec.prev === prev && rec.height === box.height && since.untouched(starts[i], starts[i] + node.nodeSize)) {
      cache.shown.set(node, { ...rec, version, gap: box.gap });
      continue;
    }
    // Read as shown in this very pass, under this set: the record holds it already.
    if (rec && rec.version === version && rec.wkey === wkey && rec.prev === prev && rec.height === box.height && rec.gap === box.gap && !!rec.lines === wantLines && !!rec.rows === wantRows) continue;
    let lines: MeasuredLine[] | undefined;
    let rows: { top: number; height: number }[] | undefined;
    if (wantLines) lines = relLines(measureLines(view, children[i], starts[i], box.top, box.raw, z), starts[i]);
    if (wantRows) rows = shownRows(view, node, starts[i], box.top, z);
    cache.shown.set(node, { version, wkey, prev, height: box.height, gap: box.gap, lines, rows });
  }
}

function readFull(dom: HTMLElement, doc: PMNode, z: number, wkey: string, cache?: MeasureCache): Layout {
  const children = dom.children;
  const domTop = dom.getBoundingClientRect().top;
  const tops: number[] = [];
  const heights: number[] = [];
  const screenTops: number[] = [];
  let prevBottom = 0;
  // Gaps are taken between screen edges, as a partial reading takes them.
  let above = domTop;
  const rectOf = blockRects();
  for (let i = 0; i < doc.childCount; i++) {
    const rect = rectOf(children[i]);
    // A block out of the flow (display none) sits where the one before it ends.
    const hidden = rect.width === 0 && rect.height === 0;
    const height = snap(rect.height / z);
    const gap = hidden ? 0 : snap((rect.top - above) / z);
    if (!hidden) above = rect.bottom;
    const top = prevBottom + gap;
    tops.push(top);
    heights.push(height);
    screenTops.push(rect.top);
    prevBottom = top + height;
    cache?.geometry.set(doc.child(i), { wkey, height, gap, prev: i ? doc.child(i - 1) : null });
  }
  return { tops, heights, screenTops, domTop, partial: false, reread: [] };
}

/** The layout from earlier readings and the changed blocks read again; null when a full reading is needed. */
function readPartial(view: EditorView, doc: PMNode, z: number, wkey: string, cache: MeasureCache, hints?: ShownHints): Layout | null {
  const dom = view.dom as HTMLElement;
  const children = dom.children;
  const n = doc.childCount;
  const need: number[] = [];
  const last = cache.lastReading;
  const since = cache.geometry.sinceReading;
  cache.lastReading = null;
  let geo: (Geometry | undefined)[];
  if (last && since && last.wkey === wkey && last.doc.childCount === n) {
    // Every block read valid at the end of the last reading: only blocks whose
    // node, block above or geometry changed since are looked up again.
    geo = last.geo.slice();
    const was = last.doc;
    let above = false;
    for (let i = 0; i < n; i++) {
      const node = doc.child(i);
      const changed = node !== was.child(i);
      if (changed || above || (since.size && since.has(node))) {
        const g = cache.geometry.get(node);
        geo[i] = g;
        if (!g || g.wkey !== wkey || g.prev !== (i ? doc.child(i - 1) : null)) {
          need.push(i);
          if (need.length > MAX_PARTIAL) return null;
        }
      }
      above = changed;
    }
  } else {
    geo = new Array(n);
    let prev: PMNode | null = null;
    for (let i = 0; i < n; i++) {
      const node = doc.child(i);
      const g = cache.geometry.get(node);
      geo[i] = g;
      if (!g || g.wkey !== wkey || g.prev !== prev) {
        need.push(i);
        if (need.length > MAX_PARTIAL) return null;
      }
      prev = node;
    }
  }
  let domTop = 0;
  if (need.length && hints && readAsShown(view, doc, need, z, wkey, cache, hints, geo)) {
    domTop = dom.getBoundingClientRect().top;
    cache.reread += need.length;
  } else if (need.length) {
    const els = new Set<Element>();
    for (const i of need) {
      if (i > 0) els.add(children[i - 1]);
      els.add(children[i]);
    }
    const read = withNatural(view, [...els], () => {
      domTop = dom.getBoundingClientRect().top;
      return need.map((i) => {
        const rect = blockRect(children[i]);
        const above = i > 0 ? blockRect(children[i - 1]) : null;
        return { rect, above };
      });
    });
    for (let k = 0; k < need.length; k++) {
      const i = need[k];
      const { rect, above } = read[k];
      // Margins that collapse through an empty block, or a block out of the flow, need the whole picture.
      if (rect.height <= 0 || (above && above.height <= 0)) return null;
      const nextGeo = geo[i + 1];
      if (nextGeo && nextGeo.height <= 0) return null;
      const height = snap(rect.height / z);
      const gap = snap(((above ? rect.top - above.bottom : rect.top - domTop) / z));
      const g = { wkey, height, gap, prev: i ? doc.child(i - 1) : null };
      cache.geometry.set(doc.child(i), g);
      geo[i] = g;
    }
    cache.reread += need.length;
  } else domTop = dom.getBoundingClientRect().top;
  const tops: number[] = new Array(n);
  const heights: number[] = new Array(n);
  let prevBottom = 0;
  for (let i = 0; i < n; i++) {
    const g = geo[i]!;
    const top = prevBottom + g.gap;
    tops[i] = top;
    heights[i] = g.height;
    prevBottom = top + g.height;
  }
  cache.lastReading = { doc, wkey, geo: geo as Geometry[] };
  cache.geometry.sinceReading = new Set();
  return { tops, heights, screenTops: null, domTop, partial: true, reread: need };
}

/** What a block's lazy readers share within one reading. */
interface ReadContext {
  view: EditorView;
  z: number;
  cache?: MeasureCache;
  reference: boolean;
  width: number;
  missing: PMNode[];
  /** The line pitch of the last text block with lines read (0: none yet). */
  pitch: number;
  /** Text blocks standing in whose lines the last plan asked for: their copies are read in one layout. */
  apart: ApartRequest[];
}

/** The node's own facts that a plan reads, kept by node: a pass builds thousands of blocks. */
interface NodeFacts {
  type: string;
  cls: BlockClass;
  forced: boolean;
  keepLines: boolean;
  keepWithNext: boolean;
  textEmpty: boolean;
}
const factsOf = new WeakMap<PMNode, NodeFacts>();
function nodeFacts(node: PMNode): NodeFacts {
  let f = factsOf.get(node);
  if (!f) {
    const type = node.type.name;
    const cls = blockClass(type);
    f = {
      type,
      cls,
      forced: type === 'page_break' || !!node.attrs.pageBreakBefore,
      keepLines: !!node.attrs.keepLines,
      keepWithNext: !!node.attrs.keepWithNext,
      textEmpty: cls !== 'whole' && textEmpty(node),
    };
    factsOf.set(node, f);
  }
  return f;
}

/**
 * One measured block. Its lines or rows are read when the plan asks for them:
 * inside the full measurement, or with this block's displacements switched off.
 */
class Block implements MeasuredBlock {
  type: string;
  size: number;
  cls: BlockClass;
  isTable?: boolean;
  forced: boolean;
  keepLines: boolean;
  keepWithNext: boolean;
  textEmpty: boolean;
  lines?: MeasuredLine[];
  pieces?: MeasuredPiece[];
  gapBelow?: number;

  constructor(
    private ctx: ReadContext,
    private node: PMNode,
    private el: Element,
    public pos: number,
    public top: number,
    public height: number,
    private screenTop: number | null,
  ) {
    const f = nodeFacts(node);
    this.type = f.type;
    this.size = node.nodeSize;
    this.cls = f.cls;
    this.forced = f.forced;
    this.keepLines = f.keepLines;
    this.keepWithNext = f.keepWithNext;
    this.textEmpty = f.textEmpty;
    if (f.type === 'table') this.isTable = true;
  }

  private lookup(): CachedBlock {
    const { view, z, cache, reference, width } = this.ctx;
    const key = linesKey(width, z, this.height, reference);
    const hit = cache?.get(this.node, key);
    if (hit) {
      cache!.hits++;
      return this.notePitch(hit);
    }
    const { el, node, pos: at, height } = this;
    // A stand-in holds no text: its lines come from an earlier reading, a
    // copy drawn apart (see `planApart`) or rendering it again.
    if (el.classList.contains(STANDIN_CLASS)) {
      if (this.cls === 'line' && !reference && cache && textOnly(node)) this.ctx.apart.push({ block: this, node, pos: at, height, key });
      else this.ctx.missing.push(node);
      return this.guessLines(key);
    }
    if (cache) cache.misses++;
    const old = cache && !reference ? cache.replaced.get(node) : undefined;
    const hints = old && this.cls === 'line' ? hintsFrom(cache!, old, node, at, width, z) : undefined;
    const read = (blockTop: number): CachedBlock =>
      this.cls === 'line'
        ? { key, lines: rel(measureLines(view, el, at, blockTop, height, z, reference, hints), at, -1) }
        : { key, pieces: measurePieces(view, node, at, blockTop, z).map((p) => ({ ...p, pos: p.pos - at, cells: p.cells && rel(p.cells, at, -1) })) };
    // Lines and rows are read relative to the block: only displacements inside it need switching off.
    const entry = this.screenTop !== null || !el.querySelector(INNER_DISPLACED) ? read(this.screenTop ?? el.getBoundingClientRect().top) : withNatural(view, [el], () => read(el.getBoundingClientRect().top));
    cache?.set(node, entry);
    // Read: the old block is needed no longer.
    if (old) cache!.replaced.delete(node);
    return this.notePitch(entry);
  }

  /** Keeps the line pitch of text read in this reading, for `guessLines`. */
  private notePitch(entry: CachedBlock): CachedBlock {
    const l = entry.lines;
    if (l && l.length > 1) this.ctx.pitch = (l[l.length - 1].top - l[0].top) / (l.length - 1);
    return entry;
  }

  /**
   * Evenly spaced lines at the pitch last read, for a text block standing in
   * without lines. A plan that misses lines is thrown away once they are
   * rendered, but it decides which blocks are rendered: a block taken whole
   * would push everything below to the next page, so the blocks the rest of
   * the plan asks for would mostly be the wrong ones, each round rendering
   * hundreds to find a few. Positions are placeholders.
   */
  private guessLines(key: string): CachedBlock {
    const pitch = this.ctx.pitch;
    if (this.cls !== 'line' || !(pitch > 0)) return { key };
    const n = Math.max(1, Math.round(this.height / pitch));
    const step = this.height / n;
    return { key, lines: Array.from({ length: n }, (_, k) => ({ pos: 1 + k, top: k * step, height: step })) };
  }

  measureLines(): MeasuredLine[] {
    return this.cls === 'line' ? rel(this.lookup().lines ?? [], this.pos, 1) : [];
  }

  measurePieces(): MeasuredPiece[] {
    if (this.cls !== 'row') return [];
    const at = this.pos;
    return (this.lookup().pieces ?? []).map((p) => ({ ...p, pos: p.pos + at, cells: p.cells && rel(p.cells, at, 1) }));
  }
}

/**
 * Measures the content. A full reading needs `pg-measuring` on the content
 * element around the call and around the plan (which reads lines lazily); a
 * partial one (`partial`) switches displacements off block by block itself
 * and falls back to nothing: it returns null when only a full reading will do.
 */
export function measureContent(view: EditorView, opts: MeasureOptions & { partial: true }): MeasureResult | null;
export function measureContent(view: EditorView, opts: MeasureOptions): MeasureResult;
export function measureContent(view: EditorView, opts: MeasureOptions & { partial?: boolean }): MeasureResult | null {
  const dom = view.dom as HTMLElement;
  const doc = view.state.doc;
  const children = dom.children;
  if (children.length !== doc.childCount) {
    const kinds = Array.from(children)
      .map((c) => (typeof c.className === 'string' && c.className ? c.className : c.tagName.toLowerCase()))
      .join(',')
      .slice(0, 400);
    return { ok: false, dom: children.length, doc: doc.childCount, kinds };
  }
  const z = opts.zoom;
  const cache = opts.cache;
  if (cache) cache.readings++;
  const width = Math.round(dom.clientWidth * 100);
  const wkey = widthKey(dom, z);
  let layout: Layout;
  if (opts.partial) {
    if (!cache || opts.reference || !canReadPartly(view)) return null;
    const l = readPartial(view, doc, z, wkey, cache, opts.shown);
    if (!l) return null;
    layout = l;
  } else layout = readFull(dom, doc, z, wkey, cache);
  const ctx: ReadContext = { view, z, cache, reference: !!opts.reference, width, missing: [], pitch: 0, apart: [] };
  const n = doc.childCount;
  const starts = blockStarts(doc);
  const { tops, heights, screenTops } = layout;
  const made: (Block | undefined)[] = new Array(n);
  const block = (i: number): Block => {
    let b = made[i];
    if (!b) {
      b = made[i] = new Block(ctx, doc.child(i), children[i], starts[i], tops[i], heights[i], screenTops ? screenTops[i] : null);
      // A last table has nothing below whose gap its margin would replace.
      if (b.isTable) b.gapBelow = i + 1 < n ? Math.max(0, tops[i + 1] - (b.top + b.height)) : 0;
    }
    return b;
  };
  let blocks: Block[] | null = null;
  const all = () => {
    if (!blocks) {
      blocks = new Array(n);
      for (let i = 0; i < n; i++) blocks[i] = block(i);
    }
    return blocks;
  };
  // The reference measures every block, as a pass did before lines were read lazily.
  if (opts.reference) {
    for (const b of all()) {
      if (b.cls === 'line') b.lines = b.measureLines!();
      else if (b.cls === 'row') b.pieces = b.measurePieces!();
    }
  }
  return {
    ok: true,
    get blocks() {
      return all();
    },
    tops,
    heights,
    starts,
    block,
    domTop: layout.domTop,
    missing: ctx.missing,
    reread: layout.reread,
    readApart: () => {
      const reqs = ctx.apart;
      if (!reqs.length) return false;
      ctx.apart = [];
      const read = linesApart(view, reqs, z, contentWidth(dom));
      for (let k = 0; k < reqs.length; k++) {
        const { block, node, key, height } = reqs[k];
        const copy = read[k];
        if (!copy || copy.height !== height) {
          ctx.missing.push(node);
          continue;
        }
        cache!.misses++;
        cache!.set(node, { key: key!, lines: rel(copy.lines, reqs[k].pos, -1) });
        cache!.apartRead++;
        // The plan asks again and takes them from the readings.
        block!.lines = undefined;
      }
      return true;
    },
    unreadApart: () => {
      for (const r of ctx.apart) ctx.missing.push(r.node);
      ctx.apart = [];
    },
  };
}

/**
 * The lines of top-level block `i` as a copy drawn apart gives them, with the
 * copy's natural height; null when the block is not copied. For tests, which
 * hold them against the block rendered.
 */
export function linesOfCopy(view: EditorView, i: number, z = 1): CopyReading | null {
  const doc = view.state.doc;
  const node = doc.maybeChild(i);
  if (!node || blockClass(node.type.name) !== 'line') return null;
  return linesApart(view, [{ node, pos: blockStarts(doc)[i], height: NaN }], z, contentWidth(view.dom as HTMLElement))[0];
}

/** Plans made before the lines of text blocks standing in are read apart: a few rounds, then they are rendered for real. */
const APART_ROUNDS = 3;

/**
 * Plans a reading. A plan that asked for lines of text blocks standing in
 * (planning them at a guessed pitch meanwhile) has them read from copies
 * drawn apart and plans again, the blocks it asks for then being those the
 * breaks really cross; what is still missing after a few rounds, and blocks
 * that cannot be copied, are left in `missing` to be rendered.
 */
export function planApart<P>(res: MeasureReading, plan: () => P): P {
  let out = plan();
  for (let round = 0; round < APART_ROUNDS && res.readApart(); round++) out = plan();
  res.unreadApart();
  return out;
}
