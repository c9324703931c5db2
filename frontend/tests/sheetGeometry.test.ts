import { describe, expect, it } from 'vitest';
import { AxisLayout } from '../src/editors/spreadsheet/model/layout';
import { cellBox, hitTest, revealScroll, visibleSpans, type GridGeometry } from '../src/editors/spreadsheet/grid/geometry';
import { assignSlots } from '../src/editors/spreadsheet/grid/slots';

// 1000 rows of 28 px, 50 columns of 80 px with column D 200 px wide, headings
// shown, frozen at C3 (two rows, two columns); only the zoom varies.
const geometry = (z: number): GridGeometry => ({
  rowAxis: new AxisLayout(1000, 28, new Map()),
  colAxis: new AxisLayout(50, 80, new Map([[3, 200]])),
  hh: 32,
  hw: 48,
  fr: 2,
  fc: 2,
  z,
});
const view = (left: number, top: number) => ({ left, top, width: 800, height: 600 });

describe('keeping a cell in view from the sizes alone', () => {
  it.each<[string, number, [number, number], number, number, [number, number]]>([
    ['a row below the view scrolls its bottom 4 px inside', 1, [0, 0], 100, 0, [0, 2264]],
    ['a row above the view scrolls under the frozen rows', 1, [0, 2264], 5, 0, [0, 80]],
    ['a column right of the view, past the wide column', 1, [0, 0], 1, 20, [1052, 0]],
    ['a cell in view stays', 1, [0, 2264], 90, 5, [0, 2264]],
    ['frozen rows and columns need no scroll', 1, [500, 900], 1, 1, [500, 900]],
    ['zoomed to 200%, offsets are scaled', 2, [0, 0], 100, 0, [0, 5124]],
  ])('%s', (_name, z, [left, top], r, c, want) => {
    const g = geometry(z);
    const to = revealScroll(g, view(left, top), r, c, cellBox(g, r, c));
    expect([to.left, to.top]).toEqual(want);
  });

  it('a merged cell is kept in view by its whole extent', () => {
    const g = geometry(1);
    const to = revealScroll(g, view(0, 0), 30, 0, cellBox(g, 30, 0, 3, 1));
    // Bottom of rows 30..32 (32 + 33 × 28) at 596 px.
    expect(to.top).toBe(32 + 33 * 28 - 596);
  });
});

describe('the cell under the pointer', () => {
  it.each<[string, number, [number, number], [number, number], string, number, number]>([
    ['frozen corner cell, not scrolled with the grid', 1, [1052, 2264], [60, 40], 'cell', 0, 0],
    ['scrolled body cell', 1, [1052, 2264], [300, 200], 'cell', 86, 14],
    ['row heading of a scrolled row', 1, [1052, 2264], [20, 200], 'rowHead', 86, 0],
    ['column heading of a scrolled column', 1, [1052, 2264], [300, 10], 'colHead', 0, 14],
    ['the corner', 1, [1052, 2264], [20, 10], 'corner', 0, 0],
    ['zoomed frozen cell', 2, [0, 0], [200, 100], 'cell', 0, 0],
    ['zoomed scrolled cell', 2, [0, 5124], [600, 400], 'cell', 97, 3],
  ])('%s', (_name, z, [left, top], [x, y], zone, r, c) => {
    expect(hitTest(geometry(z), view(left, top), x, y)).toEqual({ zone, r, c });
  });
});

describe('the rows and columns in view', () => {
  it('starts past the frozen panes and ends at the far edges', () => {
    expect(visibleSpans(geometry(1), view(1052, 2264))).toEqual({ rows: { first: 82, last: 101 }, cols: { first: 13, last: 21 } });
    // At 50% twice as much content is in view.
    expect(visibleSpans(geometry(0.5), view(0, 0)).rows).toEqual({ first: 2, last: 41 });
  });
});

describe('row elements handed from rows leaving the view to rows entering it', () => {
  const range = (a: number, b: number) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
  const slots = (prev: [number, number][], rows: number[]) => [...assignSlots(new Map(prev), rows)].sort((a, b) => a[0] - b[0]);
  it.each<[string, [number, number][], number[], [number, number][]]>([
    ['the first drawing numbers the rows in order', [], [4, 5, 6], [[4, 0], [5, 1], [6, 2]]],
    ['rows that stay keep their element', [[4, 0], [5, 1], [6, 2]], [5, 6], [[5, 1], [6, 2]]],
    ['a row entering takes the element of the one that left', [[4, 0], [5, 1], [6, 2]], [5, 6, 7], [[5, 1], [6, 2], [7, 0]]],
    ['freed elements go lowest first, in row order', [[4, 0], [5, 1], [6, 2], [7, 3]], [6, 8, 9, 10], [[6, 2], [8, 0], [9, 1], [10, 3]]],
    ['an element no row kept is used before new ones are added past the last', [[4, 2], [5, 0]], [4, 5, 6, 7], [[4, 2], [5, 0], [6, 1], [7, 3]]],
    ['scrolling up works the same way', [[10, 0], [11, 1], [12, 2]], [8, 9, 10], [[8, 1], [9, 2], [10, 0]]],
  ])('%s', (_name, prev, rows, want) => {
    expect(slots(prev, rows)).toEqual(want);
  });

  it('keeps the elements few and never gives two rows one element while scrolling through a sheet', () => {
    let prev = new Map<number, number>();
    for (let first = 0; first < 3000; first += 7) {
      const rows = range(first, first + 40 + (first % 5));
      const next = assignSlots(prev, rows);
      expect(new Set(next.values()).size).toBe(rows.length);
      for (const r of rows) if (prev.has(r)) expect(next.get(r)).toBe(prev.get(r));
      expect(Math.max(...next.values())).toBeLessThan(45);
      prev = next;
    }
  });
});
