import { describe, expect, it } from 'vitest';
import type { Cell, CellMap } from '../src/types/sheet';
import { growGrid, initialGridSize, parseFreeze } from '../src/editors/spreadsheet/model/grid';
import { imageFromSheet, imageToSheet, sheetSnapshot } from '../src/editors/spreadsheet/model/snapshot';
import { commitSelection, cellSelection, selectionName, type Selection, type SelectionState } from '../src/editors/spreadsheet/model/selection';
import { applyFill, fillDownWrites, makeFillSeries } from '../src/editors/spreadsheet/model/fill';
import { copyCells, pasteCellsWrites, pasteTextWrites } from '../src/editors/spreadsheet/model/clipboard';
import { migrateMerges, rebuildCols, rebuildRows, shiftSizes } from '../src/editors/spreadsheet/model/structure';
import { Draft, readerOf, type CellWrite } from '../src/editors/spreadsheet/model/writes';
import { mergeInto, parseMergeAnswer } from '../src/editors/spreadsheet/model/merges';
import { dataEdge, lastDataCell, rowEnd } from '../src/editors/spreadsheet/model/navigation';
import { AxisLayout } from '../src/editors/spreadsheet/model/layout';
import { sheetNameProblem } from '../src/editors/spreadsheet/model/sheetName';

const applyWrites = (cells: CellMap, writes: CellWrite[]): CellMap => {
  const out = { ...cells };
  for (const [k, v] of writes) {
    if (v === undefined) delete out[k];
    else out[k] = v;
  }
  return out;
};
const values = (cells: CellMap, keys: string[]) => keys.map((k) => cells[k]?.value ?? '');

describe('grid size', () => {
  it('follows the data at mount, uncapped, with the minima', () => {
    expect(initialGridSize([{ '57-3': { value: 'x' } }])).toEqual({ rows: 60, cols: 12 });
    expect(initialGridSize([{}])).toEqual({ rows: 30, cols: 12 });
    expect(initialGridSize([{ '0-0': {} }, { '99999-19': {} }])).toEqual({ rows: 100002, cols: 22 });
  });

  it.each([
    [{ rows: 30, cols: 12 }, 30, 12, false, { rows: 30, cols: 12 }],
    [{ rows: 30, cols: 12 }, 31, 1, false, { rows: 50, cols: 12 }],
    [{ rows: 30, cols: 12 }, 1, 13, false, { rows: 30, cols: 18 }],
    [{ rows: 30, cols: 12 }, 65, 1, true, { rows: 65, cols: 12 }],
    [{ rows: 2990, cols: 700 }, 2991, 701, false, { rows: 3000, cols: 702 }],
    [{ rows: 3000, cols: 702 }, 3001, 703, false, { rows: 3000, cols: 702 }],
    [{ rows: 100003, cols: 22 }, 100004, 1, false, { rows: 100003, cols: 22 }],
  ])('%o asked for %i × %i (exact %s) gives %o', (size, r, c, exact, want) => {
    expect(growGrid(size, r, c, exact)).toEqual(want);
  });

  it.each([
    ['C3', { r: 2, c: 2 }], [' b2 ', { r: 1, c: 1 }], ['A2', { r: 1, c: 0 }], ['AA10', { r: 9, c: 26 }],
    ['A1', null], ['1C', null], ['', null], [undefined, null], ['C0', null],
  ])('freeze text %o', (text, want) => {
    expect(parseFreeze(text as string)).toEqual(want);
  });
});

