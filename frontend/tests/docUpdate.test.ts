import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Node as PMNode } from 'prosemirror-model';
import { EditorState, Plugin, PluginKey, TextSelection, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, EditorView } from 'prosemirror-view';
import { schema } from '../src/editors/document/schema';
import { docUpdateStats, fastDocUpdates } from '../src/editors/document/editor/docUpdate';

beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON() {} }) as DOMRect;
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect;
});

const { nodes } = schema;
const p = (s: string) => nodes.paragraph.create(null, s ? [schema.text(s)] : []);

/** What the decorations plugin draws: built afresh from this on a meta, mapped otherwise. */
interface Spec {
  /** Block index → class of a node decoration on it. */
  classes?: Record<number, string>;
  /** Block index → a wrapper element for it. */
  wrap?: Record<number, string>;
  /** Widgets before these block indexes. */
  widgets?: number[];
  /** An inline decoration over the text of these two blocks. */
  across?: [number, number];
}
const decoKey = new PluginKey<DecorationSet>('test-decorations');
const starts = (doc: PMNode) => {
  const out: number[] = [];
  doc.forEach((_n, off) => out.push(off));
  return out;
};
function build(doc: PMNode, spec: Spec): DecorationSet {
  const at = starts(doc);
  const decos: Decoration[] = [];
  for (const [i, cls] of Object.entries(spec.classes ?? {})) decos.push(Decoration.node(at[+i], at[+i] + doc.child(+i).nodeSize, { class: cls }));
  for (const [i, name] of Object.entries(spec.wrap ?? {})) decos.push(Decoration.node(at[+i], at[+i] + doc.child(+i).nodeSize, { nodeName: name }));
  for (const i of spec.widgets ?? []) {
    const draw = () => Object.assign(document.createElement('hr'), { className: `w${i}` });
    decos.push(Decoration.widget(at[i], draw, { key: `w${i}` }));
  }
  if (spec.across) decos.push(Decoration.inline(at[spec.across[0]] + 1, at[spec.across[1]] + doc.child(spec.across[1]).nodeSize - 1, { class: 'across' }));
  return DecorationSet.create(doc, decos);
}
const decorations = (initial: Spec) =>
  new Plugin<DecorationSet>({
    key: decoKey,
    state: {
      init: (_c, state) => build(state.doc, initial),
      apply: (tr, set) => {
        const spec = tr.getMeta(decoKey) as Spec | undefined;
        return spec ? build(tr.doc, spec) : set.map(tr.mapping, tr.doc);
      },
    },
    props: { decorations: (state) => decoKey.getState(state) },
  });

const views: EditorView[] = [];
afterEach(() => {
  for (const v of views.splice(0)) {
    v.dom.remove();
    v.destroy();
  }
});
function viewOf(state: EditorState, fast: boolean) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const view = new EditorView(host, { state });
  if (fast) fastDocUpdates(view);
  views.push(view);
  return view;
}

/** Text end of block `i`. */
const endOf = (doc: PMNode, i: number) => starts(doc)[i] + doc.child(i).nodeSize - 1;

type Step = (state: EditorState) => Transaction;
const typeIn = (i: number, text = 'x'): Step => (s) => s.tr.insertText(text, endOf(s.doc, i));
const withDecos = (step: Step, spec: Spec): Step => (s) => step(s).setMeta(decoKey, spec);

