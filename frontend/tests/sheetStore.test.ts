import { describe, expect, it } from 'vitest';
import type { CellMap, SheetData } from '../src/types/sheet';
import { WorkbookStore } from '../src/editors/spreadsheet/model/store';
import { gridKey, pageKey, type KeyInput } from '../src/editors/spreadsheet/keys';
import { cellsDigest } from '../src/lib/sheetDigest';
import { cellColumns, type CellColumns } from '../src/editors/spreadsheet/model/columns';
import { recalcSheet } from '../src/editors/spreadsheet/formula/recalc';
import { sheetsFingerprint } from '../src/shell/fingerprint';

const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({ key: k, ctrl: false, shift: false, alt: false, ...mods });
const type = (s: WorkbookStore, text: string, end = 'Enter') => {
  for (const ch of text) gridKey(s, key(ch));
  gridKey(s, key(end));
};
const make = (sheets?: SheetData[]) => new WorkbookStore({ title: 'Sheet 1', initialSheets: sheets });
const clone = (cells: CellMap) => JSON.parse(JSON.stringify(cells)) as CellMap;

describe('start-up', () => {
  it('starts with two sheets when none are given, and sizes the grid by the data', () => {
    expect(make().sheets.map((s) => s.name)).toEqual(['Sheet 1', 'Sheet2']);
    const s = make([{ name: 'A', cells: { '57-3': { value: 'x' } } }, { name: 'B', cells: {}, freeze: 'C3' }]);
    expect([s.rows, s.cols]).toEqual([60, 12]);
    expect(s.frozen).toBeNull();
    s.switchSheet(2);
    expect(s.frozen).toEqual({ r: 2, c: 2 });
  });

  it('hands back every sheet with the grid size', () => {
    const s = make([{ name: 'A', cells: { '0-0': { value: '1' } }, colWidths: { 1: 80, 2: 99 } }]);
    expect(s.snapshot()).toEqual([{ name: 'A', rows: 30, cols: 12, cells: { '0-0': { value: '1' } }, colWidths: { 2: 99 }, images: [] }]);
  });

  it('coalesces the hand-backs of one task', async () => {
    const s = make();
    const got: SheetData[][] = [];
    s.onSnapshot = (x) => got.push(x);
    s.setCell(0, 0, 'a');
    s.setCell(0, 1, 'b');
    expect(got).toHaveLength(0);
    await Promise.resolve();
    expect(got).toHaveLength(1);
    expect(got[0][0].cells['0-1']).toEqual({ value: 'b' });
  });
});

