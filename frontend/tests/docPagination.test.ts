// The page planner and the decoration records, from hand-made measurements.
import { describe, expect, it } from 'vitest';
import { DEFAULT_LAYOUT, pageMetrics, type PageLayout, type PaperName } from '../src/editors/document/paper/geometry';
import { keepsLastBottom, markTrailing, pageCount, planPages, sheetRects, type MeasuredBlock } from '../src/editors/document/pagination/plan';
import { foldFixes, specSignature, specsFromPlan, type DecoSpec } from '../src/editors/document/pagination/records';
import { buildDecorationSet, tablesSwitched, updateDecorationSet } from '../src/editors/document/pagination/decorations';
import { lessWidgets } from '../src/editors/document/pagination/measure';
import { drawTabFree, TAB_FREE_CLASS, tabFree } from '../src/editors/document/pagination/tabFree';
import { DecorationSet } from 'prosemirror-view';
import { inBlankBand } from '../src/editors/document/pagination/check';
import { Edits, keepsPlan, mapSpecs, plannedLayout } from '../src/editors/document/pagination/reuse';
import { editedSpan, mapLineStart, widgetsStay } from '../src/editors/document/pagination/shown';
import { schema } from '../src/editors/document/schema';
import { Fragment, Slice, type Node as PMNode } from 'prosemirror-model';
import { replaceAllIn } from '../src/editors/document/find/search';
import { MultiReplaceStep } from '../src/editors/document/review/track';
import { EditorState, type Transaction } from 'prosemirror-state';

const A4 = pageMetrics(DEFAULT_LAYOUT, 100);
const LH = 20;

let nextPos = 0;
/** A paragraph of `n` lines of LH px, starting at `top`. */
function para(top: number, n: number, extra: Partial<MeasuredBlock> = {}): MeasuredBlock {
  const pos = nextPos;
  nextPos += n * 10 + 2;
  return {
    type: 'paragraph', pos, size: n * 10 + 2, top, height: n * LH, cls: 'line', forced: false, keepLines: false, keepWithNext: false, textEmpty: false,
    lines: Array.from({ length: n }, (_, i) => ({ pos: pos + 1 + i * 10, top: i * LH, height: LH })),
    ...extra,
  };
}
function whole(type: string, top: number, height: number, extra: Partial<MeasuredBlock> = {}): MeasuredBlock {
  const pos = nextPos;
  nextPos += 1;
  return { type, pos, size: 1, top, height, cls: 'whole', forced: type === 'page_break', keepLines: false, keepWithNext: false, textEmpty: true, ...extra };
}
function table(top: number, rows: number, rowH: number, cols = 2): MeasuredBlock {
  const pos = nextPos;
  const rowSize = cols * 4 + 2;
  nextPos += rows * rowSize + 2;
  return {
    type: 'table', pos, size: rows * rowSize + 2, top, height: rows * rowH, cls: 'row', isTable: true, forced: false, keepLines: false, keepWithNext: false, textEmpty: false,
    gapBelow: 8,
    pieces: Array.from({ length: rows }, (_, r) => {
      const rp = pos + 1 + r * rowSize;
      return { pos: rp, size: rowSize, top: r * rowH, height: rowH, cells: Array.from({ length: cols }, (_, c) => ({ pos: rp + 1 + c * 4, size: 4, borders: '' })) };
    }),
  };
}

describe('paper table', () => {
  const cases: [PaperName, 'portrait' | 'landscape', number, number, number, number, number][] = [
    ['A4', 'portrait', 794, 1123, 34, 931, 1157],
    ['A3', 'portrait', 1123, 1587, 48, 1395, 1635],
    ['A5', 'portrait', 559, 794, 24, 602, 818],
    ['B5', 'portrait', 665, 945, 28, 753, 973],
    ['Letter', 'portrait', 816, 1056, 32, 864, 1088],
    ['Legal', 'portrait', 816, 1344, 40, 1152, 1384],
    ['A4', 'landscape', 1123, 794, 24, 602, 818],
  ];
  it.each(cases)('%s %s', (paper, orientation, _w, h, gap, per, step) => {
    const layout: PageLayout = { ...DEFAULT_LAYOUT, paper, orientation };
    const m = pageMetrics(layout, 100);
    expect([m.pageHeightPx, m.gap, m.pageContentPerPage, m.pageHeightPx + m.gap]).toEqual([h, gap, per, step]);
    expect(sheetRects(m, 3).map((r) => r.top)).toEqual([0, step, 2 * step]);
  });

  it('collapsed sheets follow the content height', () => {
    const m = { ...A4, collapse: true };
    expect(sheetRects(m, 3)).toEqual([
      { top: 0, height: 96 + 931 },
      { top: 96 + 931, height: 931 },
      { top: 96 + 2 * 931, height: 931 },
    ]);
  });
});

