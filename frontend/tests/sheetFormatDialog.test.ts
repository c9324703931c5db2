import { describe, expect, it } from 'vitest';
import {
  CATEGORIES, clampDecimals, dateEntryLabel, initialState, previewOf, SYMBOLS, tokenOf, type FormatState,
} from '../src/editors/spreadsheet/format/dialog';
import { passesAllowList } from '../src/editors/spreadsheet/format/allowList';
import { applyNumFmt, DATE_PATTERNS } from '../src/editors/spreadsheet/format/numfmt';

// token, category, decimals, thousands, symbol, date pattern
const OPENING: [string | undefined, FormatState['category'], number, boolean, string, string][] = [
  [undefined, 'general', 2, false, '¥', 'yyyy-mm-dd'],
  ['int', 'number', 0, false, '¥', 'yyyy-mm-dd'],
  ['0.00', 'number', 2, false, '¥', 'yyyy-mm-dd'],
  ['thousands', 'number', 0, true, '¥', 'yyyy-mm-dd'],
  ['thousands2', 'number', 2, true, '¥', 'yyyy-mm-dd'],
  ['#,##0.000', 'number', 3, true, '¥', 'yyyy-mm-dd'],
  ['0', 'number', 0, false, '¥', 'yyyy-mm-dd'],
  ['0.#', 'number', 1, false, '¥', 'yyyy-mm-dd'],
  ['currency', 'currency', 2, true, '¥', 'yyyy-mm-dd'],
  ['$0', 'currency', 0, false, '$', 'yyyy-mm-dd'],
  ['€#,##0.0', 'currency', 1, true, '€', 'yyyy-mm-dd'],
  ['"US$"0.00', 'currency', 2, false, 'US$', 'yyyy-mm-dd'],
  ['￥#,##0', 'currency', 0, true, '￥', 'yyyy-mm-dd'],
  ['percent', 'percent', 0, false, '¥', 'yyyy-mm-dd'],
  ['percent2', 'percent', 2, false, '¥', 'yyyy-mm-dd'],
  ['0.0%', 'percent', 1, false, '¥', 'yyyy-mm-dd'],
  ['0%', 'percent', 0, false, '¥', 'yyyy-mm-dd'],
  ['date', 'date', 2, false, '¥', 'yyyy-mm-dd'],
  ['mmm d, yyyy', 'date', 2, false, '¥', 'mmm d, yyyy'],
  ['yyyy-mm-dd hh:mm', 'date', 2, false, '¥', 'yyyy-mm-dd hh:mm'],
  ['d/m', 'date', 2, false, '¥', 'yyyy-mm-dd'],
  ['@', 'text', 2, false, '¥', 'yyyy-mm-dd'],
  ['0.00E+00', 'number', 4, false, '¥', 'yyyy-mm-dd'],
];