describe('the hand-back', () => {
  it('leaves 80 px widths out and gives pictures their type', () => {
    const images = [
      { row: 1, col: 2, src: 'data:image/png;base64,AAA', width: 10, height: 20 },
      { row: 0, col: 0, src: 'data:image/jpg;base64,BBB', width: 1, height: 1 },
      { row: 0, col: 0, src: 'data:image/svg+xml;base64,CCC', width: 1, height: 1 },
      { row: 0, col: 0, src: 'https://example.org/x.png', width: 1, height: 1 },
    ];
    const snap = sheetSnapshot(
      { name: 'S', cells: { '0-0': { value: 'a' } }, colWidths: new Map([[0, 80], [3, 120]]), freeze: '', images },
      30, 12,
    );
    expect(snap).toEqual({
      name: 'S', rows: 30, cols: 12, cells: { '0-0': { value: 'a' } }, colWidths: { 3: 120 },
      images: [
        { row: 1, col: 2, base64: 'AAA', ext: 'png', width: 10, height: 20 },
        { row: 0, col: 0, base64: 'BBB', ext: 'jpeg', width: 1, height: 1 },
        { row: 0, col: 0, base64: 'CCC', ext: 'svg+xml', width: 1, height: 1 },
      ],
    });
    expect(sheetSnapshot({ name: 'S', cells: {}, colWidths: new Map(), freeze: 'C3', images: [] }, 1, 1).freeze).toBe('C3');
  });

  it('reads stored pictures back as data URLs, without data left out', () => {
    expect(imageFromSheet({ row: 1, col: 1, base64: 'QQ', width: 3, height: 4 })?.src).toBe('data:image/png;base64,QQ');
    expect(imageFromSheet({ row: 1, col: 1, base64: 'QQ', ext: 'gif' })?.src).toBe('data:image/gif;base64,QQ');
    expect(imageFromSheet({ row: 1, col: 1, base64: '' })).toBeNull();
    expect(imageToSheet({ row: 0, col: 0, src: 'data:image/jpeg;base64,Z', width: 0, height: 0 })?.ext).toBe('jpeg');
  });
});

describe('selection with Ctrl areas', () => {
  const state = (main: Selection, extras: Selection[] = []): SelectionState => ({ main, previous: null, extras });
  const b2 = cellSelection(1, 1);
  const d4 = cellSelection(3, 3);
  const block: Selection = { r1: 2, c1: 2, r2: 0, c2: 0, mode: 'cell' };

  it.each<[string, SelectionState, Selection, boolean, Partial<SelectionState>]>([
    ['a plain choice replaces all', state(b2, [d4]), d4, false, { main: d4, previous: b2, extras: [] }],
    ['Ctrl on the only cell changes nothing', state(b2), b2, true, { main: b2, extras: [] }],
    ['Ctrl on the whole main area collapses to its corner', state(block), { ...block }, true, { main: cellSelection(0, 0), extras: [] }],
    ['Ctrl on a new cell adds it', state(b2), d4, true, { main: b2, extras: [d4] }],
    ['Ctrl on an extra cell removes it', state(b2, [d4]), d4, true, { main: b2, extras: [] }],
    ['Ctrl on the main cell with extras adds it', state(b2, [d4]), b2, true, { main: b2, extras: [d4, b2] }],
  ])('%s', (_name, from, s, additive, want) => {
    expect(commitSelection(from, s, additive)).toMatchObject(want);
  });

  it('names areas', () => {
    expect(selectionName(cellSelection(0, 0))).toBe('A1');
    expect(selectionName({ r1: 2, c1: 2, r2: 0, c2: 0 })).toBe('A1:C3');
    expect(selectionName({ r1: 0, c1: 702, r2: 0, c2: 702 })).toBe('AAA1');
  });
});