describe('lines', () => {
  it('a 120-line paragraph breaks at line 47 with a 237 px widget and fills three sheets', () => {
    nextPos = 0;
    const p = planPages([para(0, 120)], A4);
    expect(p.lineBreaks[0]).toMatchObject({ mt: 237, landY: 1157, page: 1, pos: 1 + 46 * 10 });
    expect(p.lineBreaks.map((l) => l.landY)).toEqual([1157, 2314]);
    expect(pageCount(p)).toBe(3);
    expect(p.blockPages).toEqual([2]);
  });

  it.each([
    [5, false],
    [6, true],
  ])('a line ending %d px past the content bottom moves: %s', (over, moves) => {
    nextPos = 0;
    // The second line's bottom lies `over` px past the bottom of page 0's content.
    const top = 931 + over - 2 * LH;
    const p = planPages([para(top, 2)], A4);
    expect(p.lineBreaks.length > 0).toBe(moves);
  });

  it('a first line that does not fit moves the whole paragraph, with its natural gap', () => {
    nextPos = 0;
    const blocks = [para(0, 46), para(46 * LH + 6, 3)];
    const p = planPages(blocks, A4);
    expect(p.lineBreaks).toEqual([]);
    expect(p.blockBreaks).toEqual([{ pos: blocks[1].pos, size: blocks[1].size, mt: 1157 - 926, margin: 1157 - 926 + 6 }]);
    expect(p.blocks[1].actualTop).toBe(1157);
  });

  it('a forced paragraph moves to the next page and still splits there', () => {
    nextPos = 0;
    const blocks = [para(0, 2), para(40, 60, { forced: true })];
    const p = planPages(blocks, A4);
    expect(p.blockBreaks[0].mt).toBe(1157 - 40);
    expect(p.lineBreaks.length).toBe(1);
    expect(p.blockPages).toEqual([0, 2]);
  });
});

describe('rows', () => {
  it.each([
    [0.3, true],
    [0.5, false],
  ])('a row ending %d px above the content bottom moves: %s', (above, moves) => {
    nextPos = 0;
    const t = table(931 - above - 3 * 30, 4, 30);
    const p = planPages([t], A4);
    expect(p.rowShifts.some((r) => r.pos === t.pieces![2].pos)).toBe(moves);
  });

  it('a 60-row table translates every row after the break by one shift and gets that bottom margin', () => {
    nextPos = 0;
    const t = table(10, 60, 30);
    const p = planPages([t], A4);
    // Rows 0..29 end at 910, row 30 would end at 940 > 930.5.
    const shift = 1157 - (10 + 30 * 30);
    expect(p.rowShifts.map((r) => r.shift)).toEqual(Array(30).fill(shift));
    expect(p.rowShifts[0].pos).toBe(t.pieces![30].pos);
    expect(p.tableMargins).toEqual([{ pos: t.pos, size: t.size, shift, margin: shift + 8 }]);
    // Borders: inner right borders once; the last row on page 0 keeps its bottom line.
    const byPos = new Map(p.cellBorders.map((c) => [c.pos, c]));
    expect(byPos.get(t.pieces![0].cells![0].pos)).toMatchObject({ noRight: true, noBottom: true });
    expect(byPos.get(t.pieces![0].cells![1].pos)).toMatchObject({ noRight: false, noBottom: true });
    expect(byPos.get(t.pieces![29].cells![0].pos)).toMatchObject({ noRight: true, noBottom: false });
    expect(byPos.has(t.pieces![29].cells![1].pos)).toBe(false);
    expect(byPos.get(t.pieces![59].cells![0].pos)).toMatchObject({ noRight: true, noBottom: false });
  });

  it('a table whose first row does not fit moves whole', () => {
    nextPos = 0;
    const blocks = [para(0, 46), table(926, 3, 30)];
    const p = planPages(blocks, A4);
    expect(p.rowShifts).toEqual([]);
    expect(p.blockBreaks.map((b) => b.pos)).toEqual([blocks[1].pos]);
  });

  it('list items that move get a top margin of their growth plus their gap', () => {
    nextPos = 0;
    const list: MeasuredBlock = {
      ...table(900, 3, 20),
      type: 'bullet_list',
      isTable: false,
    };
    list.pieces = list.pieces!.map((pc, i) => ({ ...pc, top: i * 26, cells: undefined }));
    const p = planPages([list], A4);
    // Item 1 (926..946) does not fit above 930.5.
    expect(p.itemBreaks).toEqual([{ pos: list.pieces![1].pos, size: list.pieces![1].size, mt: 1157 - 926, margin: 1157 - 926 + 6 }]);
  });
});