describe('Format Cells dialog', () => {
  it('opens on the category, decimals, separator, symbol and date pattern of each kind of token', () => {
    for (const [token, category, decimals, thousands, symbol, datePattern] of OPENING) {
      expect(initialState(token), String(token)).toEqual({ category, decimals, thousands, symbol, datePattern });
    }
  });

  it('produces the token of the chosen options', () => {
    const base = initialState(undefined);
    const cases: [Partial<FormatState>, string | undefined][] = [
      [{ category: 'general' }, undefined],
      [{ category: 'text' }, '@'],
      [{ category: 'date', datePattern: 'hh:mm:ss' }, 'hh:mm:ss'],
      [{ category: 'number', decimals: 2, thousands: true }, '#,##0.00'],
      [{ category: 'number', decimals: 3, thousands: false }, '0.000'],
      [{ category: 'number', decimals: 0, thousands: false }, '0'],
      [{ category: 'currency', decimals: 2, thousands: true, symbol: '¥' }, '¥#,##0.00'],
      [{ category: 'currency', decimals: 0, thousands: false, symbol: '$' }, '$0'],
      [{ category: 'currency', decimals: 1, thousands: false, symbol: 'US$' }, '"US$"0.0'],
      [{ category: 'percent', decimals: 1 }, '0.0%'],
      [{ category: 'percent', decimals: 0 }, '0%'],
    ];
    for (const [patch, token] of cases) expect(tokenOf({ ...base, ...patch }), JSON.stringify(patch)).toBe(token);
  });

  it('keeps a cell as it shows when opened and confirmed', () => {
    expect(applyNumFmt('1234.5', tokenOf(initialState('currency')))).toBe('¥1,234.50');
    expect(initialState('@').category).toBe('text');
    for (const token of ['0', '$0', '#,##0.00', '0.0%', '€#,##0.0', 'yyyy/m/d', '"US$"0.00', '@']) {
      expect(tokenOf(initialState(token)), token).toBe(token);
    }
  });

  it('clamps the decimals box', () => {
    const cases: [string, number][] = [['3', 3], ['-2', 0], ['42', 10], ['x', 0], ['', 0], ['2.7', 2]];
    for (const [text, n] of cases) expect(clampDecimals(text), text).toBe(n);
  });

  it('previews the sample with the token OK would produce', () => {
    const st = (patch: Partial<FormatState>) => ({ ...initialState(undefined), ...patch });
    const NN = '(not a number)';
    const cases: [string, Partial<FormatState>, string][] = [
      ['', { category: 'general' }, '—'],
      ['abc', { category: 'text' }, 'abc'],
      ['abc', { category: 'number' }, NN],
      ['1234.5kg', { category: 'number', decimals: 1, thousands: true }, '1,234.5'],
      ['0.125', { category: 'percent', decimals: 1 }, '12.5%'],
      ['-5', { category: 'currency', decimals: 2, thousands: false, symbol: '$' }, '$-5.00'],
      ['2024-3-5', { category: 'date', datePattern: 'yyyy年m月d日' }, '2024年3月5日'],
      ['45000', { category: 'date', datePattern: 'yyyy-mm-dd' }, '2023-03-15'],
      ['70000', { category: 'date', datePattern: 'yyyy-mm-dd' }, '70000'],
      ['x', { category: 'date' }, NN],
    ];
    for (const [sample, patch, want] of cases) expect(previewOf(sample, st(patch), NN), `${sample} ${JSON.stringify(patch)}`).toBe(want);
    expect(dateEntryLabel('', 'hh:mm:ss')).toBe('hh:mm:ss');
    expect(dateEntryLabel('45000', 'yyyy/m/d')).toBe('2023/3/15');
  });

  it('produces only tokens that pass the allow-list, whatever it opened on', () => {
    // Every symbol the dialog can hold: the list's, and those read from tokens
    // that pass the list themselves (the only ones the reader hands over).
    const symbols = [...SYMBOLS.map((s) => s.value), '￥', '$ ', '¥', ' € ', ''];
    let count = 0;
    for (const c of CATEGORIES) {
      for (let decimals = 0; decimals <= 10; decimals++) {
        for (const thousands of [false, true]) {
          for (const symbol of symbols) {
            for (const datePattern of DATE_PATTERNS) {
              const token = tokenOf({ category: c.id, decimals, thousands, symbol, datePattern });
              if (token === undefined) continue;
              count++;
              expect(passesAllowList(token), token).toBe(true);
            }
          }
        }
      }
    }
    expect(count).toBeGreaterThan(1000);
  });
});

describe('allow-list', () => {
  it('keeps format codes made only of the listed characters', () => {
    const cases: [string, boolean][] = [
      ['0.000', true], ['#,##0.00', true], ['yyyy年m月d日', true], ['"¥"#,##0.00', true], ['€£¥￥$0', true],
      ['hh:mm:ss', true], ['0.0%', true], ['\t@\r\n\f ', true], ['+-/', true],
      ['', false], ['[Red]0.00', false], ['0.00_);(0.00)', false], ['0.00E+00', false], ['mmm d, yyyy', true], ['元0', false],
      ['"US$"0.00', true], ['"元"#,##0.00', true], ['"EUR "#,##0', true], ['"US$"', false], ['"US$0.00', false], ['0.00 "kg"', false],
    ];
    for (const [code, ok] of cases) expect(passesAllowList(code), code).toBe(ok);
  });
});
