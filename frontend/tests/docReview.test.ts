import { describe, expect, it } from 'vitest';
import { history, undo } from 'prosemirror-history';
import type { Mark, Node as PMNode } from 'prosemirror-model';
import { EditorState, TextSelection, type Transaction } from 'prosemirror-state';
import type { DecorationSet } from 'prosemirror-view';
import { Step } from 'prosemirror-transform';
import { schema } from '../src/editors/document/schema';
import { checkProtectHash, hashPwd, makeProtectHash } from '../src/editors/document/review/protectHash';
import {
  findChanges, MultiReplaceStep, pickChange, resolveAll, resolveCurrent, trackedDelete, trackedTextInput, trackRecorderPlugin,
} from '../src/editors/document/review/track';
import {
  deleteComment, editComment, extractComments, insertComment, insertFootnote, lastFootnoteNumber, saveFootnoteEdit, footnoteDialogTitle,
} from '../src/editors/document/review/notes';
import { extractFootnotes } from '../src/editors/document/paper/footnotes';
import { stackCards } from '../src/editors/document/review/cardLayout';
import { collectParagraphTexts, computeDiffSets, fileNameOf } from '../src/editors/document/review/compare';
import { blockText, countDocument, spellTarget, translateText, translateUrl, warmCounts, wordCount } from '../src/editors/document/review/proofing';
import { deriveReviewLists, protectLockPlugin } from '../src/editors/document/review';
import { proseMirrorToUDM, udmToProseMirror } from '../src/editors/document/conversion';
import { carryLayout } from '../src/editors/document/pagination/keptLayout';
import { keptLayoutOf, nearLayoutOf } from '../src/editors/document/editor/layoutHints';
import { MeasureCache } from '../src/editors/document/pagination/measure';

const { nodes, marks } = schema;
const ins = marks.insert_track.create({ author: 'User' });
const del = marks.delete_track.create({ author: 'User' });
const text = (s: string, ...m: Mark[]) => schema.text(s, m);
const p = (...content: (PMNode | string)[]) => nodes.paragraph.create(null, content.map((c) => (typeof c === 'string' ? schema.text(c) : c)));
const docOf = (...blocks: PMNode[]) => nodes.doc.create(null, blocks);
const stateOf = (doc: PMNode, from = 1, to = from, plugins = [] as EditorState['plugins']) =>
  EditorState.create({ doc, selection: TextSelection.create(doc, from, to), plugins });
const apply = (state: EditorState, tr: Transaction | null) => (tr ? state.apply(tr) : state);

/** Each text run of the first paragraph with its tracked kind: "cat-", "dog+", "the ". */
const runs = (doc: PMNode, block = 0) => {
  const out: string[] = [];
  doc.child(block).forEach((n) => {
    if (!n.isText) return;
    const names = n.marks.map((m) => m.type.name);
    out.push(`${n.text}${names.includes('insert_track') ? '+' : ''}${names.includes('delete_track') ? '-' : ''}`);
  });
  return out;
};

describe('password record', () => {
  it.each([
    ['a', 'e40c292c'],
    ['password', '364b5f18'],
    ['密码', 'a8566ba8'],
    ['', '811c9dc5'],
  ])('32-bit FNV-1a of %j is %s', (pwd, hash) => {
    expect(hashPwd(pwd)).toBe(hash);
  });

  it('writes hex without leading zeros', () => {
    // Some password hashes to a value below 0x10000000; its text is shorter than 8 digits.
    for (let i = 0; i < 4000; i++) {
      const h = hashPwd(`p${i}`);
      expect(h).toBe(parseInt(h, 16).toString(16));
    }
  });

  it('a new record is salted and slow, never the password, and opens only with it', async () => {
    const a = await makeProtectHash('open sesame');
    const b = await makeProtectHash('open sesame');
    expect(a).toMatch(/^pbkdf2-sha256\$\d+\$[0-9a-f]{32}\$[0-9a-f]{64}$/);
    expect(a).not.toBe(b);
    expect(a).not.toContain('open sesame');
    expect(await checkProtectHash('open sesame', a)).toBe(true);
    expect(await checkProtectHash('open sesamE', a)).toBe(false);
    expect(await checkProtectHash('', a)).toBe(false);
  });

  it.each([
    ['a', 'e40c292c', true],
    ['b', 'e40c292c', false],
    ['x', 'pbkdf2-sha256$0$00$00', false],
    ['x', 'garbage', false],
  ])('checks %j against the stored %j', async (pwd, stored, ok) => {
    expect(await checkProtectHash(pwd, stored)).toBe(ok);
  });
});

