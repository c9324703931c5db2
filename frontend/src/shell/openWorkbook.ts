// The sheets of an opened workbook. The host's reader gives the workbook as
// it is (formats, merges, widths, formulas, and beside the sheets what the
// workbook holds as a whole: its defined names among them); the tables found
// in the file by the generic open are only a fallback, made when the reader
// gives no sheets: turning a 100 000-row table into cells costs seconds of its own.
import { endsWithAny } from '../lib/paths';
import { sheetsOfTables } from '../lib/openroute';
import type { Document } from '../types/document';
import type { SheetData } from '../types/sheet';

export interface OpenedWorkbook {
  sheets: SheetData[];
  /** Every key of the reader's workbook other than `sheets`, to go back with every save. */
  rest: Record<string, unknown>;
}

/** The reader's workbook for an .xlsx or .xls path when it gives sheets; else the document's tables, else one empty sheet. */
export async function openedWorkbook(
  path: string,
  doc: Document | null | undefined,
  readXLSX: (() => Promise<string>) | null,
): Promise<OpenedWorkbook> {
  if (readXLSX && endsWithAny(path, ['.xlsx', '.xls'])) {
    try {
      const parsed = JSON.parse(await readXLSX()) as Record<string, unknown> | null;
      if (parsed && Array.isArray(parsed.sheets) && parsed.sheets.length > 0) {
        const { sheets, ...rest } = parsed;
        return { sheets: sheets as SheetData[], rest };
      }
    } catch (e) {
      console.warn('[shell] native workbook read failed; keeping the tables', e);
    }
  }
  return { sheets: sheetsOfTables(doc), rest: {} };
}