describe('whole blocks', () => {
  it('a picture taller than a page moves exactly one page and overflows', () => {
    nextPos = 0;
    const blocks = [para(0, 2), whole('image', 40, 1500)];
    const p = planPages(blocks, A4);
    expect(p.blockBreaks[0].mt).toBe(1157 - 40);
    expect(p.blockPages).toEqual([0, 1]);
  });

  it('a page break as the first block leaves sheet 1 empty', () => {
    nextPos = 0;
    const blocks = [whole('page_break', 16, 20), para(52, 2)];
    const p = planPages(blocks, A4);
    expect(p.blockPages).toEqual([1, 1]);
    expect(p.blockBreaks[0].margin).toBe(1157 - 16 + 16);
  });

  it('ten trailing empty paragraphs add no sheet and never break', () => {
    nextPos = 0;
    const blocks = [para(0, 46)];
    for (let i = 0; i < 10; i++) blocks.push(para(920 + i * 26, 1, { textEmpty: true }));
    const p = planPages(blocks, A4);
    expect(markTrailing(blocks)).toEqual([false, ...Array(10).fill(true)]);
    expect(p.blockBreaks).toEqual([]);
    expect(p.lineBreaks).toEqual([]);
    expect(pageCount(p)).toBe(1);
  });

  it('a keepWithNext heading moves with its paragraph', () => {
    nextPos = 0;
    const heading = para(0, 1, { type: 'heading', keepWithNext: true });
    heading.top = 900;
    const blocks = [para(0, 44), heading, para(926, 3)];
    const p = planPages(blocks, A4);
    expect(p.blockPages).toEqual([0, 1, 1]);
    expect(p.blocks[1].actualTop).toBe(1157);
    expect(p.blocks[2].actualTop).toBe(1157 + 26);
    expect(p.blockBreaks.map((b) => b.pos)).toEqual([heading.pos]);
  });

  it('the content bottom ignores nothing but trailing blocks', () => {
    nextPos = 0;
    const p = planPages([para(0, 10), whole('footnote_section', 0, 0)], A4);
    expect(p.contentBottom).toBe(200);
  });

  it('a jump of the content bottom keeps the last one, unless the plan has blocks on pages below it', () => {
    const step = 1000;
    const cases: [last: number | null, bottom: number, pages: number[], kept: boolean][] = [
      [null, 5000, [4], false],
      [5000, 6400, [6], false], // within 1.5 steps
      [5000, 8000, [5], true], // a jump the blocks do not confirm
      [5000, 2000, [2], true], // a fall
      [5000, 2000, [5], true],
      [5400, 8100, [8], false], // blocks on pages 6 to 8 below the last bottom
      [5400, 8100, [5], true],
    ];
    for (const [last, bottom, pages, kept] of cases) expect(keepsLastBottom(last, bottom, step, pages), `${last} → ${bottom}`).toBe(kept);
  });
});

describe('zoom-free and collapsed plans', () => {
  it('collapsed pages step by the content height', () => {
    nextPos = 0;
    const p = planPages([para(0, 100)], { ...A4, collapse: true });
    expect(p.lineBreaks.map((l) => l.landY)).toEqual([931, 1862]);
  });

  it('blank bands lie between the content bottom and the next content top', () => {
    expect([931, 931.6, 1000, 1156.4, 1157, 1157 + 931.6].map((y) => inBlankBand(y, A4))).toEqual([false, true, true, true, false, true]);
    expect(inBlankBand(1000, { ...A4, collapse: true })).toBe(false);
  });
});

