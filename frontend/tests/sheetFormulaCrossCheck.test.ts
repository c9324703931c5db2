// The engine against LibreOffice: fixtures/formulas/make-formulas.py writes
// the workbook with openpyxl, LibreOffice recalculates and stores every
// result, and the script extracts inputs, formulas and results.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { CellMap } from '../src/types/sheet';
import { colToNum } from '../src/editors/spreadsheet/formula/parse';
import { recalcSheet } from '../src/editors/spreadsheet/formula/recalc';

interface Fixture {
  inputs: Record<string, string>;
  results: Array<{ ref: string; formula: string; libreoffice: number | string }>;
}

const fixture = JSON.parse(readFileSync(join(__dirname, 'fixtures/formulas/formulas.json'), 'utf8')) as Fixture;
const keyOf = (ref: string) => {
  const m = /^([A-Z]+)(\d+)$/.exec(ref)!;
  return `${Number(m[2]) - 1}-${colToNum(m[1]) - 1}`;
};

describe('formulas against LibreOffice', () => {
  const cells: CellMap = {};
  for (const [ref, v] of Object.entries(fixture.inputs)) cells[keyOf(ref)] = { value: v };
  for (const r of fixture.results) cells[keyOf(r.ref)] = { formula: r.formula, value: '' };
  for (const [k, c] of recalcSheet(cells, null)) cells[k] = c!;

  it.each(fixture.results.map((r) => [r.ref, r.formula, r.libreoffice] as const))('%s %s', (ref, _formula, expected) => {
    const shown = cells[keyOf(ref)].value ?? '';
    const isError = (v: unknown) => typeof v === 'string' && v.startsWith('#');
    if (isError(expected) || isError(shown)) {
      expect([shown, isError(shown) && isError(expected)]).toEqual([shown, true]);
    } else if (typeof expected === 'number') {
      const got = Number(shown);
      expect(Math.abs(got - expected)).toBeLessThanOrEqual(1e-12 * Math.max(1, Math.abs(expected)));
    } else {
      expect(shown).toBe(expected);
    }
  });
});
