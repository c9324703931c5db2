import { useState } from 'react';
import { SpreadsheetEditor } from '../../src/editors/spreadsheet';
import type { CellMap, SheetData } from '../../src/types/sheet';
import { formulaWorkbook } from '../lib/formulaWorkbook';
import { differsFrom, savedFingerprintOf, type SavedFingerprint } from '../../src/shell/fingerprint';

// ?demo=spreadsheet&fixture=<name> mounts the editor on a fixture workbook.
// Every hand-back is kept in window.__sheets (the last list) and counted in
// window.__sheetChanges (their times in window.__handbacks); window.__mountMs
// is the time from building the editor to its first painted frame. With
// &saved=1 every hand-back is also compared with the opened workbook as the
// shell does (window.__dirty), so its saved-state marks are kept too.

const RED = 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEElEQVR4nGN47+ICRww4OQBfABGVrcUOAwAAAABJRU5ErkJggg==';
const GREEN = 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEElEQVR4nGMQ2NkIRww4OQAojg955VO7CQAAAABJRU5ErkJggg==';

function fill(rows: number, cols: number, text: (r: number, c: number) => string): CellMap {
  const cells: CellMap = {};
  for (let r = 0; r < rows; r++) for (let c = 0; c < cols; c++) cells[`${r}-${c}`] = { value: text(r, c) };
  return cells;
}

const FIXTURES: Record<string, () => SheetData[]> = {
  empty: () => [],
  basic: () => [
    {
      name: 'Data',
      cells: {
        '0-0': { value: '1' }, '1-0': { value: '2' }, '2-0': { value: '3' }, '0-1': { value: '5' },
        '0-2': { value: 'Yes', valid: 'Yes,No,Maybe' },
        '3-0': { value: '6', formula: 'SUM(A1:A3)' },
        '4-1': { value: 'M', mergeRange: { rowSpan: 2, colSpan: 2 } }, '4-2': { hiddenBy: '4-1' },
        '5-1': { hiddenBy: '4-1' }, '5-2': { hiddenBy: '4-1' },
        '7-0': { value: 'below' },
      },
    },
    { name: 'Other', cells: { '0-0': { value: 'other sheet' } } },
  ],
  freeze: () => {
    const cells = fill(200, 30, (r, c) => `${r + 1}:${c + 1}`);
    // P5:Q60 merged, so its anchor scrolls out of view while the area still shows.
    for (let r = 4; r < 60; r++) for (let c = 15; c < 17; c++) cells[`${r}-${c}`] = { hiddenBy: '4-15' };
    cells['4-15'] = { value: 'tall', mergeRange: { rowSpan: 56, colSpan: 2 } };
    return [{ name: 'Frozen', cells, freeze: 'C3' }];
  },
  pictures: () => [
    {
      name: 'Pictures',
      cells: { '0-0': { value: 'pics' } },
      images: [
        { row: 1, col: 1, base64: RED, ext: 'png', width: 60, height: 40 },
        { row: 4, col: 4, base64: GREEN, ext: 'png', width: 50, height: 30 },
      ],
    },
    { name: 'Second', cells: {} },
  ],
  // A small table with formulas read from a file: D = B * C, and one the engine cannot read.
  formulas: () => [
    {
      name: 'Orders',
      cells: {
        '0-0': { value: 'Name' }, '0-1': { value: 'Qty' }, '0-2': { value: 'Price' }, '0-3': { value: 'Total' },
        '1-0': { value: 'pear' }, '1-1': { value: '3' }, '1-2': { value: '2' }, '1-3': { value: '6', formula: 'B2*C2' },
        '2-0': { value: 'apple' }, '2-1': { value: '1' }, '2-2': { value: '5' }, '2-3': { value: '5', formula: 'B3*C3' },
        '3-0': { value: 'fig' }, '3-1': { value: '4' }, '3-2': { value: '1' }, '3-3': { value: '4', formula: 'B4*C4' },
        '4-0': { value: 'apple' }, '4-1': { value: '2' }, '4-2': { value: '5' }, '4-3': { value: '10', formula: 'B5*C5' },
        '0-5': { value: 'big', formula: 'IF(D2>5,"big","small")' },
      },
    },
    { name: 'Second', cells: {} },
  ],
  formulabench: () => {
    const rows = Number(new URLSearchParams(location.search).get('rows') ?? '100000');
    return [{ name: 'Formulas', cells: formulaWorkbook(rows) }];
  },
  // A 30 × 12 grid: a long value in A1, number formats in row 2.
  formats: () => {
    const cells = fill(30, 12, (r, c) => `${r + 1}.${c + 1}`);
    cells['0-0'] = { value: 'abcdefghijklmnopq' };
    cells['1-0'] = { value: '1234.5', fmt: 'currency' };
    cells['1-1'] = { value: '0.125', fmt: 'percent2' };
    cells['1-2'] = { value: '45000', fmt: 'yyyy-mm-dd' };
    cells['1-3'] = { value: '00123', fmt: '@' };
    cells['1-4'] = { value: '-2.5', fmt: 'int' };
    return [{ name: 'Formats', cells }];
  },
  // 400 × 12 cells "r:c" (1-based) with looks that must follow a row around:
  // a fill in B of every third row, bold in C of every fourth, a red thick
  // border at G3 and D2:E4 merged.
  styled: () => {
    const cells = fill(400, 12, (r, c) => `${r + 1}:${c + 1}`);
    for (let r = 0; r < 400; r++) {
      if (r % 3 === 0) cells[`${r}-1`] = { ...cells[`${r}-1`], bg: '#fde68a' };
      if (r % 4 === 0) cells[`${r}-2`] = { ...cells[`${r}-2`], bold: true };
    }
    cells['2-6'] = { value: 'boxed', border: 'thick', borderColor: '#ef4444' };
    for (let r = 1; r <= 3; r++) for (let c = 3; c <= 4; c++) cells[`${r}-${c}`] = { hiddenBy: '1-3' };
    cells['1-3'] = { value: 'merged', mergeRange: { rowSpan: 3, colSpan: 2 } };
    return [{ name: 'Styled', cells }];
  },
  // Sheets a script put in window.__benchSheets before the page loaded.
  injected: () => (window as unknown as { __benchSheets?: SheetData[] }).__benchSheets ?? [],
  big: () => {
    const rows = Number(new URLSearchParams(location.search).get('rows') ?? '100000');
    return [{ name: 'Big', cells: fill(rows, 20, (r, c) => String(r * 20 + c)) }];
  },
};