describe('decoration records', () => {
  it('signatures ignore order and see a widget margin', () => {
    const a: DecoSpec[] = [
      { kind: 'widget', pos: 5, mt: 40 },
      { kind: 'node', from: 0, to: 3, cls: ['pg-brk'], props: [['--pg-mt', '10px']] },
    ];
    expect(specSignature(a)).toBe(specSignature(a.slice().reverse()));
    expect(specSignature([{ kind: 'widget', pos: 5, mt: 40 }])).not.toBe(specSignature([{ kind: 'widget', pos: 5, mt: 52 }]));
  });

  it('block fixes replace a top margin, keep other declarations, and add breaks where none were', () => {
    const specs: DecoSpec[] = [
      { kind: 'node', from: 10, to: 40, cls: ['pg-brk-table'], props: [['--pg-mb', '30px']] },
      { kind: 'widget', pos: 50, mt: 12 },
    ];
    const out = foldFixes(specs, [{ pos: 10, add: 20, gap: 8 }, { pos: 60, add: 5, gap: 0 }], (pos) => (pos === 60 ? 4 : null));
    expect(out).toEqual([
      { kind: 'node', from: 10, to: 40, cls: ['pg-brk-table', 'pg-brk'], props: [['--pg-mb', '30px'], ['--pg-mt', '28px']] },
      { kind: 'widget', pos: 50, mt: 12 },
      { kind: 'node', from: 60, to: 64, cls: ['pg-brk'], props: [['--pg-mt', '5px']] },
    ]);
    expect(specs[0]).toEqual({ kind: 'node', from: 10, to: 40, cls: ['pg-brk-table'], props: [['--pg-mb', '30px']] });
  });

  it('a plan becomes records for every kind of break', () => {
    nextPos = 0;
    const blocks = [para(0, 46), table(930, 50, 30)];
    const specs = specsFromPlan(planPages(blocks, A4));
    const kinds = new Set(specs.flatMap((s) => (s.kind === 'widget' ? ['widget'] : s.cls)));
    expect([...kinds].sort()).toEqual(['pg-brk', 'pg-brk-cell', 'pg-brk-row', 'pg-brk-table', 'pg-nb', 'pg-nr']);
    // The table moved whole and breaks again: one decoration carries both.
    const t = specs.find((s) => s.kind === 'node' && s.from === blocks[1].pos);
    expect(t).toMatchObject({ cls: ['pg-brk', 'pg-brk-table'] });
  });
});

describe('footnotes by page', () => {
  it('go to the page of the block holding their reference; notes without one are left out', async () => {
    const { udmToProseMirror } = await import('../src/editors/document/conversion');
    const { extractFootnotes, footnotesByPage, blockStarts } = await import('../src/editors/document/paper/footnotes');
    const doc = udmToProseMirror({
      meta: {},
      blocks: [
        { inline: [{ content: 'one' }, { type: 'footnote', num: 1, content: 'a' }] },
        { inline: [{ content: 'two' }] },
        { inline: [{ content: 'three' }, { type: 'footnote', num: 2, content: 'b' }] },
        { type: 'footnote_section', items: [{ num: 1, inline: [{ content: 'Note A' }] }, { num: 2, inline: [{ content: 'Note B' }] }, { num: 3, inline: [{ content: 'Orphan' }] }] },
      ],
    } as never);
    const notes = extractFootnotes(doc);
    expect(notes.map((n) => [n.num, n.text, n.refPos >= 0])).toEqual([[1, 'Note A', true], [2, 'Note B', true], [3, 'Orphan', false]]);
    const pages = footnotesByPage(notes, blockStarts(doc), [0, 0, 2, 2]);
    expect([...pages.entries()].map(([p, list]) => [p, list.map((n) => n.num)])).toEqual([[0, [1]], [2, [2]]]);
    // Pages not reported for a block count as page 0.
    expect([...footnotesByPage(notes, blockStarts(doc), []).keys()]).toEqual([0]);
  });
});

