import { afterAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  applyNumFmt, currencySymbolOf, excelSerialToDate, formatDateByPattern, formatDateDirect, formatFixed, formatNumberByPattern, numberOf, parseDateLike,
} from '../src/editors/spreadsheet/format/numfmt';

// value, token, shown
const TABLE: [string, string | undefined, string][] = [
  // no token, empty values
  ['1234.5', undefined, '1234.5'],
  ['', 'int', ''],
  ['', 'yyyy-mm-dd', ''],
  ['', '0.00%', ''],
  // "int": halves away from zero on the exact double
  ['1234.5', 'int', '1235'],
  ['2.5', 'int', '3'],
  ['-2.5', 'int', '-3'],
  ['12.5', 'int', '13'],
  ['-0.4', 'int', '0'],
  ['1e22', 'int', '10000000000000000000000'],
  ['abc', 'int', 'abc'],
  [' 42 ', 'int', '42'],
  ['1,000', 'int', '1,000'],
  ['0x10', 'int', '0x10'],
  // two decimals
  ['1.005', '0.00', '1.00'],
  ['1.015', '0.00', '1.01'],
  ['0.375', '0.00', '0.38'],
  ['-0.375', '0.00', '-0.38'],
  ['-0.001', '0.00', '0.00'],
  ['3', '0.00', '3.00'],
  ['40040.625', '0.00', '40040.63'],
  ['-1.125', 'thousands2', '-1.13'],
  // grouped
  ['1234.5', 'thousands', '1,234.5'],
  ['1234567.8916', 'thousands', '1,234,567.892'],
  ['-1234', 'thousands', '-1,234'],
  ['1234.5', 'thousands2', '1,234.50'],
  ['-999999.999', 'thousands2', '-1,000,000.00'],
  // percents
  ['0.125', 'percent', '13%'],
  ['0.125', 'percent2', '12.50%'],
  ['-0.125', 'percent', '-13%'],
  ['1', 'percent', '100%'],
  // currency
  ['1234.5', 'currency', '¥1,234.50'],
  ['-5', 'currency', '¥-5.00'],
  // tokens that show the value unchanged
  ['45000', 'date', '45000'],
  ['2024-03-05', 'date', '2024-03-05'],
  ['00123', '@', '00123'],
  ['5', '[Red]0.00', '5'],
  ['5', 'General', '5'],
  // number patterns
  ['1234.5', '#,##0.000', '1,234.500'],
  ['0.125', '0.0%', '12.5%'],
  ['0.125', '0%', '13%'],
  ['5', '000', '5'],
  ['1234.5678', '0.##', '1234.57'],
  ['-5', '¥0.00', '¥-5.00'],
  ['12', '"US$"0.00', 'US$12.00'],
  ['1234', '"CHF "#,##0', 'CHF 1,234'],
  ['-12.5', '"USD "#,##0.00', 'USD -12.50'],
  ['12', '$0', '$12'],
  ['1234', '€#,##0.0', '€1,234.0'],
  ['7', '"open 0', '7'],
  ['x', '0.00', 'x'],
  // date patterns: day counts
  ['45000', 'yyyy-mm-dd', '2023-03-15'],
  ['45000', 'hh:mm:ss', '00:00:00'],
  ['45000.75', 'yyyy-mm-dd hh:mm', '2023-03-15 18:00'],
  ['45000.5000001', 'hh:mm:ss', '12:00:00'],
  ['45000', 'yyyy/m/d', '2023/3/15'],
  ['45000', 'mmm d, yyyy', 'Mar 15, 2023'],
  ['45000', 'yy-m-d', '23-3-15'],
  ['1', 'yyyy-mm-dd', '1899-12-31'],
  ['60000', 'yyyy-mm-dd', '60000'],
  ['0', 'yyyy-mm-dd', '0'],
  ['-3', 'yyyy-mm-dd', '-3'],
  // date patterns: texts
  ['2024-3-5', 'yyyy年m月d日', '2024年3月5日'],
  ['2024-3-5', 'mmm d, yyyy', 'Mar 5, 2024'],
  ['2024-3-5', 'yyyy-mm-dd dddd', '2024-03-05 周二'],
  ['2024-3-5', 'dddd', '2024-3-5'],
  ['2024/12/31 7:05', 'yyyy-mm-dd hh:mm', '2024-12-31 07:05'],
  ['2024-01-02T03:04:05', 'h:m:s', '3:4:5'],
  ['2024-2-30', 'yyyy-mm-dd', '2024-03-01'],
  ['2024-13-01', 'yyyy-mm-dd', '2025-01-01'],
  ['next week', 'yyyy-mm-dd', 'next week'],
  // "mm" is minutes after the first hour field, a month before it
  ['2024-03-05 10:20', 'mm/dd hh:mm', '03/05 10:20'],
  ['2024-03-05 10:20', 'hh：mm mm', '10：20 20'],
  ['2024-03-05 10:20:30', 'mm:ss', '03:30'],
];

