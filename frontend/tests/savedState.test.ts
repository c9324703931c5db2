import { describe, expect, it } from 'vitest';
import type { CellMap, SheetData } from '../src/types/sheet';
import { WorkbookStore } from '../src/editors/spreadsheet/model/store';
import { cellsDigest, cellsMoved, cellsWillChange, changedSince, markCells, markedDigest } from '../src/lib/sheetDigest';
import { differsFrom, savedFingerprintOf, sheetsFingerprint } from '../src/shell/fingerprint';

const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

/** A map that counts the walks over its keys. */
function counted(raw: CellMap): { cells: CellMap; walks: () => number } {
  let n = 0;
  const cells = new Proxy(raw, {
    ownKeys(t) {
      n++;
      return Reflect.ownKeys(t);
    },
  });
  return { cells, walks: () => n };
}

/** Writes a cell in place as the store does. */
function write(cells: CellMap, key: string, cell: CellMap[string] | undefined) {
  cellsWillChange(cells, key, cells[key], cell);
  if (cell === undefined) delete cells[key];
  else cells[key] = cell;
}

describe('marks of a cell map', () => {
  it('tell edits from edits taken back without walking the map', () => {
    const opened: CellMap = { '0-0': { value: 'a' }, '1-1': { value: '2', bold: true } };
    const { cells, walks } = counted(copy(opened));
    const mark = markCells(cells);
    write(cells, '0-0', { value: 'b' });
    write(cells, '5-5', { value: 'new' });
    expect(changedSince(mark)).toBe(true);
    write(cells, '5-5', undefined);
    write(cells, '0-0', { value: 'a' });
    expect(changedSince(mark)).toBe(false);
    // The same content in another record, and an empty record where there was none, are no change.
    write(cells, '1-1', { bold: true, value: '2' });
    write(cells, '7-7', {});
    expect(changedSince(mark)).toBe(false);
    expect(walks()).toBe(0);

    write(cells, '1-1', { value: '3' });
    expect(markedDigest(mark)).toBe(cellsDigest(copy(opened)));
    expect(walks()).toBe(1);
    expect(changedSince(mark)).toBe(true);
    write(cells, '1-1', { value: '2', bold: true });
    expect(changedSince(mark)).toBe(false);
    const kept = cellsDigest(cells);
    expect(walks()).toBe(1);
    expect(kept).toBe(cellsDigest(copy(cells)));
  });

  it('follow moves of cells to other keys without hashing them, and tell a move undone from one standing', () => {
    const opened: CellMap = { '0-0': { value: 'a' }, '3-0': { value: 'b' }, '5-1': { value: 'c', bold: true } };
    const raw = copy(opened);
    const { cells, walks } = counted(raw);
    // Rows from 3 on move down by two, as an insertion does; the opposite count moves them back.
    const down = { axis: 'row', at: 3, count: 2 };
    const up = { ...down, count: -2 };
    const move = (map: CellMap, by: number) => {
      // Listed from the map under the counter: the test's own walk is not the digest's.
      const moved = Object.keys(raw).filter((k) => +k.split('-')[0] >= 3 + Math.max(0, -by));
      const held = moved.map((k) => map[k]);
      moved.forEach((k) => delete map[k]);
      moved.forEach((k, i) => (map[`${+k.split('-')[0] + by}-${k.split('-')[1]}`] = held[i]));
      cellsMoved(map, { ...down, count: by });
    };
    const mark = markCells(cells);
    write(cells, '0-0', { value: 'x' });
    move(cells, 2);
    expect(changedSince(mark)).toBe(true);
    // Written under the move and taken back, the move undone: only the write before it is left.
    write(cells, '5-0', { value: 'y' });
    write(cells, '5-0', { value: 'b' });
    move(cells, -2);
    expect(changedSince(mark)).toBe(true);
    write(cells, '0-0', { value: 'a' });
    expect(changedSince(mark)).toBe(false);
    expect(walks()).toBe(0);
    expect(markedDigest(mark)).toBe(cellsDigest(copy(opened)));

    // A mark taken over a kept digest, a move standing, a write under it, the move undone.
    const later = markCells(cells);
    expect(later.at).not.toBeNull();
    move(cells, 2);
    expect(changedSince(later)).toBe(true);
    expect(markedDigest(markCells(cells))).not.toBe(cellsDigest(copy(opened)));
    move(cells, -2);
    expect(changedSince(later)).toBe(false);
    // Written under the move and not taken back ('b' is gone): told by one walk.
    move(cells, 2);
    write(cells, '5-0', { value: 'z' });
    write(cells, '5-0', undefined);
    cellsMoved(cells, up);
    const walked = walks();
    expect(changedSince(mark)).toBe(true);
    expect(changedSince(later)).toBe(true);
    expect(walks()).toBe(walked + 1);
    expect(cellsDigest(cells)).toBe(cellsDigest(copy(cells)));
  });
});

type Step = [string, (s: WorkbookStore) => void, boolean];

