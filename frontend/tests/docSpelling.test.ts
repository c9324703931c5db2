import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Mark, Node as PMNode } from 'prosemirror-model';
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { schema } from '../src/editors/document/schema';
import { spellCheckText, toWellFormed, unitIndexes } from '../src/editors/document/spelling/checkText';
import { jumpToWord, nextErrorRange } from '../src/editors/document/spelling/jump';
import { SpellFeed, buildDecorations, spellCheckPlugin, spellKey } from '../src/editors/document/spelling/marks';
import type { SpellError } from '../src/types/document';

beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON() {} }) as DOMRect;
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect;
});

const { nodes, marks } = schema;
const bold = marks.bold.create();
const text = (s: string, ...m: Mark[]) => schema.text(s, m);
const p = (...content: (PMNode | string)[]) => nodes.paragraph.create(null, content.map((c) => (typeof c === 'string' ? text(c) : c)));
const docOf = (...blocks: PMNode[]) => nodes.doc.create(null, blocks);
const err = (word: string, start?: number, end?: number): SpellError => ({ word, start, end, suggest: ['the', 'ten', 'tea', 'tech', 'eh', 'x'], lang: 'en' });

/** The marked texts with their ranges, in document order. */
function marked(doc: PMNode, errors: SpellError[], checked: string | null = null) {
  return buildDecorations(doc, errors, checked)
    .find()
    .sort((a, b) => a.from - b.from)
    .map((d) => `${doc.textBetween(d.from, d.to)}@${d.from}-${d.to}`);
}

describe('the check text', () => {
  it.each([
    ['blocks are joined with a line break', docOf(p('end'), p('Next')), 'end\nNext'],
    ['a hard break and an inline atom count as blanks', docOf(p('a', nodes.hard_break.create(), 'b', nodes.footnote.create({ num: 1, content: 'n' }), 'c')), 'a b c'],
    ['a lone surrogate becomes U+FFFD', docOf(p('x\uD800y')), 'x\uFFFDy'],
  ])('%s', (_name, doc, want) => {
    expect(spellCheckText(doc).text).toBe(want);
  });

  it('code-point offsets become UTF-16 indexes; past the end gives -1', () => {
    const t = '😀 teh 𠀀x';
    const m = unitIndexes(t, [0, 1, 2, 5, 6, 7, 8, 9]);
    expect([...m.entries()].sort((a, b) => a[0] - b[0])).toEqual([[0, 0], [1, 2], [2, 3], [5, 6], [6, 7], [7, 9], [8, 10], [9, -1]]);
    expect(toWellFormed('\uDC00a\uD83D\uDE00')).toBe('\uFFFDa😀');
  });
});

describe('spelling marks', () => {
  // Each list names only one of two equal words: only the host's offsets,
  // converted right, put the mark on that one.
  it.each([
    ['after an emoji', docOf(p('teh 😀 teh')), [err('teh', 6, 9)], ['teh@8-11']],
    ['after a CJK Extension B character', docOf(p('teh 𠀀teh')), [err('teh', 5, 8)], ['teh@7-10']],
    ['at the very end', docOf(p('teh x teh')), [err('teh', 6, 9)], ['teh@7-10']],
    ['in the second block', docOf(p('teh 😀'), p('teh')), [err('teh', 6, 9)], ['teh@9-12']],
    ['split across formatting', docOf(p(text('wr', bold), 'old wrold')), [err('wrold', 0, 5)], ['wrold@1-6']],
    [
      'the shell check sentence',
      docOf(p('😀 teh Tehran 𠀀 ', text('wr', bold), 'old')),
      [err('teh', 2, 5), err('wrold', 15, 20)],
      ['teh@4-7', 'wrold@18-23'],
    ],
  ])('on the host offsets: %s', (_name, doc, errors, want) => {
    expect(marked(doc, errors)).toEqual(want);
  });

  it.each([
    ['no offsets', docOf(p('teh Teh Tehran re-teh teh\'s 中teh')), [err('teh')], ['teh@1-4', 'Teh@5-8', 'teh@30-33']],
    ['the word no longer stands at its offsets', docOf(p('x teh teh')), [err('teh', 0, 3)], ['teh@3-6', 'teh@7-10']],
    ['the tree gives another check text', docOf(p('teh teh')), [err('teh', 4, 7)], ['teh@1-4', 'teh@5-8'], 'teh teh!'],
    ['a CJK word matches anywhere', docOf(p('这是错别字')), [err('错别')], ['错别@3-5']],
    ['an empty word marks nothing', docOf(p('teh')), [err('')], []],
  ])('by whole-word search when %s', (_name, doc, errors, want, checked?: string) => {
    expect(marked(doc, errors, checked ?? null)).toEqual(want);
  });

  it('a mark carries five suggestions and the tooltip of three', () => {
    const [d] = buildDecorations(docOf(p('teh')), [err('teh', 0, 3)]).find();
    expect((d as unknown as { type: { attrs: Record<string, string> } }).type.attrs).toEqual({
      class: 'spell-error',
      'data-suggest': 'the,ten,tea,tech,eh',
      title: '建议: the, ten, tea',
    });
    const [none] = buildDecorations(docOf(p('teh')), [{ word: 'teh', suggest: null as unknown as string[] }]).find();
    expect((none as unknown as { type: { attrs: Record<string, string> } }).type.attrs.title).toBe('建议: 无');
  });
});

