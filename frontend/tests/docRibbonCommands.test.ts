import { describe, expect, it } from 'vitest';
import type { Mark, Node as PMNode } from 'prosemirror-model';
import { EditorState, NodeSelection, TextSelection, type Transaction } from 'prosemirror-state';
import { schema } from '../src/editors/document/schema';
import {
  bumpFontSize, clearFormat, clearTextColor, fontSizeFromInput, getActiveMarks, setFont, setFontSize, setTextColor,
} from '../src/editors/document/commands/marks';
import {
  applyParagraphFormat, borderHas, changeIndent, changeSpace, lineHeightFromInput, readParagraphFormat, toggleBorderAll,
  toggleBorderSide, toggleRedBottom,
} from '../src/editors/document/commands/paragraph';
import {
  insertBookmark, insertHorizontalRule, insertLink, insertPageBreak, insertPicture, pictureSize, setImageWrapMode, tableSizeAnswer, WRAP_MODES,
} from '../src/editors/document/commands/insert';
import { mathInsertTransaction } from '../src/editors/document/formula/insert';
import { insertTable } from '../src/editors/document/tables/commands';
import { layoutFromPageSetup, pageSizePx } from '../src/editors/document/paper/geometry';

const { nodes, marks } = schema;
const p = (content: (PMNode | string)[] | string = [], attrs: Record<string, unknown> = {}) =>
  nodes.paragraph.create(attrs, (typeof content === 'string' ? (content ? [content] : []) : content).map((c) => (typeof c === 'string' ? schema.text(c) : c)));
const text = (s: string, ...m: Mark[]) => schema.text(s, m);
const docOf = (...blocks: PMNode[]) => nodes.doc.create(null, blocks);

/** A state whose selection spans from..to (document positions). */
const stateOf = (doc: PMNode, from = 1, to = from) => EditorState.create({ doc, selection: TextSelection.create(doc, from, to) });
const apply = (state: EditorState, tr: Transaction | null) => (tr ? state.apply(tr) : state);
const marksAt = (state: EditorState, pos: number) => state.doc.nodeAt(pos)?.marks.map((m) => `${m.type.name}${m.attrs.color ?? m.attrs.size ?? m.attrs.font ?? ''}`) ?? [];

describe('character commands', () => {
  const blue = marks.textColor.create({ color: '#0000ff' });

  it('red over blue text leaves one colour; Automatic removes it', () => {
    let s = stateOf(docOf(p([text('blue words', blue)])), 1, 11);
    s = apply(s, setTextColor(s, '#ff0000'));
    expect(marksAt(s, 1)).toEqual(['textColor#ff0000']);
    s = apply(s, clearTextColor(s));
    expect(marksAt(s, 1)).toEqual([]);
  });

  it('clear formatting keeps tracked changes', () => {
    const ins = marks.insert_track.create({ author: 'A' });
    const del = marks.delete_track.create({ author: 'B' });
    let s = stateOf(docOf(p([text('new', marks.bold.create(), ins, blue), text('old', marks.italic.create(), del)])), 1, 7);
    s = apply(s, clearFormat(s));
    expect(marksAt(s, 1)).toEqual(['insert_track']);
    expect(marksAt(s, 4)).toEqual(['delete_track']);
  });

  it('setting the font in use keeps it', () => {
    let s = stateOf(docOf(p([text('abc', marks.fontFamily.create({ font: 'Arial' }))])), 1, 4);
    s = apply(s, setFont(s, 'Arial'));
    expect(marksAt(s, 1)).toEqual(['fontFamilyArial']);
    s = apply(s, setFont(s, ''));
    expect(marksAt(s, 1)).toEqual([]);
  });

  it('a selection holding formulas sizes only the formulas', () => {
    const math = nodes.math.create({ latex: 'x^2', fontSize: '' });
    let s = stateOf(docOf(p('ab'), math, p('cd')), 1, 8);
    s = apply(s, setFontSize(s, '20px'));
    expect(s.doc.nodeAt(4)?.attrs.fontSize).toBe('20');
    expect(marksAt(s, 1)).toEqual([]);
    expect(marksAt(s, 6)).toEqual([]);
    s = apply(s, setFontSize(s, 'big'));
    expect(s.doc.nodeAt(4)?.attrs.fontSize).toBe('');
  });

  it.each([
    ['12 pt text, +', () => stateOf(docOf(p([text('abc', marks.fontSize.create({ size: '12pt' }))])), 1, 4), 1, 'mark', '17px'],
    ['a formula of 20, +', () => {
      const doc = docOf(p('a'), nodes.math.create({ latex: 'x', fontSize: '20' }));
      return EditorState.create({ doc, selection: NodeSelection.create(doc, 3) });
    }, 1, 'formula', '21'],
    ['nothing set, +', () => stateOf(docOf(p('abc')), 1, 4), 1, 'mark', '16px'],
    ['"-" at 1', () => stateOf(docOf(p([text('abc', marks.fontSize.create({ size: '1px' }))])), 1, 4), -1, 'mark', '1px'],
  ] as const)('bumpFontSize: %s', (_name, make, delta, where, want) => {
    const s0 = make();
    const s = s0.apply(bumpFontSize(s0, delta));
    if (where === 'formula') expect(s.doc.nodeAt(3)?.attrs.fontSize).toBe(want);
    else expect(marksAt(s, 1)).toEqual([`fontSize${want}`]);
  });

  it.each([
    ['', ''], ['三号', '21.3px'], ['14', '14px'], ['abc', null],
  ])('size box "%s" → %s', (input, want) => expect(fontSizeFromInput(input)).toBe(want));

  it('active marks: a later node wins; track marks are not painted', () => {
    const s = stateOf(docOf(p([text('a', marks.textColor.create({ color: '#111111' })), text('b', marks.textColor.create({ color: '#222222' }), marks.insert_track.create({ author: '' }))])), 1, 3);
    const m = getActiveMarks(s);
    expect([...m.keys()]).toEqual(['textColor']);
    expect(m.get('textColor')).toEqual({ color: '#222222' });
  });
});

