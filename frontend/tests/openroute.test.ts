import { describe, expect, it } from 'vitest';
import { decideOpen, rawBlocksToSlides, tablesToSheets } from '../src/lib/openroute';
import type { Document } from '../src/types/document';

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

  it('gives a spreadsheet one empty Sheet1 without tables and a deck an empty list without slides', () => {
    expect(decideOpen('a.xlsx', { blocks: [] }).sheets).toEqual([{ name: 'Sheet1', cells: {} }]);
    expect(decideOpen('a.xlsx', null).sheets).toEqual([{ name: 'Sheet1', cells: {} }]);
    expect(decideOpen('a.pptx', { blocks: [] }).slides).toEqual([]);
    expect(decideOpen('a.xlsx', tableDoc).sheets?.map((s) => s.name)).toEqual(['People', 'Sheet2']);
  });
});

describe('tablesToSheets', () => {
  it('keys cells r-c, keeps header cells and the first run style', () => {
    expect(tablesToSheets(tableDoc)).toEqual([
      { name: 'People', cells: { '0-0': { value: 'Name', bold: true, color: '#ff0000' }, '1-0': { value: 'ab' } } },
      { name: 'Sheet2', cells: { '0-0': { value: '', bold: true } } },
    ]);
    expect(tablesToSheets({ blocks: [{ inline: [] }] })).toBeNull();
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
});
