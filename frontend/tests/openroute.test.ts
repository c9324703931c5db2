import { describe, expect, it, vi } from 'vitest';
import { decideOpen, rawBlocksToSlides, tablesToSheets } from '../src/lib/openroute';
import type { Document } from '../src/types/document';
import { openedWorkbook } from '../src/shell/openWorkbook';

const openedSheets = openedWorkbook;

const tableDoc: Document = {
  blocks: [
    { type: 'paragraph', inline: [{ content: 'x' }] },
    { rows: [[{ inline: [{ content: 'Name', bold: true, color: '#ff0000' }], isHeader: true }, { inline: [] }], [{ inline: [{ text: 'a' }, { content: 'b' }] }]], style: 'People' },
    { type: 'table', rows: [[{ inline: [], isHeader: true }]] },
  ],
};
const slideDoc: Document = {
  blocks: [
    { type: 'heading', inline: [{ content: 'T' }] },
    { kind: 'slide', data: { title: 'One', bullets: ['a', 'b'], shapes: [{ kind: 'text', x: '5', y: null, cx: 10, cy: 2, bold: 0, paras: [{ runs: [{ text: 'hi', bold: 1 }] }] }], masterShapes: [{ kind: 'rect', x: 1, y: 2, cx: 3, cy: 4 }], pageW: 100, bg: 7 } },
    { kind: 'slide', data: {} },
  ],
};

describe('decideOpen', () => {
  it.each([
    ['a.xlsx', 'spreadsheet'], ['B.XLS', 'spreadsheet'], ['c.Csv', 'spreadsheet'],
    ['d.pptx', 'slide'], ['e.PPT', 'slide'], ['f.ppsx', 'slide'], ['g.pps', 'slide'], ['h.potx', 'slide'], ['i.pot', 'slide'], ['j.pptm', 'slide'], ['k.PPSM', 'slide'],
    ['l.md', 'markdown'], ['m.MARKDOWN', 'markdown'], ['n.mdx', 'markdown'],
    ['o.html', 'html'], ['p.HTM', 'html'],
    ['q.pdf', 'pdf'], ['Q.PDF', 'pdf'],
    ['r.docx', 'document'], ['s.doc', 'document'], ['t.tsv', 'document'], ['u.rtf', 'document'], ['v.txt', 'document'], ['noext', 'document'], ['', 'document'],
  ])('%s → %s', (path, tab) => {
    expect(decideOpen(path, { blocks: [] }).tab).toBe(tab);
  });

  it('gives a deck an empty list without slides', () => {
    expect(decideOpen('a.pptx', { blocks: [] }).slides).toEqual([]);
  });
});

describe('openedSheets', () => {
  it('gives a spreadsheet its tables, or one empty Sheet1 without tables, when no reader gives sheets', async () => {
    expect((await openedSheets('a.xlsx', { blocks: [] }, null)).sheets).toEqual([{ name: 'Sheet1', cells: {} }]);
    expect((await openedSheets('a.xlsx', null, null)).sheets).toEqual([{ name: 'Sheet1', cells: {} }]);
    expect((await openedSheets('a.xlsx', tableDoc, null)).sheets.map((s) => s.name)).toEqual(['People', 'Sheet2']);
  });

  it("takes the reader's sheets without reading the tables, and the tables only when the reader gives none", async () => {
    const read = { n: 0 };
    const counted = {
      get blocks() {
        read.n++;
        return tableDoc.blocks;
      },
    } as Document;
    const reader = (answer: string | Error) => () => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer));
    const own = [{ name: 'Own', cells: { '0-0': { value: 1 } } }];
    expect(await openedSheets('B.XLSX', counted, reader(JSON.stringify({ sheets: own })))).toEqual({ sheets: own, rest: {}, unkept: [], cutTables: false });
    expect((await openedSheets('b.xls', counted, reader(JSON.stringify({ sheets: own })))).sheets).toEqual(own);
    expect(read.n).toBe(0);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    // path, answer, whether the tabs' sheets are an .xlsx's cut tables
    for (const [path, answer, cut] of [
      ['b.xlsx', '{"sheets":[]}', false], ['b.xlsx', '{}', true], ['b.xlsx', 'not json', true], ['b.xlsx', new Error('down'), true],
      ['b.xls', new Error('not a zip archive'), false], ['b.csv', JSON.stringify({ sheets: own }), false],
    ] as const) {
      const book = await openedSheets(path, counted, reader(answer));
      expect(book.sheets.map((s) => s.name), `${path} ${String(answer)}`).toEqual(['People', 'Sheet2']);
      expect(book.cutTables, `${path} ${String(answer)}`).toBe(cut);
    }
    warn.mockRestore();
  });

  it("hands on the reader's list of what a save cannot keep", async () => {
    const own = [{ name: 'Own', cells: {} }];
    const answer = JSON.stringify({ sheets: own, unkept: ['charts (4) are not kept', 7, '', 'tables (4) are not kept'] });
    expect((await openedSheets('b.xlsx', null, () => Promise.resolve(answer))).unkept).toEqual(['charts (4) are not kept', 'tables (4) are not kept']);
  });

  it('keeps every root key of the read beside the sheets', async () => {
    const own = [{ name: 'Own', cells: {} }];
    const answer = JSON.stringify({ sheets: own, names: [{ name: 'Rate', formula: 'Sheet1!$A$1' }], unkept: ['charts (4) are not kept'] });
    expect((await openedSheets('b.xlsx', null, () => Promise.resolve(answer))).rest).toEqual({ names: [{ name: 'Rate', formula: 'Sheet1!$A$1' }], unkept: ['charts (4) are not kept'] });
  });
});

