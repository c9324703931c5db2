// The sheets of an opened workbook. The host's reader gives the workbook as
// it is (formats, merges, widths, formulas); the tables found in the file
// by the generic open are only a fallback, made when the reader gives no
// sheets: turning a 100 000-row table into cells costs seconds of its own.
import { endsWithAny } from '../lib/paths';
import { sheetsOfTables } from '../lib/openroute';
import type { Document } from '../types/document';
import type { SheetData } from '../types/sheet';

/** The reader's sheets for an .xlsx or .xls path when it gives any; else the document's tables, else one empty sheet. */
export async function openedSheets(
  path: string,
  doc: Document | null | undefined,
  readXLSX: (() => Promise<string>) | null,
): Promise<SheetData[]> {
  if (readXLSX && endsWithAny(path, ['.xlsx', '.xls'])) {
    try {
      const parsed = JSON.parse(await readXLSX()) as { sheets?: unknown };
      if (Array.isArray(parsed?.sheets) && parsed.sheets.length > 0) return parsed.sheets as SheetData[];
    } catch (e) {
      console.warn('[shell] native workbook read failed; keeping the tables', e);
    }
  }
  return sheetsOfTables(doc);
}
