// Which blocks of a long document may stand in, and which the window keeps
// rendered around the selection, from hand-made measurements.
import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from 'prosemirror-model';
import { AllSelection, EditorState, TextSelection } from 'prosemirror-state';
import { schema } from '../src/editors/document/schema';
import { createPageWindowPlugin, MIN_WINDOW_BLOCKS, pageWindowKey, WindowStore, type BlockGeometry } from '../src/editors/document/pagination/window';

const WKEY = '60200|1';

function longDoc(n = MIN_WINDOW_BLOCKS + 20): PMNode {
  const blocks: PMNode[] = [];
  for (let i = 0; i < n; i++) {
    if (i === 30) blocks.push(schema.nodes.code_block.create(null, schema.text('code')));
    else blocks.push(schema.nodes.paragraph.create(null, schema.text(`P${i}`)));
  }
  return schema.nodes.doc.create(null, blocks);
}

/** Geometry for every block as a full reading leaves it: 40 px high, 8 px gaps. */
function measured(doc: PMNode, over: Record<number, Partial<BlockGeometry>> = {}) {
  const geometry = new WeakMap<PMNode, BlockGeometry>();
  const lines = new WeakSet<PMNode>();
  doc.forEach((node, _o, i) => {
    geometry.set(node, { wkey: WKEY, height: 40, gap: 8, prev: i ? doc.child(i - 1) : null, ...over[i] });
  });
  return { geometry, has: (n: PMNode) => lines.has(n), lines };
}

function storeFor(doc: PMNode, over: Record<number, Partial<BlockGeometry>> = {}) {
  const store = new WindowStore();
  const src = measured(doc, over);
  store.source = src;
  store.wkey = WKEY;
  return { store, src };
}

describe('stand-in rules', () => {
  const doc = longDoc();
  const n = doc.childCount;

  it('stands in a measured block with its height and the natural gaps above and below', () => {
    const { store } = storeFor(doc, { 101: { gap: 12 } });
    expect(store.params(doc, 100)).toEqual({ h: 40, mt: 8, mb: 12 });
    expect(store.params(doc, 101)).toEqual({ h: 40, mt: 12, mb: 8 });
  });

  it.each([
    ['the first block', 0, {}],
    ['the last block', -1, {}],
    ['a code block', 30, {}],
    ['a block measured at another width', 50, { 50: { wkey: '1|1' } }],
    ['a block measured after another neighbour', 50, { 50: { prev: null } }],
    ['a block whose next block was measured after another one', 50, { 51: { prev: null } }],
    ['a block above one without height', 50, { 51: { height: 0 } }],
    ['a block below one without height', 50, { 49: { height: 0 } }],
    ['a block without height', 50, { 50: { height: 0 } }],
    ['a negative gap', 50, { 50: { gap: -2 } }],
  ])('renders %s', (_name, i, over) => {
    const { store } = storeFor(doc, over as Record<number, Partial<BlockGeometry>>);
    expect(store.params(doc, i < 0 ? n - 1 : i)).toBeNull();
    // A walk over the blocks in order, each block's geometry read once, answers the same for every block.
    const roll = { at: -2 };
    const walked = Array.from({ length: n }, (_, k) => store.params(doc, k, roll));
    expect(walked).toEqual(Array.from({ length: n }, (_, k) => store.params(doc, k)));
  });

  it('renders an unmeasured block, a short document and everything while printing', () => {
    const { store } = storeFor(doc);
    const changed = doc.replace(doc.resolve(0).posAtIndex(60) + 1, doc.resolve(0).posAtIndex(60) + 2, doc.slice(1, 2));
    expect(store.params(changed, 60)).toBeNull();
    expect(store.params(changed, 59)).toBeNull();
    expect(store.params(changed, 61)).toBeNull();
    expect(store.params(changed, 62)).not.toBeNull();
    const short = longDoc(MIN_WINDOW_BLOCKS - 1);
    expect(storeFor(short).store.params(short, 100)).toBeNull();
    store.enabled = false;
    expect(store.params(doc, 100)).toBeNull();
  });

  it('keeps a block rendered that the engine needs until its lines are read', () => {
    const { store, src } = storeFor(doc);
    store.needsReal.add(doc.child(70));
    expect(store.params(doc, 70)).toBeNull();
    src.lines.add(doc.child(70));
    expect(store.params(doc, 70)).not.toBeNull();
  });

  it('finds the block at a position', () => {
    const { store } = storeFor(doc);
    const at = doc.resolve(0).posAtIndex(123);
    expect(store.indexAt(doc, at)).toBe(123);
    expect(store.indexAt(doc, at + 2)).toBe(123);
    expect(store.indexAt(doc, at - 1)).toBe(122);
    expect(store.indexAt(doc, doc.content.size)).toBe(doc.childCount - 1);
  });

  it('finds a block node by its position for a few lookups and by an index for many, the same answers both ways', () => {
    // One paragraph object at two places, and one that is no block of the tree (it stands in a cell).
    const twice = schema.nodes.paragraph.create(null, schema.text('twice'));
    const nested = schema.nodes.paragraph.create(null, schema.text('nested'));
    const kids: PMNode[] = [];
    longDoc().forEach((n) => kids.push(n));
    kids[200] = twice;
    kids[300] = twice;
    const d = schema.nodes.doc.create(null, kids);
    const { store } = storeFor(d);
    const posOf = (i: number) => () => d.resolve(0).posAtIndex(i);
    const cases: [string, PMNode, () => number | undefined, boolean, number][] = [
      ['a block', d.child(123), posOf(123), true, 123],
      ['the first block', d.child(0), posOf(0), true, 0],
      ['a node at two places, the second', twice, posOf(300), true, 300],
      ['a node at two places, the first', twice, posOf(200), true, 200],
      ['a node in no block of the tree', nested, () => d.resolve(0).posAtIndex(50) + 1, true, -1],
      // A block's node drawn inside another block: only its position tells.
      ['a view not at the top level', d.child(77), () => d.resolve(0).posAtIndex(50) + 1, false, -1],
      ['a view without a position', d.child(77), () => undefined, false, -1],
    ];
    for (let round = 0; round < 4; round++) {
      for (const [name, node, getPos, top, want] of cases) expect([name, round, store.indexOfBlock(d, node, getPos, top)]).toEqual([name, round, want]);
    }
  });
});