describe('a plan kept through an edit', () => {
  // Paragraphs of 40 ten-character lines each, 20 px a line: the first break falls inside the second.
  const docOfParas = (n = 3) => schema.node('doc', null, Array.from({ length: n }, () => schema.node('paragraph', null, [schema.text('x'.repeat(400))])));
  const readingOf = (blocks: MeasuredBlock[]) => ({ tops: blocks.map((b) => b.top), heights: blocks.map((b) => b.height), starts: blocks.map((b) => b.pos), block: (i: number) => blocks[i] });
  const blocksOf = (doc: PMNode, moved: Record<number, number> = {}): MeasuredBlock[] => {
    const out: MeasuredBlock[] = [];
    doc.forEach((node, pos, i) => {
      const top = i * 800;
      const lines = Array.from({ length: 40 }, (_, k) => ({ pos: pos + 1 + k * 10 + (k >= (moved[i] ?? 99) ? 1 : 0), top: k * LH, height: LH }));
      out.push({ type: 'paragraph', pos, size: node.nodeSize, top, height: 40 * LH, cls: 'line', forced: false, keepLines: false, keepWithNext: false, textEmpty: false, measureLines: () => lines });
    });
    return out;
  };
  const planned = (doc: PMNode, blocks: MeasuredBlock[]) => {
    const plan = planPages(blocks, A4);
    return { specs: specsFromPlan(plan), layout: plannedLayout('m', doc, blocks) };
  };
  const cases: { name: string; edit: (tr: Transaction) => void; moved?: Record<number, number>; kept: boolean; paras?: number }[] = [
    { name: 'a letter before the break, in the block it splits', edit: (tr) => tr.insertText('y', 402 + 4), moved: { 1: 1 }, kept: true },
    { name: 'letters in two blocks far apart, the blocks between and after moved', edit: (tr) => tr.insertText('y', 402 + 4).insertText('z', 5 * 403 + 5), moved: { 1: 1, 5: 1 }, kept: true, paras: 8 },
    { name: 'a letter deleted in the first block (its lines unread) and one typed in the last', edit: (tr) => tr.delete(5, 6).insertText('z', 6 * 402 - 1 + 5), moved: { 6: 1 }, kept: true, paras: 7 },
    { name: 'a letter in the block after', edit: (tr) => tr.insertText('y', 2 * 402 + 5), moved: { 2: 1 }, kept: true },
    { name: 'a letter that moves a line start the plan read', edit: (tr) => tr.insertText('y', 402 + 3), kept: false },
    { name: 'a split paragraph', edit: (tr) => tr.split(402 + 50), kept: false },
    { name: 'a deletion across two blocks', edit: (tr) => tr.delete(300, 500), kept: false },
    { name: 'one step replacing a letter in each of three blocks far apart', edit: (tr) => replaceAllIn(tr, [5, 2 * 402 + 9, 5 * 402 + 7].map((from) => ({ from, to: from + 1 })), 'y'), kept: true, paras: 7 },
    {
      name: 'one step of a letter in a block and a whole block replaced',
      edit: (tr) => tr.step(new MultiReplaceStep([{ from: 5, to: 6, slice: new Slice(Fragment.from(schema.text('y')), 0, 0) }, { from: 2 * 402, to: 3 * 402, slice: new Slice(Fragment.from(tr.doc.child(0)), 0, 0) }])),
      kept: false,
      paras: 5,
    },
  ];
  it.each(cases)('$name', ({ edit, moved, kept, paras }) => {
    const state = EditorState.create({ schema, doc: docOfParas(paras) });
    const before = planned(state.doc, blocksOf(state.doc));
    const edits = new Edits();
    const tr = state.tr;
    edit(tr);
    edits.note(tr);
    const after = blocksOf(tr.doc, moved);
    const keep = keepsPlan(before.layout, 'm', tr.doc, readingOf(after), edits);
    expect(!!keep).toBe(kept);
    // A kept plan is the plan of the new reading: the records moved as the shown set moves them.
    if (keep) expect(specSignature(mapSpecs(before.specs, edits.mapping))).toBe(specSignature(planned(tr.doc, blocksOf(tr.doc, moved)).specs));
  });
});

