// Decoration records turned into ProseMirror decorations, and the signature of
// a decoration set as it stands (mapped through later edits).
import type { Node as PMNode } from 'prosemirror-model';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { blockIndexAt, blockStarts } from '../paper/footnotes';
import { diffSpecs, signatureOf, specBody, styleOf, type BlockFix, type DecoSpec } from './records';

interface PgSpec {
  pgBody: string;
  pgPos?: number;
  /** The plan's body where a fix changed it (null: the fix alone made the decoration), and the fix. */
  pgPlan?: string | null;
  pgFix?: { add: number; gap: number };
}

function lineBreakWidget(mt: number, pos: number) {
  return () => {
    const span = document.createElement('span');
    span.className = 'pg-linebreak';
    span.style.marginTop = `${mt}px`;
    span.setAttribute('data-pg-pos', String(pos));
    span.setAttribute('aria-hidden', 'true');
    return span;
  };
}

/**
 * The decoration set of some records; records that do not fit the document
 * are dropped. With the plan's own records and the check's fixes folded into
 * `specs`, each fixed decoration remembers both (see `planOfSet`).
 */
export function buildDecorationSet(doc: PMNode, specs: readonly DecoSpec[], folded?: Folded): DecorationSet {
  return DecorationSet.create(doc, decorationsOf(doc, specs, folded));
}

interface Folded {
  planSpecs: readonly DecoSpec[];
  fixes: readonly BlockFix[];
}

function decorationsOf(doc: PMNode, specs: readonly DecoSpec[], folded?: Folded): Decoration[] {
  const size = doc.content.size;
  const fixAt = new Map<number, BlockFix>();
  const planAt = new Map<number, string>();
  if (folded?.fixes.length) {
    for (const f of folded.fixes) fixAt.set(f.pos, f);
    for (const s of folded.planSpecs) if (s.kind === 'node' && fixAt.has(s.from)) planAt.set(s.from, specBody(s));
  }
  const decos: Decoration[] = [];
  const nodeAt = nodeFinder(doc);
  for (const s of specs) {
    const body = specBody(s);
    if (s.kind === 'widget') {
      if (s.pos < 1 || s.pos > size) continue;
      decos.push(Decoration.widget(s.pos, lineBreakWidget(s.mt, s.pos), { side: -1, marks: [], key: `pg-lb:${s.mt}`, pgBody: body, pgPos: s.pos, pgMt: s.mt } as never));
      continue;
    }
    if (s.from < 0 || s.to > size || s.to <= s.from) continue;
    const node = nodeAt(s.from);
    if (!node || s.from + node.nodeSize !== s.to) continue;
    const attrs: Record<string, string> = { class: s.cls.join(' ') };
    const style = styleOf(s);
    if (style) attrs.style = style;
    const fix = fixAt.get(s.from);
    const spec: PgSpec = fix ? { pgBody: body, pgPlan: planAt.get(s.from) ?? null, pgFix: { add: fix.add, gap: fix.gap } } : { pgBody: body };
    decos.push(Decoration.node(s.from, s.to, attrs, spec as never));
  }
  return decos;
}

/**
 * `doc.nodeAt` by way of the top-level block holding the position: finding a
 * top-level child walks the children one by one, and a set holds thousands of
 * row and cell decorations over some 2 000 blocks.
 */
function nodeFinder(doc: PMNode): (pos: number) => PMNode | null {
  let found: readonly number[] | null = null;
  return (pos) => {
    const starts = (found ??= blockStarts(doc));
    const i = blockIndexAt(starts, pos);
    if (i < 0) return null;
    const block = doc.child(i);
    const at = starts[i];
    return pos === at ? block : pos < at + block.nodeSize ? block.nodeAt(pos - at - 1) : null;
  };
}

/** Above this many decorations to take out or put in, a set built afresh is as cheap. */
const MAX_CHANGED = 256;

/** What tells two decorations apart: where, and what they draw (a widget by its exact margin). */
const keyOfDeco = (d: Decoration) => {
  const spec = d.spec as PgSpec & { pgMt?: number };
  return d.from === d.to && typeof spec?.pgMt === 'number' ? `${d.from}:w:${spec.pgMt}` : `${d.from}:${d.to}:${spec?.pgBody ?? ''}`;
};
const keyOfSpec = (s: DecoSpec) => (s.kind === 'widget' ? `${s.pos}:w:${s.mt}` : `${s.from}:${s.to}:${specBody(s)}`);

export interface SetChange {
  set: DecorationSet;
  /** Decorations of `shown` taken out and records put in; null when the set was built afresh. */
  removed: readonly Decoration[] | null;
  added: readonly DecoSpec[] | null;
}