declare global {
  interface Window {
    __sheets?: SheetData[];
    __sheetChanges?: number;
    __mountMs?: number;
    __mountStart?: number;
    /** Times of the hand-backs since the editor was built. */
    __handbacks?: number[];
    /** With &saved=1: whether the last hand-back differs from the opened workbook. */
    __dirty?: boolean;
  }
}

export default function SpreadsheetDemo() {
  const params = new URLSearchParams(location.search);
  const name = params.get('fixture') ?? 'basic';
  const [sheets] = useState(() => {
    const made = (FIXTURES[name] ?? FIXTURES.basic)();
    window.__mountStart = performance.now();
    return made;
  });
  const [saved] = useState<{ at: SavedFingerprint | null }>(() => ({
    at: params.get('saved') === '1' ? savedFingerprintOf({ type: 'spreadsheet', sheets }) : null,
  }));
  return (
    <div style={{ position: 'fixed', inset: 0 }} data-testid="sheet-demo">
      <SpreadsheetEditor
        title="Sheet 1"
        {...(sheets.length ? { initialSheets: sheets } : {})}
        onSheetsChange={(s) => {
          window.__sheets = s;
          if (saved.at) window.__dirty = differsFrom({ type: 'spreadsheet', sheets, sheetSnapshot: s }, saved.at);
          window.__sheetChanges = (window.__sheetChanges ?? 0) + 1;
          (window.__handbacks ??= []).push(performance.now() - (window.__mountStart ?? 0));
          if (window.__mountMs === undefined) {
            requestAnimationFrame(() => {
              if (window.__mountMs === undefined) window.__mountMs = performance.now() - (window.__mountStart ?? 0);
            });
          }
        }}
      />
    </div>
  );
}
