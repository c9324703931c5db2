// The text a drawn cell shows: its value under its number format. A cell
// whose shown text is no number but stands for one the file stored (" 6,960 ",
// "Aug 20, 2013"), under a token that formats numbers and with the file's own
// code gone (its format set here), shows that number under the token. A date
// whose token is only "date" shows as the file's own code draws it, and a day
// count under it as the date it is.
import type { Cell } from '../../../types/sheet';
import { numberText, operandText, valueText } from '../model/cell';
import { formatDateCode } from './dateCode';
import type { DisplayText } from '../model/display';
import { applyNumFmt, formatsNumbers, numberOf } from './numfmt';

/** The form a workbook's reader gives a date of a day count: a time of day alone, a date, or both. */
function readerDateCode(n: number | null): string | undefined {
  if (n === null) return undefined;
  if (n < 1) return 'hh:mm:ss';
  return Number.isInteger(n) ? 'yyyy-mm-dd' : 'yyyy-mm-dd hh:mm:ss';
}

export const formattedDisplay: DisplayText = (cell: Cell) => {
  const fmt = cell.fmt;
  const value = valueText(cell);
  if (fmt === 'date') {
    const n = numberOf(operandText(cell));
    // Without a code of the file's, a day count (a result worked out here)
    // shows as a date read from a file does.
    const code = typeof cell.fmtCode === 'string' ? cell.fmtCode : numberOf(value) === null ? undefined : readerDateCode(n);
    const shown = n === null || code === undefined ? undefined : formatDateCode(n, code);
    if (shown !== undefined) return shown;
  }
  if (fmt && cell.storedType === 'n' && cell.fmtCode === undefined && formatsNumbers(fmt) && numberOf(value) === null) {
    return applyNumFmt(numberText(cell), fmt);
  }
  return applyNumFmt(value, fmt);
};
