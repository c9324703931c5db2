// What a workbook holds beside its sheets travels with every save: the read's
// root keys go back with the sheets, defined names follow their sheet's
// rename or go with its deletion, and table definitions stay with their sheet
// while their range stays as defined.
import { describe, expect, it } from 'vitest';
import type { SheetData } from '../src/types/sheet';
import { namesAfterDelete, namesAfterRename, renameSheetInFormula, type DefinedName } from '../src/editors/spreadsheet/model/names';
import { WorkbookStore, type WorkbookEvent } from '../src/editors/spreadsheet/model/store';
import { tablesAfterLines } from '../src/editors/spreadsheet/model/structure';
import { openedWorkbook } from '../src/shell/openWorkbook';
import { afterWorkbookEvent, workbookText } from '../src/shell/workbookRest';

describe('defined names', () => {
  it.each<[string, string, string, string | null, string]>([
    ['a qualified range', 'Budget!$B$2:$B$9', 'Budget', 'Plan 2024', "'Plan 2024'!$B$2:$B$9"],
    ['a quoted name, any case', "SUM('my data'!A1,Other!A1)", 'My Data', 'Data', 'SUM(Data!A1,Other!A1)'],
    ['a qualified name', 'Budget!Rate*2', 'Budget', 'Plan', 'Plan!Rate*2'],
    ['a 3-D span', 'SUM(Jan:Mar!B2)', 'Mar', 'Q1 end', "SUM('Jan:Q1 end'!B2)"],
    ['a name that looks like a cell', 'Budget!A1', 'Budget', 'AB12', "'AB12'!A1"],
    ['text and other sheets stay', '"Budget!A1"&Budgets!A1', 'Budget', 'Plan', '"Budget!A1"&Budgets!A1'],
    ['a deleted sheet: a range whole', 'SUM(Budget!A1:B2)+Other!A1', 'Budget', null, 'SUM(#REF!)+Other!A1'],
  ])('%s', (_name, formula, from, to, want) => {
    expect(renameSheetInFormula(formula, from, to)).toBe(want);
  });

  const names: DefinedName[] = [
    { name: 'TotalMonthlyIncome', formula: 'SUM(tblIncome[Amount])' },
    { name: 'Rate', formula: 'Budget!$C$1', sheet: 'Budget', hidden: true },
    { name: 'Top', formula: 'Budget!$A$1' },
  ];

  it('a rename carries scope and references; a deletion drops the scoped names and breaks the references', () => {
    expect(namesAfterRename(names, 'Budget', 'Plan')).toEqual([
      names[0],
      { name: 'Rate', formula: 'Plan!$C$1', sheet: 'Plan', hidden: true },
      { name: 'Top', formula: 'Plan!$A$1' },
    ]);
    expect(namesAfterDelete(names, 'budget')).toEqual({
      names: [names[0], { name: 'Top', formula: '#REF!' }],
      dropped: [names[1]],
    });
  });

  it('the store tells of renames and deletions, and the tab keeps its names and what the save loses in step', () => {
    const events: WorkbookEvent[] = [];
    const s = new WorkbookStore({ initialSheets: [{ name: 'Budget', cells: {} }, { name: 'Notes', cells: {} }] });
    s.onWorkbookEvent = (e) => events.push(e);
    s.renameSheet(1, 'Plan');
    s.renameSheet(2, 'Notes');
    s.deleteSheet(1);
    expect(events).toEqual([{ kind: 'rename', from: 'Budget', to: 'Plan' }, { kind: 'delete', name: 'Plan' }]);
    let tab = { sheetRest: { names, unkept: ['charts (1) are not kept'] } as Record<string, unknown>, unkept: [] as string[] };
    tab = afterWorkbookEvent(tab, events[0]).window;
    const out = afterWorkbookEvent(tab, events[1]);
    expect(out.dropped.map((n) => n.name)).toEqual(['Rate']);
    expect(out.window.sheetRest).toEqual({ names: [names[0], { name: 'Top', formula: '#REF!' }], unkept: ['charts (1) are not kept'] });
    const lost = afterWorkbookEvent(out.window, { kind: 'unkept', text: 'table "T" is not kept' }).window;
    expect(lost.unkept).toEqual(['table "T" is not kept']);
  });
});

