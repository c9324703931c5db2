// The compact form in which the window's host hands a workbook over in
// pieces: the first piece holds every sheet's record without its cells and
// the workbook's other keys (defined names, what a save cannot keep); every
// piece holds the cell formats it uses first ("styles", numbered on from the
// pieces before) and its cells, a list per row: [sheet, row, then per cell
// its column, its format's number and its value text, or an object of the
// value and the keys the cell has beyond its format]. A cell so given is the
// workbook JSON's cell without its keys that are false, empty or 0. Pieces
// end at rows' ends, in the order of the sheets and their rows.
import type { Cell, CellMap, SheetData } from '../types/sheet';

export interface CompactPiece {
  compact?: number;
  sheets?: unknown[];
  styles?: unknown[];
  cells?: unknown[];
  /** The text that asks for the next piece; absent on the last. */
  next?: string;
  [key: string]: unknown;
}

/** The first piece of a compact read (a workbook JSON text is none). */
export function isCompactPiece(v: unknown): v is CompactPiece {
  return !!v && typeof v === 'object' && !Array.isArray(v) && (v as CompactPiece).compact === 1 && Array.isArray((v as CompactPiece).sheets);
}

const PIECE_KEYS = new Set(['compact', 'sheets', 'styles', 'cells', 'next']);

/** The workbook's sheets (with empty cell maps) and its keys beside them, from the first piece. */
export function compactHead(first: CompactPiece): { sheets: SheetData[]; rest: Record<string, unknown> } {
  const sheets = (first.sheets ?? []).map((s, i): SheetData => {
    const rec = s && typeof s === 'object' ? (s as Record<string, unknown>) : {};
    return { ...rec, name: typeof rec.name === 'string' ? rec.name : `Sheet${i + 1}`, cells: {} };
  });
  const rest: Record<string, unknown> = {};
  for (const k of Object.keys(first)) if (!PIECE_KEYS.has(k)) rest[k] = first[k];
  return { sheets, rest };
}

/** Where the pieces so far reach: per sheet, the rows below which every row has come. */
export interface CompactProgress {
  /** The sheet whose rows come now (sheets before it are whole). */
  sheet: number;
  /** Rows of that sheet that have come (all rows below this). */
  rows: number;
}

/**
 * Puts the pieces' cells into the sheets' maps. Formats are shared records:
 * each cell gets its own copy of its format's keys, so an edit of one cell
 * never reaches another.
 */
export class CompactCells {
  private readonly styles: Array<Readonly<Record<string, unknown>>> = [];
  /** How far the pieces reach; `sheet` is past the last sheet once all came. */
  readonly progress: CompactProgress = { sheet: 0, rows: 0 };

  constructor(private readonly maps: readonly CellMap[]) {}

  /**
   * Adds one piece. `each` (when given) hears of every cell put, after it is
   * in its map. Returns the number of cells put.
   */
  add(piece: CompactPiece, each?: ((map: CellMap, r: number, c: number, key: string, cell: Cell) => void) | null): number {
    for (const s of piece.styles ?? []) this.styles.push(s && typeof s === 'object' ? (s as Record<string, unknown>) : {});
    const styles = this.styles;
    let count = 0;
    for (const row of piece.cells ?? []) {
      if (!Array.isArray(row) || row.length < 2) continue;
      const sheet = Number(row[0]);
      const r = Number(row[1]);
      const map = this.maps[sheet];
      // A row is always whole within its piece.
      if (sheet >= this.progress.sheet) {
        this.progress.sheet = sheet;
        this.progress.rows = r + 1;
      }
      if (!map) continue;
      const prefix = `${r}-`;
      for (let i = 2; i + 2 < row.length; i += 3) {
        const style = styles[row[i + 1] as number];
        const v = row[i + 2];
        let cell: Cell;
        if (typeof v === 'string') {
          cell = style ? { value: v, ...style } : { value: v };
        } else if (v && typeof v === 'object') {
          cell = style ? { value: '', ...style, ...(v as Cell) } : { value: '', ...(v as Cell) };
        } else continue;
        const c = row[i] as number;
        const key = prefix + c;
        map[key] = cell;
        count++;
        if (each) each(map, r, c, key, cell);
      }
    }
    return count;
  }

  /** Every sheet has come. */
  finish(): void {
    this.progress.sheet = this.maps.length;
    this.progress.rows = 0;
  }

  /** Rows of the map that have come (all below this): every row of a sheet before the current one, or of a map not in the read. */
  rowsIn(map: object): number {
    const i = this.maps.indexOf(map as CellMap);
    if (i < 0 || i < this.progress.sheet) return Infinity;
    return i === this.progress.sheet ? this.progress.rows : 0;
  }
}
