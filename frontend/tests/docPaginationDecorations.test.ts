// The engine's decoration set changed in place (what the check and the
// passes show) against the same set built afresh from the records.
import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from 'prosemirror-model';
import { EditorState } from 'prosemirror-state';
import type { DecorationSet } from 'prosemirror-view';
import { schema } from '../src/editors/document/schema';
import { buildDecorationSet, updateDecorationSet } from '../src/editors/document/pagination/decorations';
import type { BlockFix, DecoSpec } from '../src/editors/document/pagination/records';

const text = 'alpha beta gamma delta epsilon';
const doc = schema.node('doc', null, Array.from({ length: 12 }, () => schema.node('paragraph', null, [schema.text(text)])));
const BLOCK = text.length + 2;
const at = (i: number) => i * BLOCK;
const brk = (i: number, margin: number): DecoSpec => ({ kind: 'node', from: at(i), to: at(i + 1), cls: ['pg-brk'], props: [['--pg-mt', `${margin}px`]] });
const widget = (i: number, offset: number, mt: number): DecoSpec => ({ kind: 'widget', pos: at(i) + 1 + offset, mt });

/** Everything the view and the engine read of each decoration, in order. */
function listed(set: DecorationSet) {
  return set
    .find()
    .map((d) => {
      const spec = d.spec as Record<string, unknown>;
      const attrs = (d as unknown as { type: { attrs?: unknown } }).type.attrs ?? null;
      return JSON.stringify([d.from, d.to, attrs, spec.pgBody, spec.pgMt ?? null, spec.pgPlan ?? null, spec.pgFix ?? null]);
    })
    .sort();
}

const BASE: DecoSpec[] = [brk(3, 40), widget(5, 6, 120.25), widget(8, 12, 64), brk(10, 12.5)];
const folded = (specs: DecoSpec[], fixes: BlockFix[]) => ({ planSpecs: specs, fixes });

describe('decoration set changed in place', () => {
  const cases: { name: string; next: DecoSpec[]; fixes?: BlockFix[] }[] = [
    { name: 'nothing changed', next: BASE },
    { name: 'a widget moves to another line', next: [brk(3, 40), widget(5, 12, 120.25), widget(8, 12, 64), brk(10, 12.5)] },
    { name: 'a widget margin changes by less than a pixel', next: [brk(3, 40), widget(5, 6, 120.4), widget(8, 12, 64), brk(10, 12.5)] },
    { name: 'a break goes and another comes', next: [brk(4, 40), widget(5, 6, 120.25), widget(8, 12, 64)] },
    { name: 'a block margin changes', next: [brk(3, 41), widget(5, 6, 120.25), widget(8, 12, 64), brk(10, 12.5)] },
    { name: 'the check fixes a broken block and a plain one', next: BASE, fixes: [{ pos: at(3), add: 7, gap: 4 }, { pos: at(6), add: 20, gap: 8 }] },
    { name: 'everything goes', next: [] },
  ];
  for (const c of cases) {
    it(`${c.name}: the same decorations as a fresh build`, () => {
      const shown = buildDecorationSet(doc, BASE);
      const f = c.fixes ? folded(c.next, c.fixes) : undefined;
      // Fixed records as the engine folds them: the block's margin replaced, or a fresh break.
      const specs = c.fixes ? c.next.map((s) => (s.kind === 'node' && s.from === at(3) ? brk(3, 11) : s)).concat(brk(6, 28)) : c.next;
      expect(listed(updateDecorationSet(shown, doc, specs, f))).toEqual(listed(buildDecorationSet(doc, specs, f)));
    });
  }

  it('keeps the very set when nothing changed', () => {
    const shown = buildDecorationSet(doc, BASE);
    expect(updateDecorationSet(shown, doc, BASE)).toBe(shown);
  });

  it('takes a set mapped through an edit to what a fresh build of the new records gives', () => {
    const shown = buildDecorationSet(doc, BASE);
    const tr = EditorState.create({ doc }).tr.insertText('xyz', at(4) + 3);
    const mapped = shown.map(tr.mapping, tr.doc);
    const next: PMNode = tr.doc;
    // After the edit the widget on block 5 sits three further on, and block 10's break moves with it.
    const specs: DecoSpec[] = [brk(3, 40), { kind: 'widget', pos: at(5) + 1 + 6 + 3, mt: 120.25 }, { kind: 'widget', pos: at(8) + 1 + 9 + 3, mt: 64 }, { kind: 'node', from: at(10) + 3, to: at(11) + 3, cls: ['pg-brk'], props: [['--pg-mt', '12.5px']] }];
    expect(listed(updateDecorationSet(mapped, next, specs))).toEqual(listed(buildDecorationSet(next, specs)));
  });
});
