// The decorations a plan asks for, as plain records: built, signed and merged
// with the check's block fixes here, turned into ProseMirror decorations in
// decorations.ts.
//
// Displacements live in custom properties that the style sheet applies only
// outside measurement, and cell borders in classes. A decoration that restated
// the element's own style would, once removed, take that style with it
// (ProseMirror removes every property a removed decoration named), and a
// margin zeroed for measurement would not be the block's natural one.
import { onGrid, type Plan } from './plan';

export interface NodeSpec {
  kind: 'node';
  from: number;
  to: number;
  cls: string[];
  /** Declarations in writing order. */
  props: [string, string][];
}

export interface WidgetSpec {
  kind: 'widget';
  pos: number;
  mt: number;
}

export type DecoSpec = NodeSpec | WidgetSpec;

/** A block the check found starting in a blank band: moved down by `add`. */
export interface BlockFix {
  pos: number;
  add: number;
  /** The gap above the block as rendered, which the new margin replaces. */
  gap: number;
}

// On layout's grid: a value rounded otherwise is laid out a fraction of a pixel off its plan.
const px = (v: number) => `${onGrid(v)}px`;

export function specsFromPlan(plan: Plan): DecoSpec[] {
  const out: DecoSpec[] = [];
  // The first node record starting at each position, for the tables below (a lookup per table, not a scan).
  const firstAt = new Map<number, NodeSpec>();
  const node = (spec: NodeSpec) => {
    out.push(spec);
    if (!firstAt.has(spec.from)) firstAt.set(spec.from, spec);
  };
  for (const b of plan.blockBreaks) node({ kind: 'node', from: b.pos, to: b.pos + b.size, cls: ['pg-brk'], props: [['--pg-mt', px(b.margin)]] });
  for (const r of plan.rowShifts)
    node({ kind: 'node', from: r.pos, to: r.pos + r.size, cls: ['pg-brk-row'], props: [['transform', `translateY(${px(r.shift)})`]] });
  for (const it of plan.itemBreaks) node({ kind: 'node', from: it.pos, to: it.pos + it.size, cls: ['pg-brk'], props: [['--pg-mt', px(it.margin)]] });
  for (const c of plan.cellBorders) {
    const cls = ['pg-brk-cell'];
    if (c.noRight) cls.push('pg-nr');
    if (c.noBottom) cls.push('pg-nb');
    node({ kind: 'node', from: c.pos, to: c.pos + c.size, cls, props: [] });
  }
  for (const t of plan.tableMargins) {
    // A table that also moved as a whole carries both on one decoration.
    const first = firstAt.get(t.pos);
    const same = first && first.to === t.pos + t.size ? first : undefined;
    if (same) {
      same.cls.push('pg-brk-table');
      same.props.push(['--pg-mb', px(t.margin)]);
    } else out.push({ kind: 'node', from: t.pos, to: t.pos + t.size, cls: ['pg-brk-table'], props: [['--pg-mb', px(t.margin)]] });
  }
  for (const l of plan.lineBreaks) out.push({ kind: 'widget', pos: l.pos, mt: onGrid(l.mt) });
  return out;
}

export const styleOf = (s: NodeSpec) => s.props.map(([k, v]) => `${k}: ${v}`).join('; ');

/** The part of a decoration's signature that is not its position. */
export function specBody(s: DecoSpec): string {
  if (s.kind === 'widget') return `w${Math.round(s.mt)}`;
  return `${styleOf(s)}#${s.cls.join(' ')}`;
}

/** Order-free: the same decorations in any order give the same signature. */
export function signatureOf(entries: Iterable<[number, number, string]>): string {
  const parts: string[] = [];
  for (const [from, to, body] of entries) parts.push(`${from}:${to}:${body}`);
  return parts.sort().join('|');
}

export function specSignature(specs: readonly DecoSpec[]): string {
  return signatureOf(specs.map((s) => (s.kind === 'widget' ? [s.pos, s.pos, specBody(s)] : [s.from, s.to, specBody(s)])));
}

/**
 * The plan's decorations with the check's block fixes folded in: a node
 * decoration at a fixed block gets the new top margin (its other declarations
 * stay), a block without one gets a fresh break.
 */
export function foldFixes(specs: readonly DecoSpec[], fixes: readonly BlockFix[], sizeAt: (pos: number) => number | null): DecoSpec[] {
  if (!fixes.length) return specs.slice();
  const out = specs.map((s) => (s.kind === 'node' ? { ...s, cls: s.cls.slice(), props: s.props.slice() } : s));
  for (const f of fixes) {
    const margin = px(f.add + Math.max(0, f.gap));
    const at = out.find((s): s is NodeSpec => s.kind === 'node' && s.from === f.pos);
    if (at) {
      at.props = at.props.filter(([k]) => k !== '--pg-mt');
      at.props.push(['--pg-mt', margin]);
      if (!at.cls.includes('pg-brk')) at.cls.push('pg-brk');
      continue;
    }
    const size = sizeAt(f.pos);
    if (size) out.push({ kind: 'node', from: f.pos, to: f.pos + size, cls: ['pg-brk'], props: [['--pg-mt', margin]] });
  }
  return out;
}

/** Two records that draw the same decoration at the same place. */
export function sameSpec(a: DecoSpec, b: DecoSpec): boolean {
  if (a.kind === 'widget') return b.kind === 'widget' && a.pos === b.pos && a.mt === b.mt;
  if (b.kind === 'widget') return false;
  if (a.from !== b.from || a.to !== b.to || a.cls.length !== b.cls.length || a.props.length !== b.props.length) return false;
  for (let i = 0; i < a.cls.length; i++) if (a.cls[i] !== b.cls[i]) return false;
  for (let i = 0; i < a.props.length; i++) if (a.props[i][0] !== b.props[i][0] || a.props[i][1] !== b.props[i][1]) return false;
  return true;
}

/** Whether two lists of records, in the order a plan makes them, are the same. */
export const sameSpecs = (a: readonly DecoSpec[], b: readonly DecoSpec[]) => a.length === b.length && a.every((s, i) => sameSpec(s, b[i]));

/**
 * The records of `now` that `old` lacks and those of `old` that `now`
 * lacks, each record matched with an equal one at the same place; null when
 * more than `limit` differ.
 */
export function diffSpecs(old: readonly DecoSpec[], now: readonly DecoSpec[], limit: number): { removed: DecoSpec[]; added: DecoSpec[] } | null {
  const at = new Map<number, DecoSpec[]>();
  for (const s of old) {
    const pos = s.kind === 'widget' ? s.pos : s.from;
    const list = at.get(pos);
    if (list) list.push(s);
    else at.set(pos, [s]);
  }
  const added: DecoSpec[] = [];
  for (const s of now) {
    const list = at.get(s.kind === 'widget' ? s.pos : s.from);
    const i = list ? list.findIndex((o) => sameSpec(o, s)) : -1;
    if (i >= 0) list!.splice(i, 1);
    else if (added.push(s) > limit) return null;
  }
  const removed: DecoSpec[] = [];
  for (const list of at.values()) for (const s of list) if (removed.push(s) + added.length > limit) return null;
  return { removed, added };
}