describe('editing and navigation', () => {
  it('types, commits with a move and keeps the formula of a file cell', () => {
    const s = make([{ name: 'A', cells: { '1-0': { value: '3', formula: 'SUM(A1:A1)' } } }]);
    type(s, 'hi');
    expect(s.cell(0, 0)).toEqual({ value: 'hi' });
    expect(s.active).toEqual({ r: 1, c: 0 });
    gridKey(s, key('F2'));
    expect(s.edit?.buf).toBe('=SUM(A1:A1)');
    gridKey(s, key('Escape'));
    expect(s.cell(1, 0).formula).toBe('SUM(A1:A1)');
    gridKey(s, key('ArrowDown'));
    type(s, '=1+2', 'Tab');
    expect(s.cell(2, 0)).toEqual({ value: '', formula: '=1+2' });
    expect(s.active).toEqual({ r: 2, c: 1 });
  });

  it('grows by blocks past the edge and stops at the caps', () => {
    const s = make();
    s.selectCell(29, 0);
    gridKey(s, key('ArrowDown'));
    expect([s.rows, s.active.r]).toEqual([50, 30]);
    s.rows = 3000;
    s.cols = 702;
    s.selectCell(2999, 701);
    gridKey(s, key('ArrowDown'));
    gridKey(s, key('ArrowRight'));
    expect([s.rows, s.cols, s.active.r, s.active.c]).toEqual([3000, 702, 2999, 701]);
    gridKey(s, key('PageUp'));
    expect(s.active.r).toBe(2979);
  });

  it('pastes 40 lines at row 25 into exactly 65 rows', () => {
    const s = make();
    s.selectCell(25, 0);
    expect(s.pasteText(Array.from({ length: 40 }, (_, i) => String(i)).join('\n'))).toBe(true);
    expect(s.rows).toBe(65);
    expect(s.mainRect()).toEqual({ r1: 25, c1: 0, r2: 64, c2: 0 });
  });

  it('steps over a merged area and into its anchor', () => {
    const s = make();
    s.mergeCells(1, 0, 2, 1);
    s.selectCell(0, 0);
    gridKey(s, key('ArrowDown'));
    expect(s.active).toEqual({ r: 1, c: 0 });
    gridKey(s, key('ArrowDown'));
    expect(s.active).toEqual({ r: 3, c: 0 });
    gridKey(s, key('ArrowUp'));
    expect(s.active).toEqual({ r: 1, c: 0 });
  });

  it('keys of the page: undo and redo, bold on every area, delete, find', () => {
    const s = make();
    s.setCell(0, 0, 'x');
    s.setCell(1, 1, 'y');
    s.selectCell(0, 0);
    s.commitSelection({ r1: 1, c1: 1, r2: 1, c2: 1, mode: 'cell' }, true);
    expect(pageKey(s, key('b', { ctrl: true }), false)).toBe('handled');
    expect([s.cell(0, 0).bold, s.cell(1, 1).bold]).toEqual([true, true]);
    expect(pageKey(s, key('Delete'), false)).toBe('handled');
    expect([s.cell(0, 0), s.cell(1, 1)]).toEqual([{ bold: true }, { bold: true }]);
    pageKey(s, key('z', { ctrl: true }), false);
    expect(s.cell(1, 1).value).toBe('y');
    pageKey(s, key('z', { ctrl: true, shift: true }), false);
    expect(s.cell(1, 1).value).toBeUndefined();
    expect(pageKey(s, key('z', { ctrl: true }), true)).toBe(false);
    expect(pageKey(s, key('c', { ctrl: true }), false)).toBe('copy');
    pageKey(s, key('f', { ctrl: true }), true);
    expect(s.find).toEqual({ find: '', replace: '' });
    expect(gridKey(s, key('Escape'))).toBe(false);
    pageKey(s, key('Escape'), false);
    expect(s.find).toBeNull();
    expect(gridKey(s, key('Escape'))).toBe(true);
    expect(s.sel.extras).toEqual([]);
  });

  it('stamps the date and the time', () => {
    const s = make();
    const now = () => new Date(2024, 2, 5, 9, 41);
    gridKey(s, key(';', { ctrl: true }), now);
    expect(s.activeText()).toBe('2024-03-05');
    gridKey(s, key(':', { ctrl: true, shift: true }), now);
    expect(s.activeText()).toBe('09:41');
  });
});

describe('hooks for the formula engine and the data tools', () => {
  it('recalculates after every change and on entering a sheet, outside the history', () => {
    const calls: (readonly string[] | null)[] = [];
    const stale: boolean[] = [];
    const s = new WorkbookStore({
      initialSheets: [{ name: 'A', cells: {} }, { name: 'B', cells: {} }],
      recalc: (cells, changed, opts) => {
        calls.push(changed);
        stale.push(!!opts?.stale);
        return [['0-1', { value: String(Number(cells['0-0']?.value ?? 0) * 2) }]];
      },
    });
    s.setCell(0, 0, '2');
    expect(s.cell(0, 1).value).toBe('4');
    s.setCell(0, 0, '5');
    expect(s.cell(0, 1).value).toBe('10');
    s.undo();
    expect([s.cell(0, 0).value, s.cell(0, 1).value]).toEqual(['2', '4']);
    s.insertRows(5, 1);
    // The first edit and the insertion: recalculated cells are never steps of their own.
    expect(s.history.past).toHaveLength(2);
    s.switchSheet(2);
    // The first edit evaluates every formula of every sheet (the other one first), from then on marking what is not known to be current.
    expect(calls).toEqual([null, ['0-0'], ['0-0'], ['0-0'], null, null]);
    expect(stale).toEqual([true, true, true, true, true, true]);
  });

  it('passes over rows hidden by a filter or a group', () => {
    const s = make();
    s.setHiddenRows(new Set([1, 2]));
    s.selectCell(0, 0);
    gridKey(s, key('ArrowDown'));
    expect(s.active).toEqual({ r: 3, c: 0 });
    gridKey(s, key('ArrowUp'));
    expect(s.active).toEqual({ r: 0, c: 0 });
  });
});