describe('recording typing and deleting', () => {
  it('typing over "cat" keeps it struck through and adds "dog" after it; Backspace on the struck word removes it', () => {
    let s = stateOf(docOf(p('the cat sat')), 5, 8);
    s = apply(s, trackedTextInput(s, 5, 8, 'dog'));
    expect(runs(s.doc)).toEqual(['the ', 'cat-', 'dog+', ' sat']);
    expect(s.selection.from).toBe(11);
    s = apply(s, s.tr.setSelection(TextSelection.create(s.doc, 5, 8)));
    s = apply(s, trackedDelete(s, true));
    expect(runs(s.doc)).toEqual(['the ', 'dog+', ' sat']);
    expect(s.selection.from).toBe(5);
  });

  it.each([
    // [name, cursor, backward, runs, cursor after]
    ['Backspace marks the character before', 4, true, ['th', 'e-', ' cat'], 3],
    ['Delete marks the character after', 4, false, ['the', ' -', 'cat'], 5],
  ] as const)('%s', (_n, at, backward, want, cursor) => {
    let s = stateOf(docOf(p('the cat')), at);
    s = apply(s, trackedDelete(s, backward));
    expect(runs(s.doc)).toEqual(want);
    expect(s.selection.from).toBe(cursor);
  });

  it('a paragraph start (Backspace) and end (Delete) are left to normal editing', () => {
    const doc = docOf(p('one'), p('two'));
    expect(trackedDelete(stateOf(doc, 6), true)).toBeNull();
    expect(trackedDelete(stateOf(doc, 1), true)).toBeNull();
    expect(trackedDelete(stateOf(doc, 4), false)).toBeNull();
  });

  it('typed text takes the surrounding formatting but never a deletion mark', () => {
    const bold = marks.bold.create();
    let s = stateOf(docOf(p(text('ab', bold, del))), 3);
    s = apply(s, trackedTextInput(s, 3, 3, 'c'));
    const c = s.doc.child(0).lastChild!;
    expect(c.text).toBe('c');
    expect(c.marks.map((m) => m.type.name).sort()).toEqual(['bold', 'insert_track']);
  });
});

describe('recording what the hooks never see', () => {
  const on = { value: true };
  const plugins = () => [history(), trackRecorderPlugin(() => on.value)];

  it('a paste over a word marks the new text inserted and puts the word back struck through', () => {
    let s = stateOf(docOf(p('the cat sat')), 5, 8, plugins());
    s = s.applyTransaction(s.tr.replaceSelectionWith(schema.text('dog'), true)).state;
    expect(runs(s.doc)).toEqual(['the ', 'cat-', 'dog+', ' sat']);
    expect(s.selection.from).toBe(11);
    // One undo step takes the whole paste back.
    const back = { s };
    undo(s, (tr) => (back.s = s.apply(tr)));
    expect(runs(back.s.doc)).toEqual(['the cat sat']);
  });

  it('a removed run of text inserted while recording is really gone', () => {
    let s = stateOf(docOf(p('a', text('new', ins), 'b')), 2, 5, plugins());
    s = s.applyTransaction(s.tr.deleteSelection()).state;
    expect(runs(s.doc)).toEqual(['ab']);
  });

  it.each([
    ['kept out of the history', (tr: Transaction) => tr.setMeta('addToHistory', false)],
    ['with the switch off', (tr: Transaction) => ((on.value = false), tr)],
  ])('a transaction %s is not recorded', (_n, mark) => {
    let s = stateOf(docOf(p('xy')), 2, 2, plugins());
    s = s.applyTransaction(mark(s.tr.insertText('Q'))).state;
    on.value = true;
    expect(runs(s.doc)).toEqual(['xQy']);
  });

  it('undo is not recorded', () => {
    let s = stateOf(docOf(p('xy')), 2, 2, plugins());
    on.value = false;
    s = s.applyTransaction(s.tr.insertText('Q')).state;
    on.value = true;
    undo(s, (tr) => (s = s.applyTransaction(tr).state));
    expect(runs(s.doc)).toEqual(['xy']);
  });
});