describe('fill', () => {
  it.each<[string[], number, string[] | null]>([
    [['5'], 3, ['6', '7', '8']],
    [['2', '4'], 2, ['6', '8']],
    [['3', '9'], 2, ['15', '21']],
    [['1', '2', '4'], 2, ['8', '16']],
    [['1', '1'], 2, ['1', '1']],
    [['0.1', '0.2'], 2, ['0.3', '0.4']],
    [['-1.5', '-3'], 1, ['-4.5']],
    [['0', '0', '1'], 1, null],
    [['a', 'b'], 1, null],
    [['1', ''], 1, null],
    [[' 7 '], 1, ['8']],
  ])('the series %o continues %i steps as %o', (vals, n, want) => {
    const gen = makeFillSeries(vals);
    expect(gen ? Array.from({ length: n }, (_, i) => gen(i + 1)) : null).toEqual(want);
  });

  const column = (...vals: string[]): CellMap => Object.fromEntries(vals.map((v, i) => [`${i}-0`, { value: v }]));

  it.each<[string, CellMap, [number, number, number, number], [number, number, number, number], number, number, boolean, Record<string, string>]>([
    ['5 dragged down', column('5'), [0, 0, 0, 0], [0, 0, 3, 0], 1, 0, false, { '1-0': '6', '2-0': '7', '3-0': '8' }],
    ['5 dragged up, nearest first', { '3-0': { value: '5' } }, [3, 0, 3, 0], [0, 0, 3, 0], -1, 0, false, { '2-0': '6', '1-0': '7', '0-0': '8' }],
    ['5 with Ctrl', column('5'), [0, 0, 0, 0], [0, 0, 3, 0], 1, 0, true, { '1-0': '5', '2-0': '5', '3-0': '5' }],
    ['5 dragged right', column('5'), [0, 0, 0, 0], [0, 0, 0, 2], 0, 1, false, { '0-1': '6', '0-2': '7' }],
    ['a, b repeat', column('a', 'b'), [0, 0, 1, 0], [0, 0, 5, 0], 1, 0, false, { '2-0': 'a', '3-0': 'b', '4-0': 'a', '5-0': 'b' }],
    ['2, 4 dragged up', { '2-0': { value: '2' }, '3-0': { value: '4' } }, [2, 0, 3, 0], [0, 0, 3, 0], -1, 0, false, { '1-0': '6', '0-0': '8' }],
    ['two columns follow the first', { '0-0': { value: '1' }, '0-1': { value: 'x' }, '1-0': { value: '2' }, '1-1': { value: 'y' } },
      [0, 0, 1, 1], [0, 0, 3, 1], 1, 0, false, { '2-0': '3', '3-0': '4', '2-1': '3', '3-1': '4' }],
  ])('%s', (_name, cells, src, tgt, v, h, copy, want) => {
    const rect = (a: number[]) => ({ r1: a[0], c1: a[1], r2: a[2], c2: a[3] });
    const out = applyWrites(cells, applyFill(readerOf(cells), rect(src), rect(tgt), v, h, copy));
    for (const [k, val] of Object.entries(want)) expect(out[k]?.value, k).toBe(val);
  });

  it('fills a formula moved to each cell, not a series of its results, and keeps the target look', () => {
    const cells: CellMap = {
      '0-0': { value: '3', formula: '=B1*$C$1', bold: true, stored: '3', storedType: 'n' },
      '1-0': { value: 'old', bg: '#ff0000', formula: '=X', stored: 'old', storedType: 's' },
      '0-3': { value: '7', formula: '=$C$1+1' },
    };
    const down = applyWrites(cells, applyFill(readerOf(cells), { r1: 0, c1: 0, r2: 0, c2: 0 }, { r1: 0, c1: 0, r2: 2, c2: 0 }, 1, 0));
    expect(down['1-0']).toEqual({ value: '', bg: '#ff0000', formula: '=B2*$C$1' });
    expect(down['2-0']).toEqual({ value: '', formula: '=B3*$C$1' });
    expect(down['0-0']).toBe(cells['0-0']);
    const up = applyWrites(cells, applyFill(readerOf(cells), { r1: 0, c1: 0, r2: 0, c2: 0 }, { r1: 0, c1: 0, r2: 0, c2: 1 }, 0, 1, true));
    expect(up['0-1']).toEqual({ value: '', formula: '=C1*$C$1' });
    // Nothing relative in it: the same formula, with its result.
    const same = applyWrites(cells, applyFill(readerOf(cells), { r1: 0, c1: 3, r2: 0, c2: 3 }, { r1: 0, c1: 3, r2: 1, c2: 3 }, 1, 0));
    expect(same['1-3']).toEqual({ value: '7', formula: '=$C$1+1' });
  });

  it('counts on from the number behind a shown text, and a copied value brings what the file stored', () => {
    const cells: CellMap = {
      '0-0': { value: ' 6,960 ', stored: '6959.8032', storedType: 'n', fmtCode: '_(* #,##0_)' },
      '0-1': { value: '2004', stored: '2004', storedType: 's' },
      '3-1': { value: 'x', stored: '9', storedType: 'n', bold: true },
    };
    const series = applyWrites(cells, applyFill(readerOf(cells), { r1: 0, c1: 0, r2: 0, c2: 0 }, { r1: 0, c1: 0, r2: 2, c2: 0 }, 1, 0));
    expect([series['1-0'], series['2-0']]).toEqual([{ value: '6960.8032' }, { value: '6961.8032' }]);
    const copies = applyWrites(cells, applyFill(readerOf(cells), { r1: 0, c1: 1, r2: 0, c2: 1 }, { r1: 0, c1: 1, r2: 3, c2: 1 }, 1, 0, true));
    expect(copies['1-1']).toEqual({ value: '2004', stored: '2004', storedType: 's' });
    expect(copies['3-1']).toEqual({ value: '2004', stored: '2004', storedType: 's', bold: true });
  });

  it('fill down copies whole cells, formulas moved, but never an area extent', () => {
    const cells: CellMap = { '0-0': { value: '1', formula: '=A9', bold: true }, '0-1': { value: 'm', mergeRange: { rowSpan: 1, colSpan: 1 } } };
    const out = applyWrites(cells, fillDownWrites(readerOf(cells), (k) => k in cells, { r1: 0, c1: 0, r2: 2, c2: 2 }));
    expect(out['1-0']).toEqual({ value: '', formula: '=A10', bold: true });
    expect(out['2-0']).toEqual({ value: '', formula: '=A11', bold: true });
    expect(out['1-1']).toEqual({ value: 'm' });
    expect(out['1-2']).toBeUndefined();
  });
});