describe('tablesToSheets', () => {
  it('keys cells r-c and takes the first run style, bold from the run alone', () => {
    expect(tablesToSheets(tableDoc)).toEqual([
      { name: 'People', cells: { '0-0': { value: 'Name', bold: true, color: '#ff0000' }, '1-0': { value: 'ab' } } },
      { name: 'Sheet2', cells: {} },
    ]);
    expect(tablesToSheets({ blocks: [{ inline: [] }] })).toBeNull();
  });

  it('carries formulas, merged areas and the number format and stored value of each cell', () => {
    const doc: Document = {
      blocks: [{
        style: 'Legacy',
        rows: [
          [{ inline: [{ content: 'Total' }], isHeader: true, colSpan: 2 }, { inline: [], isHeader: true }, { inline: [], isHeader: true, formula: 'A2=1' }],
          [{ inline: [{ content: '1.50', bold: true }], formula: 'SUM(B3:B4)', fmt: '0.00' }, { inline: [{ content: 'Aug 20, 2013' }], fmt: 'mmm d, yyyy', stored: '41506', storedType: 'n' }, { inline: [{ content: ' 6,960 ' }], fmtCode: '_(* #,##0_)', stored: '6959.8', storedType: 'n' }],
          [{ inline: [{ content: 'x' }], rowSpan: 2 }, { inline: [{ content: 'TRUE' }], formula: 'B2>0', stored: '1', storedType: 'b' }],
          [{ inline: [] }],
        ],
      }],
    };
    expect(tablesToSheets(doc)).toEqual([{
      name: 'Legacy',
      cells: {
        '0-0': { value: 'Total', mergeRange: { rowSpan: 1, colSpan: 2 } },
        '0-1': { hiddenBy: '0-0' },
        '0-2': { value: '', formula: 'A2=1' },
        '1-0': { value: '1.50', formula: 'SUM(B3:B4)', bold: true, fmt: '0.00' },
        '1-1': { value: 'Aug 20, 2013', fmt: 'mmm d, yyyy', stored: '41506', storedType: 'n' },
        '1-2': { value: ' 6,960 ', fmtCode: '_(* #,##0_)', stored: '6959.8', storedType: 'n' },
        '2-0': { value: 'x', mergeRange: { rowSpan: 2, colSpan: 1 } },
        '2-1': { value: 'TRUE', formula: 'B2>0', stored: '1', storedType: 'b' },
        '3-0': { hiddenBy: '2-0' },
      },
    }]);
  });
});