describe('the list of changes', () => {
  // "a" [del "bc"] "d" [ins "ef"][ins+del "g"] "h" [ins "ij"]
  const doc = docOf(p('a', text('bc', del), 'd', text('ef', ins), text('g', ins, del), 'h'), p(text('ij', ins)));

  it('joins touching runs of one kind and counts both marks as an insertion', () => {
    expect(findChanges(doc)).toEqual([
      { from: 2, to: 4, kind: 'delete' },
      { from: 5, to: 8, kind: 'insert' },
      { from: 11, to: 13, kind: 'insert' },
    ]);
  });

  it('next walks every change and wraps; previous wraps to the last', () => {
    const changes = findChanges(doc);
    const seen: number[] = [];
    let at = { from: 1, to: 1 };
    for (let i = 0; i < 4; i++) {
      const c = pickChange(changes, at.from, at.to, 'next')!;
      seen.push(c.from);
      at = c;
    }
    expect(seen).toEqual([2, 5, 11, 2]);
    expect(pickChange(changes, 1, 1, 'prev')?.from).toBe(11);
    expect(pickChange(changes, 6, 6, 'prev')?.from).toBe(5);
    expect(pickChange([], 1, 1, 'next')).toBeNull();
  });

  it.each([
    // "g" counts as an insertion: accepting it leaves its strike.
    [true, ['ad', 'efg', 'h'], ['ij'], ['delete']],
    [false, ['abc', 'd', 'h'], [], []],
  ])('all at once (accept %s) in one transaction', (accept, first, second, left) => {
    const s = stateOf(doc, 1);
    const tr = resolveAll(s, accept)!;
    const out = s.apply(tr).doc;
    expect(out.child(0).textContent).toBe(first.join(''));
    expect(findChanges(out).map((c) => c.kind)).toEqual(left);
    expect(out.child(1).textContent).toBe(second.join(''));
  });

  it.each([
    // [cursor, accept, first paragraph after]
    [3, true, ['ad', 'ef+', 'g+-', 'h']],
    [3, false, ['abcd', 'ef+', 'g+-', 'h']],
    // Accepting an insertion that was also struck leaves the strike.
    [6, true, ['a', 'bc-', 'def', 'g-', 'h']],
    [6, false, ['a', 'bc-', 'dh']],
  ] as const)('the change at %i (accept %s)', (at, accept, want) => {
    const s = stateOf(doc, at);
    expect(runs(s.apply(resolveCurrent(s, accept)!).doc)).toEqual(want);
  });

  it('nothing at a cursor outside every change', () => {
    expect(resolveCurrent(stateOf(doc, 10), true)).toBeNull();
  });
});