describe('paste', () => {
  it.each<[string, string, number, number, Record<string, Cell | undefined>, [number, number, number, number] | null]>([
    ['tab text with a final line end', 'a\tb\r\nc\td\r\n', 4, 3, { '4-3': { value: 'a' }, '5-4': { value: 'd' } }, [4, 3, 5, 4]],
    ['a formula field', '=A1+1\t2', 0, 0, { '0-0': { value: '', formula: '=A1+1' }, '0-1': { value: '2' } }, [0, 0, 0, 1]],
    ['a short line', 'a\tb\tc\nd', 0, 0, { '1-0': { value: 'd' }, '1-1': undefined }, [0, 0, 1, 2]],
    ['quotes mean nothing', '"a\tb"', 0, 0, { '0-0': { value: '"a' }, '0-1': { value: 'b"' } }, [0, 0, 0, 1]],
    ['empty text', '', 0, 0, {}, null],
  ])('%s', (_name, text, r, c, want, rect) => {
    const cells: CellMap = { '0-0': { value: 'x', formula: '=B2', bold: true } };
    const done = pasteTextWrites(readerOf(cells), text, r, c);
    expect(done ? [done.rect.r1, done.rect.c1, done.rect.r2, done.rect.c2] : null).toEqual(rect);
    if (!done) return;
    const out = applyWrites(cells, done.writes);
    for (const [k, v] of Object.entries(want)) {
      if (v === undefined) expect(out[k]).toBeUndefined();
      else expect(out[k]).toMatchObject(v);
    }
    if (text.startsWith('=')) expect(out['0-0'].bold).toBe(true);
  });

  it('moves a cut, and a merged area copied whole arrives merged', () => {
    const cells: CellMap = {
      '0-0': { value: 'm', mergeRange: { rowSpan: 2, colSpan: 2 } }, '0-1': { hiddenBy: '0-0' }, '1-0': { hiddenBy: '0-0' },
      '1-1': { hiddenBy: '0-0' }, '2-0': { value: 'z', bold: true },
    };
    const clip = copyCells(readerOf(cells), { r1: 0, c1: 0, r2: 2, c2: 1 }, true);
    expect(clip.text).toBe('m\t\n\t\nz\t');
    const out = applyWrites(cells, pasteCellsWrites(clip, 1, 3));
    expect(out['1-3']).toEqual({ value: 'm', mergeRange: { rowSpan: 2, colSpan: 2 } });
    expect(out['1-4']).toEqual({ hiddenBy: '1-3' });
    expect(out['2-4']).toEqual({ hiddenBy: '1-3' });
    expect(out['3-3']).toEqual({ value: 'z', bold: true });
    for (const k of ['0-0', '0-1', '1-0', '1-1', '2-0']) expect(out[k], k).toBeUndefined();
  });

  it('a cut pasted over itself keeps the overlap', () => {
    const cells = { '0-0': { value: '1' }, '1-0': { value: '2' }, '2-0': { value: '3' } };
    const clip = copyCells(readerOf(cells), { r1: 0, c1: 0, r2: 2, c2: 0 }, true);
    const out = applyWrites(cells, pasteCellsWrites(clip, 1, 0));
    expect(values(out, ['0-0', '1-0', '2-0', '3-0'])).toEqual(['', '1', '2', '3']);
  });

  it('a merged area cut in half arrives unmerged', () => {
    const cells: CellMap = { '0-0': { value: 'm', mergeRange: { rowSpan: 2, colSpan: 1 } }, '1-0': { hiddenBy: '0-0' } };
    const clip = copyCells(readerOf(cells), { r1: 0, c1: 0, r2: 0, c2: 0 }, false);
    expect(clip.cells['0-0']).toEqual({ value: 'm' });
  });
});