describe('paragraph commands', () => {
  it.each([
    ['28 pt', '28pt'], ['30PX', '30px'], ['1.5', '1.5'], ['', ''], ['abc', null], ['0', null], ['-2', null],
  ])('line spacing "%s" → %s', (input, want) => expect(lineHeightFromInput(input)).toBe(want));

  it('indent stays within 0-8 and space before within 120', () => {
    let s = stateOf(docOf(p('a', { indent: 7 })));
    for (let i = 0; i < 3; i++) s = apply(s, changeIndent(s, 1));
    expect(s.doc.firstChild!.attrs.indent).toBe(8);
    for (let i = 0; i < 12; i++) s = apply(s, changeIndent(s, -1));
    expect(s.doc.firstChild!.attrs.indent).toBe(0);
    for (let i = 0; i < 25; i++) s = apply(s, changeSpace(s, 'spaceBefore'));
    expect(s.doc.firstChild!.attrs.spaceBefore).toBe(120);
  });

  it('borders: all, then a side leaves the other three; the last side off clears; the red line toggles', () => {
    let s = stateOf(docOf(p('a')));
    const border = () => s.doc.firstChild!.attrs.border;
    s = apply(s, toggleBorderAll(s));
    expect(border()).toBe('all');
    s = apply(s, toggleBorderSide(s, 'top'));
    expect(border()).toBe('right bottom left');
    expect(borderHas(border(), 'top')).toBe(false);
    for (const side of ['right', 'bottom'] as const) s = apply(s, toggleBorderSide(s, side));
    expect(border()).toBe('left');
    s = apply(s, toggleBorderSide(s, 'left'));
    expect(border()).toBe('');
    s = apply(s, toggleRedBottom(s));
    expect(border()).toBe('redBottom');
    s = apply(s, toggleRedBottom(s));
    expect(border()).toBe('');
  });

  it('the paragraph dialog reads the block at the start and OK writes every paragraph', () => {
    const doc = docOf(p('a', { indentLeft: 2, hanging: 1.5, lineHeight: '28pt', spaceAfter: 6 }), nodes.heading.create({ level: 2 }, schema.text('b')));
    let s = stateOf(doc, 1, 5);
    const f = readParagraphFormat(s);
    expect(f).toMatchObject({ indentLeft: 2, indentRight: 0, special: 'hanging', by: 1.5, spaceAfter: 6, lineKind: '', lineValue: 28, outlineLevel: 0 });
    expect(readParagraphFormat(stateOf(docOf(p('x'))))).toMatchObject({ special: 'none', lineKind: 'single', lineValue: 1 });
    s = apply(s, applyParagraphFormat(s, { ...f, special: 'firstLine', by: 2, lineKind: 'exact', lineValue: 'x' as unknown as number, indentRight: 'q' as unknown as number, keepWithNext: true, outlineLevel: 3 }));
    for (const block of [s.doc.child(0), s.doc.child(1)]) {
      expect(block.attrs).toMatchObject({ indentLeft: 2, indentRight: 0, firstLine: 2, hanging: 0, lineSpacingKind: 'exact', lineSpacingValue: 1, keepWithNext: true, outlineLevel: 3 });
    }
    s = apply(s, applyParagraphFormat(s, { ...f, lineKind: 'double', lineValue: 3 }));
    expect(s.doc.child(0).attrs).toMatchObject({ lineSpacingKind: 'double', lineSpacingValue: 0, hanging: 1.5, firstLine: 0 });
  });
});

