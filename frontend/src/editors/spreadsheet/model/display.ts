// The text a cell shows. Number formats (the cell's `fmt`) plug in here;
// until then the value shows as stored.
import type { Cell } from '../../../types/sheet';
import { valueText } from './cell';

export type DisplayText = (cell: Cell) => string;

export const plainDisplay: DisplayText = (cell) => valueText(cell);