/**
 * The set of `specs` made from `shown` (the set on the view, mapped to
 * `doc`): its decorations that stay are kept as they are, and only those that
 * changed are taken out and put in, so the untouched parts of its tree stay
 * the same objects and the view passes over them without comparing. A set
 * that differs in much, or carries the check's fixes, is built afresh; both
 * ways give the same decorations.
 */
export function updateDecorationSet(shown: DecorationSet, doc: PMNode, specs: readonly DecoSpec[], folded?: Folded, shownSpecs?: readonly DecoSpec[]): SetChange {
  const fresh = (): SetChange => ({ set: buildDecorationSet(doc, specs, folded), removed: null, added: null });
  if (shown === DecorationSet.empty || folded?.fixes.length) return fresh();
  if (shownSpecs) {
    // The records the set shown was made of, at today's places: compared as
    // records, without reading the set or writing a string per decoration.
    const diff = diffSpecs(shownSpecs, specs, MAX_CHANGED);
    if (!diff) return fresh();
    const removed = decorationsOf(doc, diff.removed);
    // A decoration is taken out by an equal one: same place, same attributes (a widget by its key).
    let set = removed.length ? shown.remove(removed.slice()) : shown;
    if (diff.added.length) set = set.add(doc, decorationsOf(doc, diff.added));
    return { set, removed, added: diff.added };
  }
  const old = new Map<string, Decoration>();
  const removed: Decoration[] = [];
  for (const d of shown.find()) {
    const k = keyOfDeco(d);
    if ((d.spec as PgSpec)?.pgFix || old.has(k)) removed.push(d);
    else old.set(k, d);
    if (removed.length > MAX_CHANGED) return fresh();
  }
  const added: DecoSpec[] = [];
  for (const s of specs) {
    const k = keyOfSpec(s);
    if (old.delete(k)) continue;
    added.push(s);
    if (added.length > MAX_CHANGED) return fresh();
  }
  for (const d of old.values()) removed.push(d);
  if (removed.length + added.length > MAX_CHANGED) return fresh();
  // `remove` clears the entries of the array it is given.
  let set = removed.length ? shown.remove(removed.slice()) : shown;
  if (added.length) set = set.add(doc, decorationsOf(doc, added));
  return { set, removed, added };
}

const breaksTable = (body: string) => {
  const at = body.lastIndexOf('#');
  return at >= 0 && body.slice(at + 1).split(' ').includes('pg-brk-table');
};

/** Where a change starts or stops drawing a table for a break (`tablesBreaking` of the old set against the new one). */
export function tablesSwitched(shown: DecorationSet, change: SetChange): Set<number> {
  const out = new Set<number>();
  if (!change.removed || !change.added) {
    const old = tablesBreaking(shown);
    for (const pos of tablesBreaking(change.set)) if (!old.delete(pos)) out.add(pos);
    for (const pos of old) out.add(pos);
    return out;
  }
  const gone = new Set<number>();
  for (const d of change.removed) if (breaksTable((d.spec as PgSpec)?.pgBody ?? '')) gone.add(d.from);
  const come = new Set<number>();
  for (const s of change.added) if (s.kind === 'node' && s.cls.includes('pg-brk-table')) come.add(s.from);
  for (const pos of come) if (!gone.delete(pos)) out.add(pos);
  for (const pos of gone) out.add(pos);
  return out;
}

/** The set's signature, in the same form as `specSignature`. */
export function setSignature(set: DecorationSet): string {
  const entries: [number, number, string][] = [];
  for (const d of set.find()) {
    const spec = d.spec as PgSpec;
    entries.push([d.from, d.to, spec?.pgBody ?? '']);
  }
  return signatureOf(entries);
}

/**
 * The set as the plan alone made it, mapped through later edits: its
 * signature (in the form of `specSignature`) and the check's fixes folded in.
 */
export function planOfSet(set: DecorationSet): { signature: string; fixes: BlockFix[] } {
  const entries: [number, number, string][] = [];
  const fixes: BlockFix[] = [];
  for (const d of set.find()) {
    const spec = d.spec as PgSpec;
    if (spec?.pgFix) fixes.push({ pos: d.from, add: spec.pgFix.add, gap: spec.pgFix.gap });
    const body = spec?.pgPlan === undefined ? (spec?.pgBody ?? '') : spec.pgPlan;
    if (body !== null) entries.push([d.from, d.to, body]);
  }
  return { signature: signatureOf(entries), fixes };
}

/** Where the set has a table drawn for a break (class `pg-brk-table`). */
export function tablesBreaking(set: DecorationSet): Set<number> {
  const out = new Set<number>();
  for (const d of set.find()) {
    if (breaksTable((d.spec as PgSpec)?.pgBody ?? '')) out.add(d.from);
  }
  return out;
}