const ZONES = ['UTC', 'Asia/Shanghai', 'America/Los_Angeles'];
const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

describe.each(ZONES)('applyNumFmt in %s', (zone) => {
  it('shows every case of the table', () => {
    process.env.TZ = zone;
    const wrong = TABLE.map(([v, t, want]) => [v, t, applyNumFmt(v, t), want]).filter(([, , got, want]) => got !== want);
    expect(wrong).toEqual([]);
  });

  it('reads day counts and date texts as local date-times', () => {
    process.env.TZ = zone;
    const d = excelSerialToDate(45000.25);
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]).toEqual([2023, 2, 15, 6]);
    const p = parseDateLike(' 2024/3/5 9:07:08 ')!;
    expect([p.getFullYear(), p.getMonth(), p.getDate(), p.getHours(), p.getMinutes(), p.getSeconds()]).toEqual([2024, 2, 5, 9, 7, 8]);
    expect(parseDateLike('0050-01-02')!.getFullYear()).toBe(50);
    expect(parseDateLike('24-3-5')).toBeUndefined();
    expect(formatDateByPattern(new Date(2024, 0, 7, 13, 5, 9), 'DDDD YYYY MMM dd HH:MM:SS')).toBe('周日 2024 Jan 07 13:05:09');
  });

  it('gives day counts and date texts the parts of their local date-times', () => {
    process.env.TZ = zone;
    for (let n = 1.5; n < 60000; n += 613.25) {
      expect(applyNumFmt(String(n), 'yyyy-mm-dd dddd hh:mm:ss'), String(n)).toBe(formatDateByPattern(excelSerialToDate(n), 'yyyy-mm-dd dddd hh:mm:ss'));
    }
    for (const text of ['2024-2-30 12:00', '1999/12/31 23:59:59', '2023-13-40T12:30', '1900-01-01 12:00']) {
      expect(applyNumFmt(text, 'yyyy-mm-dd hh:mm:ss'), text).toBe(formatDateByPattern(parseDateLike(text)!, 'yyyy-mm-dd hh:mm:ss'));
    }
  });
});

describe('compiled date patterns', () => {
  it('format like the replacement steps run on the pattern itself', () => {
    const letters = 'yYmMdDhHsS-/: 年月日,T0';
    let seed = 7;
    const rand = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
    const dates = [new Date(2024, 2, 5, 9, 7, 3), new Date(1999, 11, 31, 23, 59, 59), new Date(2001, 0, 1, 0, 0, 0)];
    for (let i = 0; i < 3000; i++) {
      let p = '';
      for (let k = 1 + rand(12); k > 0; k--) p += letters[rand(letters.length)];
      for (const d of dates) expect(formatDateByPattern(d, p), p).toBe(formatDateDirect(d, p));
    }
  });
});

