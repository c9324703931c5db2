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
