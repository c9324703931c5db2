import { afterEach, describe, expect, it } from 'vitest';
import { history, undo, undoDepth } from 'prosemirror-history';
import type { Mark, Node as PMNode } from 'prosemirror-model';
import { EditorState, TextSelection } from 'prosemirror-state';
import { Decoration, DecorationSet, EditorView, type DecorationSource } from 'prosemirror-view';
import { schema } from '../src/editors/document/schema';
import {
  doReplace, doReplaceAll, doSearch, findMatches, getSearchState, matchCount, nextMatch, prevMatch, searchKey, searchPlugin,
} from '../src/editors/document/find/search';
import { installChildLookup } from '../src/editors/document/decorations/bulk';
import { mapSet } from '../src/editors/document/decorations/mapped';
import { AttrsStep } from '../src/editors/document/editor/attrsStep';

const { nodes, marks } = schema;
const text = (s: string, ...m: Mark[]) => schema.text(s, m);
const p = (...content: (PMNode | string)[]) => nodes.paragraph.create(null, content.map((c) => (typeof c === 'string' ? text(c) : c)));
const docOf = (...blocks: PMNode[]) => nodes.doc.create(null, blocks);
const cellOf = (s: string) => nodes.table_cell.create(null, [p(s)]);
const tableOf = (...rows: string[][]) => nodes.table.create(null, rows.map((r) => nodes.table_row.create(null, r.map(cellOf))));

/** The matched texts of a query. */
const found = (doc: PMNode, q: string) => findMatches(doc, q).map((m) => doc.textBetween(m.from, m.to));

const views: EditorView[] = [];
afterEach(() => {
  while (views.length) views.pop()!.destroy();
});

function viewOf(doc: PMNode) {
  const view = new EditorView(document.createElement('div'), {
    state: EditorState.create({ doc, plugins: [history(), searchPlugin()] }),
  });
  views.push(view);
  return view;
}

/** The highlighted ranges, as "from-to" with a star for the active one. */
function highlights(view: EditorView) {
  const set = searchKey.getState(view.state)!.decorations;
  return set
    .find()
    .map((d) => `${d.from}-${d.to}${(d.spec as { active?: boolean }).active ? '*' : ''}`)
    .sort();
}

describe('findMatches', () => {
  it.each([
    ['"the" in "The other": both, case ignored', docOf(p('The other')), 'the', ['The', 'the']],
    ['an empty query finds nothing', docOf(p('The other')), '', []],
    ['matches never overlap', docOf(p('aaaa')), 'aa', ['aa', 'aa']],
    ['a bold "a" and a plain "b" are not "ab"', docOf(p(text('a', marks.bold.create()), 'b')), 'ab', []],
    ['inside table cells, in order', docOf(p('x'), tableOf(['cat', 'dog'], ['Cat', 'x'])), 'cat', ['cat', 'Cat']],
    ['regular-expression characters are plain', docOf(p('a.b axb (x) [y]')), '.', ['.']],
    ['a query with a slash and brackets', docOf(p('1/2 [y] (x)')), '[y]', ['[y]']],
  ])('%s', (_name, doc, q, want) => {
    expect(found(doc, q)).toEqual(want);
  });

  it('finds "the" after "İ" at its real place (no shift from lower-casing)', () => {
    const doc = docOf(p('İstanbul the'));
    const [m] = findMatches(doc, 'the');
    // The paragraph's text starts at 1; "the" is the 10th character.
    expect(m).toEqual({ from: 1 + 9, to: 1 + 12 });
    expect(doc.textBetween(m.from, m.to)).toBe('the');
  });
});

