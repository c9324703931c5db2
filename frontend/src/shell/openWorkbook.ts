// The sheets of an opened workbook. The host's reader gives the workbook as
// it is (formats, merges, widths, formulas, and beside the sheets what the
// workbook holds as a whole: its defined names among them); the tables found
// in the file by the generic open are only a fallback, made when the reader
// gives no sheets: turning a 100 000-row table into cells costs seconds of its own.
// Those tables of an .xlsx are cut short and carry no formats, so a tab
// built from them cannot hold its file.
import { isCompactPiece } from '../lib/compactWorkbook';
import { endsWithAny } from '../lib/paths';
import { sheetsOfTables } from '../lib/openroute';
import type { Document } from '../types/document';
import type { SheetData } from '../types/sheet';
import { workbookOfPieces, type WorkbookLoad } from './workbookLoad';

export interface OpenedWorkbook {
  sheets: SheetData[];
  /** Every key of the reader's workbook other than `sheets`, to go back with every save. */
  rest: Record<string, unknown>;
  /** The reader's list of what the file holds that a save cannot keep. */
  unkept: string[];
  /** The sheets are the generic open's cut tables of an .xlsx the reader could not read. */
  cutTables: boolean;
  /** The cells still coming in, when the reader hands the workbook over in pieces. */
  load?: WorkbookLoad;
}

/** How the reader is asked: for the workbook JSON text, or (a host of its own) for its pieces. */
export interface WorkbookReader {
  text: () => Promise<string>;
  pieces?: (next?: string) => Promise<unknown>;
}

const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((s): s is string => typeof s === 'string' && s !== '') : []);

/** The reader's workbook for an .xlsx or .xls path when it gives sheets; else the document's tables, else one empty sheet. */
export async function openedWorkbook(
  path: string,
  doc: Document | null | undefined,
  given: WorkbookReader | (() => Promise<string>) | null,
): Promise<OpenedWorkbook> {
  const reader = typeof given === 'function' ? { text: given } : given;
  let readFailed = true;
  if (reader && endsWithAny(path, ['.xlsx', '.xls'])) {
    try {
      const pieces = reader.pieces;
      // A host that answers the pieces' question with the whole text is read as such.
      const answer = pieces ? await pieces() : await reader.text();
      if (pieces && isCompactPiece(answer)) {
        readFailed = false;
        if (answer.sheets!.length > 0) {
          const { sheets, rest, load } = workbookOfPieces(answer, (next) => pieces(next));
          return { sheets, rest, unkept: texts(rest.unkept), cutTables: false, load };
        }
      } else if (typeof answer === 'string') {
        const parsed = JSON.parse(answer) as Record<string, unknown> | null;
        if (parsed && Array.isArray(parsed.sheets)) {
          readFailed = false;
          if (parsed.sheets.length > 0) {
            const { sheets, ...rest } = parsed;
            return { sheets: sheets as SheetData[], rest, unkept: texts(parsed.unkept), cutTables: false };
          }
        }
      }
    } catch (e) {
      console.warn('[shell] native workbook read failed; keeping the tables', e);
    }
  }
  return { sheets: sheetsOfTables(doc), rest: {}, unkept: [], cutTables: readFailed && endsWithAny(path, ['.xlsx']) };
}
