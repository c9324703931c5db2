// The shell's sheet record, kept per spreadsheet tab as the editor hands it back.

export interface SheetImage {
  row: number;
  col: number;
  base64: string;
  ext?: string;
  width?: number;
  height?: number;
}

export interface SheetData {
  name: string;
  /** "r-c" (0-based) → cell record. */
  cells: Record<string, unknown>;
  rows?: number;
  cols?: number;
  colWidths?: Record<string, number>;
  freeze?: string;
  images?: SheetImage[];
  [key: string]: unknown;
}
