// Reading cells of a sheet's map. A missing key is an empty cell; a stored
// value that is not a record (an older page's plain value) reads as text.
import type { Cell, CellMap } from '../../../types/sheet';
import { dateSerialOf, isDateToken } from '../format/numfmt';

// Read as an empty value; spread into a write it adds no key.
export const EMPTY_CELL: Readonly<Cell> = Object.freeze({});

/** The cell under the key as a record; never fails. */
export function readCell(cells: CellMap, key: string): Cell {
  const v = (cells as Record<string, unknown>)[key];
  if (v && typeof v === 'object' && !Array.isArray(v)) return v as Cell;
  if (v === undefined || v === null) return EMPTY_CELL;
  return { value: String(v) };
}

/** A cell's value as text, whatever was stored. */
export function valueText(cell: Cell | undefined): string {
  const v = cell?.value;
  return v === undefined || v === null ? '' : String(v);
}

/**
 * The text that stands for the cell's number: the stored value when the file
 * gave one as a number behind its shown text (" 6,960 " over 6959.8032),
 * else the value itself.
 */
export function numberText(cell: Cell | undefined): string {
  if (cell?.storedType === 'n' && typeof cell.stored === 'string' && cell.stored.trim() !== '') return cell.stored;
  return valueText(cell);
}

/**
 * The text a formula reads as the cell's number: numberText, and for a date
 * or time under a date format (which the file stored as a day count) that
 * day count.
 */
export function operandText(cell: Cell | undefined): string {
  const text = numberText(cell);
  const fmt = cell?.fmt;
  if (!fmt || cell.storedType !== undefined || !isDateToken(fmt)) return text;
  const n = dateSerialOf(text);
  return n === null ? text : String(n);
}

/** The cell holds text that only looks like a number ("2004" stored as a string). */
export const isStoredText = (cell: Cell | undefined) => cell?.storedType === 's';

export function formulaText(cell: Cell | undefined): string {
  const f = cell?.formula;
  return f === undefined || f === null ? '' : String(f);
}

/** What an edit starts from: the formula with "=" in front, else the value. */
export function editText(cell: Cell | undefined): string {
  const f = formulaText(cell);
  if (f !== '') return f.startsWith('=') ? f : '=' + f;
  return valueText(cell);
}

/** A cell counts as occupied when it holds a value or a formula. */
export const isOccupied = (cell: Cell | undefined) => valueText(cell) !== '' || formulaText(cell) !== '';

/** A record with no keys (or none at all) holds nothing worth keeping. */
export function isBlankRecord(cell: Cell | undefined): boolean {
  if (!cell) return true;
  for (const k in cell) if (Object.prototype.hasOwnProperty.call(cell, k)) return false;
  return true;
}

/** A copy of the cell without the given fields; undefined when nothing is left. */
export function withoutFields(cell: Cell, fields: readonly string[]): Cell {
  const out: Cell = { ...cell };
  for (const f of fields) delete out[f];
  return out;
}

/** A typed text as a cell write: "=…" becomes the formula with the value emptied. */
export function entryFields(text: string): Pick<Cell, 'value' | 'formula'> {
  return text.startsWith('=') ? { formula: text, value: '' } : { value: text, formula: '' };
}
