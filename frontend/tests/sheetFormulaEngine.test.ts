import { describe, expect, it } from 'vitest';
import type { CellMap } from '../src/types/sheet';
import { evalFormula, roundHalfAway } from '../src/editors/spreadsheet/formula/evaluate';
import { colToNum, tokenize } from '../src/editors/spreadsheet/formula/parse';
import { recalcSheet } from '../src/editors/spreadsheet/formula/recalc';
import { FormulaTools, barName, inferFuncRange } from '../src/editors/spreadsheet/formula/tools';
import { WorkbookStore } from '../src/editors/spreadsheet/model/store';

/** A map from A1 names: { A1: '5', B2: '=A1*2' } (formulas start with "="). */
function sheet(spec: Record<string, string | { value: string; formula: string }>): CellMap {
  const cells: CellMap = {};
  for (const [name, v] of Object.entries(spec)) {
    const m = /^([A-Z]+)(\d+)$/.exec(name)!;
    const key = `${Number(m[2]) - 1}-${colToNum(m[1]) - 1}`;
    cells[key] = typeof v === 'string' ? (v.startsWith('=') ? { formula: v, value: '' } : { value: v }) : { ...v };
  }
  return cells;
}

/** Recalculates the map in place (as the editor does) and reads a cell back by name. */
function run(cells: CellMap, changed: string[] | null = null) {
  for (const [k, c] of recalcSheet(cells, changed)) {
    if (c) cells[k] = c;
    else delete cells[k];
  }
  return (name: string) => {
    const m = /^([A-Z]+)(\d+)$/.exec(name)!;
    return cells[`${Number(m[2]) - 1}-${colToNum(m[1]) - 1}`]?.value ?? '';
  };
}

describe('the formula engine', () => {
  // [formula, cells, shown]. Rows marked "mended" differ from the engine's
  // first design: unreadable input is not guessed at, and functions count,
  // average and round as other spreadsheet programs do.
  const A = { A1: '2', A2: 'text', A3: '5', B1: '0', C1: 'hello' };
  it.each<[string, Record<string, string>, string]>([
    ['=1/0', {}, '#DIV/0!'],
    ['=1/0+1', {}, '#ERROR'],
    ['=A1/B1', { A1: '4' }, '#DIV/0!'],
    ['=FOO(1)', {}, '#NAME?'],
    ['=SUM(A1:A3)', A, '7'],
    ['=COUNT(A1:A3)', A, '2'], // mended: numbers only
    ['=COUNT(A1:A4, 3, C1)', A, '3'], // mended
    ['=AVERAGE(A1:A4)', { A1: '2', A2: '4' }, '3'], // mended: blanks are not counted
    ['=AVERAGE(A5:A6)', {}, '#DIV/0!'], // mended
    ['=MIN(A1:A3)', { A1: '', A2: '5', A3: '7' }, '5'], // mended: numbers only
    ['=MAX(A1:A3)', { A1: '-5', A2: 'x' }, '-5'], // mended
    ['=MAX(A1:A3)', {}, '0'],
    ['=ROUND(2.5)', {}, '3'],
    ['=ROUND(-2.5)', {}, '-3'], // mended: halves away from zero
    ['=ROUND(3.14159, 2)', {}, '3.14'],
    ['=ROUND(1234.5, -2)', {}, '1200'], // mended: negative digits
    ['=ROUND(1.005, 2)', {}, '1.01'],
    ['=ROUND(A1*2, 1)', A, '4'], // mended: an argument that begins with a reference may go on
    ['=ROUND(2*A1, 1)', A, '4'],
    ['=ABS(-3)+abs(A1)', A, '5'],
    ['=$A$1+A$1+$A1', A, '6'],
    ['=C1', A, 'hello'],
    ['=C1+1', A, '#ERROR'],
    ['=A1:B2', A, '2'],
    ['=SUM(A1:XFD1)', A, '2'],
    ['=SUM(A1:XFD1048576)', A, '0'], // past the walking cap: no values
    ['=SUM(A1:ZZZZZZ1)', A, '#ERROR'], // mended: a column past XFD is not read
    ['=Rate2', {}, '#ERROR'], // mended: not column RATE
    ['=2^3^2', {}, '64'],
    ['=-2^2', {}, '4'],
    ['=1 2', {}, '#ERROR'], // mended: tokens left over
    ['=A1>5', A, '#ERROR'], // mended: comparisons are not skipped
    ['=A1&B1', A, '#ERROR'], // mended
    ['=50%', {}, '#ERROR'], // mended
    ['="A1"', {}, '#ERROR'], // mended
    ['=Sheet2!A1', {}, '#ERROR'], // mended: sheet-qualified
    ['=A', {}, '#ERROR'], // mended: a reference without a row
    ['=SUM(A:A)', {}, '#ERROR'], // mended
    ['=0.1+0.2', {}, '0.30000000000000004'],
    ['=1.2.3', {}, '1.2'],
    ['=', {}, ''],
    ['= (1+2)*3 ', {}, '9'],
    ['=SUM(A1,', {}, '#ERROR'],
    ['=(1', {}, '#ERROR'],
    ['=SUM(A1:A3)/COUNT(A1:A3)', { A1: '1', A2: '1/0' }, '1'],
    ['=SUM(D1:D2)', { D1: '#DIV/0!', D2: '3' }, '#DIV/0!'],
    ['=10^400', {}, '#ERROR'],
  ])('%s shows %s', (formula, cells, shown) => {
    const map = sheet({ ...cells, Z9: formula });
    expect(run(map)('Z9')).toBe(shown);
  });

  it('evaluates alone, never failing', () => {
    expect(evalFormula('=SUM(A1:A2)*2', sheet({ A1: '1', A2: '2' }))).toBe(6);
    expect(evalFormula('=A1>0', {})).toBe('#ERROR');
    expect(evalFormula('SUM(', {})).toBe('#ERROR');
    expect(tokenize('=A1&B1')).toBeNull();
  });

  it.each([
    [0.5, 0, 1], [-0.5, 0, -1], [2.345, 2, 2.35], [-2.345, 2, -2.35], [15, -1, 20], [-15, -1, -20], [1.23456, 3.9, 1.235],
  ])('ROUND(%d, %d) is %d', (x, d, out) => {
    expect(roundHalfAway(x, d)).toBe(out);
  });
});