describe('paragraph marks as tracked changes', () => {
  const marked = (kind: 'insert' | 'delete', ...content: (PMNode | string)[]) =>
    nodes.paragraph.create({ align: 'center', extraProps: { trackMark: kind, trackMarkAuthor: 'Ann', keepMe: 1 } }, content.map((c) => (typeof c === 'string' ? schema.text(c) : c)));
  // A deleted paragraph (its text and its mark), then one whose mark was inserted.
  const doc = docOf(p('keep'), marked('delete', text('gone', del)), p('next'), marked('insert', 'new'), p('last'));

  it('the mark is a change at the paragraph end, one with the text it touches', () => {
    expect(findChanges(doc)).toEqual([
      { from: 7, to: 12, kind: 'delete' },
      { from: 22, to: 23, kind: 'insert' },
    ]);
  });

  it.each([
    // Accepting joins the deleted paragraph to the next one (which keeps its own
    // formatting) and keeps the inserted one; rejecting does the opposite.
    [true, ['keep', 'next', 'new', 'last'], [null, null, { keepMe: 1 }, null]],
    [false, ['keep', 'gone', 'next', 'newlast'], [null, { keepMe: 1 }, null, null]],
  ])('all at once (accept %s)', (accept, texts, extras) => {
    const s = stateOf(doc, 1);
    const out = s.apply(resolveAll(s, accept)!).doc;
    const kids: PMNode[] = [];
    out.forEach((n) => kids.push(n));
    expect(kids.map((n) => n.textContent)).toEqual(texts);
    expect(kids.map((n) => n.attrs.extraProps)).toEqual(extras);
    expect(findChanges(out)).toEqual([]);
  });

  it('one change at the cursor: the deleted paragraph goes, the rest stays marked', () => {
    const s = stateOf(doc, 9);
    const out = s.apply(resolveCurrent(s, true)!).doc;
    expect(out.childCount).toBe(4);
    expect(out.child(1).textContent).toBe('next');
    expect(findChanges(out)).toEqual([{ from: 16, to: 17, kind: 'insert' }]);
  });

  it('a last paragraph with nothing after it only loses the record', () => {
    const s = stateOf(docOf(p('a'), marked('delete', 'b')), 1);
    const out = s.apply(resolveAll(s, true)!).doc;
    expect(out.childCount).toBe(2);
    expect(out.child(1).attrs.extraProps).toEqual({ keepMe: 1 });
  });

  it('travels with the model document as the host reads and writes it', () => {
    const model = {
      meta: { title: 't' },
      blocks: [
        { inline: [{ type: 'track', track: 'delete', author: 'Ann', content: 'gone' }], props: { trackMark: 'delete', trackMarkAuthor: 'Ann' } },
        { inline: [{ content: 'next' }] },
      ],
    };
    const tree = udmToProseMirror(model as never);
    expect(findChanges(tree)).toEqual([{ from: 1, to: 6, kind: 'delete' }]);
    expect(proseMirrorToUDM(tree).blocks[0].props).toEqual({ trackMark: 'delete', trackMarkAuthor: 'Ann' });
  });

  it('shows the mark with its kind', () => {
    const s = stateOf(doc, 1, 1, [trackRecorderPlugin(() => false)]);
    const found: string[] = [];
    const set = s.plugins[0].props.decorations!.call(s.plugins[0], s) as DecorationSet;
    set.find().forEach((d) => found.push(String((d as unknown as { type: { attrs: { class: string } } }).type.attrs.class)));
    expect(found).toEqual(['track-mark-delete', 'track-mark-insert']);
  });

  it('after an edit the marks are those a fresh reading of the tree gives', () => {
    const shown = (st: EditorState) => {
      const set = st.plugins[0].props.decorations!.call(st.plugins[0], st) as DecorationSet;
      return set.find().map((d) => `${d.from}-${d.to}:${(d as unknown as { type: { attrs: { class: string } } }).type.attrs.class}`);
    };
    const edits: ((st: EditorState) => Transaction)[] = [
      (st) => st.tr.insertText('xy', 1),
      (st) => st.tr.insertText('z', st.doc.child(0).nodeSize + 2),
      (st) => st.tr.split(st.doc.child(0).nodeSize + st.doc.child(1).nodeSize + 2),
      (st) => st.tr.setNodeMarkup(0, undefined, { ...st.doc.child(0).attrs, extraProps: { trackMark: 'insert' } }),
      (st) => st.tr.delete(st.doc.child(0).nodeSize, st.doc.child(0).nodeSize + st.doc.child(1).nodeSize),
      (st) => st.tr.join(st.doc.child(0).nodeSize),
      (st) => st.tr.insertText('a', 1).insertText('b', st.doc.content.size - 2),
    ];
    let st = stateOf(doc, 1, 1, [trackRecorderPlugin(() => false)]);
    for (const edit of edits) {
      st = st.apply(edit(st));
      expect(shown(st)).toEqual(shown(EditorState.create({ doc: st.doc, plugins: [trackRecorderPlugin(() => false)] })));
    }
    expect(shown(st).length).toBeGreaterThan(0);
  });
});