describe('insert commands', () => {
  const withImage = () => {
    const doc = docOf(p('a'), nodes.image.create({ src: 'data:image/png;base64,AA', width: 10, height: 10 }));
    return EditorState.create({ doc, selection: NodeSelection.create(doc, 3) });
  };

  it.each([
    ['inline', '', true], ['left', 'left', true], ['right', 'right', true], ['topBottom', 'center', true], ['behind', '', false], ['front', '', false],
  ])('wrap mode %s', (mode, float, wrap) => {
    const s = withImage();
    const next = apply(s, setImageWrapMode(s, mode));
    expect(next.doc.nodeAt(3)!.attrs).toMatchObject({ wrapMode: mode, float, wrap });
  });

  it('wrap modes change nothing without a picture', () => {
    const s = stateOf(docOf(p('a')));
    for (const mode of WRAP_MODES) expect(setImageWrapMode(s, mode)).toBeNull();
  });

  it('table prompts: "0" inserts nothing; cancelled gives 3 × 3 with header cells', () => {
    const s = stateOf(docOf(p('')));
    const run = (rows: string | null, cols: string | null) => {
      let out: Transaction | null = null;
      insertTable(tableSizeAnswer(rows), tableSizeAnswer(cols))(s, (tr) => (out = tr));
      return out as Transaction | null;
    };
    expect(run('0', '3')).toBeNull();
    expect(run('2', 'x')).toBeNull();
    const next = apply(s, run(null, ''));
    const table = next.doc.firstChild!;
    expect(table.type.name).toBe('table');
    expect(table.childCount).toBe(3);
    const first = table.child(0);
    expect([0, 1, 2].map((i) => first.child(i).textContent)).toEqual(['列1', '列2', '列3']);
    expect([0, 1, 2].map((i) => first.child(i).attrs.isHeader)).toEqual([true, true, true]);
    expect(table.child(1).child(0).attrs.isHeader).toBe(false);
    expect(table.child(2).textContent).toBe('');
  });

  // After a block the caret cannot enter, typing goes into the next paragraph
  // or heading, or into a new empty paragraph; it never replaces a block.
  const formula = () => nodes.math.create({ latex: 'E=mc^2' });
  const picture = () => nodes.image.create({ src: 'data:image/png;base64,AA', width: 10, height: 10 });
  const heading = (t: string) => nodes.heading.create({ level: 2 }, schema.text(t));
  const cellTable = () => nodes.table.create(null, [nodes.table_row.create(null, [nodes.table_cell.create(null, p('c'))])]);
  const inserts: [string, (s: EditorState) => Transaction | null, string][] = [
    ['page break', (s) => insertPageBreak(s, false), 'page_break'],
    ['section break', (s) => insertPageBreak(s, true), 'page_break'],
    ['horizontal rule', (s) => insertHorizontalRule(s), 'horizontal_rule'],
    ['display formula', (s) => mathInsertTransaction(s, null, 'x^2', false, ''), 'math'],
    ['inline formula', (s) => mathInsertTransaction(s, null, 'x^2', true, ''), 'math'],
    ['picture', (s) => insertPicture(s, 'data:image/png;base64,AA', { width: 4, height: 4 }), 'image'],
  ];
  // Document, caret, expected blocks after the insert (* = the new block) and the caret's block.
  const places: [string, () => PMNode, number, string, number][] = [
    ['at the end of a paragraph before a formula', () => docOf(p('ab'), formula(), p('z')), 3, 'p:ab * p: math p:z', 2],
    ['at the end of a paragraph before a picture', () => docOf(p('ab'), picture(), p('z')), 3, 'p:ab * p: image p:z', 2],
    ['at the end of a paragraph before a table', () => docOf(p('ab'), cellTable(), p('z')), 3, 'p:ab * p: table p:z', 2],
    ['at the end of a paragraph before a heading', () => docOf(p('ab'), heading('H')), 3, 'p:ab * heading:H', 2],
    ['inside a paragraph', () => docOf(p('abcd')), 3, 'p:ab * p:cd', 2],
    ['at the end of the document', () => docOf(p('ab')), 3, 'p:ab * p:', 2],
    ['in an empty paragraph before a formula', () => docOf(p(''), formula()), 1, '* p: math', 1],
  ];
  const shape = (d: PMNode) => {
    const out: string[] = [];
    d.forEach((n) => out.push(n.isTextblock ? `${n.type.name === 'paragraph' ? 'p' : n.type.name}:${n.textContent}` : n.type.name));
    return out.join(' ');
  };
  for (const [what, insert, type] of inserts) {
    it.each(places)(`a ${what} %s leaves the caret in text`, (_name, make, at, want, caretBlock) => {
      const s = stateOf(make(), at);
      const next = apply(s, insert(s));
      // The new block comes before any other of its kind.
      expect(shape(next.doc).replace(type, '*')).toBe(want);
      expect(next.selection).toBeInstanceOf(TextSelection);
      expect(next.selection.empty).toBe(true);
      expect(next.selection.$from.parentOffset).toBe(0);
      expect(next.doc.resolve(next.selection.from).index(0)).toBe(caretBlock);
      // The next key goes into that block; every block stays.
      const typed = next.apply(next.tr.insertText('Q'));
      expect(typed.doc.childCount).toBe(next.doc.childCount);
      expect(typed.doc.child(caretBlock).textContent.startsWith('Q')).toBe(true);
    });
  }

  it('an edited formula keeps the caret in the text after it and adds nothing', () => {
    const doc = docOf(p('a'), formula(), cellTable());
    const s = EditorState.create({ doc, selection: NodeSelection.create(doc, 3) });
    const next = apply(s, mathInsertTransaction(s, { pos: 3, fontSize: '' }, 'y', false, ''));
    expect(shape(next.doc)).toBe('p:a math table');
    expect(next.selection).toBeInstanceOf(TextSelection);
    expect(next.selection.$from.parent.textContent).toBe('c');
  });

  it('a new table puts the caret in its first cell', () => {
    const s = stateOf(docOf(p('ab'), formula()), 3);
    let out: Transaction | null = null;
    insertTable(2, 2)(s, (tr) => (out = tr));
    const next = apply(s, out);
    expect(next.selection.$from.parent.textContent).toBe('列1');
    expect(next.selection.$from.node(-1).type.name).toBe('table_cell');
  });

  it('picture sizes', () => {
    const layout = layoutFromPageSetup({ widthTwips: 11906, heightTwips: 8391, orientation: 'landscape' });
    const page = pageSizePx(layout);
    const content = page.width - layout.margins.left - layout.margins.right;
    expect(pictureSize({ width: 4000, height: 3000 }, content)).toEqual({ width: 300, height: 225 });
    expect(pictureSize(null, content)).toEqual({ width: 300, height: 200 });
    expect(pictureSize({ width: 0, height: 0 }, content)).toEqual({ width: 300, height: 200 });
    expect(pictureSize({ width: 200, height: 100 }, 90)).toEqual({ width: 80, height: 40 });
  });

  it.each([
    ['https://example.com/a', true], ['http://x.org', true], ['mailto:a@b.c', true], ['#top', true],
    ['javascript:alert(1)', false], ['JavaScript:alert(1)', false], [' javascript:alert(1)', false], ['java\tscript:alert(1)', false],
    ['\u0001javascript:alert(1)', false], ['file:///etc/passwd', false], ['data:text/html,x', false],
  ])('link to %j kept: %s', (href, kept) => {
    const s = stateOf(docOf(p('word')), 1, 5);
    const tr = insertLink(s, href);
    expect(!!tr).toBe(kept);
    if (tr) expect(s.apply(tr).doc.nodeAt(1)!.marks[0].attrs.href).toBe(href);
  });

  it('a bookmark goes to the selection start and keeps the word', () => {
    const s = stateOf(docOf(p('one word')), 5, 9);
    const next = apply(s, insertBookmark(s, 'mark1'));
    expect(next.doc.textContent).toBe('one word');
    expect(next.doc.nodeAt(5)!.type.name).toBe('bookmark');
    expect(next.doc.nodeAt(5)!.attrs.name).toBe('mark1');
    expect(insertBookmark(s, '  ')).toBeNull();
  });
});