describe('the workbook beside its sheets', () => {
  it('the read keeps every root key but the sheets, and a save sends them after the sheets', async () => {
    const read = JSON.stringify({ sheets: [{ name: 'A', cells: {} }], names: [{ name: 'N', formula: 'A!$A$1' }], unkept: ['x'] });
    const opened = await openedWorkbook('a.xlsx', null, () => Promise.resolve(read));
    expect(opened.rest).toEqual({ names: [{ name: 'N', formula: 'A!$A$1' }], unkept: ['x'] });
    expect((await openedWorkbook('a.csv', null, null)).rest).toEqual({});
    const sheets: SheetData[] = [{ name: 'B', cells: { '0-0': { value: '1' } } }];
    expect(workbookText(sheets, opened.rest)).toBe('{"sheets":[{"name":"B","cells":{"0-0":{"value":"1"}}}],"names":[{"name":"N","formula":"A!$A$1"}],"unkept":["x"]}');
    expect(workbookText(sheets, { sheets: [] })).toBe(JSON.stringify({ sheets }));
    expect(workbookText(sheets, null)).toBe(JSON.stringify({ sheets }));
  });
});

describe('table definitions', () => {
  const table = { name: 'tblIncome', ref: 'B2:D6', columns: ['Source', 'Amount', 'Note'] };

  it.each<[string, 'row' | 'col', number, number, string | null]>([
    ['rows inserted above', 'row', 0, 2, 'B4:D8'],
    ['rows inserted at its first row', 'row', 1, 1, 'B3:D7'],
    ['rows inserted inside', 'row', 3, 1, null],
    ['rows inserted below', 'row', 6, 1, 'B2:D6'],
    ['a row deleted above', 'row', 0, -1, 'B1:D5'],
    ['its last row deleted', 'row', 5, -1, null],
    ['rows deleted below', 'row', 6, -3, 'B2:D6'],
    ['a column inserted left', 'col', 1, 1, 'C2:E6'],
    ['a column inserted inside', 'col', 2, 1, null],
    ['a column deleted right', 'col', 4, -1, 'B2:D6'],
    ['columns deleted across its left edge', 'col', 0, -2, null],
  ])('%s', (_name, axis, at, count, ref) => {
    const { kept, dropped } = tablesAfterLines([table], { axis, at, count });
    if (ref === null) {
      expect(kept).toEqual([]);
      expect(dropped).toEqual([table]);
    } else {
      expect(kept).toEqual([{ ...table, ref }]);
      expect(dropped).toEqual([]);
    }
  });

  it('travel with their sheet and its unknown keys; one a change runs through is dropped and told of', () => {
    const events: WorkbookEvent[] = [];
    const s = new WorkbookStore({
      initialSheets: [{ name: 'Income', cells: {}, tables: [table, { name: 'tblOther', ref: 'F1:G3' }], tabColor: '#FF0000' }],
    });
    s.onWorkbookEvent = (e) => events.push(e);
    expect(s.snapshot()[0]).toMatchObject({ name: 'Income', tables: [table, { name: 'tblOther', ref: 'F1:G3' }], tabColor: '#FF0000' });
    s.insertRows(3, 1);
    expect(s.snapshot()[0].tables).toEqual([{ name: 'tblOther', ref: 'F1:G3' }]);
    expect(events).toEqual([{ kind: 'unkept', text: 'table "tblIncome" is not kept' }]);
    s.insertCols(0, 1);
    expect(s.snapshot()[0].tables).toEqual([{ name: 'tblOther', ref: 'G1:H3' }]);
  });
});
