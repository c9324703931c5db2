import { describe, expect, it } from 'vitest';
import type { CellMap } from '../src/types/sheet';
import { chartShapes } from '../src/editors/spreadsheet/data/chart';
import {
  BLANK_KEY, condFills, detectHeaderRow, filterValues, filteredRows, findMatches, forecastWrites, importRows,
  removeDuplicateWrites, replaceAllWrites, sortWrites, statusFigures, tableWrites, textToColumnsWrites, withColumnFilter,
  type CondKind,
} from '../src/editors/spreadsheet/data/ops';
import { DataTools } from '../src/editors/spreadsheet/data/tools';
import { recalcSheet } from '../src/editors/spreadsheet/formula/recalc';
import { moveFormula } from '../src/editors/spreadsheet/formula/move';
import { readerOf } from '../src/editors/spreadsheet/model/writes';
import { WorkbookStore } from '../src/editors/spreadsheet/model/store';

/** Column A from a list of values, row 0 first ('' leaves the cell out). */
function column(values: string[], col = 0): CellMap {
  const cells: CellMap = {};
  values.forEach((v, r) => {
    if (v !== '') cells[`${r}-${col}`] = { value: v };
  });
  return cells;
}

const apply = (cells: CellMap, writes: Array<[string, unknown]>) => {
  for (const [k, c] of writes) {
    if (c === undefined) delete cells[k];
    else cells[k] = c as CellMap[string];
  }
  return cells;
};
const colValues = (cells: CellMap, rows: number, col = 0) => Array.from({ length: rows }, (_, r) => cells[`${r}-${col}`]?.value ?? '');

describe('sorting', () => {
  it.each<[string, string[], boolean, string[]]>([
    ['numbers ascending, blanks last', ['10', '', '2', '33'], true, ['2', '10', '33', '']],
    ['numbers descending, blanks still last', ['10', '', '2', '33'], false, ['33', '10', '2', '']],
    ['text collation when a value is not a number', ['abc', '10', 'Abd', '9'], true, ['10', '9', 'abc', 'Abd']],
    ['Chinese by collation', ['张', '阿', '李'], true, ['阿', '李', '张']],
  ])('%s', (_, values, asc, out) => {
    const cells = column(values);
    apply(cells, sortWrites(readerOf(cells), [{ col: 0, asc }], 0, values.length - 1, 3));
    expect(colValues(cells, values.length)).toEqual(out);
  });

  it('keeps equal rows in order and moves whole rows', () => {
    const cells: CellMap = {
      '0-0': { value: 'b' }, '0-1': { value: '1' },
      '1-0': { value: 'a' }, '1-1': { value: '2' },
      '2-0': { value: 'b' }, '2-1': { value: '3' }, '2-2': { value: 'x', bold: true },
      '3-0': { value: 'a' }, '3-1': { value: '4' },
    };
    apply(cells, sortWrites(readerOf(cells), [{ col: 0, asc: true }], 0, 3, 3));
    expect(colValues(cells, 4, 1)).toEqual(['2', '4', '1', '3']);
    expect(cells['3-2']).toEqual({ value: 'x', bold: true });
    expect(cells['2-2']).toBeUndefined();
  });

  it('sorts by a second level where the first is equal', () => {
    const cells: CellMap = {
      '0-0': { value: 'x' }, '0-1': { value: '1' }, '1-0': { value: 'y' }, '1-1': { value: '5' }, '2-0': { value: 'x' }, '2-1': { value: '9' },
    };
    apply(cells, sortWrites(readerOf(cells), [{ col: 0, asc: true }, { col: 1, asc: false }], 0, 2, 2));
    expect(colValues(cells, 3, 1)).toEqual(['9', '1', '5']);
  });

  it('moves relative row references of formulas with their rows, "$" rows stay', () => {
    const cells: CellMap = {
      '0-0': { value: 'Item' }, '0-1': { value: 'Total' },
      '1-0': { value: '30' }, '1-1': { formula: '=A2*$C$1', value: '' },
      '2-0': { value: '10' }, '2-1': { formula: '=A3*$C$1+C$1', value: '' },
      '0-2': { value: '2' },
    };
    apply(cells, sortWrites(readerOf(cells), [{ col: 0, asc: true }], 1, 2, 3));
    expect(cells['1-1'].formula).toBe('=A2*$C$1+C$1');
    expect(cells['2-1'].formula).toBe('=A3*$C$1');
    apply(cells, recalcSheet(cells, null));
    expect([cells['1-1'].value, cells['2-1'].value]).toEqual(['22', '60']);
    expect(moveFormula('=B5*C5', -3)).toBe('=B2*C2');
    expect(moveFormula('=A1+B$1', -1)).toBe('=#REF!+B$1');
    expect(moveFormula('=SUM(2:3)+SUM(B:C)+$A$1+A1', 2, 1)).toBe('=SUM(4:5)+SUM(C:D)+$A$1+B3');
  });

  it('finds the header row above the active row and leaves it in place on a quick sort', () => {
    const cells: CellMap = { '2-0': { value: 'Name' }, '3-0': { value: 'b' }, '4-0': { value: 'a' }, '5-0': { value: 'c' } };
    expect(detectHeaderRow(readerOf(cells), 4, 3)).toBe(2);
    expect(detectHeaderRow(readerOf(cells), 9, 3)).toBe(2);
    const store = new WorkbookStore({ initialSheets: [{ name: 'S', cells }] });
    const tools = new DataTools(store);
    store.selectCell(4, 0);
    tools.quickSort(true);
    expect(colValues(store.cells, 6)).toEqual(['', '', 'Name', 'a', 'b', 'c']);
    expect(tools.sortMarks.get(0)).toBe(true);
    store.undo();
    expect(colValues(store.cells, 6)).toEqual(['', '', 'Name', 'b', 'a', 'c']);
  });
});