describe('accept all on a long document', () => {
  it('keeps every block it does not change, in one step that maps, inverts and undoes', () => {
    const blocks: PMNode[] = [];
    for (let i = 0; i < 60; i++) blocks.push(i % 6 === 1 ? p(`para ${i} `, text('tracked', i % 12 === 1 ? ins : del), ' end') : p(`para ${i}`));
    blocks.push(nodes.paragraph.create({ extraProps: { trackMark: 'delete' } }, [text('last', del)]), p('after'));
    const s = stateOf(docOf(...blocks), 1, 1, [history()]);
    const tr = resolveAll(s, true)!;
    expect(tr.steps.length).toBe(1);
    const step = tr.steps[0] as MultiReplaceStep;
    expect(step.parts.length).toBe(11);
    // The parts alone make the same tree, also through JSON.
    expect(new MultiReplaceStep(step.parts).apply(s.doc).doc!.eq(tr.doc)).toBe(true);
    expect(Step.fromJSON(schema, step.toJSON()).apply(s.doc).doc!.eq(tr.doc)).toBe(true);
    const done = s.apply(tr);
    let back: EditorState | null = null;
    undo(done, (t) => (back = done.apply(t)));
    expect(back!.doc.eq(s.doc)).toBe(true);
    const out = tr.doc;
    expect(out.child(60).textContent).toBe('after');
    for (let i = 0; i < 60; i++) {
      if (i % 6 === 1) expect(out.child(i).textContent).toBe(i % 12 === 1 ? `para ${i} tracked end` : `para ${i}  end`);
      else expect(out.child(i)).toBe(s.doc.child(i));
    }
    expect(findChanges(out)).toEqual([]);
  });

  it.each([
    // Accepting keeps inserted text (its mark goes), rejecting keeps deleted text.
    [true, 1],
    [false, 7],
  ])('tells the pagination which blocks only lost marks, so their readings carry over (accept %s)', (accept, kept) => {
    const blocks: PMNode[] = [];
    for (let i = 0; i < 24; i++) blocks.push(i % 6 === 1 ? p(`para ${i} `, text('tracked', i % 12 === 1 ? ins : del), ' end') : p(`para ${i}`));
    // A paragraph mark shows as a pilcrow: never the same layout.
    blocks.push(nodes.paragraph.create({ extraProps: { trackMark: accept ? 'insert' : 'delete' } }, [text('mark', accept ? ins : del)]), p('after'));
    const s = stateOf(docOf(...blocks));
    const tr = resolveAll(s, accept)!;
    const pairs = keptLayoutOf(tr)!;
    const index = (n: PMNode) => blocks.indexOf(n);
    expect(pairs.map(([old]) => index(old))).toEqual([kept, kept + 12]);
    for (const [old, next] of pairs) expect(tr.doc.child(index(old))).toBe(next);
    // The paragraphs that lost text lay out nearly as before; the one that lost its mark does not.
    const near = nearLayoutOf(tr)!;
    expect(near.map(([old]) => index(old))).toEqual([kept === 1 ? 7 : 1, kept === 1 ? 19 : 13]);
    for (const [old, next] of near) expect(tr.doc.child(index(old))).toBe(next);

    // Readings of the old tree: every block's height and gap, with the block above it.
    const cache = new MeasureCache();
    s.doc.forEach((node, _o, i) => cache.geometry.set(node, { wkey: 'w', height: 20 + i, gap: 4, prev: i ? s.doc.child(i - 1) : null }));
    cache.set(s.doc.child(kept), { key: 'k', lines: [{ pos: 1, top: 0, height: 20 }] });
    carryLayout(cache, tr.doc, pairs);
    tr.doc.forEach((node, _o, i) => {
      const g = cache.geometry.get(node);
      const changed = i < 24 && i % 6 === 1 && !pairs.some(([, n]) => n === node);
      const below = i > 0 && tr.doc.child(i - 1) !== s.doc.child(i - 1) && !pairs.some(([, n]) => n === tr.doc.child(i - 1));
      if (changed) expect(g, `block ${i}`).toBeUndefined();
      // A block under a changed one keeps a reading whose block above is gone: it is read again.
      else if (below) expect(g!.prev, `block ${i}`).not.toBe(tr.doc.child(i - 1));
      else if (i < 24) expect(g, `block ${i}`).toEqual({ wkey: 'w', height: 20 + i, gap: 4, prev: i ? tr.doc.child(i - 1) : null });
    });
    expect(cache.get(tr.doc.child(kept), 'k')?.lines).toEqual([{ pos: 1, top: 0, height: 20 }]);
  });
});