describe('widgets that still sit at natural line starts after an edit', () => {
  const para = (t: string) => schema.node('paragraph', null, t ? [schema.text(t)] : []);
  const text = 'alpha beta gamma delta epsilon';
  // "gamma" starts at content offset 11, "delta" at 17.
  const cases: { name: string; now: string; widgets: number[]; stays: boolean; span: [number, number, number] | null }[] = [
    { name: 'text typed at the end, after the widget and a whole word', now: `${text}e`, widgets: [11], stays: true, span: [30, 30, 31] },
    { name: 'nothing changed', now: text, widgets: [11], stays: true, span: null },
    { name: 'a letter deleted before the widget (the text before it may now fit a word more)', now: 'alpha bta gamma delta epsilon', widgets: [10], stays: false, span: [7, 8, 7] },
    { name: 'the word after the widget changed (its fit on the line before decides the break)', now: 'alpha beta gammx delta epsilon', widgets: [11], stays: false, span: [15, 16, 16] },
    { name: 'an edit right after the first space after the widget', now: 'alpha beta gamma xdelta epsilon', widgets: [11], stays: false, span: [17, 17, 18] },
    { name: 'a widget after the edit', now: 'xalpha beta gamma delta epsilon', widgets: [12], stays: false, span: [0, 0, 1] },
    { name: 'a widget at the first character', now: `${text}e`, widgets: [0], stays: false, span: [30, 30, 31] },
    { name: 'a repeated letter: the span ends where it starts', now: 'alpha beta gamma delta epsilonn', widgets: [11], stays: true, span: [30, 30, 31] },
  ];
  it.each(cases)('$name', ({ now, widgets, stays, span }) => {
    const s = editedSpan(para(text), para(now));
    expect(s && [s.start, s.endOld, s.endNow]).toEqual(span);
    expect(widgetsStay(para(now), widgets, s)).toBe(stays);
  });
  it('line starts move with the text after the edit and are lost inside it', () => {
    const span = { start: 10, endOld: 14, endNow: 12 };
    expect([5, 10, 12, 14, 20].map((o) => mapLineStart(o, span))).toEqual([5, 10, null, 12, 18]);
    expect(mapLineStart(7, null)).toBe(7);
  });
});