describe('recalculation', () => {
  it('settles a chain when its start changes, evaluating only what reads the change', () => {
    const cells = sheet({ A1: '1', A3: '=A2+1', A2: '=A1+1', B1: '=7' });
    let get = run(cells);
    expect([get('A2'), get('A3')]).toEqual(['2', '3']);
    cells['0-0'] = { value: '10' };
    const writes = recalcSheet(cells, ['0-0']);
    expect(writes.map(([k]) => k).sort()).toEqual(['1-0', '2-0']);
    get = run(cells, []);
    for (const [k, c] of writes) cells[k] = c!;
    expect([get('A2'), get('A3')]).toEqual(['11', '12']);
  });

  it('follows ranges, new formulas and removed ones', () => {
    const cells = sheet({ A1: '1', A2: '2', A3: '=SUM(A1:A2)', B1: '=A3*10' });
    let get = run(cells);
    expect(get('B1')).toBe('30');
    cells['1-0'] = { value: '5' };
    get = run(cells, ['1-0']);
    expect(get('B1')).toBe('60');
    // A3 becomes a plain number: B1 reads it; A3 no longer follows A1.
    cells['2-0'] = { value: '100' };
    get = run(cells, ['2-0']);
    expect(get('B1')).toBe('1000');
    cells['0-0'] = { value: '9' };
    get = run(cells, ['0-0']);
    expect(get('A3')).toBe('100');
  });

  it.each([
    ['a formula reading itself', { A1: '=A1+1' }, ['A1']],
    ['AutoSum over a range holding its own cell', { A1: '1', A2: '2', A3: '=SUM(A1:A3)' }, ['A3']],
    ['a loop through three cells', { A1: '=C1', B1: '=A1+1', C1: '=B1*2', D1: '=5' }, ['A1', 'B1', 'C1']],
  ])('%s ends in "#ERROR"', (_, spec, looped) => {
    const cells = sheet({ ...spec, E1: `=${looped[0]}+1` });
    const get = run(cells);
    for (const name of looped) expect(get(name)).toBe('#ERROR');
    expect(get('E1')).toBe('#ERROR');
  });

  it('keeps a value from a file under a formula the engine cannot read, or a function it lacks', () => {
    const cells = sheet({
      A1: '3',
      B1: { formula: 'IF(A1>0,1,2)', value: '1' },
      B2: { formula: 'VLOOKUP(A1,C1:D9,2)', value: 'x' },
      B3: { formula: 'A1&"!"', value: '' },
      B4: { formula: 'FOO(A1)', value: '' },
      B5: { formula: 'A1*2', value: '999' },
    });
    const get = run(cells);
    expect([get('B1'), get('B2'), get('B3'), get('B4'), get('B5')]).toEqual(['1', 'x', '#ERROR', '#NAME?', '6']);
  });

  it('shows "#DIV/0!" once the divisor becomes 0, replacing the quotient', () => {
    const cells = sheet({ A1: '6', B1: '3', C1: '=A1/B1' });
    let get = run(cells);
    expect(get('C1')).toBe('2');
    cells['0-1'] = { value: '0' };
    get = run(cells, ['0-1']);
    expect(get('C1')).toBe('#DIV/0!');
  });

  it('shares compiled formulas only between texts that read alike', () => {
    // Pairs whose texts differ only in their digits, one evaluated right after the other.
    const get = run(sheet({
      A1: '1', A2: '2', A3: '3', A4: '4',
      B1: '=A1*2', B2: '=A2*2', // filled down: one shared tree
      B3: '=A0+1', B4: '=A3+1', // a row 0 is no reference: unreadable
      B5: '=XFD1+1', B6: '=XFD2+1', B7: '=ABCD1+1', // the last column, and one past XFD
      B8: '=SUM(A1:A4)+A1048576', B9: '=SUM(A2:A5)+A1048577', // the last row, and one past it
      B10: '=1.5+A1', B11: '=2.5+A2', // literal numbers stay as written
      B12: '=$A$1+A3', B13: '=$A$1+A4', // "$" keeps its cell
      B14: '=LOG10(A1)', B15: '=LOG11(A2)', // names with digits are not references
      B16: '=A1:A2', B17: '=A2:A3', // a range alone shows its first cell
      B18: '=1E3+A1', B19: '=2E3+A2', // an exponent belongs to the number
      B20: '=ROUND(A1/3,2)', B21: '=ROUND(A2/3,3)',
    }));
    const shown = Array.from({ length: 21 }, (_, i) => get(`B${i + 1}`));
    expect(shown).toEqual([
      '2', '4', '#ERROR', '4', '1', '1', '#ERROR', '10', '#ERROR', '2.5', '4.5', '4', '5', '#NAME?', '#NAME?', '1', '2', '1001', '2002',
      '0.33', '0.667',
    ]);
  });

  it('recalculates a large sheet by dependencies', () => {
    const cells: CellMap = {};
    const rows = 2000;
    for (let r = 0; r < rows; r++) {
      cells[`${r}-0`] = { value: String(r) };
      cells[`${r}-1`] = { value: '2' };
      cells[`${r}-2`] = { formula: `=SUM(A${r + 1}:B${r + 1})`, value: '' };
    }
    cells[`${rows}-2`] = { formula: `=SUM(C1:C${rows})`, value: '' };
    let get = run(cells);
    expect(get(`C${rows + 1}`)).toBe(String((rows * (rows - 1)) / 2 + 2 * rows));
    cells['0-0'] = { value: '1000' };
    const writes = recalcSheet(cells, ['0-0']);
    expect(writes.length).toBe(2);
    for (const [k, c] of writes) cells[k] = c!;
    get = run(cells, []);
    expect(get(`C${rows + 1}`)).toBe(String((rows * (rows - 1)) / 2 + 2 * rows + 1000));
  });
});

