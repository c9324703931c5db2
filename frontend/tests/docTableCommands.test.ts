import { describe, expect, it } from 'vitest';
import { EditorState, TextSelection, type Transaction } from 'prosemirror-state';
import { CellSelection, TableMap } from 'prosemirror-tables';
import type { Node as PMNode } from 'prosemirror-model';
import { schema } from '../src/editors/document/schema';
import {
  addColumnAfter,
  addRowAfter,
  alignTable,
  deleteColumn,
  deleteRow,
  fitColumnWidths,
  insertTable,
  mergeCells,
  moveRows,
  movedRowOrder,
  setCellAlign,
  setCellBorders,
  setCellVAlign,
  splitCell,
  type TableCommand,
} from '../src/editors/document/tables/commands';

type CellSpec = string | { t: string; cs?: number; rs?: number; w?: number[] };

const para = (t: string) => schema.nodes.paragraph.create(null, t ? schema.text(t) : undefined);

/** A table from rows of cell specs, each row with a distinct height, followed by a paragraph. */
function docOf(rows: CellSpec[][], heights = rows.map((_, i) => 30 + i)): PMNode {
  const table = schema.nodes.table.create(
    null,
    rows.map((cells, r) =>
      schema.nodes.table_row.create(
        { height: heights[r] },
        cells.map((c) => {
          const s = typeof c === 'string' ? { t: c } : c;
          return schema.nodes.table_cell.create({ colspan: s.cs ?? 1, rowspan: s.rs ?? 1, colwidth: s.w ?? null }, para(s.t));
        }),
      ),
    ),
  );
  return schema.nodes.doc.create(null, [table, para('')]);
}

const tableOf = (doc: PMNode) => doc.firstChild!;
const mapOf = (doc: PMNode) => TableMap.get(tableOf(doc));

/** Document position of the cell covering a grid place. */
function cellPos(doc: PMNode, row: number, col: number): number {
  const map = mapOf(doc);
  return 1 + map.map[row * map.width + col];
}

function cursorAt(doc: PMNode, row: number, col: number): EditorState {
  const state = EditorState.create({ doc });
  return state.apply(state.tr.setSelection(TextSelection.create(doc, cellPos(doc, row, col) + 2)));
}

function cellsBetween(doc: PMNode, a: [number, number], b: [number, number]): EditorState {
  const state = EditorState.create({ doc });
  return state.apply(state.tr.setSelection(CellSelection.create(doc, cellPos(doc, ...a), cellPos(doc, ...b))));
}

function run(state: EditorState, cmd: TableCommand): { ok: boolean; doc: PMNode; state: EditorState } {
  let tr: Transaction | null = null;
  const ok = cmd(state, (t) => (tr = t));
  const next = tr ? state.apply(tr) : state;
  return { ok, doc: next.doc, state: next };
}

/** Row texts: each row's cells as "text/rowspan×colspan". */
function shape(doc: PMNode): string[][] {
  const out: string[][] = [];
  tableOf(doc).forEach((row) => {
    const cells: string[] = [];
    row.forEach((c) => cells.push(`${c.textContent}/${c.attrs.rowspan}x${c.attrs.colspan}`));
    out.push(cells);
  });
  return out;
}

const heights = (doc: PMNode) => {
  const hs: number[] = [];
  tableOf(doc).forEach((r) => hs.push(r.attrs.height));
  return hs;
};

// 4 rows × 3 columns, as plain and as two merged shapes.
const TABLES: Record<string, CellSpec[][]> = {
  plain: [
    ['a', 'b', 'c'],
    ['d', 'e', 'f'],
    ['g', 'h', 'i'],
    ['j', 'k', 'l'],
  ],
  'row span in a middle column': [
    ['a', { t: 'b', rs: 2 }, 'c'],
    ['d', 'f'],
    ['g', 'h', 'i'],
    ['j', 'k', 'l'],
  ],
  'column span in the first row': [
    [{ t: 'a', cs: 2 }, 'c'],
    ['d', 'e', 'f'],
    ['g', 'h', 'i'],
    ['j', 'k', 'l'],
  ],
};

