// A keystroke that leaves every block's natural top and height as they were,
// and the lines and rows the plan read of the edited blocks where they were
// (only moved by the edit), gets the plan it had: the same breaks at the
// positions the edit moved them to. The decorations shown were mapped through
// the same edit, so such a pass plans, signs and dispatches nothing.
//
// The mapping is trusted only for edits inside single top-level blocks that
// keep the number of blocks: every position outside the edited blocks then
// moves by the sizes the edits added or removed before it.
import type { Node as PMNode } from 'prosemirror-model';
import type { Transaction } from 'prosemirror-state';
import { Mapping } from 'prosemirror-transform';
import type { BlockReading } from './measure';
import type { MeasuredBlock, MeasuredLine, MeasuredPiece } from './plan';
import type { BlockFix, DecoSpec } from './records';

/** Above this many steps between two passes the edits are not followed. */
const MAX_STEPS = 8;

/** The edits since the last pass whose plan is kept. */
export class Edits {
  mapping = new Mapping();
  /** Indices of top-level blocks an edit went into (indices hold: the count never changes). */
  touched = new Set<number>();
  local = true;
  private steps = 0;

  note(tr: Transaction) {
    if (!tr.docChanged || !this.local) return;
    this.steps += tr.steps.length;
    if (this.steps > MAX_STEPS) {
      this.local = false;
      return;
    }
    for (let j = 0; j < tr.steps.length && this.local; j++) {
      const before = tr.docs[j];
      const after = j + 1 < tr.docs.length ? tr.docs[j + 1] : tr.doc;
      if (before.childCount !== after.childCount) {
        this.local = false;
        break;
      }
      for (let i = 0; i < before.childCount; i++) if (before.child(i) !== after.child(i)) this.touched.add(i);
      // Both ends of each range strictly inside one top-level block. Ranges
      // come in order, so one walk over the blocks finds them all (a step of
      // ten thousand ranges would resolve twenty thousand positions).
      let i = 0;
      let start = 0;
      let last = -1;
      tr.steps[j].getMap().forEach((from, to) => {
        if (!this.local) return;
        if (from < last) i = start = 0;
        last = from;
        while (i < before.childCount && start + before.child(i).nodeSize <= from) start += before.child(i++).nodeSize;
        if (i >= before.childCount || from <= start || to >= start + before.child(i).nodeSize) this.local = false;
      });
    }
    if (this.local) this.mapping.appendMapping(tr.mapping);
  }
}

/** What a pass planned from: the tree, its blocks (each with the lines or rows the plan read) and their positions then. */
export interface PlannedLayout {
  msig: string;
  doc: PMNode;
  /** A block kept from an earlier pass keeps its own positions; `pos` holds where each block stood at the last pass. */
  blocks: MeasuredBlock[];
  pos: readonly number[];
}

export function plannedLayout(msig: string, doc: PMNode, blocks: readonly MeasuredBlock[]): PlannedLayout {
  return { msig, doc, blocks: blocks.slice(), pos: blocks.map((b) => b.pos) };
}

const sameFacts = (a: MeasuredBlock, b: MeasuredBlock) =>
  a.type === b.type &&
  a.cls === b.cls &&
  !!a.isTable === !!b.isTable &&
  a.forced === b.forced &&
  a.keepLines === b.keepLines &&
  a.keepWithNext === b.keepWithNext &&
  a.textEmpty === b.textEmpty;

/** `pos` read at `base` and moved by the edits to `now`, with the side a decoration there keeps. */
function moves(mapping: Mapping, pos: number, base: number, last: number, now: number, assoc: number): boolean {
  const r = mapping.mapResult(pos - base + last, assoc);
  return !r.deleted && r.pos === now;
}

function sameLines(mapping: Mapping, old: readonly MeasuredLine[], base: number, last: number, now: readonly MeasuredLine[]): boolean {
  if (old.length !== now.length) return false;
  for (let k = 0; k < old.length; k++) {
    const a = old[k];
    const b = now[k];
    if (a.top !== b.top || a.height !== b.height || !moves(mapping, a.pos, base, last, b.pos, -1)) return false;
  }
  return true;
}