describe('history', () => {
  it('keeps 100 steps of 101 edits and forgets them on a sheet switch', () => {
    const s = make();
    for (let i = 0; i <= 100; i++) s.setCell(0, 0, String(i));
    let n = 0;
    while (s.undo()) n++;
    expect(n).toBe(100);
    expect(s.cell(0, 0).value).toBe('0');
    s.setCell(0, 0, 'later');
    s.switchSheet(2);
    s.switchSheet(1);
    expect(s.undo()).toBe(false);
    expect(s.cell(0, 0).value).toBe('later');
  });

  it('records the cells a step changed, not the sheet', () => {
    const cells: CellMap = {};
    for (let i = 0; i < 5000; i++) cells[`${i}-0`] = { value: String(i) };
    const s = make([{ name: 'Big', cells }]);
    s.setCell(3, 0, 'x');
    const step = s.history.past[0];
    expect(step.actions).toHaveLength(1);
    expect(step.actions[0].kind === 'cells' && step.actions[0].changes).toEqual([
      { sheet: 1, key: '3-0', before: { value: '3' }, after: { value: 'x' } },
    ]);
    expect(s.cells).toBe(cells);
  });
});

describe('rows and columns', () => {
  const workbook = (): SheetData[] => [
    {
      name: 'Data',
      cells: {
        '0-0': { value: '1' }, '1-0': { value: '2' }, '2-0': { value: '3' }, '3-0': { value: '', formula: '=SUM(A1:A3)' },
        '1-2': { value: 'M', mergeRange: { rowSpan: 3, colSpan: 2 } }, '1-3': { hiddenBy: '1-2' }, '2-2': { hiddenBy: '1-2' },
        '2-3': { hiddenBy: '1-2' }, '3-2': { hiddenBy: '1-2' }, '3-3': { hiddenBy: '1-2' },
        '5-0': { value: '', formula: '=A2&"A2"' },
      },
    },
    { name: 'Other', cells: { '0-0': { value: '', formula: '=Data!A2+A2' } } },
  ];

  it('inserting a row through a merged area widens it, shifts formulas and undoes exactly', () => {
    const s = make(workbook());
    const before = clone(s.cells);
    s.selectCell(2, 0);
    s.insertRows(2, 1);
    expect(s.rows).toBe(31);
    expect(s.cell(4, 0).formula).toBe('=SUM(A1:A4)');
    expect(s.cell(6, 0).formula).toBe('=A2&"A2"');
    expect(s.cell(1, 2).mergeRange).toEqual({ rowSpan: 4, colSpan: 2 });
    expect(s.cell(2, 2).hiddenBy).toBe('1-2');
    expect(s.cell(4, 3).hiddenBy).toBe('1-2');
    expect(s.sheets[1].cells['0-0'].formula).toBe('=Data!A2+A2');
    s.insertRows(0, 1);
    expect(s.sheets[1].cells['0-0'].formula).toBe('=Data!A3+A2');
    s.undo();
    s.undo();
    expect(s.cells).toEqual(before);
    expect(s.sheets[1].cells['0-0'].formula).toBe('=Data!A2+A2');
    s.redo();
    expect(s.cell(1, 2).mergeRange).toEqual({ rowSpan: 4, colSpan: 2 });
  });

  it.each([
    ['the middle row narrows the area', 2, { rowSpan: 2, colSpan: 2 }, '=SUM(A1:A2)'],
    ['the anchor row unmerges it', 1, undefined, '=SUM(A1:A2)'],
    ['the bottom row unmerges it', 3, undefined, undefined],
  ])('deleting %s', (_name, row, span, sum) => {
    const s = make(workbook());
    const before = clone(s.cells);
    s.deleteRows(row, 1);
    expect(s.rows).toBe(29);
    if (span) expect(s.cell(1, 2).mergeRange).toEqual(span);
    else expect(Object.values(s.cells).some((c) => c.mergeRange || c.hiddenBy)).toBe(false);
    if (sum) expect(s.cell(2, 0).formula).toBe(sum);
    s.undo();
    expect(s.cells).toEqual(before);
  });

  it('deleting a referenced row writes #REF!, and columns shift too', () => {
    const s = make([{ name: 'S', cells: { '0-0': { formula: '=B1*2' }, '0-3': { formula: '=A1+C1' } } }]);
    s.deleteCols(1, 1);
    expect(s.cell(0, 0).formula).toBe('=#REF!*2');
    expect(s.cell(0, 2).formula).toBe('=A1+B1');
    s.insertCols(0, 1);
    expect(s.cell(0, 3).formula).toBe('=B1+C1');
  });

  it('moves row heights with the rows, outside the history', () => {
    const s = make();
    s.setRowHeight(0, 50);
    s.insertRows(0, 1);
    expect(s.rowHeight(1)).toBe(50);
    expect(s.rowHeight(0)).toBe(28);
  });
});

