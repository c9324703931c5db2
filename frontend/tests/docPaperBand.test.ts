import { describe, expect, it } from 'vitest';
import { keepSameSheets, sheetsInBand } from '../src/editors/document/paper/paperLayout';
import type { PageRect } from '../src/editors/document/paper/geometry';

// Sheets 100 px high with 20 px between them: tops 0, 120, 240, 360.
const sheets = [0, 120, 240, 360].map((top) => ({ top, height: 100 }));

describe('sheets near the visible area', () => {
  it.each([
    ['a band inside one sheet', 130, 150, [1, 1]],
    ['a band across a gap', 90, 130, [0, 1]],
    ['a band in a gap only', 101, 119, [0, -1]],
    ['edges touching count', 100, 120, [0, 1]],
    ['a band over every sheet', -50, 1000, [0, 3]],
    ['above the first sheet', -300, -10, [0, -1]],
    ['below the last sheet', 470, 900, [0, -1]],
  ] as const)('%s', (_what, top, bottom, want) => {
    expect(sheetsInBand(sheets, top, bottom)).toEqual(want);
  });

  it('finds nothing without sheets', () => {
    expect(sheetsInBand([], 0, 100)).toEqual([0, -1]);
  });
});

describe('the same sheets keep their list', () => {
  const collapsed = [{ top: 0, height: 196 }, { top: 196, height: 100 }, { top: 296, height: 100 }, { top: 396, height: 100 }];
  it.each([
    ['equal values in a new list', sheets.map((s) => ({ ...s })), true],
    ['one sheet more', [...sheets, { top: 480, height: 100 }], false],
    ['one sheet less', sheets.slice(0, 3), false],
    ['a top moved', sheets.map((s, i) => (i === 2 ? { ...s, top: 241 } : s)), false],
    ['a height changed', sheets.map((s, i) => (i === 3 ? { ...s, height: 99.5 } : s)), false],
    ['the white space collapsed', collapsed, false],
  ] as const)('%s', (_what, next, kept) => {
    const got = keepSameSheets(sheets, next);
    expect(got).toBe(kept ? sheets : next);
  });

  it('keeps an empty list', () => {
    const none: PageRect[] = [];
    expect(keepSameSheets(none, [])).toBe(none);
  });
});
