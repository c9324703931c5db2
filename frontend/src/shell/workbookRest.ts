// What a spreadsheet tab keeps of its workbook beside the sheets (every root
// key of the read but `sheets`: the defined names, the reader's notes), how
// the sheets' renames and deletions change it, and the text a save sends.
import { namesAfterDelete, namesAfterRename, type DefinedName } from '../editors/spreadsheet/model/names';
import type { WorkbookEvent } from '../editors/spreadsheet/model/store';
import type { SheetData } from '../types/sheet';

export type WorkbookRest = Record<string, unknown>;

const namesOf = (rest: WorkbookRest): DefinedName[] | null =>
  Array.isArray(rest.names) ? (rest.names as unknown[]).filter((n): n is DefinedName => !!n && typeof n === 'object') : null;

/** The rest after a sheet was renamed: names scoped to it and references to it follow. */
export function restAfterRename(rest: WorkbookRest, from: string, to: string): WorkbookRest {
  const names = namesOf(rest);
  return names ? { ...rest, names: namesAfterRename(names, from, to) } : rest;
}

/** The rest after a sheet was deleted, and the names that went with it. */
export function restAfterDelete(rest: WorkbookRest, sheet: string): { rest: WorkbookRest; dropped: DefinedName[] } {
  const names = namesOf(rest);
  if (!names) return { rest, dropped: [] };
  const out = namesAfterDelete(names, sheet);
  return { rest: { ...rest, names: out.names }, dropped: out.dropped };
}

/** The workbook a save writes: the sheets, then what the read gave beside them. */
export function workbookObject(sheets: SheetData[], rest: WorkbookRest | null | undefined): Record<string, unknown> {
  const out: Record<string, unknown> = { sheets };
  if (rest) for (const [k, v] of Object.entries(rest)) if (k !== 'sheets') out[k] = v;
  return out;
}

/** The same as workbook JSON text. */
export function workbookText(sheets: SheetData[], rest: WorkbookRest | null | undefined): string {
  return JSON.stringify(workbookObject(sheets, rest));
}

/** A spreadsheet tab as far as the editor's workbook events change it. */
export interface RestHolder {
  sheetRest?: WorkbookRest | null;
  unkept?: string[];
}

/** The tab after an event of its editor, and the names a deleted sheet took with it (to be told to the user). */
export function afterWorkbookEvent<W extends RestHolder>(w: W, e: WorkbookEvent): { window: W; dropped: DefinedName[] } {
  const rest = w.sheetRest ?? {};
  switch (e.kind) {
    case 'rename':
      return { window: { ...w, sheetRest: restAfterRename(rest, e.from, e.to) }, dropped: [] };
    case 'delete': {
      const out = restAfterDelete(rest, e.name);
      return { window: { ...w, sheetRest: out.rest }, dropped: out.dropped };
    }
    case 'unkept':
      return { window: (w.unkept ?? []).includes(e.text) ? w : { ...w, unkept: [...(w.unkept ?? []), e.text] }, dropped: [] };
  }
}