function samePieces(mapping: Mapping, old: readonly MeasuredPiece[], base: number, last: number, now: readonly MeasuredPiece[]): boolean {
  if (old.length !== now.length) return false;
  for (let k = 0; k < old.length; k++) {
    const a = old[k];
    const b = now[k];
    if (a.top !== b.top || a.height !== b.height) return false;
    if (!moves(mapping, a.pos, base, last, b.pos, 1) || !moves(mapping, a.pos + a.size, base, last, b.pos + b.size, -1)) return false;
    const ac = a.cells ?? [];
    const bc = b.cells ?? [];
    if (ac.length !== bc.length) return false;
    for (let c = 0; c < ac.length; c++) {
      const x = ac[c];
      const y = bc[c];
      if (x.borders !== y.borders || !moves(mapping, x.pos, base, last, y.pos, 1) || !moves(mapping, x.pos + x.size, base, last, y.pos + y.size, -1)) return false;
    }
  }
  return true;
}

/**
 * Whether planning the new reading gives the plan of `was` moved by `edits`.
 * Reads the lines or rows the plan read of each edited block, as the plan
 * itself would. Returns the layout to keep for the next pass, or null.
 */
export function keepsPlan(was: PlannedLayout, msig: string, doc: PMNode, reading: BlockReading, edits: Edits): PlannedLayout | null {
  const { tops, heights, starts } = reading;
  const n = doc.childCount;
  if (!edits.local || was.msig !== msig || tops.length !== was.blocks.length || n !== tops.length || was.doc.childCount !== n) return null;
  const { mapping } = edits;
  for (let i = 0; i < n; i++) {
    const a = was.blocks[i];
    if (a.top !== tops[i] || a.height !== heights[i]) return null;
  }
  const changed: number[] = [];
  for (let i = 0; i < n; i++) if (doc.child(i) !== was.doc.child(i) || edits.touched.has(i)) changed.push(i);
  // Where each block starts and ends, moved by the edits. Every edit lies
  // inside a block it changed, so the blocks between two changed ones keep
  // their nodes and all move by the same amount: the first and the last of
  // such a run tell for every block of it.
  const placed = (i: number) => {
    const last = was.pos[i];
    return moves(mapping, last, last, last, starts[i], 1) && moves(mapping, last + was.blocks[i].size, last, last, starts[i] + doc.child(i).nodeSize, -1);
  };
  let k = 0;
  for (let i = 0; i < n; ) {
    if (k < changed.length && changed[k] === i) {
      if (!placed(i) || !sameFacts(was.blocks[i], reading.block(i))) return null;
      k++;
      i++;
      continue;
    }
    const end = k < changed.length ? changed[k] : n;
    if (!placed(i) || !placed(end - 1)) return null;
    i = end;
  }
  // Read into locals: a block given lines counts as read by the plan, which a failed keep must not leave behind.
  const read: [number, MeasuredLine[] | undefined, MeasuredPiece[] | undefined][] = [];
  for (const i of changed) {
    const a = was.blocks[i];
    const b = reading.block(i);
    const lines = a.lines ? (b.measureLines?.() ?? []) : undefined;
    if (lines && !sameLines(mapping, a.lines!, a.pos, was.pos[i], lines)) return null;
    const pieces = a.pieces ? (b.measurePieces?.() ?? []) : undefined;
    if (pieces && !samePieces(mapping, a.pieces!, a.pos, was.pos[i], pieces)) return null;
    read.push([i, lines, pieces]);
  }
  const kept = was.blocks.slice();
  for (const [i, lines, pieces] of read) {
    const b = reading.block(i);
    if (lines) b.lines = lines;
    if (pieces) b.pieces = pieces;
    kept[i] = b;
  }
  return { msig, doc, blocks: kept, pos: starts };
}

/** Records moved by the edits as the decoration set moves its decorations; records the edits removed are dropped. */
export function mapSpecs(specs: readonly DecoSpec[], mapping: Mapping): DecoSpec[] {
  const out: DecoSpec[] = [];
  for (const s of specs) {
    if (s.kind === 'widget') {
      const r = mapping.mapResult(s.pos, -1);
      if (!r.deleted) out.push({ ...s, pos: r.pos });
      continue;
    }
    const from = mapping.mapResult(s.from, 1);
    const to = mapping.mapResult(s.to, -1);
    if (!from.deleted && !to.deleted && to.pos > from.pos) out.push({ ...s, from: from.pos, to: to.pos });
  }
  return out;
}

export const mapFixes = (fixes: readonly BlockFix[], mapping: Mapping): BlockFix[] => fixes.map((f) => ({ ...f, pos: mapping.map(f.pos, 1) }));