describe('what the file hides', () => {
  const hiding = (): SheetData[] => [
    { name: 'Plan', cells: { '0-0': { value: 'a' } }, hiddenRows: [[2, 2], [5, 6]], hiddenCols: [[2, 2], [4, 5]] },
    { name: 'Secret', cells: {}, state: 'hidden' },
    { name: 'Vault', cells: {}, state: 'veryHidden' },
    { name: 'Odd', cells: {}, state: 'shown', hiddenRows: [[3, 1], 'x', [4, 9.5]] as unknown as [number, number][] },
  ];

  it('hands back the state and the hidden rows and columns of each sheet as they came', () => {
    const out = make(hiding()).snapshot();
    expect(out.map((x) => [x.state, x.hiddenRows, x.hiddenCols])).toEqual([
      [undefined, [[2, 2], [5, 6]], [[2, 2], [4, 5]]],
      ['hidden', undefined, undefined],
      ['veryHidden', undefined, undefined],
      [undefined, undefined, undefined],
    ]);
  });

  it('moves them with the rows and columns inserted and deleted, as one undo step with the cells', () => {
    const s = make(hiding());
    const hidden = () => [s.snapshot()[0].hiddenRows, s.snapshot()[0].hiddenCols];
    s.insertRows(1, 1);
    expect(hidden()).toEqual([[[3, 3], [6, 7]], [[2, 2], [4, 5]]]);
    // An insertion inside a hidden range leaves the new row shown.
    s.insertRows(7, 2);
    expect(hidden()[0]).toEqual([[3, 3], [6, 6], [9, 9]]);
    // Deleting a hidden row drops it; deleting what lay between two ranges joins them.
    s.deleteRows(3, 1);
    expect(hidden()[0]).toEqual([[5, 5], [8, 8]]);
    s.deleteRows(6, 2);
    expect(hidden()[0]).toEqual([[5, 6]]);
    s.deleteCols(3, 1);
    expect(hidden()[1]).toEqual([[2, 4]]);
    s.insertCols(0, 1);
    expect(hidden()[1]).toEqual([[3, 5]]);
    for (let i = 0; i < 6; i++) s.undo();
    expect(hidden()).toEqual([[[2, 2], [5, 6]], [[2, 2], [4, 5]]]);
    s.redo();
    expect(hidden()[0]).toEqual([[3, 3], [6, 7]]);
  });

  it('keeps them apart from the rows the filter hides, and moving passes over both', () => {
    const s = make(hiding());
    s.setHiddenRows(new Set([3]));
    expect(s.snapshot()[0].hiddenRows).toEqual([[2, 2], [5, 6]]);
    s.selectCell(1, 1);
    s.move(1, 0);
    expect(s.active).toEqual({ r: 4, c: 1 });
    s.move(1, 0);
    expect(s.active).toEqual({ r: 7, c: 1 });
    s.move(0, 1);
    expect(s.active).toEqual({ r: 7, c: 3 });
    s.move(0, 1);
    expect(s.active).toEqual({ r: 7, c: 6 });
  });

  it('a new sheet and a renamed one keep their own state', () => {
    const s = make(hiding());
    s.renameSheet(2, 'Hushed');
    s.addSheet();
    expect(s.snapshot().map((x) => [x.name, x.state])).toEqual([
      ['Plan', undefined], ['Hushed', 'hidden'], ['Vault', 'veryHidden'], ['Odd', undefined], ['Sheet5', undefined],
    ]);
  });
});

describe('sheets', () => {
  it('refuses names a workbook cannot hold and keeps the old name', () => {
    const s = make();
    expect(s.renameSheet(2, 'sheet 1')).toBe('invalid');
    expect(s.renameSheet(2, 'a/b')).toBe('invalid');
    expect(s.renameSheet(2, '   ')).toBe('empty');
    expect(s.sheets[1].name).toBe('Sheet2');
    expect(s.renameSheet(2, '  Data ')).toBeNull();
    expect(s.sheets[1].name).toBe('Data');
    expect(s.renameSheet(2, 'DATA')).toBeNull();
  });

  it('gives a new sheet a free name', () => {
    const s = make();
    s.renameSheet(1, 'Sheet3');
    s.addSheet();
    expect(s.sheets.map((x) => x.name)).toEqual(['Sheet3', 'Sheet2', 'Sheet4']);
    expect(s.activeId).toBe(3);
  });

  it('deleting the active first of three makes the next one active and editable', () => {
    const s = make([{ name: 'A', cells: {} }, { name: 'B', cells: { '0-0': { value: 'b' } } }, { name: 'C', cells: {} }]);
    expect(s.deleteSheet(1)).toBeNull();
    expect(s.sheet.name).toBe('B');
    type(s, 'new');
    expect(s.sheets[0].cells['0-0']).toEqual({ value: 'new' });
    expect(s.deleteSheet(2)).toBeNull();
    expect(s.deleteSheet(3)).toBe('last');
  });
});

