// What a workbook read from a file carries beside its shown texts (the stored
// value and its type, the file's own format code) through the editor's
// writes, its engine and its undo; the stale marks of formulas whose values
// are not known to be current once the workbook is edited; and formulas
// moved by fill down, fill right and paste.
import { describe, expect, it } from 'vitest';
import type { Cell, CellMap, SheetData } from '../src/types/sheet';
import { WorkbookStore } from '../src/editors/spreadsheet/model/store';
import { recalcSheet } from '../src/editors/spreadsheet/formula/recalc';
import { gridKey, type KeyInput } from '../src/editors/spreadsheet/keys';
import { formattedDisplay } from '../src/editors/spreadsheet/format/display';
import { applyNumFmt } from '../src/editors/spreadsheet/format/numfmt';
import { replaceAllWrites } from '../src/editors/spreadsheet/data/ops';

const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({ key: k, ctrl: false, shift: false, alt: false, ...mods });
const type = (s: WorkbookStore, text: string) => {
  for (const ch of text) gridKey(s, key(ch));
  gridKey(s, key('Enter'));
};
const store = (sheets: SheetData[]) => {
  const s = new WorkbookStore({ initialSheets: sheets, recalc: recalcSheet });
  s.recalcAll();
  return s;
};

// A1 " 6,960 " over 6959.8032 (accounting code), A2 a text that reads as a
// number, A3 a boolean, B1 a date under its own pattern; A5 sums A1:A4.
const accounts = (): CellMap => ({
  '0-0': { value: ' 6,960 ', stored: '6959.8032', storedType: 'n', fmtCode: '_(* #,##0_)' },
  '1-0': { value: '2004', stored: '2004', storedType: 's' },
  '2-0': { value: 'TRUE', stored: '1', storedType: 'b' },
  '3-0': { value: ' 40 ', stored: '40.2', storedType: 'n', fmtCode: '_(* #,##0_)' },
  '4-0': { formula: 'SUM(A1:A4)', value: ' 7,000 ', stored: '7000.0032', storedType: 'n', fmtCode: '_(* #,##0_)' },
  '0-1': { value: 'Aug 20, 2013', fmt: 'mmm d, yyyy', stored: '41506', storedType: 'n' },
});

