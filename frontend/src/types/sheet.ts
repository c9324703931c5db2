// The workbook records the page exchanges with the host and keeps per
// spreadsheet tab: cells keyed "r-c" (0-based row and column) as in workbook
// JSON. Records may carry keys the page does not know; they travel back
// unchanged.

/** A merged area's extent, set on its top-left cell (the anchor). */
export interface MergeRange {
  rowSpan: number;
  colSpan: number;
}

export type CellBorder = 'thin' | 'medium' | 'thick' | 'none';

export interface Cell {
  /** What the cell holds; for a formula cell the last computed result. */
  value?: string;
  /** Formula text, with or without a leading "="; empty means none. */
  formula?: string;
  bold?: boolean;
  italic?: boolean;
  under?: boolean;
  strike?: boolean;
  color?: string;
  bg?: string;
  align?: 'left' | 'center' | 'right' | string;
  /** Drawn as CSS pixels. */
  fontSize?: number;
  fontFamily?: string;
  /** Number-format token; display only. */
  fmt?: string;
  /** Comma-separated choices of a drop-down list. */
  valid?: string;
  border?: CellBorder | string;
  borderColor?: string;
  mergeRange?: MergeRange;
  /** Key "r-c" of the anchor of the merged area that covers this cell. */
  hiddenBy?: string;
  valign?: 'top' | 'middle' | 'bottom' | string;
  wrap?: boolean;
  /** The file's stored value where `value` (its shown text) does not imply it, with its type: "n", "s", "b" or "e". */
  stored?: string;
  storedType?: 'n' | 's' | 'b' | 'e' | string;
  /** The file's own number-format code where no token carries it exactly. */
  fmtCode?: string;
  /** The formula's value is not known to be current: it is saved without one. */
  stale?: boolean;
  [key: string]: unknown;
}

/** "r-c" → cell. */
export type CellMap = Record<string, Cell>;

export interface SheetImage {
  row: number;
  col: number;
  base64: string;
  ext?: string;
  width?: number;
  height?: number;
}

/**
 * The shell's sheet record, kept per spreadsheet tab as the editor hands it
 * back. The editor takes over the `cells` map it is given and keeps it up to
 * date in place (a workbook of millions of cells is never copied per edit);
 * the list and the sheet records it hands back are new after every change.
 */
export interface SheetData {
  name: string;
  /** Read loosely: a stored cell that is not a `Cell` (an older page's value) shows as text. */
  cells: Record<string, unknown>;
  rows?: number;
  cols?: number;
  /** 0-based column → width in pixels; columns of 80 px are left out. */
  colWidths?: Record<string, number>;
  /** A1 name of the first unfrozen cell ("C3"); absent when not frozen. */
  freeze?: string;
  images?: SheetImage[];
  /** "hidden" or "veryHidden"; absent for a shown sheet. */
  state?: string;
  /** Rows and columns the file hides, as [first, last] 0-based inclusive ranges. */
  hiddenRows?: [number, number][];
  hiddenCols?: [number, number][];
  /** Table definitions kept while their range is unchanged. */
  tables?: SheetTable[];
  [key: string]: unknown;
}

/** A table definition of a sheet: its name, its A1 range ("A1:C10") and its header names in order. */
export interface SheetTable {
  name: string;
  ref: string;
  columns?: string[];
  [key: string]: unknown;
}

/**
 * A workbook whose cells are still coming in (the window reads a workbook
 * in pieces and shows the first rows at once). The pieces are written into
 * the sheets' cell maps in place, each row whole, in the order of the
 * sheets and their rows.
 */
export interface SheetLoad {
  /** Every piece came, or the read stopped (`failed`). */
  readonly done: boolean;
  /** Why the read stopped before its end (the cells are then not all there); null otherwise. */
  readonly failed: string | null;
  /** Rows of the map below which every row has come: Infinity once done, and for a map not in the read. */
  rowsIn(cells: object): number;
  /** Resolves once done. */
  whenDone(): Promise<void>;
  /** Hears of each piece and of the end; returns the unsubscribe. */
  subscribe(fn: () => void): () => void;
  /** Asks for the pieces after the first from now on (again: nothing). */
  start(): void;
  /** Hears of every cell that comes from now on, once it is in its map (the editor keeps its index of the cells by it). */
  onCell: ((cells: CellMap, r: number, c: number, key: string, cell: Cell) => void) | null;
}
