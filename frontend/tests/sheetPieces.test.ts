// A workbook read in pieces of the compact form: the pieces the host's reader
// made of the kept fixtures (tests/fixtures/xlsx/compact, checked against the
// reader by the host's own test) decode to the reader's JSON without its
// empty keys, every key a save needs travels back in the object a save
// sends, and until the last piece came the editor's work over whole sheets
// waits for it.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { CompactCells, compactHead, isCompactPiece, type CompactPiece } from '../src/lib/compactWorkbook';
import { WorkbookLoad, workbookOfPieces } from '../src/shell/workbookLoad';
import { openedWorkbook } from '../src/shell/openWorkbook';
import { workbookObject } from '../src/shell/workbookRest';
import { WorkbookStore } from '../src/editors/spreadsheet/model/store';
import { DataTools } from '../src/editors/spreadsheet/data/tools';
import { recalcSheet } from '../src/editors/spreadsheet/formula/recalc';
import { keptColumns } from '../src/editors/spreadsheet/model/columns';
import { parseKey } from '../src/editors/spreadsheet/model/a1';
import type { CellMap, SheetData } from '../src/types/sheet';

const dir = join(__dirname, '..', '..', 'tests', 'fixtures', 'xlsx', 'compact');
const fixtures = readdirSync(dir).filter((f) => f.endsWith('.json')).sort();
const read = (f: string) => JSON.parse(readFileSync(join(dir, f), 'utf8')) as { pieces: CompactPiece[]; sparse: Record<string, unknown> };