describe('the window around the selection', () => {
  const nearOf = (state: EditorState) => pageWindowKey.getState(state)!.near;
  const start = (doc: PMNode, i: number) => doc.resolve(0).posAtIndex(i);

  function stateWith(doc: PMNode) {
    const plugin = createPageWindowPlugin();
    const state = EditorState.create({ doc, plugins: [plugin] });
    pageWindowKey.getState(state)!.store.source = measured(doc);
    pageWindowKey.getState(state)!.store.wkey = WKEY;
    return state;
  }

  it('follows the selection in the same transaction, both ends of a long one', () => {
    const doc = longDoc();
    let state = stateWith(doc);
    state = state.apply(state.tr.setSelection(TextSelection.create(doc, start(doc, 200) + 1)));
    expect(nearOf(state)).toEqual([[194, 206]]);
    state = state.apply(state.tr.setSelection(TextSelection.create(doc, start(doc, 10) + 1, start(doc, 300) + 1)));
    expect(nearOf(state)).toEqual([[4, 16], [294, 306]]);
    state = state.apply(state.tr.setSelection(new AllSelection(doc)));
    expect(nearOf(state)).toEqual([[0, 6], [doc.childCount - 7, doc.childCount - 1]]);
    const decorated = pageWindowKey.getState(state)!.set.find().map((d) => d.from);
    expect(decorated).toContain(start(doc, doc.childCount - 1));
    expect(decorated).not.toContain(start(doc, 7));
  });

  it('keeps the visible range given by a scroll, mapped through edits, and marks such transactions as window-only', () => {
    const doc = longDoc();
    let state = stateWith(doc);
    state = state.apply(state.tr.setMeta(pageWindowKey, { vis: [start(doc, 100), start(doc, 120)] }));
    expect(pageWindowKey.getState(state)!.windowOnly).toBe(true);
    expect(nearOf(state)).toEqual([[0, 6], [100, 120]]);
    state = state.apply(state.tr.insertText('abc', 2));
    expect(pageWindowKey.getState(state)!.windowOnly).toBe(false);
    expect(nearOf(state)).toEqual([[0, 6], [100, 120]]);
  });

  it('covers exactly the blocks of the window after edits, whether its set was mapped or built afresh', () => {
    const doc = longDoc();
    let state = stateWith(doc);
    state = state.apply(state.tr.setSelection(TextSelection.create(doc, start(doc, 200) + 2)).setMeta(pageWindowKey, { vis: [start(doc, 100), start(doc, 120)] }));
    const covers = (s: EditorState) =>
      nearOf(s).flatMap(([a, b]) => Array.from({ length: b - a + 1 }, (_, k) => [start(s.doc, a + k), start(s.doc, a + k) + s.doc.child(a + k).nodeSize]));
    const shown = (s: EditorState) => pageWindowKey.getState(s)!.set.find().map((d) => [d.from, d.to]);
    const edits: ((s: EditorState) => EditorState)[] = [
      // Typing at the caret, inside the visible range, before the window, and a letter deleted.
      (s) => s.apply(s.tr.insertText('x')),
      (s) => s.apply(s.tr.insertText('yz', start(s.doc, 110) + 2)),
      (s) => s.apply(s.tr.insertText('w', start(s.doc, 20) + 1)),
      (s) => s.apply(s.tr.delete(start(s.doc, 200) + 1, start(s.doc, 200) + 2)),
      // A split and a join change the blocks: the set is built afresh.
      (s) => s.apply(s.tr.split(start(s.doc, 105) + 2)),
      (s) => s.apply(s.tr.join(start(s.doc, 106))),
    ];
    for (const edit of edits) {
      state = edit(state);
      expect(shown(state)).toEqual(covers(state));
    }
  });
});