describe('footnotes', () => {
  const withNotes = (...nums: number[]) =>
    docOf(
      p('body', ...nums.map((n) => nodes.footnote.create({ num: n, content: `n${n}` }))),
      nodes.footnote_section.create(null, nums.map((n) => nodes.footnote_item.create({ num: n }, schema.text(`n${n}`)))),
    );

  it('the third joins the existing section as 3, its reference after the selected word', () => {
    let s = stateOf(withNotes(1, 2), 1, 5);
    s = apply(s, insertFootnote(s, 'third'));
    expect(s.doc.childCount).toBe(2);
    expect(s.doc.child(0).textContent).toBe('body');
    expect(s.doc.child(0).child(1).type.name).toBe('footnote');
    expect(s.doc.child(0).child(1).attrs).toEqual({ num: 3, content: 'third' });
    expect(extractFootnotes(s.doc).map((n) => [n.num, n.text])).toEqual([[1, 'n1'], [2, 'n2'], [3, 'third']]);
  });

  it('1, 2, 3 with 2 deleted gives 4: numbers never repeat', () => {
    const doc = withNotes(1, 3);
    expect(lastFootnoteNumber(doc)).toBe(3);
    const s = stateOf(doc, 1);
    expect(apply(s, insertFootnote(s, 'x')).doc.child(0).firstChild?.attrs.num).toBe(4);
  });

  it('the first makes a section at the end; an empty text does nothing', () => {
    let s = stateOf(docOf(p('word')), 1, 5);
    expect(insertFootnote(s, '')).toBeNull();
    s = apply(s, insertFootnote(s, 'note'));
    expect(s.doc.lastChild?.type.name).toBe('footnote_section');
    expect(s.doc.child(0).textContent).toBe('word');
  });

  it('editing keeps the number and the reference; a position that moved does nothing', () => {
    const s = stateOf(withNotes(1, 2), 1);
    const item = extractFootnotes(s.doc)[1];
    const out = apply(s, saveFootnoteEdit(s, item.sectionPos, 'changed')).doc;
    expect(extractFootnotes(out).map((n) => [n.num, n.text])).toEqual([[1, 'n1'], [2, 'changed']]);
    expect(out.child(0).child(2).attrs.content).toBe('n2');
    expect(saveFootnoteEdit(s, 1, 'x')).toBeNull();
    expect(saveFootnoteEdit(s, item.sectionPos, '  ')).toBeNull();
  });

  it('the dialog title drops the colon', () => {
    expect(footnoteDialogTitle('脚注内容：', 3)).toBe('脚注内容 #3');
    expect(footnoteDialogTitle('Footnote text:', 1)).toBe('Footnote text #1');
  });
});

describe('comments', () => {
  it('no selection, no comment; the anchor goes at the selection end', () => {
    const s = stateOf(docOf(p('hello world')), 1, 6);
    expect(insertComment(stateOf(s.doc, 3), 'x')).toBeNull();
    expect(insertComment(s, '')).toBeNull();
    const out = apply(s, insertComment(s, 'look', '42'));
    expect(out.doc.child(0).textContent).toBe('hello world');
    expect(extractComments(out.doc)).toEqual([{ id: '42', author: 'User', text: 'look', pos: 6 }]);
  });

  it('edit keeps id and author; an empty text hides it; delete removes the anchor', () => {
    let s = stateOf(docOf(p('ab', nodes.comment_mark.create({ id: '7', author: 'Ann', text: 'old' }))), 1);
    const c = extractComments(s.doc)[0];
    s = apply(s, editComment(s, c, 'new'));
    expect(extractComments(s.doc)).toEqual([{ id: '7', author: 'Ann', text: 'new', pos: 3 }]);
    expect(editComment(s, { id: '8', pos: 3 }, 'x')).toBeNull();
    const hidden = apply(s, editComment(s, c, ''));
    expect(extractComments(hidden.doc)).toEqual([]);
    expect(hidden.doc.child(0).childCount).toBe(2);
    s = apply(s, deleteComment(s, c));
    expect(s.doc.child(0).childCount).toBe(1);
  });
});