describe('stored values and format codes', () => {
  it('the engine sums the numbers behind formatted texts, not texts that look like numbers, and keeps the file text of an unchanged result', () => {
    const s = store([{ name: 'S', cells: accounts() }]);
    // 6959.8032 + 40.2, the text 2004 and the boolean left out: the file's own result stays as shown.
    expect(s.cell(4, 0)).toMatchObject({ value: ' 7,000 ', stored: '7000.0032' });
    expect(s.edited).toBe(false);
    s.selectCell(3, 0);
    type(s, '50');
    expect(s.cell(4, 0).value).toBe('7009.8032');
    expect(s.cell(4, 0).stored).toBeUndefined();
    expect(s.cell(4, 0).storedType).toBeUndefined();
    expect(s.cell(4, 0).fmtCode).toBe('_(* #,##0_)');
    s.undo();
    expect(s.cell(3, 0)).toEqual(accounts()['3-0']);
    expect(s.cell(4, 0).value).toBe('7000.0032');
    // A sum the file's program added to 0.3 is the engine's 0.30000000000000004.
    const t = store([{ name: 'T', cells: { '0-0': { value: '0.1' }, '1-0': { value: '0.2' }, '2-0': { formula: 'A1+A2', value: '0.30', stored: '0.3', storedType: 'n' } } }]);
    expect(t.cell(2, 0).value).toBe('0.30');
  });

  it.each<[string, (s: WorkbookStore) => void, Cell]>([
    ['typing', (s) => type(s, '7'), { value: '7', fmtCode: '_(* #,##0_)' }],
    ['an edit left as it began', (s) => { s.startEdit(0, 0); s.commitEdit(); }, accounts()['0-0']],
    ['pasting text', (s) => s.pasteText('8'), { value: '8', fmtCode: '_(* #,##0_)' }],
    ['setting the value', (s) => s.setCell(0, 0, '9'), { value: '9', fmtCode: '_(* #,##0_)' }],
    ['clearing contents', (s) => s.clearCellsContent(), { fmtCode: '_(* #,##0_)' }],
    ['replacing text', (s) => s.apply(replaceAllWrites(s.cells, '960', '961')), { value: ' 6,961 ', fmtCode: '_(* #,##0_)' }],
    ['setting a format', (s) => s.setCellFmtRange({ fmt: '0.00' }), { value: ' 6,960 ', stored: '6959.8032', storedType: 'n', fmt: '0.00' }],
    ['clearing formats', (s) => s.clearSelectionFormat(), { value: ' 6,960 ', stored: '6959.8032', storedType: 'n' }],
    ['a bold flag', (s) => s.toggleFlag('bold'), { ...accounts()['0-0'], bold: true }],
  ])('%s: the write keeps what still holds and undo brings the cell back', (_name, act, want) => {
    const s = store([{ name: 'S', cells: accounts() }]);
    s.selectCell(0, 0);
    act(s);
    expect(s.cell(0, 0)).toEqual(want);
    s.undo();
    expect(s.cell(0, 0)).toEqual(accounts()['0-0']);
  });

  it('a series from a formatted cell counts on from its number, and a new format shows that number', () => {
    const s = store([{ name: 'S', cells: accounts() }]);
    s.selectCell(0, 0);
    s.fillFromHandle({ r1: 0, c1: 0, r2: 0, c2: 2 }, false);
    expect([s.cell(0, 1).value, s.cell(0, 2).value]).toEqual(['6960.8032', '6961.8032']);
    // The target's own format stays; its date and stored number go with the old value.
    expect(s.cell(0, 1)).toEqual({ value: '6960.8032', fmt: 'mmm d, yyyy' });
    s.selectCell(0, 0);
    s.setCellFmtRange({ fmt: 'thousands2' });
    expect(formattedDisplay(s.cell(0, 0))).toBe('6,959.80');
    expect(formattedDisplay(accounts()['0-0'])).toBe(' 6,960 ');
    expect(formattedDisplay(accounts()['0-1'])).toBe('Aug 20, 2013');
  });

  it('a date token of the file shows the file’s pattern, the long month among them', () => {
    expect(applyNumFmt('41506', 'mmmm d, yyyy')).toBe('August 20, 2013');
    expect(applyNumFmt('2013-03-05', 'dddd, mmmm dd, yyyy')).toBe('周二, March 05, 2013');
    expect(applyNumFmt('41506.75', 'd-mmm-yy h:mm')).toBe('20-Aug-13 18:00');
  });
});

