import { describe, expect, it } from 'vitest';
import { sheetsInBand } from '../src/editors/document/paper/paperLayout';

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