describe('clipboard', () => {
  it('a Ctrl+V of the editor\'s own text moves a cut with its formats; other text pastes as text', () => {
    const s = make([{ name: 'S', cells: { '0-0': { value: '1', bold: true }, '1-0': { value: '2', formula: '=A1+1' } } }]);
    s.selectRange(0, 0, 1, 0);
    const text = s.copy(true);
    expect(text).toBe('1\n2');
    s.selectCell(0, 2);
    s.pasteFromSystem(text);
    expect(s.cell(0, 2)).toEqual({ value: '1', bold: true });
    expect(s.cell(1, 2).formula).toBe('=A1+1');
    expect(s.cells['0-0']).toBeUndefined();
    expect(s.clipboard).toBeNull();
    s.selectCell(5, 5);
    s.pasteFromSystem('x\ty');
    expect([s.cell(5, 5).value, s.cell(5, 6).value]).toEqual(['x', 'y']);
  });

  it('a cut pasted on another sheet leaves that sheet\'s own cells and empties the source; one undo brings both back', () => {
    const s = make([
      { name: 'From', cells: { '0-0': { value: 'moved', bold: true }, '5-5': { value: 'stays' } } },
      { name: 'To', cells: { '0-0': { value: 'mine' }, '3-3': { value: 'old' } } },
    ]);
    s.selectCell(0, 0);
    s.copy(true);
    s.switchSheet(2);
    s.selectCell(3, 3);
    s.pasteCells();
    expect(s.cell(3, 3)).toEqual({ value: 'moved', bold: true });
    expect(s.cell(0, 0).value).toBe('mine');
    const from = () => s.sheets.find((x) => x.id === 1)!.cells;
    expect(from()['0-0']).toBeUndefined();
    expect(from()['5-5']).toEqual({ value: 'stays' });
    expect(s.snapshot()[0].cells['0-0']).toBeUndefined();
    s.undo();
    expect(s.cell(3, 3).value).toBe('old');
    expect(from()['0-0']).toEqual({ value: 'moved', bold: true });
  });

  it('a cut through a merged area splits what is left of it', () => {
    const s = make();
    s.mergeCells(0, 0, 2, 0);
    s.selectRange(1, 0, 2, 0);
    s.copy(true);
    s.selectCell(0, 4);
    s.pasteCells();
    expect(Object.values(s.cells).some((c) => c.mergeRange || c.hiddenBy)).toBe(false);
  });

  it('pasting over a merged area splits it first', () => {
    const s = make();
    s.mergeCells(0, 0, 1, 1);
    s.setCell(3, 3, 'v');
    s.selectCell(3, 3);
    s.copy();
    s.selectCell(1, 1);
    s.pasteCells();
    expect(Object.values(s.cells).some((c) => c.mergeRange || c.hiddenBy)).toBe(false);
    expect(s.cell(1, 1).value).toBe('v');
  });
});

describe('the change test', () => {
  it('keeps the digest of an edited map equal to a fresh one', () => {
    const cells: CellMap = { '0-0': { value: 'a' }, '2-2': { value: 'b', bold: true } };
    const sheets: SheetData[] = [{ name: 'S', cells }];
    const opened = sheetsFingerprint(sheets);
    const s = make(sheets);
    expect(sheetsFingerprint(s.snapshot())).toBe(opened);
    s.setCell(0, 0, 'changed');
    s.mergeCells(4, 4, 5, 5);
    s.insertRows(1, 2);
    s.setCell(9, 9, 'more');
    expect(cellsDigest(s.cells)).toBe(cellsDigest(clone(s.cells)));
    const edited = sheetsFingerprint(s.snapshot());
    expect(edited).not.toBe(opened);
    while (s.undo());
    expect(cellsDigest(s.cells)).toBe(cellsDigest(clone(s.cells)));
    expect(sheetsFingerprint(s.snapshot())).toBe(opened);
  });
});