describe('review lists', () => {
  it('as the whole-tree walks give them, also after an edit that reuses the other blocks', () => {
    const cm = (id: string) => nodes.comment_mark.create({ id, author: 'Ann', text: `c${id}` });
    const fn = (n: number) => nodes.footnote.create({ num: n, content: `n${n}` });
    const doc = docOf(
      p('a', cm('1'), fn(1)),
      nodes.bullet_list.create(null, [nodes.list_item.create(null, [p('b', cm('2'), fn(2))])]),
      p('c', fn(2)),
      nodes.footnote_section.create(null, [1, 2, 3].map((n) => nodes.footnote_item.create({ num: n }, [schema.text(`note ${n}`), cm(`i${n}`)]))),
    );
    const same = (d: PMNode) => expect(deriveReviewLists(d)).toEqual({ footnotes: extractFootnotes(d), comments: extractComments(d) });
    same(doc);
    const s = stateOf(doc, 1);
    same(s.apply(s.tr.insertText('typed ', 1)).doc);
    same(s.apply(s.tr.delete(doc.child(0).nodeSize, doc.child(0).nodeSize + doc.child(1).nodeSize)).doc);
    // From the lists of the tree before each edit: only the blocks an edit replaced are read.
    const edits: ((st: EditorState) => Transaction)[] = [
      (st) => st.tr.insertText('typed ', 1),
      (st) => st.tr.insertText('x', st.doc.content.size - 3),
      (st) => st.tr.insert(st.doc.child(0).nodeSize, p('new', fn(3), cm('3'))),
      (st) => st.tr.delete(1, 2),
      // The last reference of number 2 removed: its note takes the earlier one.
      (st) => {
        let at = -1;
        st.doc.descendants((n, pos) => {
          if (n.type.name === 'footnote' && n.attrs.num === 2) at = pos;
        });
        return st.tr.delete(at, at + 1);
      },
      (st) => st.tr.delete(st.doc.child(0).nodeSize, st.doc.child(0).nodeSize + st.doc.child(1).nodeSize),
      (st) => st.tr.insertText('a', 1).insertText('b', st.doc.content.size - 3),
      // New attributes, the same content: the block is rebuilt, its lists are not read again.
      (st) => st.tr.setNodeMarkup(0, undefined, { ...st.doc.child(0).attrs, id: 'h-new' }),
      (st) => st.tr.setNodeMarkup(0, schema.nodes.heading, { level: 2 }),
      (st) => st.tr.replaceWith(0, st.doc.content.size, docOf(p('only', cm('9'))).content),
    ];
    let st = stateOf(doc, 1);
    let lists = deriveReviewLists(st.doc);
    for (const edit of edits) {
      st = st.apply(edit(st));
      lists = deriveReviewLists(st.doc, lists);
      expect(lists).toEqual({ footnotes: extractFootnotes(st.doc), comments: extractComments(st.doc) });
    }
  });
});

describe('card stacking', () => {
  it('anchors 5 px apart: the second card sits at least 8 px below the first', () => {
    const { places } = stackCards(
      [
        { id: 'a', height: 60, anchor: { top: 200, height: 10 } },
        { id: 'b', height: 60, anchor: { top: 205, height: 10 } },
      ],
      2000,
    );
    const a = places.get('a')!;
    const b = places.get('b')!;
    expect(a.top).toBe(175);
    expect(b.top).toBeGreaterThanOrEqual(a.top + a.height + 8);
  });

  it('cards without anchors start at 30 and follow 10 apart; the top is at least 30', () => {
    const { places, minHeight } = stackCards(
      [
        { id: 'a', height: 40, anchor: null },
        { id: 'b', height: 40, anchor: null },
        { id: 'c', height: 40, anchor: { top: 0, height: 10 } },
      ],
      2000,
    );
    expect([...places.values()].map((p) => p.top)).toEqual([30, 80, 128]);
    expect(minHeight).toBe(180);
  });

  it('the bottom limit holds a card in view, and gives way to avoid an overlap', () => {
    const far = stackCards([{ id: 'a', height: 50, anchor: { top: 900, height: 10 } }], 500);
    expect(far.places.get('a')!.top).toBe(446);
    const crowded = stackCards(
      [
        { id: 'a', height: 50, anchor: { top: 460, height: 10 } },
        { id: 'b', height: 50, anchor: { top: 470, height: 10 } },
      ],
      500,
    );
    expect(crowded.places.get('a')!.top).toBe(440);
    expect(crowded.places.get('b')!.top).toBe(498);
  });
});

describe('compare', () => {
  it('added and deleted by plain membership, containers searched, blanks ignored', () => {
    const mine = docOf(p('same'), p('only mine'), p('  '), nodes.blockquote.create(null, [p(' quoted ')]));
    const theirs = docOf(p('same'), p('quoted'), p('extra'), p('extra'));
    expect(collectParagraphTexts(mine)).toEqual(['same', 'only mine', 'quoted']);
    const sets = computeDiffSets(collectParagraphTexts(mine), collectParagraphTexts(theirs));
    expect([...sets.added]).toEqual(['extra']);
    expect([...sets.deleted]).toEqual(['only mine']);
  });

  it.each([
    ['/home/u/a.docx', 'a.docx'],
    ['C:\\docs\\b.docx', 'b.docx'],
    ['plain.docx', 'plain.docx'],
  ])('the name of %s is %s', (path, name) => expect(fileNameOf(path)).toBe(name));
});