describe('the search plugin', () => {
  it('counts, steps cyclically and shows 0 as active after an edit', () => {
    const view = viewOf(docOf(p('The other'), p('then')));
    doSearch(view, 'the');
    expect(getSearchState(view)).toMatchObject({ query: 'the', activeIndex: 0 });
    expect(getSearchState(view).matches).toHaveLength(3);
    expect(highlights(view)).toEqual(['1-4*', '12-15', '6-9']);
    prevMatch(view);
    expect(getSearchState(view).activeIndex).toBe(2);
    nextMatch(view);
    expect(getSearchState(view).activeIndex).toBe(0);
    view.dispatch(view.state.tr.insertText('the ', 1));
    expect(getSearchState(view)).toMatchObject({ activeIndex: -1 });
    expect(getSearchState(view).matches).toHaveLength(4);
    nextMatch(view);
    expect(getSearchState(view).activeIndex).toBe(0);
  });

  it('after every kind of edit the highlights equal a fresh search', () => {
    const view = viewOf(docOf(p('the cat'), p('and the dog'), tableOf(['the', 'x']), p('end')));
    doSearch(view, 'the');
    const edits: ((v: EditorView) => void)[] = [
      (v) => v.dispatch(v.state.tr.insertText('the', 1)),
      // Deleting a whole block, then undoing it, brings back the very node object.
      (v) => v.dispatch(v.state.tr.delete(v.state.doc.child(0).nodeSize, v.state.doc.child(0).nodeSize + v.state.doc.child(1).nodeSize)),
      (v) => undo(v.state, v.dispatch),
      (v) => v.dispatch(v.state.tr.insertText('e', 3)),
      // A block split inside a match, two blocks joined into one that makes a match, a cell typed in.
      (v) => v.dispatch(v.state.tr.split(v.state.doc.child(0).nodeSize + 6)),
      (v) => v.dispatch(v.state.tr.insertText('th', v.state.doc.child(0).nodeSize + 4).join(v.state.doc.child(0).nodeSize + v.state.doc.child(1).nodeSize)),
      (v) => v.dispatch(v.state.tr.insertText('e the th', findMatches(v.state.doc, 'x')[0].from)),
      // One transaction at two far places, and a match's letter deleted.
      (v) => v.dispatch(v.state.tr.insertText('the ', v.state.doc.content.size - 1).insertText('xthe', 1)),
      (v) => v.dispatch(v.state.tr.delete(findMatches(v.state.doc, 'the')[1].from, findMatches(v.state.doc, 'the')[1].from + 1)),
      (v) => v.dispatch(v.state.tr.replaceWith(0, v.state.doc.content.size, docOf(p('the end')).content)),
    ];
    for (const edit of edits) {
      edit(view);
      const s = getSearchState(view);
      const fresh = findMatches(view.state.doc, 'the');
      // The count comes from the blocks the edit replaced; the list is made when asked for.
      expect(matchCount(s)).toBe(fresh.length);
      expect(s.matches).toEqual(fresh);
      expect(highlights(view)).toEqual(fresh.map((m) => `${m.from}-${m.to}`).sort());
    }
  });

  it('many highlights over many blocks and table cells are the ones the library builds', () => {
    const blocks = Array.from({ length: 40 }, (_, i) => (i % 7 === 3 ? tableOf(['a the b the', 'the'], ['x', 'the the']) : p(`the one the ${i} the`)));
    const view = viewOf(docOf(...blocks));
    doSearch(view, 'the');
    const s = getSearchState(view);
    expect(s.matches.length).toBeGreaterThan(100);
    const library = DecorationSet.create(view.state.doc, s.matches.map((m, i) => Decoration.inline(m.from, m.to, {}, { active: i === 0 })));
    const shape = (set: DecorationSet) => set.find().map((d) => `${d.from}-${d.to}${(d.spec as { active?: boolean }).active ? '*' : ''}`).sort();
    expect(highlights(view)).toEqual(shape(library));
    // Drawn: one element per match, the first active.
    expect(view.dom.querySelectorAll('.search-match').length + view.dom.querySelectorAll('.search-match-active').length).toBe(s.matches.length);
    expect(view.dom.querySelector('.search-match-active')!.textContent).toBe('the');
    view.dispatch(view.state.tr.insertText('the ', 1));
    expect(highlights(view)).toEqual(findMatches(view.state.doc, 'the').map((m) => `${m.from}-${m.to}`).sort());
  });

  it('each block gets the decorations the library would give it, with the quick child lookup installed', () => {
    const doc = docOf(...Array.from({ length: 30 }, (_, i) => (i % 9 === 4 ? tableOf(['the a', 'b the']) : p(`the one ${i} the`))));
    const starts: number[] = [];
    doc.forEach((_n, o) => starts.push(o));
    const end = (i: number) => starts[i] + doc.child(i).nodeSize;
    const nodeDecos = [3, 10, 20].map((i) => Decoration.node(starts[i], end(i), { class: 'n' }));
    const widgets = [5, 15].map((i) => Decoration.widget(starts[i], () => document.createElement('span')));
    const inner = findMatches(doc, 'the').map((m) => Decoration.inline(m.from, m.to, { class: 'm' }));
    const cases: [string, Decoration[]][] = [
      ['node and widget decorations at the top, highlights inside', [...nodeDecos, ...widgets, ...inner]],
      ['an inline decoration across blocks beside them', [...nodeDecos, ...widgets, Decoration.inline(starts[2] + 2, starts[7] + 3, { class: 'x' }), ...inner]],
      ['highlights only', inner],
    ];
    const shape = (source: unknown) => {
      const out: string[] = [];
      (source as DecorationSource).forEachSet((set) => {
        for (const d of set.find()) out.push(`${d.from}-${d.to}:${JSON.stringify((d as unknown as { type: { attrs?: unknown } }).type.attrs ?? 'w')}`);
      });
      return out.sort();
    };
    const library = DecorationSet.prototype.forChild;
    const expected = cases.map(([, decos]) => {
      const set = DecorationSet.create(doc, [...decos]);
      return starts.map((o, i) => shape(library.call(set, o, doc.child(i))));
    });
    installChildLookup();
    expect(DecorationSet.prototype.forChild).not.toBe(library);
    cases.forEach(([name, decos], k) => {
      const set = DecorationSet.create(doc, [...decos]);
      expect(starts.map((o, i) => shape(set.forChild(o, doc.child(i)))), name).toEqual(expected[k]);
    });
  });

  it('closing (an empty query) clears matches and highlights', () => {
    const view = viewOf(docOf(p('the')));
    doSearch(view, 'the');
    doSearch(view, '');
    expect(getSearchState(view)).toMatchObject({ query: '', matches: [], activeIndex: -1 });
    expect(highlights(view)).toEqual([]);
  });
});

