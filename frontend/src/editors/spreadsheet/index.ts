// The spreadsheet editor's public face.
export { SpreadsheetEditor, type SpreadsheetEditorProps } from './SpreadsheetEditor';
export { WorkbookStore, type Recalculate, type SheetState } from './model/store';
export { scanFormula, shiftFormula, type Token, type TokenKind, type AxisChange } from './formula/refs';