describe('the Review tab\'s jump', () => {
  const doc = docOf(p('Tehran teh wrold'), p('teh'));
  it.each([
    ['the first whole word at or after the selection', ['teh'], 0, 'teh@8-11'],
    ['past the last one: the first in the document', ['teh'], 20, 'teh@8-11'],
    ['after the first: the next', ['teh'], 9, 'teh@19-22'],
    ['a word that does not occur gives way to the next', ['missing', 'wrold'], 0, 'wrold@12-17'],
  ])('%s', (_name, words, after, want) => {
    const r = nextErrorRange(doc, words, after)!;
    expect(`${doc.textBetween(r.from, r.to)}@${r.from}-${r.to}`).toBe(want);
  });
  it('no word occurring gives none', () => {
    expect(nextErrorRange(doc, ['ehr', 'missing'], 0)).toBeNull();
  });
});

describe('the marks in a view', () => {
  const views: EditorView[] = [];
  afterEach(() => {
    while (views.length) views.pop()!.destroy();
  });
  const viewOf = (doc: PMNode) => {
    const host = document.createElement('div');
    document.body.appendChild(host);
    const view = new EditorView(host, { state: EditorState.create({ doc, plugins: [spellCheckPlugin()] }) });
    views.push(view);
    return view;
  };
  const markCount = (v: EditorView) => spellKey.getState(v.state)!.find().length;

  it('an equal list dispatches nothing; a keystroke removes every mark', () => {
    const view = viewOf(docOf(p('teh wrold teh')));
    const feed = new SpellFeed();
    const text = feed.handOver(view.state.doc);
    expect(text).toBe('teh wrold teh');
    const list = [err('teh', 0, 3), err('wrold', 4, 9), err('teh', 10, 13)];
    expect(feed.update(view, list)).toBe(true);
    expect(markCount(view)).toBe(3);
    expect(feed.update(view, list.map((e) => ({ ...e })))).toBe(false);
    expect(feed.update(view, [err('teh', 0, 3), err('wrold', 4, 9)])).toBe(true);
    expect(markCount(view)).toBe(2);
    view.dispatch(view.state.tr.insertText('!', view.state.doc.content.size - 1));
    expect(markCount(view)).toBe(0);
    expect(view.dom.querySelectorAll('.spell-error')).toHaveLength(0);
    // The list the shell still holds does not bring them back; a replaced tree takes it again.
    expect(feed.update(view, [err('teh', 0, 3), err('wrold', 4, 9)])).toBe(false);
    feed.reset();
    expect(feed.update(view, [err('teh', 0, 3), err('wrold', 4, 9)])).toBe(true);
    expect(markCount(view)).toBe(2);
    // A tree loaded afresh has no marks: an empty list has nothing to take away.
    const fresh = viewOf(docOf(p('teh')));
    feed.reset();
    expect(feed.update(fresh, [])).toBe(false);
    expect(feed.update(fresh, [err('teh', 0, 3)])).toBe(true);
    expect(markCount(fresh)).toBe(1);
  });

  it('the jump selects whole words, across formatting; a missing word gives false and keeps the selection', () => {
    const view = viewOf(docOf(p('Tehran ', text('wr', bold), 'old teh')));
    const selected = () => view.state.doc.textBetween(view.state.selection.from, view.state.selection.to);
    expect(jumpToWord(view, 'wrold')).toBe(true);
    expect(selected()).toBe('wrold');
    expect(jumpToWord(view, 'TEH')).toBe(true);
    expect(selected()).toBe('teh');
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 2, 4)));
    expect(jumpToWord(view, 'ehr')).toBe(false);
    expect(jumpToWord(view, 'missing')).toBe(false);
    expect(jumpToWord(view, '')).toBe(false);
    expect(jumpToWord(null, 'teh')).toBe(false);
    expect([view.state.selection.from, view.state.selection.to]).toEqual([2, 4]);
  });
});
