// The text a drawn cell shows: its value under its number format.
import { valueText } from '../model/cell';
import type { DisplayText } from '../model/display';
import { applyNumFmt } from './numfmt';

export const formattedDisplay: DisplayText = (cell) => applyNumFmt(valueText(cell), cell.fmt);
