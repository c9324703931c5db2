// Sheet names a workbook file can hold: unique ignoring case, at most 31
// characters, none of : \ / ? * [ ], no apostrophe at either end.

export type SheetNameProblem = 'empty' | 'invalid';

export const MAX_SHEET_NAME = 31;

export function sheetNameProblem(name: string, otherNames: readonly string[]): SheetNameProblem | null {
  if (name === '') return 'empty';
  if ([...name].length > MAX_SHEET_NAME) return 'invalid';
  if (/[:\\/?*[\]]/.test(name)) return 'invalid';
  if (name.startsWith("'") || name.endsWith("'")) return 'invalid';
  const lower = name.toLocaleLowerCase();
  if (otherNames.some((n) => n.toLocaleLowerCase() === lower)) return 'invalid';
  return null;
}

/** "Sheet" + n for the first n from `start` whose name is free. */
export function freeSheetName(start: number, names: readonly string[]): string {
  const taken = new Set(names.map((n) => n.toLocaleLowerCase()));
  let n = start;
  while (taken.has(`sheet${n}`)) n++;
  return `Sheet${n}`;
}
