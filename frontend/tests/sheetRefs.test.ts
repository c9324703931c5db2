import { describe, expect, it } from 'vitest';
import { scanFormula, shiftFormula, shiftSpan, type AxisChange } from '../src/editors/spreadsheet/formula/refs';
import { colIndex, colName, parseA1 } from '../src/editors/spreadsheet/model/a1';

describe('column names', () => {
  it.each([
    [0, 'A'], [25, 'Z'], [26, 'AA'], [51, 'AZ'], [701, 'ZZ'], [702, 'AAA'], [703, 'AAB'], [16383, 'XFD'],
  ])('column %i is %s and back', (c, name) => {
    expect(colName(c)).toBe(name);
    expect(colIndex(name)).toBe(c);
    expect(colIndex(name.toLowerCase())).toBe(c);
  });

  it('reads cell names with and without "$"', () => {
    expect(parseA1('B3')).toEqual({ r: 2, c: 1 });
    expect(parseA1('$AA$10')).toEqual({ r: 9, c: 26 });
    expect(parseA1('A0')).toBeNull();
    expect(parseA1('3B')).toBeNull();
  });
});

describe('the reference scanner', () => {
  it('covers the whole text and tells references from names, calls, strings and numbers', () => {
    const text = `=SUM(A1:$B$2, Sheet2!C3, 'My ''s'!D4)+LOG10(E5)*1E3&"A1"&TRUE-#REF!+ZZZZ9`;
    const tokens = scanFormula(text);
    expect(tokens.map((t) => t.text).join('')).toBe(text);
    const kinds = tokens.filter((t) => t.kind !== 'space').map((t) => `${t.kind}:${t.text}`);
    expect(kinds).toEqual([
      'op:=', 'func:SUM', 'lparen:(', 'ref:A1', 'colon::', 'ref:$B$2', 'comma:,', "ref:Sheet2!C3", 'comma:,',
      "ref:'My ''s'!D4", 'rparen:)', 'op:+', 'func:LOG10', 'lparen:(', 'ref:E5', 'rparen:)', 'op:*', 'number:1E3', 'op:&',
      'string:"A1"', 'op:&', 'name:TRUE', 'op:-', 'error:#REF!', 'op:+', 'ref:ZZZZ9',
    ]);
    const quoted = tokens.find((t) => t.text.startsWith("'My"))!;
    expect(quoted.sheet).toBe("My 's");
    expect(quoted).toMatchObject({ col: 3, row: 3, valid: true });
    expect(tokens.find((t) => t.text === '$B$2')).toMatchObject({ col: 1, row: 1, colAbs: true, rowAbs: true });
    expect(tokens.find((t) => t.text === 'ZZZZ9')?.valid).toBe(false);
  });

  it('reads whole-column and whole-row ranges', () => {
    const t = scanFormula('SUM(B:D)+SUM($2:5)');
    expect(t.find((x) => x.kind === 'cols')).toMatchObject({ c1: 1, c2: 3 });
    expect(t.find((x) => x.kind === 'rows')).toMatchObject({ r1: 1, r2: 4, abs1: true, abs2: false });
  });
});

describe('shifting references', () => {
  const insRow = (at: number, count = 1): AxisChange => ({ axis: 'row', at, count });
  const delRow = (at: number, count = 1): AxisChange => ({ axis: 'row', at, count: -count });
  const insCol = (at: number, count = 1): AxisChange => ({ axis: 'col', at, count });
  const delCol = (at: number, count = 1): AxisChange => ({ axis: 'col', at, count: -count });
  const local = (s: string | undefined) => s === undefined;

  it.each([
    // A row inserted above row 1 moves every reference, with or without "$".
    ['=SUM(A1:A3)', insRow(0), '=SUM(A2:A4)'],
    ['=$A$1+A$2+$A3', insRow(0), '=$A$2+A$3+$A4'],
    // Insertion inside a range widens it; before it, nothing moves.
    ['=SUM(A1:A3)', insRow(1, 2), '=SUM(A1:A5)'],
    ['=A1+B2', insRow(5), '=A1+B2'],
    // Deleting the referenced row, part of a range, a whole range.
    ['=A2*2', delRow(1), '=#REF!*2'],
    ['=A3', delRow(1), '=A2'],
    ['=SUM(A1:A10)', delRow(2, 2), '=SUM(A1:A8)'],
    ['=SUM(A3:A10)', delRow(0, 3), '=SUM(A1:A7)'],
    ['=SUM(A1:A3)', delRow(2, 5), '=SUM(A1:A2)'],
    ['=SUM(A2:A3)+1', delRow(1, 2), '=SUM(#REF!)+1'],
    // Columns.
    ['=B1+$C$1', insCol(1), '=C1+$D$1'],
    ['=SUM(A1:D1)', delCol(1, 2), '=SUM(A1:B1)'],
    ['=Z1', insCol(0), '=AA1'],
    // Whole rows and columns.
    ['=SUM(B:C)', insCol(0), '=SUM(C:D)'],
    ['=SUM(B:C)', insRow(0), '=SUM(B:C)'],
    ['=SUM(2:3)', delRow(1), '=SUM(2:2)'],
    // Strings, names and calls are left alone.
    ['=A1&"A1"', insRow(0), '=A2&"A1"'],
    ['=LOG10(A1)', insRow(0), '=LOG10(A2)'],
    ['A1*2', insRow(0), 'A2*2'],
  ])('%s after %o gives %s', (before, change, after) => {
    expect(shiftFormula(before, change, local)).toBe(after);
  });

  it('moves only the references into the changed sheet', () => {
    const onData = (s: string | undefined) => s?.toLowerCase() === 'data';
    expect(shiftFormula("=A1+Data!A1+'data'!B2:B3+Other!A1", insRow(0), onData)).toBe("=A1+Data!A2+'data'!B3:B4+Other!A1");
    expect(shiftFormula('=Data!A1', delRow(0), onData)).toBe('=#REF!');
  });

  it('turns a reference pushed off the sheet into #REF!', () => {
    expect(shiftFormula('=A1048576', insRow(0), local)).toBe('=#REF!');
  });

  it.each([
    [2, 5, 0, 2, [4, 7]],
    [2, 5, 3, 1, [2, 6]],
    [2, 5, 3, -2, [2, 3]],
    [2, 5, 0, -3, [0, 2]],
    [2, 5, 2, -4, null],
  ])('span %i..%i with %i/%i gives %o', (lo, hi, at, count, want) => {
    expect(shiftSpan(lo, hi, at, count)).toEqual(want);
  });
});
