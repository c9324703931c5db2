// The workbook as handed back to the shell: one record per sheet in tab
// order, with the editor's grid size, column widths other than 80 px, the
// freeze text when there is one, pictures as Base64 with their type, the
// sheet's state and the rows and columns its file hides when it has them, the
// table definitions still kept, and the record's keys the editor does not know.
import type { CellMap, SheetData, SheetImage, SheetTable } from '../../../types/sheet';
import { DEFAULT_COL_WIDTH } from './grid';
import type { LineRanges } from './hiddenLines';

/** A floating picture as the editor holds it: its source is a data URL. */
export interface EditorImage {
  row: number;
  col: number;
  src: string;
  width: number;
  height: number;
}

const DATA_URL = /^data:image\/([a-z0-9.+-]+);base64,/;

/** A stored picture as the editor shows it; null without data. */
export function imageFromSheet(img: SheetImage): EditorImage | null {
  if (!img || typeof img.base64 !== 'string' || img.base64 === '') return null;
  return {
    row: Math.max(0, Math.floor(Number(img.row) || 0)),
    col: Math.max(0, Math.floor(Number(img.col) || 0)),
    src: `data:image/${img.ext || 'png'};base64,${img.base64}`,
    width: Number(img.width) || 0,
    height: Number(img.height) || 0,
  };
}

/** A picture as handed back; null when its source is not a Base64 image data URL. */
export function imageToSheet(img: EditorImage): SheetImage | null {
  const m = DATA_URL.exec(img.src);
  if (!m) return null;
  return {
    row: img.row,
    col: img.col,
    base64: img.src.slice(m[0].length),
    ext: m[1] === 'jpg' ? 'jpeg' : m[1],
    width: img.width,
    height: img.height,
  };
}

/** The widths worth keeping: every entry but those equal to the default. */
export function exportColWidths(widths: ReadonlyMap<number, number>): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [c, w] of widths) if (w !== DEFAULT_COL_WIDTH) out[String(c)] = w;
  return out;
}

/** Column widths as given by a sheet record (keys are decimal texts). */
export function importColWidths(widths: Record<string, number> | undefined): Map<number, number> {
  const out = new Map<number, number>();
  if (!widths || typeof widths !== 'object') return out;
  for (const [k, v] of Object.entries(widths)) {
    const c = Number(k);
    const w = Number(v);
    if (Number.isInteger(c) && c >= 0 && Number.isFinite(w) && w > 0) out.set(c, w);
  }
  return out;
}

export interface SnapshotSource {
  name: string;
  cells: CellMap;
  colWidths: ReadonlyMap<number, number>;
  freeze: string;
  images: readonly EditorImage[];
  state?: string;
  fileHiddenRows?: LineRanges;
  fileHiddenCols?: LineRanges;
  tables?: readonly SheetTable[];
  /** Keys of the sheet record the editor does not model, handed back after its own. */
  extra?: Readonly<Record<string, unknown>>;
}

const rangesOut = (r: LineRanges): [number, number][] => r.map(([a, b]) => [a, b]);

export function sheetSnapshot(s: SnapshotSource, rows: number, cols: number, images?: SheetImage[]): SheetData {
  const out: SheetData = {
    name: s.name,
    rows,
    cols,
    cells: s.cells ?? {},
    colWidths: exportColWidths(s.colWidths),
  };
  if (s.freeze) out.freeze = s.freeze;
  out.images = images ?? s.images.map(imageToSheet).filter((i): i is SheetImage => i !== null);
  if (s.state) out.state = s.state;
  if (s.fileHiddenRows && s.fileHiddenRows.length > 0) out.hiddenRows = rangesOut(s.fileHiddenRows);
  if (s.fileHiddenCols && s.fileHiddenCols.length > 0) out.hiddenCols = rangesOut(s.fileHiddenCols);
  if (s.tables && s.tables.length > 0) out.tables = s.tables as SheetTable[];
  if (s.extra) for (const k in s.extra) if (!(k in out)) out[k] = s.extra[k];
  return out;
}
