// Decoration records turned into ProseMirror decorations, and the signature of
// a decoration set as it stands (mapped through later edits).
import type { Node as PMNode } from 'prosemirror-model';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { signatureOf, specBody, styleOf, type BlockFix, type DecoSpec } from './records';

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
  for (const s of specs) {
    const body = specBody(s);
    if (s.kind === 'widget') {
      if (s.pos < 1 || s.pos > size) continue;
      decos.push(Decoration.widget(s.pos, lineBreakWidget(s.mt, s.pos), { side: -1, marks: [], key: `pg-lb:${s.mt}`, pgBody: body, pgPos: s.pos, pgMt: s.mt } as never));
      continue;
    }
    if (s.from < 0 || s.to > size || s.to <= s.from) continue;
    const node = doc.nodeAt(s.from);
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
    const body = (d.spec as PgSpec)?.pgBody ?? '';
    if (/#(?:.* )?pg-brk-table(?: |$)/.test(body)) out.add(d.from);
  }
  return out;
}