describe('dates of a file', () => {
  // C1 a date under its pattern, C2 one whose token is only "date", C3 a time
  // of day; D1:D3 read them, with the results the file stored.
  const dates = (): CellMap => ({
    '0-2': { value: '2024-03-05', fmt: 'yyyy-mm-dd' },
    '1-2': { value: '2013-08-20', fmt: 'date', fmtCode: '[$-409]mmmm d, yyyy;@' },
    '2-2': { value: '09:45:00', fmt: 'hh:mm:ss' },
    '0-3': { formula: 'C1+1', value: '2024-03-06', fmt: 'yyyy-mm-dd' },
    '1-3': { formula: 'C2+7', value: '2013-08-27', fmt: 'date', fmtCode: '[$-409]mmmm d, yyyy;@' },
    '2-3': { formula: 'C3*24', value: '9.75' },
  });

  it('a formula reads a date as its day count, and a result equal to the date the file shows keeps it', () => {
    expect(recalcSheet(dates(), null)).toEqual([]);
    const s = store([{ name: 'S', cells: dates() }]);
    expect(s.edited).toBe(false);
    s.selectCell(0, 2);
    type(s, '2024-03-10');
    expect(s.cell(0, 3).value).toBe('45362');
    expect(formattedDisplay(s.cell(0, 3))).toBe('2024-03-11');
  });

  it.each<[string, Cell, string]>([
    ['a long date with a locale mark', { value: '2013-08-20', fmt: 'date', fmtCode: '[$-409]mmmm d, yyyy;@' }, 'August 20, 2013'],
    ['a time with AM/PM', { value: '14:30:00', fmt: 'date', fmtCode: 'h:mm AM/PM' }, '2:30 PM'],
    ['elapsed hours', { value: '12:00:00', fmt: 'date', stored: '1.5', storedType: 'n', fmtCode: '[h]:mm:ss' }, '36:00:00'],
    ['elapsed minutes', { value: '01:30:00', fmt: 'date', fmtCode: '[mm]:ss' }, '90:00'],
    ['the time of a date and time', { value: '10:30:00', fmt: 'date', stored: '41506.4375', storedType: 'n', fmtCode: 'h:mm' }, '10:30'],
    ['weekday, escapes and A/P', { value: '2013-08-20 18:00:00', fmt: 'date', fmtCode: 'ddd d\\-mmm\\-yy hh:mm A/P' }, 'Tue 20-Aug-13 06:00 P'],
    ['tenths of a second', { value: '0.50000578703', fmt: 'date', fmtCode: 'hh:mm:ss.00' }, '12:00:00.50'],
    ['a code with a condition, not drawn here', { value: '2013-08-20', fmt: 'date', fmtCode: '[>=1]yyyy' }, '2013-08-20'],
    ['a text', { value: 'pending', fmt: 'date', fmtCode: 'h:mm AM/PM' }, 'pending'],
    ['a day count worked out here, without a code', { formula: 'C1+1', value: '45357', fmt: 'date' }, '2024-03-06'],
    ['a date and time worked out here', { formula: 'C1+0.5', value: '45357.5', fmt: 'date' }, '2024-03-06 12:00:00'],
    ['a date read from the file, without a code', { value: '2024-03-05', fmt: 'date' }, '2024-03-05'],
  ])('a date whose token is only "date" shows as the file’s code draws it: %s', (_name, cell, shown) => {
    expect(formattedDisplay(cell)).toBe(shown);
  });
});

describe('stale marks', () => {
  // Sheet A: B1 a name, B2 another sheet, B3 a function the engine lacks,
  // B4 reads B3, B5 reads A1 only, B6 reads B4 through a range.
  const workbook = (): SheetData[] => [
    {
      name: 'A',
      cells: {
        '0-0': { value: '2' },
        '0-1': { formula: 'TotalIncome', value: '100' },
        '1-1': { formula: 'Data!A1*2', value: '8' },
        '2-1': { formula: 'VLOOKUP(A1,C1:D9,2)', value: 'x' },
        '3-1': { formula: 'B3&"!"', value: 'x!' },
        '4-1': { formula: 'A1*10', value: '20' },
        '5-1': { formula: 'SUM(B4:B5)', value: '20' },
      },
    },
    { name: 'Data', cells: { '0-0': { value: '4' }, '1-0': { formula: 'A1+1', value: '5' }, '2-0': { formula: 'Other!A1', value: '3' } } },
  ];
  const marks = (cells: Record<string, unknown>) =>
    Object.entries(cells).filter(([, c]) => (c as Cell).stale).map(([k]) => k).sort();

  it('none before an edit; after one, every formula whose value is not computed, and those reading one, on every sheet', () => {
    const s = store(workbook());
    expect(s.snapshot().flatMap((x) => marks(x.cells))).toEqual([]);
    s.selectCell(9, 9);
    type(s, '1');
    const [a, data] = s.snapshot();
    expect(marks(a.cells)).toEqual(['0-1', '1-1', '2-1', '3-1', '5-1']);
    expect(marks(data.cells)).toEqual(['2-0']);
    // Their values stay as they were shown.
    expect(s.cell(0, 1).value).toBe('100');
  });

  it('follows what edited formulas read: a new reader of a stale formula is stale, a formula written anew loses its mark', () => {
    const s = store(workbook());
    s.selectCell(7, 1);
    type(s, '=B1+1');
    expect(s.cell(7, 1).stale).toBe(true);
    s.selectCell(8, 1);
    type(s, '=A1+1');
    expect(s.cell(8, 1).stale).toBeUndefined();
    // Written after the first edit, it finds the stale cell it reads (in a range) itself.
    s.selectCell(10, 1);
    type(s, '=SUM(B2:B3)');
    expect(s.cell(10, 1).stale).toBe(true);
    s.selectCell(0, 1);
    type(s, '=5');
    expect(s.cell(0, 1)).toEqual({ formula: '=5', value: '5' });
    // A typed formula the engine cannot compute is stale from the start.
    s.selectCell(9, 1);
    type(s, '=MEDIAN(A1:A3)');
    expect(s.cell(9, 1)).toMatchObject({ value: '#NAME?', stale: true });
  });

  it('a click that edits nothing is no edit', () => {
    const s = store(workbook());
    s.startEdit(2, 1, undefined, true);
    s.commitEdit();
    expect(s.edited).toBe(false);
    expect(s.cell(2, 1)).toEqual({ formula: '=VLOOKUP(A1,C1:D9,2)', value: 'x' });
  });
});