describe('AutoSum, the function panel and the formula bar', () => {
  const store = () =>
    new WorkbookStore({
      initialSheets: [{ name: 'S', cells: { '0-1': { value: 'head' }, '1-1': { value: '2' }, '2-1': { value: ' 3 ' }, '3-1': { value: '' } } }],
      recalc: recalcSheet,
    });

  it.each<[string, (s: WorkbookStore) => void, string]>([
    ['numbers right above the active cell', (s) => s.selectCell(3, 1), 'B2:B3'],
    ['no number above: the active cell itself', (s) => s.selectCell(5, 4), 'E6'],
    ['a column selection', (s) => s.selectRange(1, 2, 8, 2), 'C2:C9'],
    ['a row selection', (s) => s.selectRange(4, 0, 4, 3), 'A5:D5'],
    ['a block', (s) => s.selectRange(0, 0, 2, 2), 'A1:C3'],
  ])('infers %s', (_, select, range) => {
    const s = store();
    select(s);
    expect(inferFuncRange(s)).toBe(range);
  });

  it('writes "=SUM(...)" into the active cell as one undo step, also over itself', () => {
    const s = store();
    const f = new FormulaTools(s);
    s.selectCell(3, 1);
    f.insertAutoSum();
    expect(s.cell(3, 1)).toMatchObject({ formula: '=SUM(B2:B3)', value: '5' });
    // The active cell B4 lies inside the range: the loop ends in "#ERROR".
    s.selectRange(0, 1, 3, 1);
    f.applySheetFunc('MAX');
    expect(s.cell(3, 1)).toMatchObject({ formula: '=MAX(B1:B4)', value: '#ERROR' });
    s.undo();
    expect(s.cell(3, 1)).toMatchObject({ formula: '=SUM(B2:B3)', value: '5' });
  });

  it('names the selection with its extra areas, and fills in a function range from the bar', () => {
    const s = store();
    const f = new FormulaTools(s);
    s.selectRange(0, 0, 2, 1);
    s.commitSelection({ r1: 5, c1: 5, r2: 5, c2: 5, mode: 'cell' }, true);
    s.commitSelection({ r1: 7, c1: 7, r2: 7, c2: 7, mode: 'cell' }, true);
    expect(barName(s)).toBe('A1:B3 +2');
    s.selectRange(1, 1, 2, 1);
    s.selectCell(6, 1);
    f.barInput('=SUM(');
    expect(s.cell(6, 1)).toMatchObject({ formula: '=SUM(B2:B3)', value: '5' });
    // While an in-cell edit is open the same typing only changes its text.
    s.startEdit(7, 1, '=');
    f.barInput('=SUM(');
    expect(s.edit?.buf).toBe('=SUM(');
    expect(s.cell(7, 1).formula).toBeUndefined();
  });
});