const CASES: { name: string; state: (doc: PMNode) => EditorState; cmd: TableCommand; rows: number; cols: number }[] = [
  { name: 'merge a 2 × 2 rectangle in rows 2-3', state: (d) => cellsBetween(d, [1, 0], [2, 1]), cmd: mergeCells, rows: 4, cols: 3 },
  { name: 'merge two columns down to the last row', state: (d) => cellsBetween(d, [1, 1], [3, 2]), cmd: mergeCells, rows: 4, cols: 3 },
  { name: 'add row after the second row', state: (d) => cursorAt(d, 1, 0), cmd: addRowAfter, rows: 5, cols: 3 },
  { name: 'add row from the middle column', state: (d) => cursorAt(d, 0, 1), cmd: addRowAfter, rows: 5, cols: 3 },
  { name: 'add column after the second cell', state: (d) => cursorAt(d, 1, 1), cmd: addColumnAfter, rows: 4, cols: 4 },
  { name: 'add column after the first cell', state: (d) => cursorAt(d, 2, 0), cmd: addColumnAfter, rows: 4, cols: 4 },
  { name: 'delete the first row', state: (d) => cursorAt(d, 0, 2), cmd: deleteRow, rows: 3, cols: 3 },
  { name: 'delete the second row', state: (d) => cursorAt(d, 1, 0), cmd: deleteRow, rows: 3, cols: 3 },
  { name: 'delete the first column', state: (d) => cursorAt(d, 2, 0), cmd: deleteColumn, rows: 4, cols: 2 },
  { name: 'delete the middle column', state: (d) => cursorAt(d, 2, 1), cmd: deleteColumn, rows: 4, cols: 2 },
];

describe('table commands keep every table rectangular', () => {
  for (const [tname, spec] of Object.entries(TABLES)) {
    describe(tname, () => {
      for (const c of CASES) {
        it(c.name, () => {
          const doc = docOf(spec);
          const before = heights(doc);
          const r = run(c.state(doc), c.cmd);
          expect(r.ok).toBe(true);
          const map = mapOf(r.doc);
          expect(map.problems ?? null).toBeNull();
          expect([map.height, map.width]).toEqual([c.rows, c.cols]);
          // Every old row keeps its height; rows a command adds start at 0.
          for (const h of heights(r.doc)) expect(h === 0 || before.includes(h)).toBe(true);
          tableOf(r.doc).forEach((row) => expect(row.childCount).toBeGreaterThan(0));
        });
      }
      it('split after merge restores the grid', () => {
        const merged = run(cellsBetween(docOf(spec), [1, 0], [2, 1]), mergeCells);
        const split = run(cursorAt(merged.doc, 1, 0), splitCell);
        expect(split.ok).toBe(true);
        const map = mapOf(split.doc);
        expect(map.problems ?? null).toBeNull();
        expect([map.height, map.width]).toEqual([4, 3]);
        expect(heights(split.doc)).toEqual([30, 31, 32, 33]);
      });
    });
  }
});