describe('copies of a formula move with it', () => {
  const base = (): SheetData[] => [{
    name: 'S',
    cells: {
      '0-0': { value: '2' }, '1-0': { value: '3' }, '2-0': { value: '4' },
      '0-1': { formula: '=A1*$A$1', value: '4', stale: true }, '0-2': { formula: 'B1+A$1', value: '6', bold: true },
    },
  }];

  it.each<[string, (s: WorkbookStore) => void, Record<string, Cell | undefined>]>([
    ['fill down', (s) => { s.selectRange(0, 1, 2, 1); s.fillDown(); }, {
      '1-1': { formula: '=A2*$A$1', value: '6' }, '2-1': { formula: '=A3*$A$1', value: '8' },
    }],
    // B1 is stale, so what reads it is too.
    ['fill right', (s) => { s.selectRange(0, 1, 0, 3); s.fillRight(); }, {
      '0-2': { formula: '=B1*$A$1', value: '8', stale: true }, '0-3': { formula: '=C1*$A$1', value: '16', stale: true },
    }],
    ['the fill handle', (s) => { s.selectCell(0, 2); s.fillFromHandle({ r1: 0, c1: 2, r2: 2, c2: 2 }, false); }, {
      '1-2': { formula: 'B2+A$1', value: '2' }, '2-2': { formula: 'B3+A$1', value: '2' },
    }],
    ['copy and paste', (s) => { s.selectRange(0, 1, 0, 2); s.copy(); s.selectCell(2, 1); s.pasteFromSystem(s.clipboard!.text); }, {
      '2-1': { formula: '=A3*$A$1', value: '8' }, '2-2': { formula: 'B3+A$1', value: '10', bold: true },
    }],
    ['a paste off the sheet', (s) => { s.selectRange(0, 1, 0, 1); s.copy(); s.selectCell(2, 0); s.pasteCells(); }, {
      '2-0': { formula: '=#REF!*$A$1', value: '#ERROR', stale: true },
    }],
    ['cut and paste', (s) => { s.selectRange(0, 1, 0, 1); s.copy(true); s.selectCell(2, 3); s.pasteCells(); }, {
      '0-1': undefined, '2-3': { formula: '=A1*$A$1', value: '4', stale: true },
    }],
    ['text from another program', (s) => { s.selectCell(2, 3); s.pasteFromSystem('=A1*2\t=B1'); }, {
      '2-3': { formula: '=A1*2', value: '4' }, '2-4': { formula: '=B1', value: '4', stale: true },
    }],
  ])('%s', (_name, act, want) => {
    const s = store(base());
    act(s);
    for (const [k, v] of Object.entries(want)) {
      if (v === undefined) expect(s.cells[k], k).toBeUndefined();
      else expect(s.cells[k], k).toEqual(v);
    }
  });
});
