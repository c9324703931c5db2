import { describe, expect, it, vi } from 'vitest';
import type { Node as PMNode } from 'prosemirror-model';
import { EditorState, NodeSelection, TextSelection, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { schema } from '../src/editors/document/schema';
import { DEFAULT_MARGINS, layoutFromPageSetup, pageSizePx } from '../src/editors/document/paper/geometry';
import { fillPageNumber, showsPageNumber } from '../src/editors/document/paper/paperLayout';
import { changePageSetup, columnsFromAnswer, marginsFromAnswer } from '../src/editors/document/pagesetup/setup';
import { headerFooterForm, headerFooterFromForm, pageNumberForm, pageNumberFromForm, pageNumberPreview } from '../src/editors/document/pagesetup/pageNumber';
import {
  collectHeadings, ensureHeadingIds, manualTocNodes, numberHeadings, tocTransaction, updateTocPageNumbers,
} from '../src/editors/document/pagesetup/toc';
import { NavModel, navHeadings } from '../src/editors/document/pagesetup/NavPane';
import { keptLayoutOf, nearLayoutOf } from '../src/editors/document/editor/layoutHints';
import { dragValue, rulerPositions, rulerTicks } from '../src/editors/document/pagesetup/ruler';
import { previewClone, previewScale } from '../src/editors/document/pagesetup/preview';
import { FORMULA_CATEGORIES, insertAtSelection, MATH_FONT_SIZES, SYMBOL_COUNT, TEMPLATE_COUNT } from '../src/editors/document/formula/templates';
import { mathInsertTransaction } from '../src/editors/document/formula/insert';
import { renderPreview } from '../src/editors/document/formula/MathEditorModal';
import { preloadFormulaFaces, renderFormula } from '../src/editors/document/nodeViews/math';
import katex from 'katex';
import { panelValues, selectedTextBox, updateTextBox } from '../src/editors/document/textbox/update';

const { nodes } = schema;
const p = (text = '', attrs: Record<string, unknown> = {}) => nodes.paragraph.create(attrs, text ? schema.text(text) : undefined);
const h = (level: number, text: string, id = '') => nodes.heading.create({ level, id }, schema.text(text));
const docOf = (...blocks: PMNode[]) => nodes.doc.create(null, blocks);
const stateAt = (doc: PMNode, pos = 1) => EditorState.create({ doc, selection: TextSelection.create(doc, pos) });
const apply = (s: EditorState, tr: Transaction | null) => (tr ? s.apply(tr) : s);
const shown = (setup: unknown) => {
  const l = layoutFromPageSetup(setup);
  return { paper: l.paper, orientation: l.orientation, margins: l.margins, cols: l.cols };
};

describe('page setup load and emit', () => {
  it.each([
    ['A4 landscape', { widthTwips: 16838, heightTwips: 11906, orientation: 'landscape' }, 'A4', 'landscape', { width: 1123, height: 794 }],
    ['Letter', { widthTwips: 12240, heightTwips: 15840 }, 'Letter', 'portrait', { width: 816, height: 1056 }],
    ['JIS B5 kept as a custom size', { widthTwips: 10318, heightTwips: 14570 }, 'A4', 'portrait', { width: 688, height: 971 }],
  ])('%s', (_name, setup, paper, orientation, size) => {
    const layout = layoutFromPageSetup(setup);
    expect([layout.paper, layout.orientation]).toEqual([paper, orientation]);
    expect(pageSizePx(layout)).toEqual(size);
    // An edit elsewhere emits the size as loaded.
    const out = changePageSetup(setup, shown(setup), {});
    expect([out.widthTwips, out.heightTwips, out.orientation]).toEqual([setup.widthTwips, setup.heightTwips, orientation]);
  });

  it('a changed paper or orientation writes the new size; untouched margins keep their twips', () => {
    const setup = { widthTwips: 10318, heightTwips: 14570, marginTop: 1701, marginBottom: 1701, marginLeft: 1417, marginRight: 1417 };
    const letter = changePageSetup(setup, shown(setup), { paper: 'Letter', orientation: 'landscape' });
    expect(letter).toMatchObject({ widthTwips: 15840, heightTwips: 12240, orientation: 'landscape', marginTop: 1701, marginLeft: 1417 });
    expect(layoutFromPageSetup(letter).paper).toBe('Letter');
    const fresh = changePageSetup(undefined, shown(undefined), { cols: 2 });
    expect(fresh).toEqual({ widthTwips: 11906, heightTwips: 16838, orientation: 'portrait', marginTop: 1440, marginRight: 1800, marginBottom: 1440, marginLeft: 1800, cols: 2 });
  });

  it.each([
    ['3,3,3', null],
    ['3,3,3,3', { top: 113, bottom: 113, left: 113, right: 113 }],
    ['2,2,0,2', null],
    ['a,b,c,d', null],
  ])('margins answer %s', (answer, want) => {
    const m = marginsFromAnswer(answer);
    expect(m).toEqual(want);
    if (m) expect(changePageSetup(undefined, shown(undefined), { margins: m }).marginTop).toBe(1695);
  });

  it.each([['5', null], ['2', 2], ['', 1], [null, 1], ['4 columns', 4], ['0', null]])('columns answer %s', (answer, want) => {
    expect(columnsFromAnswer(answer)).toBe(want);
  });

  it('a damaged record keeps the defaults', () => {
    expect(layoutFromPageSetup('x').margins).toEqual(DEFAULT_MARGINS);
    expect(layoutFromPageSetup({ widthTwips: 'a', cols: -1 }).paper).toBe('A4');
  });
});

describe('page numbers', () => {
  it.each([
    ['10.5', 21],
    ['abc', 18],
    ['0', 18],
    ['12', 24],
  ])('size %s is stored as %i half-points', (size, half) => {
    expect(pageNumberFromForm({ ...pageNumberForm(null), size }).fontSize).toBe(half);
  });

  it('the form starts from the record and previews the first placeholders', () => {
    const f = pageNumberForm({ enabled: true, format: 'Page {n} of {total}', fontSize: 21, align: 'right', firstPageDifferent: true });
    expect(f).toMatchObject({ size: '10.5', align: 'right', color: '#000000', firstPageDifferent: true });
    expect(pageNumberPreview(f.format)).toBe('Page 1 of 3');
    expect(pageNumberForm(undefined).format).toBe('第 {n} 页');
  });

  it.each([
    ['{N}/{NUMPAGES}', 2, 5, '2/5'],
    ['Page {n} of {Total}', 2, 3, 'Page 2 of 3'],
    ['', 4, 9, '第 4 页'],
  ])('fillPageNumber(%s, %i, %i)', (format, n, total, want) => {
    expect(fillPageNumber(format, n, total)).toBe(want);
  });

  it('first page different leaves page 1 unnumbered', () => {
    const c = { enabled: true, firstPageDifferent: true };
    expect([0, 1, 2].map((i) => showsPageNumber(c, i))).toEqual([false, true, true]);
  });

  it('header and footer answer: trimmed text, readable size, colour without #, previous family', () => {
    const form = { ...headerFooterForm({ text: 'old', fontFamily: 'Arial', color: '336699' }), text: '  Report  ', size: 'x' };
    expect(form.color).toBe('#336699');
    expect(headerFooterFromForm(form, { fontFamily: 'Arial' })).toEqual({ text: 'Report', align: 'center', bold: false, italic: false, color: '336699', fontFamily: 'Arial' });
  });
});

describe('contents', () => {
  const ids = () => {
    let n = 0;
    return () => `h-${++n}`;
  };

  it('numbers levels 1, 2, 2, 1, 3', () => {
    expect(numberHeadings([1, 2, 2, 1, 3])).toEqual(['1', '1.1', '1.2', '2', '2.1']);
    expect(numberHeadings([2, 1])).toEqual(['1', '1']);
  });

  it('collects headings and outline paragraphs, not body text or contents', () => {
    const d = docOf(h(1, 'A'), p('body'), p('Styled', { style: 'My Heading 2' }), p('', { outlineLevel: 3 }), p('Contents', { style: 'Table of Contents' }));
    expect(collectHeadings(d).map((x) => [x.level, x.text, x.index])).toEqual([[1, 'A', 0], [2, 'Styled', 2], [3, '标题 3', 3]]);
  });

  it('renews missing and repeated ids, keeping the first copy', () => {
    const s = stateAt(docOf(h(1, 'A', 'h-a'), h(1, 'A', 'h-a'), h(2, 'B')));
    const next = apply(s, ensureHeadingIds(s, ids()));
    expect(collectHeadings(next.doc).map((x) => x.id)).toEqual(['h-a', 'h-1', 'h-2']);
    expect(ensureHeadingIds(next)).toBeNull();
  });

  it('new ids, nested ones too, in one step that moves nothing; the renamed blocks keep their layout; undo restores the ids', () => {
    const cell = (...content: PMNode[]) => nodes.table_cell.create(null, content);
    const table = (...inner: PMNode[]) => nodes.table.create(null, [nodes.table_row.create(null, inner.map((n) => cell(n)))]);
    const s = stateAt(docOf(p('a'), h(1, 'A'), p('b'), table(h(2, 'In cell'), p('c')), h(2, 'B', 'h-b'), p('', { outlineLevel: 2 })));
    const tr = ensureHeadingIds(s, ids())!;
    expect(tr.steps).toHaveLength(1);
    for (let pos = 0; pos <= s.doc.content.size; pos++) expect(tr.mapping.map(pos, -1), `at ${pos}`).toBe(pos);
    const idsOf = (d: PMNode) => {
      const out: string[] = [];
      d.descendants((n) => {
        if (n.type.name === 'heading' || n.attrs.outlineLevel) out.push(String(n.attrs.id));
        return true;
      });
      return out;
    };
    expect(idsOf(tr.doc)).toEqual(['h-1', 'h-2', 'h-b', 'h-3']);
    // The blocks renamed, as (before, after) pairs of top-level blocks: their readings carry over.
    expect(keptLayoutOf(tr)?.map(([a, b]) => [s.doc.children.indexOf(a), tr.doc.children.indexOf(b)])).toEqual([[1, 1], [3, 3], [5, 5]]);
    expect(tr.doc.child(3).textContent).toBe(s.doc.child(3).textContent);
    expect(tr.steps[0].invert(s.doc).apply(tr.doc).doc!.eq(s.doc)).toBe(true);
  });

  describe('navigation pane rows follow edits as a full reading of the tree gives them', () => {
    const cell = (...content: PMNode[]) => nodes.table_cell.create(null, content);
    const table = (...inner: PMNode[]) => nodes.table.create(null, [nodes.table_row.create(null, inner.map((n) => cell(n)))]);
    const start = () => stateAt(docOf(h(1, 'One'), p('body'), h(2, 'Two'), table(h(3, 'Cell'), p('x')), p('tail'), nodes.heading.create({ level: 1 })));
    const at = (s: EditorState, text: string) => {
      let found = -1;
      s.doc.descendants((n, pos) => {
        if (found < 0 && n.isText && n.text!.includes(text)) found = pos + n.text!.indexOf(text);
        return found < 0;
      });
      return found;
    };
    // [edit, what the rows tell: the list, some rows, or nothing]
    const edits: [string, (s: EditorState) => Transaction, 'list' | 'rows' | 'none'][] = [
      ['typing in a heading', (s) => s.tr.insertText('!', at(s, 'Two') + 3), 'rows'],
      ['typing in a heading in a table', (s) => s.tr.insertText('?', at(s, 'Cell')), 'rows'],
      ['typing in body text', (s) => s.tr.insertText('y', at(s, 'body')), 'none'],
      ['a new heading', (s) => s.tr.insert(0, h(2, 'First')), 'list'],
      ['a heading deleted', (s) => s.tr.delete(at(s, 'Two') - 1, at(s, 'Two') + 4), 'list'],
      ['a level changed', (s) => s.tr.setNodeMarkup(at(s, 'Two') - 1, undefined, { ...s.doc.nodeAt(at(s, 'Two') - 1)!.attrs, level: 1 }), 'list'],
      ['a heading turned into body text', (s) => s.tr.setNodeMarkup(at(s, 'One') - 1, nodes.paragraph), 'list'],
      ['blocks appended', (s) => s.tr.insert(s.doc.content.size, [p('more'), h(2, 'Last')]), 'list'],
    ];
    it.each(edits)('%s', (_name, edit, told) => {
      const model = new NavModel();
      let s = start();
      model.update(s.doc);
      const version = model.version;
      const rowsTold: number[] = [];
      for (let i = 0; i < 6; i++) model.subscribeRow(i, () => rowsTold.push(i));
      s = s.apply(edit(s));
      model.update(s.doc);
      expect(model.rows).toEqual(navHeadings(s.doc).map(({ level, text }) => ({ level, text })));
      expect(model.version !== version ? 'list' : rowsTold.length ? 'rows' : 'none').toBe(told);
      // A tree handed over afresh (another document) is read whole.
      const other = docOf(h(2, 'Other'), p('text'));
      model.update(other);
      expect(model.rows).toEqual([{ level: 2, text: 'Other' }]);
    });
  });

  const entries = (d: PMNode) => {
    const out: string[] = [];
    d.forEach((n) => {
      if (n.firstChild?.type.name === 'tocLink') out.push(`${n.firstChild?.attrs.label}|${n.firstChild?.attrs.page}`);
      else out.push(n.attrs.style === 'Table of Contents' ? `[${n.attrs.style}]` : n.textContent);
    });
    return out;
  };

  it('two updates replace the contents in place and keep body text after it', () => {
    let s = stateAt(docOf(p(''), h(1, 'Intro'), p('text'), h(2, 'Detail')));
    s = apply(s, ensureHeadingIds(s, ids()));
    s = apply(s, tocTransaction(s, null, 'Contents'));
    expect(entries(s.doc)).toEqual(['[Table of Contents]', '1  Intro|', '\u30001.1  Detail|', 'Intro', 'text', 'Detail']);
    // A body paragraph between the contents and a later entry stays.
    s = apply(s, s.tr.insert(s.doc.content.size, [p('between'), p('Loose', { style: 'TOC Entry' })]));
    s = apply(s, tocTransaction(s, [0, 0, 0, 1, 1, 2, 2, 2], 'Contents'));
    // The same entries again: nothing is replaced, so nothing is drawn or laid out again.
    const same = tocTransaction(s, [0, 0, 0, 1, 1, 2, 2, 2], 'Contents')!;
    expect(same.docChanged).toBe(false);
    s = apply(s, same);
    expect(entries(s.doc)).toEqual(['[Table of Contents]', '1  Intro|2', '\u30001.1  Detail|3', 'Intro', 'text', 'Detail', 'between', 'Loose']);
  });

  it('inserts after the cursor block, and refreshes page numbers only on change', () => {
    let s = stateAt(docOf(p('first'), h(1, 'H', 'h-x')), 2);
    s = apply(s, tocTransaction(s, null, 'T'));
    expect(entries(s.doc)).toEqual(['first', '[Table of Contents]', '1  H|', 'H']);
    const tr = updateTocPageNumbers(s, [0, 0, 0, 4]);
    s = apply(s, tr);
    expect(entries(s.doc)[2]).toBe('1  H|5');
    expect(updateTocPageNumbers(s, [0, 0, 0, 4])).toBeNull();
    // Without a reported page the block's index stands in.
    expect(entries(apply(s, updateTocPageNumbers(s, [])).doc).at(2)).toBe('1  H|4');
  });

  it('an entry whose number keeps its digit count keeps its layout; one of another width is guessed until read', () => {
    let s = stateAt(docOf(p(''), h(1, 'A'), h(1, 'B'), h(1, 'C'), h(1, 'D')));
    s = apply(s, ensureHeadingIds(s, ids()));
    s = apply(s, tocTransaction(s, null, 'Contents'));
    // Blocks: title, four entries, then A to D at 5 to 8.
    s = apply(s, updateTocPageNumbers(s, [0, 0, 0, 0, 0, 4, 8, 98, 98]));
    expect(entries(s.doc).slice(1, 5)).toEqual(['1  A|5', '2  B|9', '3  C|99', '4  D|99']);
    const tr = updateTocPageNumbers(s, [0, 0, 0, 0, 0, 5, 9, 99, 97])!;
    expect(entries(tr.doc).slice(1, 5)).toEqual(['1  A|6', '2  B|10', '3  C|100', '4  D|98']);
    const at = (pairs: ReturnType<typeof keptLayoutOf>) => (pairs ?? []).map(([a, b]) => [s.doc.children.indexOf(a), tr.doc.children.indexOf(b)]);
    expect(at(keptLayoutOf(tr))).toEqual([[1, 1], [4, 4]]);
    expect(at(nearLayoutOf(tr))).toEqual([[2, 2], [3, 3]]);
    // The first numbers (none before) are of another width too.
    let fresh = stateAt(docOf(p(''), h(1, 'A')));
    fresh = apply(fresh, ensureHeadingIds(fresh, ids()));
    fresh = apply(fresh, tocTransaction(fresh, null, 'Contents'));
    const first = updateTocPageNumbers(fresh, [0, 0, 0])!;
    expect(keptLayoutOf(first)).toBeUndefined();
    expect(nearLayoutOf(first)).toHaveLength(1);
  });

  it('a report measured before blocks were added or removed numbers no heading', () => {
    let s = stateAt(docOf(p('Opening'), h(1, 'Alpha', 'h-a'), p('body'), h(1, 'Beta', 'h-b')), 2);
    const measured = s.doc;
    const reported = [0, 1, 1, 2];
    s = apply(s, tocTransaction(s, reported, 'T'));
    expect(entries(s.doc)).toEqual(['Opening', '[Table of Contents]', '1  Alpha|2', '2  Beta|3', 'Alpha', 'body', 'Beta']);
    // The contents moved every heading by three blocks: the old report fits none of them.
    expect(updateTocPageNumbers(s, reported, measured)).toBeNull();
    // Typing changed the document but not its blocks: the report still holds.
    const typed = apply(s, s.tr.insertText('x', 2));
    const again = [0, 0, 0, 0, 1, 1, 2];
    expect(entries(apply(typed, updateTocPageNumbers(typed, again.map((n) => n + 1), s.doc)).doc).slice(2, 4)).toEqual(['1  Alpha|3', '2  Beta|4']);
  });

  it('new page numbers move no position, leave decorations in place and undo in one step', () => {
    const cell = (...content: PMNode[]) => nodes.table_cell.create(null, content);
    const table = (...inner: PMNode[]) => nodes.table.create(null, [nodes.table_row.create(null, inner.map((n) => cell(n)))]);
    let s = stateAt(docOf(p(''), h(1, 'Intro'), p('text'), h(2, 'Detail')));
    s = apply(s, ensureHeadingIds(s, ids()));
    s = apply(s, tocTransaction(s, null, 'Contents'));
    // One entry again inside a table: entries nested in a cell take page numbers too.
    s = apply(s, s.tr.insert(s.doc.content.size, table(s.doc.child(1), p('y'))));
    const tr = updateTocPageNumbers(s, Array.from({ length: s.doc.childCount }, (_, i) => i + 3))!;
    const size = s.doc.content.size;
    expect(tr.doc.content.size).toBe(size);
    expect(tr.steps).toHaveLength(1);
    for (let pos = 0; pos <= size; pos++) expect(tr.mapping.map(pos, 1), `at ${pos}`).toBe(pos);
    const decos = DecorationSet.create(s.doc, [Decoration.node(0, s.doc.child(0).nodeSize, { class: 'first' }), Decoration.node(1 + s.doc.child(0).nodeSize, 2 + s.doc.child(0).nodeSize, { class: 'link' })]);
    expect(decos.map(tr.mapping, tr.doc).find().map((d) => [d.from, d.to])).toEqual(decos.find().map((d) => [d.from, d.to]));
    const pagesOf = (d: PMNode) => {
      const out: string[] = [];
      d.descendants((n) => {
        if (n.type.name === 'tocLink') out.push(`${n.attrs.label}|${n.attrs.page}`);
        return true;
      });
      return out;
    };
    // The contents took the empty paragraph's place: Intro is block 3 and Detail block 5, pages 7 and 9.
    expect(pagesOf(tr.doc)).toEqual(['1  Intro|7', '\u30001.1  Detail|9', '1  Intro|7']);
    expect(tr.steps[0].invert(s.doc).apply(tr.doc).doc!.eq(s.doc)).toBe(true);
  });

  it('a refresh from what earlier refreshes and updates found gives the tree of a fresh reading and of one library step per link', () => {
    const cell = (...content: PMNode[]) => nodes.table_cell.create(null, content);
    const table = (...inner: PMNode[]) => nodes.table.create(null, [nodes.table_row.create(null, inner.map((n) => cell(n)))]);
    let s = stateAt(docOf(p(''), h(1, 'Intro'), p('text'), h(2, 'Detail'), p('', { outlineLevel: 2 }), h(1, 'Last')));
    s = apply(s, ensureHeadingIds(s, ids()));
    s = apply(s, tocTransaction(s, null, 'Contents'));
    // An entry again inside a table, and a heading repeating an id (its last copy numbers it).
    s = apply(s, s.tr.insert(s.doc.content.size, [table(s.doc.child(2), p('y')), h(2, 'Copy', 'h-1')]));
    const blocks = s.doc.childCount;
    const fresh = (st: EditorState) => EditorState.create({ doc: schema.nodeFromJSON(st.doc.toJSON()) });
    const byLibrary = (st: EditorState, pages: number[]) => {
      const at = new Map(collectHeadings(st.doc).map((x) => [x.id, x.index]));
      const tr = st.tr;
      st.doc.descendants((n, pos) => {
        const i = at.get(n.attrs.target);
        if (n.type.name === 'tocLink' && i !== undefined) tr.setNodeAttribute(pos, 'page', String((pages[i] ?? i) + 1));
        return true;
      });
      return tr.doc;
    };
    const indices = (st: EditorState, tr: Transaction, pairs: ReturnType<typeof keptLayoutOf>) => (pairs ?? []).map(([a, b]) => [st.doc.children.indexOf(a), tr.doc.children.indexOf(b)]);
    const reports: [string, number[]][] = [
      ['first numbers', Array.from({ length: blocks }, (_, i) => i)],
      ['the same again', Array.from({ length: blocks }, (_, i) => i)],
      ['all moved, as many digits', Array.from({ length: blocks }, (_, i) => i + 1)],
      ['some moved to more digits', Array.from({ length: blocks }, (_, i) => (i % 2 ? i + 1 : i * 20))],
      ['a short report', [0, 0, 0]],
      ['all moved again', Array.from({ length: blocks }, (_, i) => i + 2)],
    ];
    for (const [k, [name, pages]] of reports.entries()) {
      const tr = updateTocPageNumbers(s, pages);
      const f = fresh(s);
      const read = updateTocPageNumbers(f, pages);
      expect(!!tr, name).toBe(!!read);
      if (tr && read) {
        expect(tr.doc.eq(read.doc), name).toBe(true);
        expect(tr.doc.eq(byLibrary(s, pages)), name).toBe(true);
        expect(indices(s, tr, keptLayoutOf(tr)), name).toEqual(indices(f, read, keptLayoutOf(read)));
        expect(indices(s, tr, nearLayoutOf(tr)), name).toEqual(indices(f, read, nearLayoutOf(read)));
      }
      s = apply(s, tr);
      // Now and then an edit between reports (in the last heading): the refresh reads the new tree, else the one it made.
      if (k % 2) s = apply(s, s.tr.insertText('x', s.doc.content.size - 1));
    }
    expect(collectHeadings(s.doc).at(-1)?.text).toBe('Copyxxx');
  });

  it('manual contents: one entry per non-blank line, two leading spaces marking level 2', () => {
    const nodesOut = manualTocNodes(schema, 'One\n\n  Two\n', 'T');
    expect(nodesOut.map((n) => n.textContent)).toEqual(['T', 'One', ' Two']);
    expect(manualTocNodes(schema, '  ', 'T')).toEqual([]);
  });
});

describe('ruler', () => {
  const a4 = { width: 794, marginLeft: 120, marginRight: 120 };
  it.each([
    ['indentLeft', 2, -1000, 0],
    ['indentLeft', 0, 10000, 34.63],
    ['indentRight', 1, 10000, 0],
    ['firstLine', 2, -1000, 0],
    ['hanging', 1, 1000, 0],
    ['firstLine', 0, 40, 2.5],
    ['hanging', 0, -24, 1.5],
  ] as const)('%s from %f moved %f px → %f', (handle, start, dx, want) => {
    expect(dragValue(handle, start, dx, a4)).toBe(want);
  });

  it('places the handles and ticks', () => {
    expect(rulerPositions(a4, { indentLeft: 1, indentRight: 2, firstLine: 2, hanging: 0 })).toMatchObject({ indentLeft: 136, indentRight: 642, firstLine: 168, hanging: 136 });
    const ticks = rulerTicks(794);
    expect(ticks.length).toBe(22);
    expect(ticks.filter((t) => t.label !== null).map((t) => t.label)).toEqual([0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20]);
  });
});

describe('print preview', () => {
  it('the clone has no pagination classes, transforms or transparent borders', () => {
    const root = document.createElement('div');
    root.className = 'ProseMirror pg-paginated';
    root.innerHTML =
      '<p class="pg-brk" style="margin-top: 40px; --pg-mt: 40px">a<span class="pg-linebreak"></span></p>' +
      '<table><tr class="pg-brk-row" style="transform: translateY(30px); position: relative; top: 4px"><td class="pg-brk-cell pg-nr selectedCell" style="border-right-color: transparent">x</td></tr></table>' +
      '<div class="tableWrapper" style="margin-bottom: 12px; transform: translateY(2px)"></div>';
    const clone = previewClone(root);
    const html = clone.outerHTML;
    expect(html).not.toMatch(/pg-|transform|transparent|selectedCell|--pg/);
    expect(clone.getAttribute('contenteditable')).toBe('false');
    expect(clone.querySelector('p')?.style.marginTop).toBe('');
    expect(root.querySelector('.pg-linebreak')).not.toBeNull();
  });

  it('scale from the paper content width', () => {
    expect(previewScale(210, { left: 25, right: 25 }, 794)).toBeCloseTo(240 / 794);
    expect(previewScale(undefined, { left: 0, right: 0 }, 200)).toBe(1);
    expect(previewScale(60, { left: 25, right: 25 }, 794)).toBeCloseTo(75 / 794);
  });
});

describe('formula editor', () => {
  it('a template replaces the selection and leaves the caret after it', () => {
    expect(insertAtSelection('x + y = z', 4, 5, '\\frac{a}{b}')).toEqual({ value: 'x + \\frac{a}{b} = z', caret: 15 });
    expect(insertAtSelection('ab', 9, 9, 'c')).toEqual({ value: 'abc', caret: 3 });
  });

  it('the preview: the KaTeX error form for an unclosed brace, the hint when blank, no links', () => {
    (window as unknown as { katex?: unknown }).katex = katex;
    try {
      const el = document.createElement('div');
      renderPreview(el, '\\frac{a', false);
      expect(el.querySelector('.katex-error')?.textContent).toBe('\\frac{a');
      renderPreview(el, '\\href{javascript:alert(1)}{x}', true);
      expect(el.querySelector('a')).toBeNull();
      renderPreview(el, '  ', false);
      expect(el.textContent).toBe('在左侧选择公式或输入 LaTeX 查看预览');
    } finally {
      delete (window as unknown as { katex?: unknown }).katex;
    }
  });

  it('a formula drawn again from its kept markup is the same; display and inline forms are kept apart; bad LaTeX shows the error form', () => {
    (window as unknown as { katex?: unknown }).katex = katex;
    try {
      const draw = (latex: string, inline: boolean) => {
        const el = document.createElement('div');
        renderFormula(el, latex, inline);
        return el;
      };
      const first = draw('\\sum_{i=1}^{n} x_i', false);
      expect(first.querySelector('.katex-display .katex-html')).not.toBeNull();
      expect(first.querySelector('.katex-mathml')).toBeNull();
      expect(draw('\\sum_{i=1}^{n} x_i', false).innerHTML).toBe(first.innerHTML);
      const inline = draw('\\sum_{i=1}^{n} x_i', true);
      expect(inline.querySelector('.katex-display')).toBeNull();
      expect(inline.querySelector('.katex-html')).not.toBeNull();
      expect([inline.getAttribute('role'), inline.getAttribute('aria-label')]).toEqual(['img', '\\sum_{i=1}^{n} x_i']);
      expect(draw('\\frac{a', false).querySelector('.katex-error')?.textContent).toBe('\\frac{a');
      expect(draw('\\href{javascript:alert(1)}{x}', true).querySelector('a')).toBeNull();
    } finally {
      delete (window as unknown as { katex?: unknown }).katex;
    }
  });

  it("KaTeX's common faces are asked for once, and only where KaTeX is loaded", () => {
    const load = vi.fn(() => Promise.resolve([]));
    const fonts = Object.getOwnPropertyDescriptor(document, 'fonts');
    Object.defineProperty(document, 'fonts', { configurable: true, value: { load } });
    try {
      preloadFormulaFaces();
      expect(load).not.toHaveBeenCalled();
      (window as unknown as { katex?: unknown }).katex = katex;
      preloadFormulaFaces();
      preloadFormulaFaces();
      expect(load.mock.calls.map((c: unknown[]) => c[0])).toContain('italic 1em KaTeX_Math');
      expect(new Set(load.mock.calls.map((c: unknown[]) => c[0])).size).toBe(load.mock.calls.length);
    } finally {
      delete (window as unknown as { katex?: unknown }).katex;
      if (fonts) Object.defineProperty(document, 'fonts', fonts);
      else delete (document as unknown as { fonts?: unknown }).fonts;
    }
  });

  it('footer counts come from the tables', () => {
    expect([TEMPLATE_COUNT, SYMBOL_COUNT, FORMULA_CATEGORIES.length, MATH_FONT_SIZES[0].label]).toEqual([69, 140, 9, '默认']);
  });

  const two = () => docOf(nodes.math.create({ latex: 'x', fontSize: '20' }), p('mid'), nodes.math.create({ latex: 'x', fontSize: '20' }));
  const formulas = (d: PMNode) => {
    const out: string[] = [];
    d.forEach((n) => n.type.name === 'math' && out.push(`${n.attrs.latex}@${n.attrs.fontSize}`));
    return out;
  };

  it('editing keeps the size at 默认, takes a chosen one, and touches one of two identical formulas', () => {
    const s = EditorState.create({ doc: two() });
    const second = s.doc.child(0).nodeSize + s.doc.child(1).nodeSize;
    expect(formulas(apply(s, mathInsertTransaction(s, { pos: second, fontSize: '20' }, 'y', false, '')).doc).join()).toBe('x@20,y@20');
    expect(formulas(apply(s, mathInsertTransaction(s, { pos: 0, fontSize: '20' }, 'y', false, '14')).doc).join()).toBe('y@14,x@20');
  });

  it('new formulas replace the selection; invalid LaTeX is still inserted; blank does nothing', () => {
    const s = stateAt(docOf(p('ab')), 2);
    const next = apply(s, mathInsertTransaction(s, null, '\\frac{a', true, ''));
    expect(formulas(next.doc)).toEqual(['\\frac{a@']);
    expect(mathInsertTransaction(s, null, '  ', false, '')).toBeNull();
  });
});

describe('text-box panel', () => {
  const box = nodes.text_box.create({}, p('inside'));
  const s = EditorState.create({ doc: docOf(p('a'), box) });
  const at = s.doc.child(0).nodeSize;
  const selected = s.apply(s.tr.setSelection(NodeSelection.create(s.doc, at)));

  it.each([
    [{ shape: 'ellipse' }],
    [{ borderW: 2.5 }],
    [{ lineStyle: 'dash' }],
    [{ borderColor: '#112233' }],
    [{ bgColor: '' }],
    [{ width: 0 }],
    [{ width: 300 }],
    [{ float: 'right' }],
    [{ vAlign: 'middle' }],
    [{ textDirection: 'vertical' }],
  ])('%o restyles the box in place, content kept, still selected', (change) => {
    const next = apply(selected, updateTextBox(selected, at, change));
    const found = selectedTextBox(next);
    expect(found?.pos).toBe(at);
    expect(panelValues(found!.attrs)).toMatchObject(change);
    expect(next.doc.child(1).textContent).toBe('inside');
  });

  it('values start from the defaults', () => {
    expect(panelValues({})).toEqual({ shape: 'rect', borderW: 1, lineStyle: 'solid', borderColor: '#f59e0b', bgColor: '#fef3c7', width: 0, float: '', vAlign: '', textDirection: '' });
    expect(updateTextBox(s, 0, { shape: 'star5' })).toBeNull();
  });
});