describe('number patterns and currency symbols', () => {
  it('reads only plain number patterns', () => {
    expect(formatNumberByPattern(1234.5, ' #,##0.00 ')).toBe('1,234.50');
    expect(formatNumberByPattern(0.5, '%')).toBe('50%');
    expect(formatNumberByPattern(5, '0.00E+00')).toBeUndefined();
    expect(formatNumberByPattern(5, '0.')).toBeUndefined();
    expect(formatNumberByPattern(5, '0.0%%')).toBeUndefined();
  });

  it('reads decimal texts as Number() does and rounds as the exact double does', () => {
    // The quick paths against the general parser and toFixed on the exact value.
    let seed = 7;
    const next = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    const reference = (n: number, decimals: number, percent: boolean) => {
      const text = Math.abs(n).toFixed(decimals + (percent ? 2 : 0));
      const digits = text.replace('.', '');
      const intLen = text.indexOf('.') < 0 ? text.length : text.indexOf('.') + (percent ? 2 : 0);
      const int = digits.slice(0, intLen).replace(/^0+(?=\d)/, '');
      const frac = digits.slice(intLen);
      return (n < 0 && /[1-9]/.test(int + frac) ? '-' : '') + int + (frac ? '.' + frac : '') + (percent ? '%' : '');
    };
    const texts = ['1.005', '2.5', '-2.5', '0.125', '-0.0049', '4294967.2955', '42949672.955', '0.', '.5', '-.5', '+3', '-0', '00012.3400',
      '123456789012345', '1234567890123456', '0.000000000000000000001', '0.0000000000000000000001', '.', '-', '1.2.3', ' 1', '1e3', '0x10'];
    for (let i = 0; i < 4000; i++) {
      const scale = 10 ** Math.floor(next() * 12 - 4);
      texts.push(((next() - 0.5) * scale).toFixed(Math.floor(next() * 9)), String((next() - 0.5) * scale), String(Math.round(next() * 1e6) / 8));
    }
    // Differences are gathered, so a failure lists them all and a pass costs one assertion.
    const wrong: string[] = [];
    for (const text of texts) {
      const parsed = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\s*$/.test(text) ? Number(text) : null;
      if (!Object.is(numberOf(text), parsed)) wrong.push(`numberOf ${text}`);
      if (parsed === null) continue;
      for (const [decimals, percent] of [[0, false], [2, false], [3, false], [0, true], [2, true]] as const) {
        const got = formatFixed(parsed, decimals, false, percent);
        if (got !== reference(parsed, decimals, percent)) wrong.push(`${text} ${decimals} ${percent}: ${got}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it('finds the symbol at the start of a pattern', () => {
    const cases: [string, string][] = [
      ['¥#,##0.00', '¥'], ['￥0', '￥'], ['$0', '$'], [' €0.0', '€'], ['£0', '£'], ['"US$"0.00', 'US$'], ['"open', ''], ['0.00', ''],
    ];
    for (const [p, s] of cases) expect(currencySymbolOf(p), p).toBe(s);
  });
});

// LibreOffice's display texts of the same values under the same codes
// (tests/fixtures/make-numfmt.sh); the differences we keep are listed.
describe('cross-check against LibreOffice', () => {
  const dir = join(__dirname, '..', '..', 'tests', 'fixtures', 'numfmt');
  const cases = JSON.parse(readFileSync(join(dir, 'cases.json'), 'utf8')) as { values: number[]; tokens: [string, string][] };
  const csvRow = (line: string) => {
    const out: string[] = [];
    let cur = '';
    let quoted = false;
    for (let i = 0; i < line.length; i++) {
      const ch = line[i];
      if (quoted) {
        if (ch === '"' && line[i + 1] === '"') cur += ch, i++;
        else if (ch === '"') quoted = false;
        else cur += ch;
      } else if (ch === '"') quoted = true;
      else if (ch === ',') out.push(cur), (cur = '');
      else cur += ch;
    }
    out.push(cur);
    return out;
  };

  it('shows what LibreOffice shows, but for the listed differences', () => {
    process.env.TZ = 'Asia/Shanghai';
    const shown = readFileSync(join(dir, 'cases.csv'), 'utf8').trimEnd().split('\n').map(csvRow);
    const listed = readFileSync(join(dir, 'differences.tsv'), 'utf8').split('\n').filter((l) => l && !l.startsWith('#'))
      .map((l) => l.split('\t').slice(0, 4).join('\t'));
    const found: string[] = [];
    cases.values.forEach((v, r) => {
      cases.tokens.forEach(([token], c) => {
        const ours = applyNumFmt(String(v), token);
        if (ours !== shown[r][c]) found.push([String(v), token, ours, shown[r][c]].join('\t'));
      });
    });
    expect(shown.length).toBe(cases.values.length);
    expect(found).toEqual(listed);
  });
});
