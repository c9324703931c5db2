import { describe, expect, it, vi } from 'vitest';
import { decideOpen, rawBlocksToSlides, tablesToSheets } from '../src/lib/openroute';
import type { Document } from '../src/types/document';
import { openedSheets } from '../src/shell/openWorkbook';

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
    expect(await openedSheets('B.XLSX', counted, reader(JSON.stringify({ sheets: own })))).toEqual({ sheets: own, unkept: [], cutTables: false });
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
});