describe('the auto-filter', () => {
  const cells = column(['Fruit', 'pear', '', 'apple', 'pear', '3']);
  it('lists distinct values, blank last, by number only when all are numbers', () => {
    expect(filterValues(readerOf(cells), 0, 0, 6)).toEqual(['3', 'apple', 'pear', BLANK_KEY]);
    expect(filterValues(readerOf(column(['h', '10', '9', '10'])), 0, 0, 4)).toEqual(['9', '10']);
  });

  it('hides rows whose value is not ticked; ticking all unfilters the column', () => {
    let f = withColumnFilter({ headerRow: 0, filters: {} }, 0, ['pear', 'apple', '3'], 4);
    expect([...filteredRows(readerOf(cells), f, 8)].sort()).toEqual([2, 6, 7]);
    f = withColumnFilter(f, 0, ['pear', 'apple', '3', BLANK_KEY], 4);
    expect(f.filters).toEqual({});
    expect(filteredRows(readerOf(cells), f, 8).size).toBe(0);
  });

  it('keeps hidden rows in the store and out of the status bar', () => {
    const store = new WorkbookStore({ initialSheets: [{ name: 'S', cells: column(['n', '1', '2', '3']) }] });
    const tools = new DataTools(store);
    tools.attach();
    store.selectCell(1, 0);
    tools.toggleAutoFilter();
    tools.applyColumnFilter(0, ['1', '3']);
    // Blank rows below the data are not ticked either.
    expect([1, 2, 3, 4].map((r) => store.hiddenRows.has(r))).toEqual([false, true, false, true]);
    store.selectRange(0, 0, 3, 0);
    expect(tools.status()).toEqual({ count: 3, numCount: 2, sum: '4', avg: '2' });
    tools.clearAllFilters();
    expect(store.hiddenRows.size).toBe(0);
  });
});

