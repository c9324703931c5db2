// The spreadsheet editor's public face.
export { SpreadsheetEditor, type SpreadsheetEditorProps } from './SpreadsheetEditor';
export { WorkbookStore, type Recalculate, type SheetState, type WorkbookEvent } from './model/store';
export { namesAfterDelete, namesAfterRename, type DefinedName } from './model/names';
export { scanFormula, shiftFormula, type Token, type TokenKind, type AxisChange } from './formula/refs';