describe('table command cases', () => {
  const plain = () => docOf(TABLES.plain);

  it('merging a 2 × 2 rectangle in rows 2 and 3 gathers the paragraphs in document order', () => {
    const doc = docOf([
      ['a', 'b', 'c'],
      ['first cell', 'second', 'f'],
      ['third', 'the fourth cell', 'i'],
    ]);
    const r = run(cellsBetween(doc, [1, 0], [2, 1]), mergeCells);
    const cell = tableOf(r.doc).child(1).child(0);
    expect([cell.attrs.rowspan, cell.attrs.colspan]).toEqual([2, 2]);
    const texts: string[] = [];
    cell.forEach((p) => texts.push(p.textContent));
    expect(texts).toEqual(['first cell', 'second', 'third', 'the fourth cell']);
    expect(shape(r.doc)[2]).toEqual(['i/1x1']);
  });

  it('merging every cell of the rows below drops them and shortens the span', () => {
    const r = run(cellsBetween(docOf([['a', 'b'], ['c', 'd']], [40, 50]), [0, 0], [1, 1]), mergeCells);
    expect(shape(r.doc)).toEqual([['abcd/1x2']]);
    expect(heights(r.doc)).toEqual([40]);
  });

  it('merging keeps the widths of the covered columns', () => {
    const doc = docOf([
      [{ t: 'a', w: [100] }, { t: 'b', w: [120] }],
      ['c', 'd'],
    ]);
    const r = run(cellsBetween(doc, [0, 0], [0, 1]), mergeCells);
    expect(tableOf(r.doc).child(0).child(0).attrs.colwidth).toEqual([100, 120]);
  });

  it('refuses to merge a single slot or a single spanning cell', () => {
    expect(run(cursorAt(plain(), 1, 1), mergeCells).ok).toBe(false);
    const spanned = docOf(TABLES['column span in the first row']);
    expect(run(cellsBetween(spanned, [0, 0], [0, 1]), mergeCells).ok).toBe(false);
  });

  it('splitting a cell spanning two rows and columns in row 2 leaves pieces in rows 2 and 3', () => {
    const doc = docOf([
      ['a', 'b', 'c'],
      [{ t: 'X', rs: 2, cs: 2 }, 'f'],
      ['i'],
    ]);
    const r = run(cursorAt(doc, 1, 0), splitCell);
    expect(r.ok).toBe(true);
    expect(shape(r.doc)).toEqual([
      ['a/1x1', 'b/1x1', 'c/1x1'],
      ['X/1x1', '/1x1', 'f/1x1'],
      ['/1x1', '/1x1', 'i/1x1'],
    ]);
    expect(run(cursorAt(doc, 0, 0), splitCell).ok).toBe(false);
  });

  it('adds a column in third place with a header cell in the first row', () => {
    const doc = docOf([
      ['a', 'b', 'c'],
      ['d', 'e', 'f'],
      ['g', 'h', 'i'],
    ]);
    const r = run(cursorAt(doc, 0, 1), addColumnAfter);
    const table = tableOf(r.doc);
    table.forEach((row, _, i) => {
      expect(row.childCount).toBe(4);
      expect(row.child(2).textContent).toBe('');
      expect(row.child(2).attrs.isHeader).toBe(i === 0);
    });
  });

  it('deleting the first column removes the first cell of every row', () => {
    const r = run(cursorAt(plain(), 0, 0), deleteColumn);
    expect(shape(r.doc).map((row) => row.map((c) => c[0]).join(''))).toEqual(['bc', 'ef', 'hi', 'kl']);
  });

  it('refuses to delete the only row or the only column', () => {
    expect(run(cursorAt(docOf([['a', 'b']]), 0, 0), deleteRow).ok).toBe(false);
    expect(run(cursorAt(docOf([['a'], ['b']]), 0, 0), deleteColumn).ok).toBe(false);
  });

  it('every command refuses outside a table', () => {
    const doc = docOf(TABLES.plain);
    const outside = EditorState.create({ doc }).apply(
      EditorState.create({ doc }).tr.setSelection(TextSelection.create(doc, doc.content.size - 1)),
    );
    for (const cmd of [mergeCells, splitCell, addRowAfter, addColumnAfter, deleteRow, deleteColumn, setCellAlign('left'), setCellVAlign('top'), setCellBorders('all'), alignTable('center')]) {
      const r = run(outside, cmd);
      expect(r.ok).toBe(false);
      expect(r.doc.eq(doc)).toBe(true);
    }
  });
});

describe('border presets', () => {
  const borders = (doc: PMNode) => {
    const out: string[] = [];
    tableOf(doc).forEach((row) => row.forEach((c) => out.push(c.attrs.borders || '')));
    return out;
  };
  const grid = () =>
    docOf([
      ['a', 'b', 'c'],
      ['d', 'e', 'f'],
      ['g', 'h', 'i'],
    ]);

  it.each([
    ['all', '1111'],
    ['none', '0000'],
    ['outer', '1111'],
  ])('%s on every cell gives %s', (preset, code) => {
    const r = run(cellsBetween(grid(), [0, 0], [2, 2]), setCellBorders(preset));
    expect(borders(r.doc)).toEqual(new Array(9).fill(code));
  });

  it.each([
    ['outer', ['1001', '1000', '1100', '0001', '0000', '0100', '0011', '0010', '0110']],
    ['inner', ['0110', '0111', '0011', '1110', '1111', '1011', '1100', '1101', '1001']],
    ['innerH', ['0010', '0010', '0010', '1010', '1010', '1010', '1000', '1000', '1000']],
    ['innerV', ['0100', '0101', '0001', '0100', '0101', '0001', '0100', '0101', '0001']],
    ['top', ['1000', '1000', '1000', '0000', '0000', '0000', '0000', '0000', '0000']],
    ['bottom', ['0000', '0000', '0000', '0000', '0000', '0000', '0010', '0010', '0010']],
    ['left', ['0001', '0000', '0000', '0001', '0000', '0000', '0001', '0000', '0000']],
    ['right', ['0000', '0000', '0100', '0000', '0000', '0100', '0000', '0000', '0100']],
  ])('%s after none', (preset, codes) => {
    const cleared = run(cellsBetween(grid(), [0, 0], [2, 2]), setCellBorders('none'));
    const r = run(cellsBetween(cleared.doc, [0, 0], [2, 2]), setCellBorders(preset));
    expect(borders(r.doc)).toEqual(codes);
  });

  it('writes colour and width, leaves cells outside the rectangle, and ignores an unknown preset', () => {
    const r = run(cellsBetween(grid(), [0, 0], [0, 1]), setCellBorders('all', { color: '#ff0000', width: 1.5 }));
    const first = tableOf(r.doc).child(0);
    expect([first.child(0).attrs.borderColor, first.child(0).attrs.borderW, first.child(0).attrs.borders]).toEqual(['#ff0000', 1.5, '1111']);
    expect(first.child(2).attrs.borders).toBe('');
    const unknown = run(cursorAt(grid(), 0, 0), setCellBorders('zigzag'));
    expect(unknown.ok).toBe(false);
    expect(setCellBorders('zigzag')(cursorAt(grid(), 0, 0))).toBe(true);
  });
});

