import { describe, expect, it } from 'vitest';
import type { CellMap, SheetData } from '../src/types/sheet';
import { WorkbookStore } from '../src/editors/spreadsheet/model/store';
import { cellColumns, keptColumns } from '../src/editors/spreadsheet/model/columns';
import { migrateMerges, rebuildCols, rebuildRows } from '../src/editors/spreadsheet/model/structure';
import { differsFrom, savedFingerprintOf } from '../src/shell/fingerprint';

const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

// 8 rows × 5 columns of values with holes, an error in E7, B3:C4 merged and a total below column A.
function workbook(): CellMap {
  const cells: CellMap = {};
  for (let r = 0; r < 8; r++) for (let c = 0; c < 5; c++) if ((r + c) % 4 !== 3) cells[`${r}-${c}`] = { value: String(r * 10 + c) };
  cells['2-1'] = { value: 'm', mergeRange: { rowSpan: 2, colSpan: 2 } };
  for (const k of ['2-2', '3-1', '3-2']) cells[k] = { hiddenBy: '2-1' };
  cells['9-0'] = { value: '0', formula: 'SUM(A1:A8)' };
  cells['6-4'] = { value: '#DIV/0!' };
  return cells;
}

/** The map after the change built afresh, cell by cell, with the merged areas carried over; formulas aside. */
function reference(before: CellMap, axis: 'row' | 'col', at: number, count: number): CellMap {
  const { cells, keyMap } = (axis === 'row' ? rebuildRows : rebuildCols)(before, at, count);
  return withoutFormulas(migrateMerges(before, cells, keyMap));
}

function withoutFormulas(cells: CellMap): CellMap {
  const out: CellMap = {};
  for (const [k, v] of Object.entries(cells)) {
    if (!v) continue;
    const { formula: _f, ...rest } = v;
    if (Object.keys(rest).length > 0) out[k] = rest;
  }
  return out;
}

// Name, axis, at, count, whether cells move, the total's formula after.
type Shift = [string, 'row' | 'col', number, number, boolean, string];
const shifts: Shift[] = [
  ['rows inserted at the top', 'row', 0, 2, true, 'SUM(A3:A10)'],
  ['a row inserted in the middle, through the merge', 'row', 3, 1, true, 'SUM(A1:A9)'],
  ['rows inserted after the data', 'row', 20, 3, false, 'SUM(A1:A8)'],
  ['the top row deleted', 'row', 0, -1, true, 'SUM(A1:A7)'],
  ['rows deleted through the merge', 'row', 3, -2, true, 'SUM(A1:A6)'],
  ['rows deleted after the data', 'row', 12, -2, false, 'SUM(A1:A8)'],
  ['a column inserted at the left', 'col', 0, 1, true, 'SUM(B1:B8)'],
  ['columns inserted in the middle', 'col', 2, 2, true, 'SUM(A1:A8)'],
  ['a column deleted through the merge', 'col', 1, -1, true, 'SUM(A1:A8)'],
  ['the last column deleted', 'col', 4, -1, true, 'SUM(A1:A8)'],
  ['columns deleted after the data', 'col', 7, -2, false, 'SUM(A1:A8)'],
];

/** The cells by column agree with the map, cell for cell, and with the columns built afresh from it. */
function expectColumnsMatch(cells: CellMap) {
  const cols = keptColumns(cells)!;
  const fresh = cellColumns(copy(cells));
  const keys = Object.keys(cells).filter((k) => cells[k]);
  expect(cols.size).toBe(keys.length);
  for (const k of keys) {
    const [r, c] = k.split('-').map(Number);
    expect(cols.get(r, c), k).toBe(cells[k]);
    expect(cols.keyAt(r, c)).toBe(k);
  }
  expect(cols.extent()).toEqual(fresh.extent());
  expect(cols.range(0, 0, 14, 9)).toEqual(fresh.range(0, 0, 14, 9));
}

describe('rows and columns inserted and deleted in place', () => {
  describe.each([false, true])('cells by column kept: %s', (indexed) => {
    it.each(shifts)('%s', (_name, axis, at, count, moves, total) => {
      const opened: SheetData[] = [{ name: 'Data', cells: workbook() }];
      const s = new WorkbookStore({ title: 'Sheet 1', initialSheets: opened });
      if (indexed) cellColumns(s.cells);
      const tab = () => ({ type: 'spreadsheet' as const, sheets: opened, sheetSnapshot: s.snapshot() });
      const saved = savedFingerprintOf(tab());
      const before = copy(s.cells);
      const n = Math.abs(count);
      if (axis === 'row') (count > 0 ? s.insertRows(at, n) : s.deleteRows(at, n));
      else (count > 0 ? s.insertCols(at, n) : s.deleteCols(at, n));
      const after = copy(s.cells);
      expect(withoutFormulas(after)).toEqual(reference(before, axis, at, count));
      // The total follows its column's rows, or its column.
      expect(Object.values(after).find((c) => c?.formula)!.formula).toBe(total);
      if (indexed) expectColumnsMatch(s.cells);
      expect(differsFrom(tab(), saved)).toBe(moves);

      s.undo();
      expect(copy(s.cells)).toEqual(before);
      if (indexed) expectColumnsMatch(s.cells);
      expect(differsFrom(tab(), saved)).toBe(false);
      s.redo();
      expect(copy(s.cells)).toEqual(after);
      expect(differsFrom(tab(), saved)).toBe(moves);
      // Saved with the change, then undone: the saved state is the changed one.
      const resaved = savedFingerprintOf(tab());
      s.undo();
      expect(differsFrom(tab(), resaved)).toBe(moves);
      expect(differsFrom(tab(), saved)).toBe(false);
      if (indexed) expectColumnsMatch(s.cells);
    });
  });

  it('keeps the selection on the changed line', () => {
    const s = new WorkbookStore({ title: 'Sheet 1', initialSheets: [{ name: 'Data', cells: workbook() }] });
    cellColumns(s.cells);
    s.selectCell(5, 3);
    s.insertRows(5, 1);
    expect(s.active).toEqual({ r: 5, c: 3 });
    s.deleteCols(1, 1);
    expect(s.active).toEqual({ r: 5, c: 1 });
    expect(s.cell(6, 2).value).toBe('53');
  });
});