describe('the cells by column', () => {
  const byColumn = (cols: CellColumns) => {
    const out: unknown[] = [];
    cols.each((r, c, cell) => out.push([r, c, cell, cols.num(r, c)]));
    return out;
  };

  it('are read by place as the map is, before and after they are built', () => {
    const s = make([{ name: 'S', cells: { '0-0': { value: 'a' }, '2-1': { value: 'b', bold: true } } }, { name: 'T', cells: { '0-0': { value: 'x' } } }]);
    const places: Array<[number, number]> = [[0, 0], [2, 1], [1, 1], [500, 3]];
    const read = (f: (r: number, c: number) => unknown) => places.map(([r, c]) => f(r, c));
    const byMap = read((r, c) => s.cells[`${r}-${c}`] ?? {});
    expect(read(s.cellReader())).toEqual(byMap);
    cellColumns(s.cells);
    expect(read(s.cellReader())).toEqual(byMap);
    s.switchSheet(2);
    expect(s.cellReader()(0, 0).value).toBe('x');
  });

  it('stay equal to ones built afresh from the map through edits, results, moves and undo', () => {
    const cells: CellMap = {
      '0-0': { value: '1' }, '1-0': { value: '2' }, '2-0': { formula: '=SUM(A1:A2)', value: '' }, '0-1': { value: '#DIV/0!' },
      '70-3': { value: ' 4 ' }, '3-0': { formula: '=A3*2', value: '' },
    };
    const s = new WorkbookStore({ initialSheets: [{ name: 'S', cells }, { name: 'T', cells: { '0-0': { value: 'x' } } }], recalc: recalcSheet });
    const same = () => expect(byColumn(cellColumns(s.cells))).toEqual(byColumn(cellColumns(clone(s.cells))));
    s.recalcAll();
    same();
    // A cut from the other sheet, then edits: all of it one history.
    s.switchSheet(2);
    s.selectCell(0, 0);
    s.copy(true);
    s.switchSheet(1);
    s.pasteCells({ r: 0, c: 0 });
    same();
    s.setCell(0, 0, '10');
    s.setCell(1, 0, 'text');
    s.mergeCells(5, 5, 6, 6);
    same();
    s.insertRows(1, 2);
    s.setCell(200, 9, '-0');
    s.deleteCols(1, 1);
    same();
    expect(s.cell(5, 0).value).toBe('20');
    while (s.undo());
    same();
    expect(s.cell(3, 0).value).toBe('6');
    expect(cellColumns(s.cells).extent()).toEqual({ rows: 70, cols: 3 });
    // A cut pasted on the other sheet empties this one's cell while that one is active.
    s.selectCell(0, 0);
    s.copy(true);
    s.switchSheet(2);
    s.pasteCells({ r: 5, c: 5 });
    s.switchSheet(1);
    same();
    expect(s.cell(3, 0).value).toBe('4');
  });

  it('redraw only the rows written to, and every row after a move of lines', () => {
    const s = new WorkbookStore({ initialSheets: [{ name: 'S', cells: { '0-0': { value: '1' }, '5-0': { formula: '=A1+1', value: '' } } }], recalc: recalcSheet });
    s.recalcAll();
    const before = [0, 1, 5].map((r) => s.rowStamp(r));
    s.setCell(0, 0, '2');
    const after = [0, 1, 5].map((r) => s.rowStamp(r));
    expect([after[0] !== before[0], after[1] === before[1], after[2] !== before[2]]).toEqual([true, true, true]);
    s.insertRows(10, 1);
    expect([1, 2, 9].every((r) => s.rowStamp(r) > after[0] && s.rowStamp(r) > after[2])).toBe(true);
  });
});

describe('a size put off until after the first paint', () => {
  it('starts from the given sizes and settles on the data', () => {
    const s = new WorkbookStore({ initialSheets: [{ name: 'A', rows: 5000, cols: 4, cells: { '99-3': { value: 'x' } } }], deferSize: true });
    expect([s.rows, s.cols]).toEqual([5000, 12]);
    s.settleSize();
    expect([s.rows, s.cols]).toEqual([102, 12]);
  });

  it('keeps an axis the user grew meanwhile', () => {
    const s = new WorkbookStore({ initialSheets: [{ name: 'A', cells: { '99-20': { value: 'x' } } }], deferSize: true });
    s.ensureGrid(31, 1);
    s.settleSize();
    expect([s.rows, s.cols]).toEqual([102, 23]);
  });
});