describe('rows, columns and merges', () => {
  const merged: CellMap = {
    '1-1': { value: 'M', mergeRange: { rowSpan: 3, colSpan: 2 } },
    '1-2': { hiddenBy: '1-1' }, '2-1': { hiddenBy: '1-1' }, '2-2': { hiddenBy: '1-1' }, '3-1': { hiddenBy: '1-1' }, '3-2': { hiddenBy: '1-1' },
    '5-0': { value: 'below' },
  };
  const areaOf = (cells: CellMap) =>
    Object.entries(cells).filter(([, c]) => c.mergeRange).map(([k, c]) => `${k}:${c.mergeRange!.rowSpan}x${c.mergeRange!.colSpan}`);

  it('rebuildRows moves and removes rows and maps the keys', () => {
    const ins = rebuildRows(merged, 2, 2);
    expect(ins.cells['7-0']).toEqual({ value: 'below' });
    expect(ins.keyMap.get('2-1')).toBe('4-1');
    expect(ins.keyMap.get('1-1')).toBe('1-1');
    const del = rebuildRows(merged, 0, -2);
    expect(del.cells['3-0']).toEqual({ value: 'below' });
    expect(del.keyMap.has('1-1')).toBe(false);
    expect(rebuildCols({ '0-3': { value: 'x' } }, 1, 1).cells).toEqual({ '0-4': { value: 'x' } });
  });

  it.each<[string, number, number, string[]]>([
    ['insert inside widens', 2, 1, ['1-1:4x2']],
    ['insert above moves', 0, 1, ['2-1:3x2']],
    ['delete the middle narrows', 2, -1, ['1-1:2x2']],
    ['delete the bottom row unmerges', 3, -1, []],
    ['delete the anchor row unmerges', 1, -1, []],
  ])('migrateMerges: %s', (_name, at, count, want) => {
    const next = rebuildRows(merged, at, count);
    const out = migrateMerges(merged, next.cells, next.keyMap);
    expect(areaOf(out)).toEqual(want);
    const covered = Object.entries(out).filter(([, c]) => c.hiddenBy).length;
    expect(covered).toBe(want.length ? Number(want[0].split(':')[1][0]) * 2 - 1 : 0);
  });

  it('shiftSizes moves later sizes and drops deleted ones', () => {
    const sizes = new Map([[0, 40], [2, 50], [5, 60]]);
    expect([...shiftSizes(sizes, 0, 1)]).toEqual([[1, 40], [3, 50], [6, 60]]);
    expect([...shiftSizes(sizes, 2, -2)]).toEqual([[0, 40], [3, 60]]);
  });

  it('merging over merged areas splits them first', () => {
    const cells: CellMap = {
      '0-0': { value: 'a', mergeRange: { rowSpan: 2, colSpan: 2 } }, '0-1': { hiddenBy: '0-0' }, '1-0': { hiddenBy: '0-0' },
      '1-1': { value: 'kept', hiddenBy: '0-0' }, '3-3': { value: 'far' },
    };
    const draft = new Draft(readerOf(cells), (k) => k in cells);
    expect(mergeInto(draft, { r1: 1, c1: 1, r2: 2, c2: 2 })).toBe(true);
    const out = applyWrites(cells, draft.writes());
    expect(areaOf(out)).toEqual(['1-1:2x2']);
    expect(out['0-0']).toEqual({ value: 'a' });
    expect(out['0-1']).toBeUndefined();
    expect(out['1-0']).toBeUndefined();
    expect(out['1-1']).toEqual({ value: 'kept', mergeRange: { rowSpan: 2, colSpan: 2 } });
    for (const k of ['1-2', '2-1', '2-2']) expect(out[k]).toEqual({ hiddenBy: '1-1' });
    // No cell is claimed by two anchors.
    const claims = Object.values(out).filter((c) => c.hiddenBy).map((c) => c.hiddenBy);
    expect(new Set(claims)).toEqual(new Set(['1-1']));
  });

  it.each([
    ['A1:B2', { r1: 0, c1: 0, r2: 1, c2: 1 }],
    ['merge AA1:AB2 please', { r1: 0, c1: 26, r2: 1, c2: 27 }],
    ['a1:b2', null],
    ['A1', null],
  ])('the merge answer %s', (text, want) => {
    expect(parseMergeAnswer(text)).toEqual(want);
  });
});