describe('a decoration set changed where its records changed', () => {
  const p = (t: string) => schema.node('paragraph', null, [schema.text(t)]);
  const cell = (t: string) => schema.node('table_cell', null, [p(t)]);
  const row = (r: number) => schema.node('table_row', null, [cell(`r${r}a`), cell(`r${r}b`)]);
  const doc0 = schema.node('doc', null, [p('a'.repeat(30)), schema.node('table', null, [0, 1, 2, 3].map(row)), p('b'.repeat(30)), p('c'.repeat(30))]);
  // Positions: paragraph 0..32, table 32.., its rows and cells.
  const starts: number[] = [];
  doc0.forEach((_n, off) => starts.push(off));
  const rows: [number, number][] = [];
  doc0.child(1).forEach((r, off) => rows.push([starts[1] + 1 + off, r.nodeSize]));
  const cellAt = (r: number, c: number) => rows[r][0] + 1 + c * doc0.child(1).child(r).child(0).nodeSize;
  const cellSize = doc0.child(1).child(0).child(0).nodeSize;
  const specsA: DecoSpec[] = [
    { kind: 'widget', pos: 10, mt: 40.5 },
    { kind: 'node', from: rows[2][0], to: rows[2][0] + rows[2][1], cls: ['pg-brk-row'], props: [['transform', 'translateY(30px)']] },
    { kind: 'node', from: rows[3][0], to: rows[3][0] + rows[3][1], cls: ['pg-brk-row'], props: [['transform', 'translateY(30px)']] },
    { kind: 'node', from: cellAt(0, 0), to: cellAt(0, 0) + cellSize, cls: ['pg-brk-cell', 'pg-nr'], props: [] },
    { kind: 'node', from: starts[1], to: starts[2], cls: ['pg-brk-table'], props: [['--pg-mb', '38px']] },
    { kind: 'node', from: starts[3], to: starts[3] + doc0.child(3).nodeSize, cls: ['pg-brk'], props: [['--pg-mt', '12px']] },
  ];
  // Decorations as the view sees them: place, attributes and what they draw.
  const flat = (set: DecorationSet) =>
    set
      .find()
      .map((d) => JSON.stringify([d.from, d.to, (d as unknown as { type: { attrs?: unknown } }).type.attrs ?? null, (d.spec as { pgBody?: string }).pgBody, (d.spec as { pgMt?: number }).pgMt ?? null]))
      .sort();

  it('equals a set built afresh, after an edit mapped the old one, and shares what did not change', () => {
    const setA = buildDecorationSet(doc0, specsA);
    // A letter typed into the first cell of row 1 moves everything after it by one.
    const at = cellAt(1, 0) + 2;
    const tr = EditorState.create({ schema, doc: doc0 }).tr.insertText('x', at);
    const doc1 = tr.doc;
    const mapped = setA.map(tr.mapping, doc1);
    const moved = mapSpecs(specsA, tr.mapping);
    const cases: [string, DecoSpec[]][] = [
      ['nothing changed', moved],
      ['a row no longer moves, the next one moves further, a widget margin changes',
        [
          { kind: 'widget', pos: 10, mt: 40.515625 },
          moved[2].kind === 'node' ? { ...moved[2], props: [['transform', 'translateY(54px)']] } : moved[2],
          moved[3],
          moved[4].kind === 'node' ? { ...moved[4], props: [['--pg-mb', '62px']] } : moved[4],
          moved[5],
        ]],
      ['a table stops breaking', [moved[0], moved[5]]],
      ['records past the document are dropped', [...moved, { kind: 'widget', pos: doc1.content.size + 5, mt: 3 }]],
    ];
    for (const [name, specs] of cases) {
      const fresh = flat(buildDecorationSet(doc1, specs));
      const change = updateDecorationSet(mapped, doc1, specs);
      expect(flat(change.set), name).toEqual(fresh);
      expect(change.removed, `${name}: changed in place`).not.toBeNull();
      // The same from the records the mapped set was made of, without reading the set.
      const byRecords = updateDecorationSet(mapped, doc1, specs, undefined, moved);
      expect(flat(byRecords.set), `${name}, by records`).toEqual(fresh);
      expect(byRecords.removed, `${name}: by records, in place`).not.toBeNull();
    }
    expect(updateDecorationSet(mapped, doc1, moved, undefined, moved).set).toBe(mapped);
    // Untouched blocks keep their part of the tree as it was.
    const same = updateDecorationSet(mapped, doc1, moved);
    expect(same.set).toBe(mapped);
    const partly = updateDecorationSet(mapped, doc1, cases[1][1]);
    expect(partly.set.forChild(doc1.child(0).nodeSize, doc1.child(1))).not.toBe(mapped.forChild(doc1.child(0).nodeSize, doc1.child(1)));
    expect(tablesSwitched(mapped, updateDecorationSet(mapped, doc1, cases[2][1]))).toEqual(new Set([starts[1]]));
    expect(tablesSwitched(mapped, partly)).toEqual(new Set());
  });

  it('a set carrying the check\'s fixes, or changing much, is built afresh', () => {
    const setA = buildDecorationSet(doc0, specsA);
    const fixes = [{ pos: starts[2], add: 20, gap: 8 }];
    const folded = foldFixes(specsA, fixes, (pos) => doc0.nodeAt(pos)?.nodeSize ?? null);
    const change = updateDecorationSet(setA, doc0, folded, { planSpecs: specsA, fixes });
    expect(change.removed).toBeNull();
    expect(flat(change.set)).toEqual(flat(buildDecorationSet(doc0, folded, { planSpecs: specsA, fixes })));
    const many: DecoSpec[] = Array.from({ length: 300 }, (_, i) => ({ kind: 'widget', pos: 2 + (i % 25), mt: i }));
    expect(updateDecorationSet(setA, doc0, many).removed).toBeNull();
  });
});