describe('a document update that replaced one top-level block', () => {
  const base: Spec = { classes: { 1: 'one', 4: 'four' }, widgets: [2, 3, 5] };
  it.each<[string, Spec, Step, boolean]>([
    ['typing under mapped decorations', base, typeIn(3), true],
    ['typing in the first block', base, typeIn(0), true],
    ['typing in the last block', base, typeIn(5), true],
    ['typing in a block with a node decoration', base, typeIn(1), true],
    ['the edited block given a new class', base, withDecos(typeIn(4), { ...base, classes: { 1: 'one', 4: 'changed' } }), true],
    ['the edited block given a wrapper', base, withDecos(typeIn(2), { ...base, wrap: { 2: 'section' } }), true],
    ['the set built afresh with equal decorations', base, withDecos(typeIn(3), base), true],
    ['another block given a new class', base, withDecos(typeIn(3), { ...base, classes: { 1: 'other', 4: 'four' } }), false],
    ['a widget added elsewhere', base, withDecos(typeIn(3), { ...base, widgets: [1, 2, 3, 5] }), false],
    ['typing in a block under an inline decoration across blocks', { ...base, across: [2, 4] }, typeIn(3), true],
    ['deleting text', base, (s) => s.tr.delete(starts(s.doc)[3] + 1, starts(s.doc)[3] + 4), true],
    ['a block split', base, (s) => s.tr.split(starts(s.doc)[3] + 3), false],
    ['two blocks joined', base, (s) => s.tr.join(starts(s.doc)[3]), false],
    ['two blocks edited at once', base, (s) => s.tr.insertText('a', endOf(s.doc, 1)).insertText('b', endOf(s.doc, 4)), false],
    ['a block replaced by a heading', base, (s) => s.tr.setBlockType(starts(s.doc)[3] + 1, starts(s.doc)[3] + 1, nodes.heading, { level: 1 }), false],
  ])('%s draws what the whole walk draws', (_name, spec, step, fast) => {
    const doc = nodes.doc.create(null, ['zero', 'one', 'two', 'three', 'four', 'five'].map(p));
    const state = EditorState.create({ doc, plugins: [decorations(spec)] });
    const quick = viewOf(state, true);
    const walked = viewOf(state, false);
    const kept = Array.from(quick.dom.children);
    const before = { ...docUpdateStats };
    const tr = step(quick.state);
    quick.dispatch(tr);
    walked.updateState(walked.state.apply(tr));
    expect(quick.dom.innerHTML).toBe(walked.dom.innerHTML);
    expect(docUpdateStats.fast - before.fast).toBe(fast ? 1 : 0);
    // And a fresh drawing of the new state.
    expect(quick.dom.innerHTML).toBe(viewOf(quick.state, false).dom.innerHTML);
    if (fast) {
      // The blocks the edit left alone keep their elements.
      const now = Array.from(quick.dom.children);
      expect(now.filter((el) => kept.includes(el)).length).toBeGreaterThanOrEqual(kept.length - 1);
    }
  });

  it('keeps drawing right over a run of keys, selections and decoration changes', () => {
    const doc = nodes.doc.create(null, Array.from({ length: 40 }, (_, i) => p(`block ${i}`)));
    const spec: Spec = { classes: { 3: 'c' }, widgets: [5, 10, 20] };
    const state = EditorState.create({ doc, plugins: [decorations(spec)] });
    const quick = viewOf(state, true);
    const walked = viewOf(state, false);
    const before = docUpdateStats.fast;
    const steps: Step[] = [];
    for (let k = 0; k < 60; k++) {
      const i = (k * 7) % 40;
      if (k % 10 === 9) steps.push(withDecos(typeIn(i), { classes: { [i]: 'c' }, widgets: [5, 10, (k % 30) + 1] }));
      else if (k % 13 === 12) steps.push((s) => s.tr.split(endOf(s.doc, i)));
      else if (k % 5 === 4) steps.push((s) => s.tr.setSelection(TextSelection.create(s.doc, endOf(s.doc, i))));
      else steps.push(typeIn(i, 'ab'));
    }
    for (const step of steps) {
      const tr = step(quick.state);
      quick.dispatch(tr);
      walked.updateState(walked.state.apply(tr));
      expect(quick.dom.innerHTML).toBe(walked.dom.innerHTML);
    }
    expect(quick.state.doc.eq(walked.state.doc)).toBe(true);
    expect(docUpdateStats.fast - before).toBeGreaterThan(30);
  });
});