describe('alignment', () => {
  it('sets the cell alignment of the cursor cell and the vertical alignment of every selected cell', () => {
    const doc = docOf(TABLES.plain);
    expect(tableOf(run(cursorAt(doc, 1, 2), setCellAlign('center')).doc).child(1).child(2).attrs.align).toBe('center');
    const v = run(cellsBetween(doc, [0, 0], [1, 1]), setCellVAlign('middle')).doc;
    const va: string[] = [];
    tableOf(v).forEach((row) => row.forEach((c) => va.push(c.attrs.vAlign)));
    expect(va).toEqual(['middle', 'middle', '', 'middle', 'middle', '', '', '', '', '', '', '']);
  });

  it('aligns the table around the cursor', () => {
    const r = run(cursorAt(docOf(TABLES.plain), 2, 2), alignTable('right'));
    expect(tableOf(r.doc).attrs.align).toBe('right');
  });
});

describe('insertTable', () => {
  it('inserts a table with labelled header cells and puts the cursor in the first cell', () => {
    const state = EditorState.create({ doc: schema.nodes.doc.create(null, [para('before')]) });
    const r = run(state, insertTable(2, 3));
    let table: PMNode | null = null;
    r.doc.forEach((n) => {
      if (n.type.name === 'table') table = n;
    });
    expect(shape(r.doc.type.create(null, [table!]))).toEqual([
      ['列1/1x1', '列2/1x1', '列3/1x1'],
      ['/1x1', '/1x1', '/1x1'],
    ]);
    const t = table as unknown as PMNode;
    expect(t.child(0).child(0).attrs.isHeader).toBe(true);
    expect(t.child(1).child(0).attrs.isHeader).toBe(false);
    expect(r.state.selection.$from.parent.textContent).toBe('列1');
    expect(run(state, insertTable(0, 3)).ok).toBe(false);
  });
});

describe('row moves', () => {
  const five = () => docOf([['1'], ['2'], ['3'], ['4'], ['5']]);
  it('moves rows 2-3 to the end', () => {
    expect(movedRowOrder(5, 1, 2, 5)).toEqual([0, 3, 4, 1, 2]);
    const tr = moveRows(EditorState.create({ doc: five() }), 0, 1, 2, 5)!;
    expect(shape(tr.doc).map((r) => r[0][0]).join('')).toBe('14523');
  });
  it('refuses a drop inside or just after the range, a range of every row, and a cut through a span', () => {
    expect(movedRowOrder(5, 1, 2, 2)).toBeNull();
    expect(movedRowOrder(5, 1, 2, 3)).toBeNull();
    expect(movedRowOrder(5, 0, 4, 5)).toBeNull();
    const spanned = docOf([['a', { t: 'b', rs: 2 }], ['c'], ['d', 'e']]);
    expect(moveRows(EditorState.create({ doc: spanned }), 0, 0, 0, 3)).toBeNull();
    expect(moveRows(EditorState.create({ doc: spanned }), 0, 0, 1, 3)).not.toBeNull();
  });
});

describe('auto-fit widths', () => {
  it.each([
    ['window', [100, 100, 200], 554, null, [139, 139, 276]],
    ['window', [0, 0], 300, null, [0, 0]],
    ['content', [100, 100], 554, [60, 300], [60, 300]],
    ['content', [100, 100], 300, [200, 400], [100, 200]],
    ['content', [100, 100], 300, [200], [100, 100]],
    ['fixed', [100, 120], 554, null, [100, 120]],
  ])('%s on %j into %d', (mode, current, width, measured, expected) => {
    expect(fitColumnWidths(mode as string, current as number[], width as number, measured as number[] | null)).toEqual(expected);
  });
});