describe('pushes on the layout grid', () => {
  it('every margin, shift and widget of a plan from off-grid readings lies on 1/64 px, and lands each piece at its page top', () => {
    nextPos = 0;
    // Readings off the grid: a block at 900.3, lines at 20.1 px, a table at rows of 30.07 px.
    const p0 = para(0.3, 47, { lines: Array.from({ length: 47 }, (_, i) => ({ pos: 1 + i * 10, top: i * 20.1, height: 20.1 })), height: 47 * 20.1 });
    const blocks = [p0, whole('image', 960.2, 200), table(1170.7, 60, 30.07)];
    const plan = planPages(blocks, A4);
    const onGrid = (v: number) => Number.isInteger(v * 64);
    const pushes = [...plan.blockBreaks.map((b) => b.mt), ...plan.lineBreaks.map((l) => l.mt), ...plan.rowShifts.map((r) => r.shift), ...plan.tableMargins.map((t) => t.shift)];
    expect(plan.lineBreaks.length && plan.rowShifts.length).toBeTruthy();
    for (const v of pushes) expect(onGrid(v), String(v)).toBe(true);
    for (const s of specsFromPlan(plan)) {
      if (s.kind === 'widget') expect(onGrid(s.mt)).toBe(true);
      else for (const [, v] of s.props) for (const n of v.match(/[\d.]+(?=px)/g) ?? []) expect(onGrid(Number(n)), v).toBe(true);
    }
    // The line after the break lands within half a grid step of the page top.
    const l = plan.lineBreaks[0];
    expect(Math.abs(l.landY - l.page * 1157)).toBeLessThanOrEqual(1 / 128);
  });
});

describe('natural lines from lines as shown', () => {
  const L = (pos: number, top: number, height: number) => ({ pos, top, height });
  const cases: [string, ReturnType<typeof L>[], number[], number[], ReturnType<typeof L>[] | null][] = [
    ['no widget', [L(1, 0, 20), L(11, 20, 20)], [], [], [L(1, 0, 20), L(11, 20, 20)]],
    ['a widget pushes its line and every later one', [L(1, 0, 20), L(11, 20, 257.5), L(21, 277.5, 20), L(31, 297.5, 20)], [20], [237.5], [L(1, 0, 20), L(11, 20, 20), L(21, 40, 20), L(31, 60, 20)]],
    ['two widgets add up, in any order', [L(1, 0, 120), L(11, 120, 20), L(21, 140, 70), L(31, 210, 24)], [30, 10], [50, 100], [L(1, 0, 20), L(11, 20, 20), L(21, 40, 20), L(31, 60, 24)]],
    ['a widget that starts no line as shown', [L(1, 0, 20), L(11, 20, 20)], [15], [30], null],
  ];
  it.each(cases)('%s', (_name, shown, widgets, mts, want) => {
    expect(lessWidgets(shown, widgets, mts)).toEqual(want);
  });
});

describe('blocks without tabs', () => {
  const { nodes } = schema;
  const p = (...content: PMNode[]) => nodes.paragraph.create(null, content);
  const t = (text: string) => schema.text(text);
  const toc = (label: string) => nodes.tocLink.create({ target: 'h1', label, page: '3', level: 1 });
  const cases: [string, PMNode, boolean][] = [
    ['plain words', p(t('two  spaces, a trailing one ')), true],
    ['an empty paragraph', p(), true],
    ['a tab in the text', p(t('name\tvalue')), false],
    ['a tab after a hard break', p(t('a'), nodes.hard_break.create(), t('\tb')), false],
    ['a heading', nodes.heading.create({ level: 1 }, [t('Title')]), true],
    ['a contents entry whose label holds a tab', p(toc('1.\tIntroduction')), false],
    ['a contents entry without one', p(toc('Introduction')), true],
    ['a tab in a table cell', nodes.table.create(null, [nodes.table_row.create(null, [nodes.table_cell.create(null, [p(t('x\ty'))])])]), false],
  ];
  it.each(cases)('%s', (_name, node, free) => {
    expect(tabFree(node)).toBe(free);
  });

  it('the class follows the node: drawn, kept, and taken off when a tab comes in', () => {
    const el = document.createElement('p');
    el.className = 'pg-brk';
    drawTabFree(el, p(t('words')));
    expect([...el.classList]).toEqual(['pg-brk', TAB_FREE_CLASS]);
    drawTabFree(el, p(t('more words')));
    expect([...el.classList]).toEqual(['pg-brk', TAB_FREE_CLASS]);
    drawTabFree(el, p(t('a\tb')));
    expect([...el.classList]).toEqual(['pg-brk']);
  });
});