describe('rawBlocksToSlides', () => {
  it('converts slide blocks key by key and keeps the master on the first slide', () => {
    const slides = rawBlocksToSlides(slideDoc)!;
    expect(slides).toHaveLength(2);
    expect(slides[0]).toMatchObject({ title: 'One', content: 'a\nb', notes: '', pageW: 100 });
    expect(slides[0].bg).toBeUndefined();
    expect(slides[0].shapes![0]).toMatchObject({ kind: 'text', x: 5, y: 0, cx: 10, cy: 2, bold: false, paras: [{ runs: [{ text: 'hi', bold: true, italic: false, underline: false }] }] });
    expect(slides[0].masterShapes).toEqual([expect.objectContaining({ kind: 'rect', x: 1, y: 2, cx: 3, cy: 4 })]);
    expect(slides[1]).toEqual({ title: '', content: '', notes: '', shapes: [] });
    expect(rawBlocksToSlides({ blocks: [{ kind: 'slide' }] })).toBeNull();
  });

  const one = (data: Record<string, unknown>) => rawBlocksToSlides({ blocks: [{ kind: 'slide', data }] })![0];
  const shape = (entry: Record<string, unknown>) => one({ shapes: [entry] }).shapes![0];

  it('reads a title and bullets into title and content, with nothing else', () => {
    expect(one({ title: 'T', bullets: ['A', 'B'] })).toEqual({ title: 'T', content: 'A\nB', notes: '', shapes: [] });
    expect(one({ bullets: null, shapes: null })).toEqual({ title: '', content: '', notes: '', shapes: [] });
  });

  it.each([
    ['x as a text of digits', { kind: 'text', x: '914400' }, { x: 914400 }],
    ['x as a text of letters', { kind: 'text', x: 'abc' }, { x: 0 }],
    ['x missing', { kind: 'text' }, { x: 0 }],
    ['bold missing', { kind: 'text' }, { bold: false }],
    ['bold 1', { kind: 'text', bold: 1 }, { bold: true }],
    ['a paragraph without runs', { kind: 'text', paras: [{ runs: null, align: 'c' }] }, { paras: [{ align: 'c', runs: [] }] }],
  ] as const)('shape: %s', (_name, entry, want) => {
    expect(shape(entry as Record<string, unknown>)).toMatchObject(want);
  });

  it.each([
    ['hidden true', { hidden: true }, { hidden: true }],
    ['hidden as a text', { hidden: 'yes' }, {}],
    ['a gradient of two stops', { bgGradient: { angle: 90, stops: [{ pos: 0, color: '#0B1120' }, { pos: 100, color: '#6366F1' }] } },
      { bgGradient: { angle: 90, stops: [{ pos: 0, color: '#0B1120' }, { pos: 100, color: '#6366F1' }] } }],
    ['a gradient with a stop out of range and one without a colour', { bgGradient: { stops: [{ pos: -5, color: '#000000' }, { pos: 40 }, { pos: 130, color: '#ffffff' }] } },
      { bgGradient: { angle: 0, stops: [{ pos: 0, color: '#000000' }, { pos: 100, color: '#ffffff' }] } }],
    ['a gradient of one usable stop', { bgGradient: { angle: 0, stops: [{ pos: 0, color: '#000000' }, { pos: 100, color: 'red' }] } }, {}],
  ] as const)('slide: %s', (_name, data, want) => {
    const got = one(data as Record<string, unknown>);
    expect({ hidden: got.hidden, bgGradient: got.bgGradient }).toEqual({ hidden: undefined, bgGradient: undefined, ...want });
  });

  it('leaves paras out of a shape without them, and keeps transitions only as text', () => {
    expect('paras' in shape({ kind: 'text' })).toBe(false);
    expect(one({ transition: '' }).transition).toBe('');
    expect('transition' in one({ transition: 3 })).toBe(false);
  });

  it('carries the master without its placeholders and without pictures that have no picture', () => {
    const master = [
      { kind: 'text', ph: 'title', text: 'Click to edit the title text format', x: 0, y: 0, cx: 1, cy: 1 },
      { kind: 'text', ph: 'body', text: 'Click to edit the text formats', x: 0, y: 0, cx: 1, cy: 1 },
      { kind: 'pic', x: 0, y: 0, cx: 1, cy: 1 },
      { kind: 'pic', img: 'data:image/png;base64,AAAA', x: 1, y: 1, cx: 1, cy: 1 },
      { kind: 'text', text: 'Company name', x: 2, y: 2, cx: 1, cy: 1 },
      { kind: 'rect', ph: '', x: 3, y: 3, cx: 1, cy: 1 },
    ];
    const slides = rawBlocksToSlides({ blocks: [
      { kind: 'slide', data: { title: 'a', masterShapes: master } },
      { kind: 'slide', data: { title: 'b', masterShapes: master } },
    ] })!;
    expect(slides[0].masterShapes!.map((s) => [s.kind, s.x])).toEqual([['pic', 1], ['text', 2], ['rect', 3]]);
    expect(slides[1].masterShapes).toBeUndefined();
    const onlyPrompts = rawBlocksToSlides({ blocks: [{ kind: 'slide', data: { masterShapes: master.slice(0, 3) } }] })!;
    expect(onlyPrompts[0].masterShapes).toBeUndefined();
  });
});