describe('replacing', () => {
  it.each([
    ['"a" by "b" in "aaa"', 'aaa', 'a', 'b', 'bbb', 3],
    ['an empty replacement deletes', 'x teh y teh', 'teh', '', 'x  y ', 2],
    ['case ignored, the replacement as given', 'The the', 'the', 'a', 'a a', 2],
    ['across formatting runs and blocks', null, 'ab', 'Z', 'Z ZZ|Z', 4],
  ])('replace all: %s, in one undo step', (_name, initial, q, r, want, n) => {
    const doc = initial === null ? docOf(p('ab ', text('abab', marks.bold.create())), p('ab')) : docOf(p(initial));
    const view = viewOf(doc);
    const before = view.state.doc;
    // A keystroke just before must not be undone together with the replacement.
    view.dispatch(view.state.tr.insertText('', 1));
    doSearch(view, q);
    expect(doReplaceAll(view, q, r)).toBe(n);
    const textOf = (d: PMNode) => d.textBetween(0, d.content.size, '|');
    expect(textOf(view.state.doc)).toBe(want);
    expect(getSearchState(view)).toEqual({ query: '', replace: '', caseSensitive: false, matches: [], activeIndex: -1 });
    expect(highlights(view)).toEqual([]);
    expect(undoDepth(view.state)).toBe(1);
    undo(view.state, view.dispatch);
    expect(view.state.doc.eq(before)).toBe(true);
  });

  it('replace takes the active match, as plain text, and makes the first of the rest active', () => {
    const view = viewOf(docOf(p(text('one', marks.bold.create()), ' two one one')));
    doSearch(view, 'one');
    nextMatch(view);
    doReplace(view, 'one', '1');
    expect(view.state.doc.textContent).toBe('one two 1 one');
    expect(view.state.doc.nodeAt(1)!.marks.map((m) => m.type.name)).toEqual(['bold']);
    const replaced = view.state.doc.nodeAt(10)!;
    expect(replaced.text).toContain('1');
    expect(replaced.marks).toEqual([]);
    expect(getSearchState(view)).toMatchObject({ activeIndex: 0 });
    expect(getSearchState(view).matches.map((m) => m.from)).toEqual([1, 11]);
    // After an edit (no active match) the first one is replaced.
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 5)).insertText('-'));
    doReplace(view, 'one', '');
    expect(view.state.doc.textContent).toBe(' -two 1 one');
  });
});

describe('decoration sets moved through a transaction', () => {
  const doc = docOf(p('alpha beta'), p('gamma'), tableOf(['cell']));
  const set = DecorationSet.create(doc, [
    Decoration.inline(1, 6, { class: 'x' }),
    Decoration.widget(8, () => document.createElement('span')),
    Decoration.node(12, 19, { class: 'y' }),
  ]);
  const seen = (s: DecorationSet) => s.find().map((d) => `${d.from}-${d.to}`);
  it.each([
    ['new attributes, one step', (st: EditorState) => st.tr.step(new AttrsStep([{ pos: 0, attrs: { ...st.doc.child(0).attrs, id: 'h-1' } }])), true],
    ['a mark added', (st: EditorState) => st.tr.addMark(1, 6, marks.bold.create()), true],
    ['typed text', (st: EditorState) => st.tr.insertText('x', 2), false],
    ['new attributes, then typed text', (st: EditorState) => st.tr.setNodeMarkup(0, undefined, { id: 'h-2' }).insertText('x', 14), false],
  ] as const)('%s: what the library gives, the same set when nothing moves', (_name, edit, stays) => {
    const tr = edit(EditorState.create({ doc }));
    const mapped = mapSet(set, tr);
    expect(seen(mapped)).toEqual(seen(set.map(tr.mapping, tr.doc)));
    expect(mapped === set).toBe(stays);
  });
});