const save = (s: WorkbookStore) => s;
const steps: [string, Step[]][] = [
  ['an edit, and undo back to the opened content', [
    ['edit', (s) => s.setCell(0, 0, 'changed'), true],
    ['undo', (s) => s.undo(), false],
    ['redo', (s) => s.redo(), true],
  ]],
  ['an edit then its reversal by hand', [
    ['edit', (s) => s.setCell(0, 0, 'x'), true],
    ['type the old value', (s) => s.setCell(0, 0, 'a'), false],
  ]],
  ['rows and columns shifted', [
    ['insert rows', (s) => s.insertRows(1, 2), true],
    ['edit', (s) => s.setCell(9, 1, 'more'), true],
    ['delete a column', (s) => s.deleteCols(0, 1), true],
    ['undo the deletion', (s) => s.undo(), true],
    ['undo the edit', (s) => s.undo(), true],
    ['undo the insertion', (s) => s.undo(), false],
  ]],
  ['a save in between', [
    ['edit', (s) => s.setCell(0, 0, 'one'), true],
    ['save', save, false],
    ['edit again', (s) => s.setCell(0, 1, 'two'), true],
    ['undo to the save', (s) => s.undo(), false],
    ['undo past the save', (s) => s.undo(), true],
  ]],
  ['a save then a shift', [
    ['edit', (s) => s.setCell(4, 0, 'v'), true],
    ['save', save, false],
    ['insert a column', (s) => s.insertCols(0, 1), true],
    ['undo', (s) => s.undo(), false],
  ]],
  ['sheets added, renamed and removed', [
    ['add', (s) => void s.addSheet(), true],
    ['remove it', (s) => void s.deleteSheet(s.sheets[s.sheets.length - 1].id), false],
    ['rename', (s) => void s.renameSheet(s.sheets[0].id, 'Other'), true],
    ['rename back', (s) => void s.renameSheet(s.sheets[0].id, 'Data'), false],
  ]],
  ['a merge and its undo', [
    ['merge', (s) => s.mergeCells(0, 0, 1, 1), true],
    ['undo', (s) => s.undo(), false],
  ]],
];

describe('the saved state of a workbook tab', () => {
  it.each(steps)('%s', (_name, list) => {
    const opened: SheetData[] = [{ name: 'Data', cells: { '0-0': { value: 'a' }, '1-0': { value: '2', fmt: '0.00' }, '3-3': { value: 'b', bold: true } } }];
    const tab = (sheets: SheetData[]) => ({ type: 'spreadsheet' as const, sheets: opened, sheetSnapshot: sheets });
    const s = new WorkbookStore({ title: 'Sheet 1', initialSheets: opened });
    // The shell marks what it opened, then the editor's first hand-back.
    let saved = savedFingerprintOf({ type: 'spreadsheet', sheets: opened });
    expect(differsFrom(tab(s.snapshot()), saved)).toBe(false);
    saved = savedFingerprintOf(tab(s.snapshot()));
    // The same test made from copies, each walked afresh.
    let savedCopy = sheetsFingerprint(copy(s.snapshot()));
    for (const [label, act, dirty] of list) {
      act(s);
      const now = s.snapshot();
      if (act === save) {
        saved = savedFingerprintOf(tab(now));
        savedCopy = sheetsFingerprint(copy(now));
      }
      expect(differsFrom(tab(now), saved), label).toBe(dirty);
      expect(sheetsFingerprint(copy(now)) !== savedCopy, label).toBe(dirty);
    }
  });

  it('stays right over many saves between edits', () => {
    const s = new WorkbookStore({ title: 'Sheet 1', initialSheets: [{ name: 'Data', cells: { '0-0': { value: 'a' } } }] });
    const tab = () => ({ type: 'spreadsheet' as const, sheetSnapshot: s.snapshot() });
    const saves = [savedFingerprintOf(tab())];
    for (let i = 1; i <= 12; i++) {
      s.setCell(i, 0, `v${i}`);
      expect(differsFrom(tab(), saves[i - 1])).toBe(true);
      saves.push(savedFingerprintOf(tab()));
      expect(differsFrom(tab(), saves[i])).toBe(false);
    }
    for (let i = 12; i >= 1; i--) {
      s.undo();
      expect(differsFrom(tab(), saves[i - 1])).toBe(false);
      expect(differsFrom(tab(), saves[i])).toBe(true);
    }
  });

  it('compares other tabs by their fingerprints', () => {
    const saved = savedFingerprintOf({ type: 'markdown', md: '# a' });
    expect(saved).toBe('# a');
    expect(differsFrom({ type: 'markdown', md: '# a' }, saved)).toBe(false);
    expect(differsFrom({ type: 'markdown', md: '# b' }, saved)).toBe(true);
    expect(differsFrom({ type: 'spreadsheet', sheets: null }, savedFingerprintOf({ type: 'spreadsheet', sheets: null }))).toBe(false);
  });
});
