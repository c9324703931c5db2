import type { CellMap } from '../../src/types/sheet';

const COLS = 'ABCDEF';

/**
 * The formula benchmark's sheet: `rows` rows of five numbers (A to E) with
 * F = SUM(A:E of its own row), then a row of column sums under A to F.
 * Formulas carry no value yet, as in a file written without results.
 */
export function formulaWorkbook(rows: number): CellMap {
  const cells: CellMap = {};
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < 5; c++) cells[`${r}-${c}`] = { value: String(((r * 7 + c * 13) % 1000) / 4) };
    cells[`${r}-5`] = { formula: `SUM(A${r + 1}:E${r + 1})`, value: '' };
  }
  for (let c = 0; c < 6; c++) cells[`${rows}-${c}`] = { formula: `SUM(${COLS[c]}1:${COLS[c]}${rows})`, value: '' };
  return cells;
}
