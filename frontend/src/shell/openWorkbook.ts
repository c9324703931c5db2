// The sheets of an opened workbook. The host's reader gives the workbook as
// it is (formats, merges, widths, formulas, and beside the sheets what the
// workbook holds as a whole: its defined names among them); the tables found
// in the file by the generic open are only a fallback, made when the reader
// gives no sheets: turning a 100 000-row table into cells costs seconds of its own.
// Those tables of an .xlsx are cut short and carry no formats, so a tab
// built from them cannot hold its file.
import { endsWithAny } from '../lib/paths';
import { sheetsOfTables } from '../lib/openroute';
import type { Document } from '../types/document';
import type { SheetData } from '../types/sheet';

export interface OpenedWorkbook {
  sheets: SheetData[];
  /** Every key of the reader's workbook other than `sheets`, to go back with every save. */
  rest: Record<string, unknown>;
  /** The reader's list of what the file holds that a save cannot keep. */
  unkept: string[];
  /** The sheets are the generic open's cut tables of an .xlsx the reader could not read. */
  cutTables: boolean;
}

const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((s): s is string => typeof s === 'string' && s !== '') : []);

/** The reader's workbook for an .xlsx or .xls path when it gives sheets; else the document's tables, else one empty sheet. */
export async function openedWorkbook(
  path: string,
  doc: Document | null | undefined,
  readXLSX: (() => Promise<string>) | null,
): Promise<OpenedWorkbook> {
  let readFailed = true;
  if (readXLSX && endsWithAny(path, ['.xlsx', '.xls'])) {
    try {
      const parsed = JSON.parse(await readXLSX()) as Record<string, unknown> | null;
      if (parsed && Array.isArray(parsed.sheets)) {
        readFailed = false;
        if (parsed.sheets.length > 0) {
          const { sheets, ...rest } = parsed;
          return { sheets: sheets as SheetData[], rest, unkept: texts(parsed.unkept), cutTables: false };
        }
      }
    } catch (e) {
      console.warn('[shell] native workbook read failed; keeping the tables', e);
    }
  }
  return { sheets: sheetsOfTables(doc), rest: {}, unkept: [], cutTables: readFailed && endsWithAny(path, ['.xlsx']) };
}