describe('keyboard jumps', () => {
  const cells: CellMap = {
    '0-0': { value: '1' }, '1-0': { value: '2' }, '2-0': { value: '3' }, '6-0': { formula: '=A1' }, '0-4': { value: 'e' },
  };
  const read = readerOf(cells);

  it.each([
    [0, 0, 1, 0, { r: 2, c: 0 }],
    [2, 0, 1, 0, { r: 6, c: 0 }],
    [6, 0, 1, 0, { r: 29, c: 0 }],
    [6, 0, -1, 0, { r: 2, c: 0 }],
    [0, 0, 0, 1, { r: 0, c: 4 }],
    [0, 4, 0, 1, { r: 0, c: 11 }],
    [0, 0, -1, 0, { r: 0, c: 0 }],
  ])('Ctrl+Arrow from (%i, %i) by (%i, %i)', (r, c, dr, dc, want) => {
    expect(dataEdge(read, r, c, dr, dc, 30, 12)).toEqual(want);
  });

  it('End and Ctrl+End', () => {
    expect(rowEnd(read, 0, 0, 12)).toBe(4);
    expect(rowEnd(read, 1, 0, 12)).toBe(0);
    expect(lastDataCell(cells)).toEqual({ r: 6, c: 4 });
    expect(lastDataCell({ '3-3': { bold: true } })).toEqual({ r: 0, c: 0 });
  });
});

describe('axis layout', () => {
  it('finds positions from sizes, skipping hidden rows', () => {
    const axis = new AxisLayout(10, 28, new Map([[1, 50]]), new Set([2, 3]));
    expect([axis.offset(0), axis.offset(1), axis.offset(2), axis.offset(4), axis.offset(5)]).toEqual([0, 28, 78, 78, 106]);
    expect(axis.total).toBe(28 * 7 + 50);
    expect([axis.indexAt(0), axis.indexAt(27), axis.indexAt(28), axis.indexAt(78), axis.indexAt(1e9)]).toEqual([0, 0, 1, 4, 9]);
    expect(axis.isHidden(2)).toBe(true);
    expect(axis.offset(12)).toBe(axis.total + 56);
  });
});

describe('sheet names', () => {
  it.each([
    ['Data', null], ['data2', null], ['', 'empty'], ['SHEET1', 'invalid'], ['a:b', 'invalid'], ['a\\b', 'invalid'],
    ['a/b', 'invalid'], ['a?', 'invalid'], ['a*', 'invalid'], ['[a]', 'invalid'], ["'a", 'invalid'], ["a'", 'invalid'],
    ["it's", null], ['x'.repeat(31), null], ['x'.repeat(32), 'invalid'], ['表'.repeat(31), null],
  ])('%o gives %o', (name, want) => {
    expect(sheetNameProblem(name, ['Sheet1', 'Other'])).toBe(want);
  });
});