/** The pieces after the first as a host gives them: each but the last names the next. */
function hostOf(pieces: CompactPiece[]) {
  const asked: string[] = [];
  const chained = pieces.map((p, i) => (i + 1 < pieces.length ? { ...p, next: `p${i + 1}` } : p));
  const more = (next: string) => {
    asked.push(next);
    return Promise.resolve(chained[Number(next.slice(1))]);
  };
  return { first: chained[0], more, asked };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('the compact form', () => {
  it('has the fixtures the reader made', () => {
    expect(fixtures).toEqual(['hidden.json', 'lists.json', 'names.json', 'types.json', 'unkept.json']);
  });

  it.each(fixtures)('%s: the pieces decode to the read without its empty keys', (f) => {
    const { pieces, sparse } = read(f);
    expect(pieces.length).toBeGreaterThan(1);
    expect(isCompactPiece(pieces[0])).toBe(true);
    const { sheets, rest } = compactHead(pieces[0]);
    const cells = new CompactCells(sheets.map((s) => s.cells as CellMap));
    for (const p of pieces) cells.add(p);
    expect({ sheets, ...rest }).toEqual(sparse);
  });

  it('carries every key of the workbook additions, and a save sends each of them back', () => {
    const keys = new Set<string>();
    for (const f of fixtures) {
      const { pieces } = read(f);
      const { sheets, rest } = compactHead(pieces[0]);
      const cells = new CompactCells(sheets.map((s) => s.cells as CellMap));
      for (const p of pieces) cells.add(p);
      // What the save hands to the host, as the bridge writes it.
      const sent = JSON.parse(JSON.stringify(workbookObject(sheets, rest))) as { sheets: SheetData[] } & Record<string, unknown>;
      for (const k of Object.keys(sent)) keys.add(k);
      for (const s of sent.sheets) {
        for (const k of Object.keys(s)) keys.add(k);
        for (const c of Object.values(s.cells)) for (const k of Object.keys(c as object)) keys.add(k);
      }
    }
    for (const k of ['stored', 'storedType', 'fmtCode', 'names', 'tables', 'validSource', 'valid', 'state', 'hiddenRows', 'hiddenCols', 'unkept', 'formula', 'images', 'colWidths'])
      expect(keys, k).toContain(k);
  });

  it('knows how far the pieces reach: whole rows, sheet by sheet', () => {
    const maps: CellMap[] = [{}, {}];
    const cells = new CompactCells(maps);
    expect([cells.rowsIn(maps[0]), cells.rowsIn(maps[1]), cells.rowsIn({})]).toEqual([0, 0, Infinity]);
    cells.add({ styles: [{ bold: true }, {}], cells: [[0, 0, 0, 0, 'a', 2, 1, { value: '', hiddenBy: '0-1' }], [0, 4, 1, 1, 'b']] });
    expect(maps[0]).toEqual({ '0-0': { value: 'a', bold: true }, '0-2': { value: '', hiddenBy: '0-1' }, '4-1': { value: 'b' } });
    expect([cells.rowsIn(maps[0]), cells.rowsIn(maps[1])]).toEqual([5, 0]);
    cells.add({ styles: [], cells: [[1, 2, 0, 0, 'c']] });
    expect([cells.rowsIn(maps[0]), cells.rowsIn(maps[1])]).toEqual([Infinity, 3]);
    // Cells of one format are records of their own.
    cells.add({ styles: [], cells: [[1, 3, 0, 0, 'd']] });
    expect(maps[1]['2-0']).not.toBe(maps[1]['3-0']);
    maps[1]['2-0'].bold = false;
    expect(maps[1]['3-0'].bold).toBe(true);
  });
});

describe('a workbook coming in', () => {
  it('shows the first piece, asks for the rest once started, the next asked for before one is put in', async () => {
    const { pieces } = read('types.json');
    const host = hostOf(pieces);
    const { sheets, load } = workbookOfPieces(host.first, host.more);
    const cells = sheets[0].cells as CellMap;
    expect(Object.keys(cells)).toEqual(['0-0', '0-1']);
    expect(load.done).toBe(false);
    await tick();
    expect(host.asked).toEqual([]);
    let heard = 0;
    load.subscribe(() => heard++);
    load.start();
    await load.whenDone();
    expect(host.asked).toEqual(pieces.slice(1).map((_, i) => `p${i + 1}`));
    expect(load.done && load.failed).toBe(null);
    expect(heard).toBe(pieces.length - 1);
    expect(load.rowsIn(cells)).toBe(Infinity);
    expect(Object.keys(cells).length).toBeGreaterThan(20);
  });

  it('a read that stops early ends as failed, with what came so far', async () => {
    const { pieces } = read('types.json');
    const host = hostOf(pieces);
    const load = new WorkbookLoad([{}], host.first, (next) => (next === 'p1' ? Promise.reject(new Error('read file: gone')) : host.more(next)));
    load.start();
    await load.whenDone();
    expect(load.failed).toBe('read file: gone');
    expect(load.rowsIn({})).toBe(Infinity);
  });

  it('a load stopped on its way (the tab closed or read again) asks for no more pieces', async () => {
    const { pieces } = read('types.json');
    const host = hostOf(pieces);
    const load = new WorkbookLoad([{}], host.first, host.more);
    load.start();
    load.stop();
    await load.whenDone();
    expect(load.failed).toBe('stopped');
    expect(host.asked).toEqual(['p1']);
    const idle = new WorkbookLoad([{}], hostOf(pieces).first, host.more);
    idle.stop();
    await idle.whenDone();
    expect([idle.failed, host.asked.length]).toEqual(['stopped', 1]);
  });

  it('the shell opens the tab from the first piece; a host that answers with the text is read as before', async () => {
    const { pieces, sparse } = read('names.json');
    const host = hostOf(pieces);
    const book = await openedWorkbook('n.xlsx', null, { text: () => Promise.reject(new Error('not asked')), pieces: (next) => (next ? host.more(next) : Promise.resolve(host.first)) });
    expect(book.sheets.map((s) => s.name)).toEqual((sparse.sheets as SheetData[]).map((s) => s.name));
    expect(book.rest.names).toEqual(sparse.names);
    book.load!.start();
    await book.load!.whenDone();
    expect({ sheets: book.sheets, ...book.rest }).toEqual(sparse);
    const text = await openedWorkbook('n.xlsx', null, { text: () => Promise.reject(new Error('not asked')), pieces: () => Promise.resolve(JSON.stringify(sparse)) });
    expect(text.load).toBeUndefined();
    expect(text.sheets).toEqual(sparse.sheets);
  });
});

/** A store over a sheet whose rows from 2 on are still to come: C1 sums A2:A4 and has no value yet. */
function coming() {
  const first: CompactPiece = {
    compact: 1,
    sheets: [{ name: 'S', rows: 8, cols: 4 }],
    styles: [{}],
    cells: [[0, 0, 0, 0, 'n', 1, 0, 'word', 2, 0, { value: '', formula: 'SUM(A2:A4)' }], [0, 1, 0, 0, '5', 1, 0, 'b']],
    next: 'p1',
  };
  const rest: CompactPiece = { styles: [], cells: [[0, 2, 0, 0, '1', 1, 0, 'find me'], [0, 3, 0, 0, '9', 1, 0, 'a']] };
  let give: (p: CompactPiece) => void = () => {};
  const { sheets, load } = workbookOfPieces(first, () => new Promise((r) => (give = r)));
  const store = new WorkbookStore({ initialSheets: sheets, deferSize: true, recalc: recalcSheet, loading: load });
  store.attachLoading();
  load.start();
  return { store, cells: sheets[0].cells as CellMap, load, arrive: () => give(rest) };
}

describe('work over a sheet still coming in waits for it', () => {
  it('recalculation, sorting, searching, rows inserted and writes past the rows in', async () => {
    const { store, cells, load, arrive } = coming();
    const tools = new DataTools(store);
    store.recalcAll();
    store.openFind();
    tools.setFind({ find: 'find me' });
    expect(tools.matches().size).toBe(0);
    store.selectCell(1, 1);
    tools.quickSort(true);
    store.insertRows(0, 1);
    // A write in the rows that came goes in at once; one past them waits, and
    // what waits runs in the order it was asked for.
    store.setCell(1, 3, 'now');
    store.setCell(5, 2, 'later');
    expect(cells['1-3']?.value).toBe('now');
    expect(cells['5-2']).toBeUndefined();
    expect(cells['0-2'].value).toBe('');
    const rows = store.rows;
    arrive();
    await load.whenDone();
    await tick();
    expect(store.loaded()).toBe(true);
    // The sum of the whole column; every row sorted (the last came last); then the row inserted above.
    expect(cells['1-2']).toMatchObject({ formula: 'SUM(A3:A5)', value: '15' });
    expect([2, 3, 4].map((r) => [cells[`${r}-0`]?.value, cells[`${r}-1`]?.value])).toEqual([['9', 'a'], ['5', 'b'], ['1', 'find me']]);
    expect(cells['3-3']?.value).toBe('now');
    expect(cells['5-2']?.value).toBe('later');
    expect(store.rows).toBe(rows + 1);
    expect([...tools.matches()]).toEqual(['4-1']);
    // The cells by column, kept up as they came, hold what the map holds.
    const cols = keptColumns(cells)!;
    expect(cols.size).toBe(Object.keys(cells).length);
    for (const [k, cell] of Object.entries(cells)) {
      const at = parseKey(k)!;
      expect(cols.get(at.r, at.c), k).toBe(cell);
    }
  });
});
