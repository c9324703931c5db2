// The text a drawn cell shows: its value under its number format. A cell
// whose format was set here (its token alone, the file's own code gone)
// shows the number the file stored behind its text under that token.
import type { Cell } from '../../../types/sheet';
import { numberText, valueText } from '../model/cell';
import type { DisplayText } from '../model/display';
import { applyNumFmt, formatsNumbers } from './numfmt';

export const formattedDisplay: DisplayText = (cell: Cell) => {
  const fmt = cell.fmt;
  if (fmt && cell.storedType === 'n' && cell.fmtCode === undefined && formatsNumbers(fmt)) return applyNumFmt(numberText(cell), fmt);
  return applyNumFmt(valueText(cell), fmt);
};