describe('proofing', () => {
  it('two paragraphs "Hello world." and "cat": 2 paragraphs, 3 words, 2 sentences, 15 characters', () => {
    const doc = docOf(p('Hello world.'), p('cat'));
    expect(wordCount(doc.textContent, blockText(doc))).toEqual({ chars: 15, words: 3, sentences: 2, paragraphs: 2 });
  });

  it.each([
    ['', { chars: 0, words: 0, sentences: 0, paragraphs: 0 }],
    ['你好。世界！', { chars: 6, words: 1, sentences: 2, paragraphs: 1 }],
    ['  a  b\n\n c?! d', { chars: 14, words: 4, sentences: 2, paragraphs: 2 }],
    ['...', { chars: 3, words: 1, sentences: 0, paragraphs: 1 }],
    ['😀 x', { chars: 3, words: 2, sentences: 1, paragraphs: 1 }],
  ])('counts %j', (t, want) => expect(wordCount(t, t)).toEqual(want));

  it.each([
    [['Hello world.', 'cat']],
    [['no stop here', 'still going. Done', '', '!? x', '😀 end。']],
    [['  a  b', ' c?! d', '...', '你好。世界！']],
  ])('counted block by block as over the whole text: %j', (texts) => {
    const doc = docOf(...texts.map((t) => (t ? p(t) : nodes.paragraph.create())));
    expect(countDocument(doc)).toEqual(wordCount(doc.textContent, blockText(doc)));
    // Again after an edit, most blocks counted before.
    const s = stateOf(doc, 1);
    const edited = s.apply(s.tr.insertText('One. two ', 1)).doc;
    expect(countDocument(edited)).toEqual(wordCount(edited.textContent, blockText(edited)));
  });

  it('a first count in slices stops at each deadline, goes on where it stopped and ends with the whole count', () => {
    const doc = docOf(...Array.from({ length: 50 }, (_, i) => p(i % 7 ? `block ${i} words.` : `Stop ${i}! and on`)));
    let clock = 0;
    const now = () => clock;
    const slices: number[] = [];
    let at = 0;
    while (at < doc.childCount) {
      clock += 10;
      at = warmCounts(doc, at, clock, now);
      slices.push(at);
    }
    // The clock has passed each deadline at the first look: one look a slice, every 16 blocks.
    expect(slices).toEqual([16, 32, 48, 50]);
    expect(countDocument(doc)).toEqual(wordCount(doc.textContent, blockText(doc)));
  });

  it('the spelling jump takes the next occurrence after the selection, else the first', () => {
    const doc = docOf(p('teh cat'), p('teh dog wrold'));
    expect(spellTarget(doc, ['teh'], 0)).toEqual({ from: 1, to: 4 });
    expect(spellTarget(doc, ['teh'], 4)).toEqual({ from: 10, to: 13 });
    expect(spellTarget(doc, ['teh'], 13)).toEqual({ from: 1, to: 4 });
    expect(spellTarget(doc, ['zzz', 'WROLD'], 0)).toEqual({ from: 18, to: 23 });
    expect(spellTarget(doc, ['zzz'], 0)).toBeNull();
  });

  it('translate sends the selection, else the first 500 characters, over https in the text parameter', () => {
    expect(translateText('pick', 'whole')).toBe('pick');
    expect(translateText('', 'x'.repeat(600))).toHaveLength(500);
    const url = new URL(translateUrl('a&b 你好'));
    expect(url.protocol).toBe('https:');
    expect(url.searchParams.get('text')).toBe('a&b 你好');
  });
});

describe('editing lock', () => {
  it('refuses every change while locked, loading-like transactions apart', () => {
    const locked = { value: true };
    let s = stateOf(docOf(p('text')), 1, 5, [protectLockPlugin(() => locked.value)]);
    const bold = s.tr.addMark(1, 5, marks.bold.create());
    expect(s.applyTransaction(bold).state.doc).toBe(s.doc);
    expect(s.applyTransaction(s.tr.insertText('x')).state.doc).toBe(s.doc);
    expect(s.applyTransaction(s.tr.setSelection(TextSelection.create(s.doc, 2))).state.selection.from).toBe(2);
    const quiet = s.tr.insert(s.doc.content.size, p()).setMeta('addToHistory', false);
    expect(s.applyTransaction(quiet).state.doc.childCount).toBe(2);
    locked.value = false;
    s = s.applyTransaction(s.tr.insertText('x')).state;
    expect(s.doc.textContent).toBe('x');
  });
});