describe('conditional colours', () => {
  const vals = (vs: number[]) => vs.map((v, r) => ({ r, v }));
  it.each<[CondKind, number[], Record<number, string>]>([
    ['aboveAvg', [1, 2, 3, 10], { 3: '#dcfce7' }],
    ['belowAvg', [1, 2, 3, 10], { 0: '#fef3c7', 1: '#fef3c7', 2: '#fef3c7' }],
    ['dataBar', [5, 5], { 0: 'rgba(59,130,246,0.4)', 1: 'rgba(59,130,246,0.4)' }],
    ['dataBar', [0, 10], { 0: 'rgba(59,130,246,0.1)', 1: 'rgba(59,130,246,0.7)' }],
    ['colorScale', [0, 5, 10], { 0: 'rgba(239,68,68,1)', 1: 'rgba(34,197,94,0)', 2: 'rgba(34,197,94,1)' }],
  ])('%s over %j', (kind, vs, fills) => {
    expect(Object.fromEntries(condFills(kind, vals(vs)))).toEqual(fills);
  });

  it('Top 10 takes the ten largest, ties in row order', () => {
    const fills = condFills('top10', vals([5, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 2]));
    expect([...fills.keys()].sort((a, b) => a - b)).toEqual([2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
  });

  it('reports a column without numbers and changes nothing', () => {
    const store = new WorkbookStore({ initialSheets: [{ name: 'S', cells: column(['a', 'b']) }] });
    const tools = new DataTools(store);
    const alerts: string[] = [];
    tools.dialogs = { alert: (t) => alerts.push(t), confirm: () => true, prompt: () => null };
    tools.t = (k) => (k === 'sheet.noData' ? 'No numeric data in this column' : k);
    tools.applyCond('aboveAvg');
    tools.reapply();
    expect(alerts).toEqual(['No numeric data in this column', '还没有可重放的条件格式']);
    expect(store.history.canUndo).toBe(false);
  });
});

describe('forecast, find, duplicates, text to columns, tables and imports', () => {
  it('continues 1, 2, 3 with 4 to 8, growing the grid at its last row', () => {
    const cells = column(['1', '2', '3']);
    const done = forecastWrites(readerOf(cells), 0, 30)!;
    apply(cells, done.writes);
    expect(colValues(cells, 8)).toEqual(['1', '2', '3', '4', '5', '6', '7', '8']);
    const atEnd = forecastWrites(readerOf(column(['', '2', '4'])), 0, 3)!;
    expect(atEnd.grow).toBe(5);
    expect(atEnd.writes.map(([k, c]) => [k, c?.value])).toEqual([['3-0', '6'], ['4-0', '8'], ['5-0', '10'], ['6-0', '12'], ['7-0', '14']]);
    expect(forecastWrites(readerOf(column(['7'])), 0, 30)).toBeNull();
  });

  it('finds ignoring case, replaces exactly as typed and leaves formulas alone', () => {
    const cells: CellMap = { '0-0': { value: 'abc' }, '1-0': { value: 'ABC ABC' }, '2-0': { formula: '=ABC(1)', value: '#NAME?' } };
    expect([...findMatches(cells, 'ABC')].sort()).toEqual(['0-0', '1-0', '2-0']);
    apply(cells, replaceAllWrites(cells, 'ABC', 'x'));
    expect(colValues(cells, 3)).toEqual(['abc', 'x x', '#NAME?']);
  });

  it('empties repeated rows without moving the others up', () => {
    const cells = column(['a', 'b', 'a', 'c']);
    cells['2-1'] = { value: 'gone' };
    apply(cells, removeDuplicateWrites(readerOf(cells), (k) => k in cells, 0, 4, 2));
    expect(colValues(cells, 4)).toEqual(['a', 'b', '', 'c']);
    expect(cells['2-1']).toBeUndefined();
  });

  it('splits text into the cells to the right, within the grid', () => {
    const cells: CellMap = { '0-1': { value: 'a, b;c\td  e', bold: true } };
    apply(cells, textToColumnsWrites(readerOf(cells), 0, 1, 4));
    expect(colValues(cells, 1, 1).concat(colValues(cells, 1, 2), colValues(cells, 1, 3))).toEqual(['a', 'b', 'c']);
    expect(cells['0-1'].bold).toBe(true);
  });

  it('styles a table: borders, bold first row, zebra fills', () => {
    const cells: CellMap = { '1-0': { value: 'x', bg: '#ff0000' } };
    apply(cells, tableWrites(readerOf(cells), { r1: 0, c1: 0, r2: 3, c2: 0 }));
    expect(cells['0-0']).toEqual({ border: 'thin', borderColor: '#9ca3af', bold: true, bg: 'var(--color-surface)' });
    expect([cells['1-0'].bg, cells['2-0'].bg, cells['3-0'].bg]).toEqual(['#ff0000', '#eef2ff', 'var(--color-surface)']);
  });

  it.each<['web' | 'text' | 'csv', string, number, number, string[][]]>([
    ['web', 'a\tb,c\n d ,e\nf', 2, 2, [['a', 'b'], ['d', 'e']]],
    ['text', 'a b  c\n1,2\t3', 5, 5, [['a', 'b', 'c'], ['1', '2', '3']]],
    ['csv', 'x,"y",=1+2\n\n1,2,3,4', 1, 2, [['x', '"y"', '=1+2'], ['1', '2', '3', '4']]],
  ])('imports %s text', (kind, text, rows, cols, out) => {
    expect(importRows(text, kind, rows, cols)).toEqual(out);
  });
});

describe('charts and the status bar', () => {
  it('draws a bar chart of 3 values with bars 0.7 of a 232 / 3 px slot', () => {
    const bars = chartShapes('bar', [1, 2, 4], ['1', '2', '3']).filter((s) => s.kind === 'rect');
    expect(bars).toHaveLength(3);
    for (const b of bars) if (b.kind === 'rect') expect(b.w).toBeCloseTo(54.133, 3);
    const first = bars[0];
    if (first.kind === 'rect') {
      expect(first.x).toBeCloseTo(24 + 0.15 * (232 / 3), 6);
      expect(first.h).toBeCloseTo(28, 6);
      expect(first.y + first.h).toBe(136);
    }
  });

  it.each([
    ['line', [1, 3], 1 + 2 + 1],
    ['area', [1, 3], 1 + 1 + 2 + 1],
    ['scatter', [1, 2, 3], 3 + 2],
    ['pie', [1, 1, 2], 3],
    ['doughnut', [3], 1],
    ['radar', [1], 0],
  ])('%s draws %s', (type, data, shapes) => {
    expect(chartShapes(type as string, data as number[], []).length).toBe(shapes);
  });

  it('marks a slice over half the circle as a large arc', () => {
    const [big, small] = chartShapes('pie', [3, 1], []);
    expect(big.kind === 'slice' && big.d.includes(' 0 1 1 ')).toBe(true);
    expect(small.kind === 'slice' && small.d.includes(' 0 0 1 ')).toBe(true);
  });

  it.each<[string[], ReturnType<typeof statusFigures>]>([
    [['1', '2', 'x', ' '], { count: 3, numCount: 2, sum: '3', avg: '1.5' }],
    [['a'], { count: 1, numCount: 0, sum: '0', avg: '' }],
    [['0.125', '0.25'], { count: 2, numCount: 2, sum: '0.38', avg: '0.19' }],
    [[''], null],
  ])('status figures of %j', (values, out) => {
    expect(statusFigures(values)).toEqual(out);
  });
});
