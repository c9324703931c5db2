// The text a drawn cell shows: its value under its number format. A cell
// whose shown text is no number but stands for one the file stored (" 6,960 ",
// "Aug 20, 2013"), under a token that formats numbers and with the file's own
// code gone (its format set here), shows that number under the token. A date
// whose token is only "date" shows as the file's own code draws it.
import type { Cell } from '../../../types/sheet';
import { numberText, operandText, valueText } from '../model/cell';
import { formatDateCode } from './dateCode';
import type { DisplayText } from '../model/display';
import { applyNumFmt, formatsNumbers, numberOf } from './numfmt';

export const formattedDisplay: DisplayText = (cell: Cell) => {
  const fmt = cell.fmt;
  const value = valueText(cell);
  if (fmt === 'date' && typeof cell.fmtCode === 'string') {
    const n = numberOf(operandText(cell));
    const shown = n === null ? undefined : formatDateCode(n, cell.fmtCode);
    if (shown !== undefined) return shown;
  }
  if (fmt && cell.storedType === 'n' && cell.fmtCode === undefined && formatsNumbers(fmt) && numberOf(value) === null) {
    return applyNumFmt(numberText(cell), fmt);
  }
  return applyNumFmt(value, fmt);
};
