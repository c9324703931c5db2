// The spreadsheet editor's state and operations, apart from React. Each
// sheet's cell map is the one the shell handed over, written in place: a
// workbook of millions of cells is never copied per edit. Every write goes
// through `apply`, which records the undo step, keeps the map's digest for
// the shell's change test current, runs the recalculation hook and marks the
// workbook for the next hand-back.
import type { Cell, CellMap, SheetData, SheetImage, SheetLoad, SheetTable } from '../../../types/sheet';
import { cellsMoved, cellsWillChange } from '../../../lib/sheetDigest';
import type { RecalcOptions } from '../formula/recalc';
import { shiftFormula, type AxisChange } from '../formula/refs';
import { a1Name, cellKey, parseKey } from './a1';
import { EMPTY_CELL, editText, formulaText, isBlankRecord, readCell, valueText } from './cell';
import { cellColumns, keptColumns, noteColumnWrite } from './columns';
import { copyCells, pasteCellsWrites, pasteRect, pasteTextWrites, type InternalClipboard } from './clipboard';
import { applyFill, fillDownWrites, fillRightWrites } from './fill';
import {
  DEFAULT_COL_WIDTH, DEFAULT_COLS, DEFAULT_ROW_HEIGHT, DEFAULT_ROWS, MAX_COL_WIDTH, MAX_GRID_COLS, MAX_GRID_ROWS,
  MAX_ROW_HEIGHT, MIN_COL_WIDTH, MIN_ROW_HEIGHT, gridSizeOf, growGrid, initialGridSize, parseFreeze, type GridSize,
} from './grid';
import { History, type CellChange, type HistoryAction, type HistoryStep } from './history';
import { mergeInto, splitInto, splitTouching, type MergeArea } from './merges';
import {
  allAreas, areaRect, cellSelection, commitSelection, normalize, rectCells, type Rect, type Selection, type SelectionState,
} from './selection';
import { LAST_LINE, NO_LINES, importRanges, rangesHave, sameRanges, shiftRanges, type LineRanges } from './hiddenLines';
import { freeSheetName, sheetNameProblem, type SheetNameProblem } from './sheetName';
import { imageFromSheet, imageToSheet, importColWidths, sheetSnapshot, type EditorImage } from './snapshot';
import { carryMerges, shiftCellsInPlace, shiftKey, shiftSizes, tablesAfterLines } from './structure';
import { Draft, readerOf, sameRecord, settleWrite, withEntry, withValue, type CellWrite } from './writes';

export interface SheetState {
  id: number;
  name: string;
  cells: CellMap;
  colWidths: Map<number, number>;
  rowHeights: Map<number, number>;
  images: EditorImage[];
  /** A1 name of the frozen anchor; empty when not frozen. */
  freeze: string;
  /** Table definitions, kept while their range stays as defined. */
  tables: SheetTable[];
  /** Keys of the sheet record this store does not model, handed back as given. */
  extra: Record<string, unknown>;
  /** "hidden" or "veryHidden" as the file has it; empty for a shown sheet. */
  state: string;
  /** The rows and columns the file hides; the filter's and the groups' rows are the store's `hiddenRows`. */
  fileHiddenRows: LineRanges;
  fileHiddenCols: LineRanges;
}

/** What the shell keeps beside the sheets hears of: sheets renamed or deleted, and content dropped. */
export type WorkbookEvent =
  | { kind: 'rename'; from: string; to: string }
  | { kind: 'delete'; name: string }
  /** Content the saved file will not have, in the words of the readers' "not kept" warnings. */
  | { kind: 'unkept'; text: string };

// Sheet record keys the store models (the file's own hiding of sheets, rows
// and columns among them); the others travel in `extra`.
const MODELLED_SHEET_KEYS = new Set(['name', 'rows', 'cols', 'cells', 'colWidths', 'freeze', 'images', 'tables', 'state', 'hiddenRows', 'hiddenCols']);

function extraKeys(s: SheetData): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(s)) if (!MODELLED_SHEET_KEYS.has(k)) out[k] = s[k];
  return out;
}

const tablesOf = (s: SheetData): SheetTable[] =>
  Array.isArray(s.tables) ? s.tables.filter((t): t is SheetTable => !!t && typeof t === 'object' && typeof t.name === 'string') : [];

const SHEET_STATES = new Set(['hidden', 'veryHidden']);

/** A sheet record's own hiding: its state and the rows and columns its file hides. */
function hidingOf(s: SheetData): Pick<SheetState, 'state' | 'fileHiddenRows' | 'fileHiddenCols'> {
  return {
    state: typeof s.state === 'string' && SHEET_STATES.has(s.state) ? s.state : '',
    fileHiddenRows: importRanges(s.hiddenRows, LAST_LINE.row),
    fileHiddenCols: importRanges(s.hiddenCols, LAST_LINE.col),
  };
}

const SHOWN = { state: '', fileHiddenRows: NO_LINES, fileHiddenCols: NO_LINES } as const;

export interface EditState {
  r: number;
  c: number;
  buf: string;
  /** Which control carries the edit: the cell's own box or the formula bar. */
  carrier: 'cell' | 'bar';
  selectAll: boolean;
}

/**
 * The recalculation hook: called after every change of the active sheet's
 * cells (with the keys written) and when a sheet becomes active (with null);
 * returns the cells whose shown values change. Its writes are not undo steps.
 */
export type Recalculate = (cells: CellMap, changed: readonly string[] | null, opts?: RecalcOptions) => CellWrite[];

export interface StoreOptions {
  title?: string;
  initialSheets?: SheetData[];
  initialRows?: number;
  initialCols?: number;
  recalc?: Recalculate | null;
  /**
   * Size the grid from the sheets' own `rows` and `cols` at first and from
   * the data only when `settleSize` runs (after the first paint), so a
   * workbook of millions of cells shows at once.
   */
  deferSize?: boolean;
  /** The workbook's cells still coming in, when its read comes in pieces. */
  loading?: SheetLoad | null;
}

export type Axis = 'row' | 'col';

/** Fields of a cell's look; clearing formats removes them. */
export const FORMAT_FIELDS = [
  'bold', 'italic', 'under', 'strike', 'color', 'bg', 'align', 'fontSize', 'fontFamily', 'fmt', 'fmtCode', 'border', 'borderColor',
  'valign', 'wrap',
] as const;

// Areas larger than this are cleared by walking the map, not the area.
const WALK_MAP_ABOVE = 200_000;
const pad2 = (n: number) => String(n).padStart(2, '0');
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export class WorkbookStore {
  sheets: SheetState[];
  activeId: number;
  rows: number;
  cols: number;

  active = { r: 0, c: 0 };
  sel: SelectionState = { main: cellSelection(0, 0), previous: null, extras: [] };
  /** Shift-extension anchor, and the anchors of Shift+click on row and column headings. */
  anchor = { r: 0, c: 0 };
  rowAnchor = 0;
  colAnchor = 0;
  edit: EditState | null = null;
  /** Raised on every startEdit, so the view focuses the new control once. */
  editNonce = 0;
  readonly history = new History();
  clipboard: InternalClipboard | null = null;
  /** The sheet the internal clipboard was taken from (0 once that sheet is gone). */
  private clipboardSheet = 0;
  selectedImage: number | null = null;
  frozen: { r: number; c: number } | null = null;
  zoom = 100;
  showGrid = true;
  showHeadings = true;
  showFormulaBar = true;
  /** Guides drawn over the grid: page breaks or the page layout's margins. */
  viewMode: 'normal' | 'pageBreak' | 'pageLayout' = 'normal';
  /** The find bar's texts while it is open. */
  find: { find: string; replace: string } | null = null;
  /** Rows hidden by the auto-filter or a collapsed group; drawn nowhere. */
  hiddenRows: ReadonlySet<number> = new Set();
  /** A cell to scroll into view, raised after pastes and moves. */
  reveal = { r: 0, c: 0, nonce: 0 };
  recalc: Recalculate | null;
  /**
   * Reference picking while a formula is typed: given a press ('start'), a
   * move or a release on a cell, it returns true when it took the pointer
   * (the press then selects nothing); 'probe' only asks whether picking is on.
   */
  pickRef: ((r: number, c: number, phase: 'start' | 'move' | 'end' | 'probe', extend: boolean) => boolean) | null = null;

  version = 0;
  /** Raised with every change of what the hand-back holds (the cells among them). */
  dataVersion = 0;
  // Per row, the stamp of the last write to one of its cells; a change that
  // moves cells without writing each one stamps every row at once. The grid
  // redraws only the rows whose stamp moved.
  private rowStamps = new Map<number, number>();
  private allRowsStamp = 0;
  private stampCounter = 0;
  private listeners = new Set<() => void>();
  private snapshotDue = false;
  private snapshotScheduled = false;
  /** Receives the whole workbook after changes (coalesced per task). */
  onSnapshot: ((sheets: SheetData[]) => void) | null = null;
  onWorkbookEvent: ((e: WorkbookEvent) => void) | null = null;
  /**
   * A cell of the workbook was written since it was opened: from then on the
   * formulas whose values are not known to be current carry `stale`.
   */
  edited = false;
  private exportedImages = new WeakMap<EditorImage[], SheetImage[]>();

  constructor(opts: StoreOptions = {}) {
    const given = Array.isArray(opts.initialSheets) ? opts.initialSheets.filter((s) => s && typeof s === 'object') : [];
    if (given.length > 0) {
      this.sheets = given.map((s, i) => ({
        id: i + 1,
        name: typeof s.name === 'string' ? s.name : `Sheet${i + 1}`,
        cells: (s.cells && typeof s.cells === 'object' ? s.cells : {}) as CellMap,
        colWidths: importColWidths(s.colWidths),
        rowHeights: new Map(),
        images: (Array.isArray(s.images) ? s.images : []).map(imageFromSheet).filter((x): x is EditorImage => x !== null),
        freeze: typeof s.freeze === 'string' ? s.freeze : '',
        tables: tablesOf(s),
        extra: extraKeys(s),
        ...hidingOf(s),
      }));
    } else {
      const blank = (id: number, name: string): SheetState => ({
        id, name, cells: {}, colWidths: new Map(), rowHeights: new Map(), images: [], freeze: '', tables: [], extra: {}, ...SHOWN,
      });
      this.sheets = [blank(1, opts.title || 'Sheet 1'), blank(2, 'Sheet2')];
    }
    this.activeId = this.sheets[0].id;
    this.minSize = { rows: opts.initialRows ?? DEFAULT_ROWS, cols: opts.initialCols ?? DEFAULT_COLS };
    let size = this.minSize;
    if (opts.deferSize) {
      for (const g of given) {
        const rows = Number(g.rows);
        const cols = Number(g.cols);
        size = {
          rows: Number.isInteger(rows) && rows > size.rows ? rows : size.rows,
          cols: Number.isInteger(cols) && cols > size.cols ? cols : size.cols,
        };
      }
      this.provisional = size;
    } else {
      size = initialGridSize(this.sheets.map((s) => s.cells), this.minSize.rows, this.minSize.cols);
    }
    this.rows = size.rows;
    this.cols = size.cols;
    this.frozen = parseFreeze(this.sheets[0].freeze);
    this.recalc = opts.recalc ?? null;
    this.loading = opts.loading && !opts.loading.done ? opts.loading : null;
  }

  // ---- a workbook still coming in ---------------------------------------------

  /**
   * The cells still coming in. Until they all came, work over a whole sheet
   * (recalculation, sorting, searching, filters, rows and columns inserted or
   * deleted) waits for them, and a write that reaches rows not come yet waits
   * too: it never works on part of the sheet, and no piece lands on an edit.
   */
  loading: SheetLoad | null;

  /** Every cell of the workbook has come in. */
  loaded(): boolean {
    return !this.loading || this.loading.done;
  }

  /** Runs `fn` now when every cell has come in, else as soon as they have. */
  whenLoaded(fn: () => void): void {
    if (this.loaded()) fn();
    else void this.loading!.whenDone().then(fn);
  }

  /** Whether the row of the key on the active sheet has come in. */
  private arrived(key: string): boolean {
    if (this.loaded()) return true;
    const at = parseKey(key);
    return !at || at.r < this.loading!.rowsIn(this.sheet.cells);
  }

  /** Follows the pieces as they come: rows drawn again; at the end, the figures of the whole data. Returns the unsubscribe. */
  attachLoading(): () => void {
    const l = this.loading;
    if (!l) return () => {};
    if (l.done) {
      this.loading = null;
      this.stampAllRows();
      this.touch(true);
      return () => {};
    }
    // The cells by column are built from what came so far and kept up with
    // each cell that comes: no walk over a million keys once they are in.
    for (const s of this.sheets) cellColumns(s.cells);
    l.onCell = (cells, r, c, key, cell) => {
      const cols = keptColumns(cells);
      if (!cols) return;
      cols.set(r, c, cell);
      cols.noteKey(r, c, key);
    };
    return l.subscribe(() => {
      this.stampAllRows();
      if (!l.done) {
        this.touch();
        return;
      }
      this.loading = null;
      // The other sheets' formulas an edit meanwhile would have marked.
      if (this.edited) for (const s of this.sheets) if (s.id !== this.activeId) this.runRecalc(null, false, s);
      this.touch(true);
    });
  }

  private readonly minSize: GridSize;
  private provisional: GridSize | null = null;

  /**
   * The grid size from the data (largest row and column of any sheet + 3,
   * at least the minima), when it was put off at creation. An axis that
   * changed meanwhile keeps the larger of both.
   */
  settleSize(): void {
    const p = this.provisional;
    if (!p) return;
    this.provisional = null;
    // From the cells by column, built here in the one walk over each map
    // (the recalculation that follows reads them too).
    const size = gridSizeOf(this.sheets.map((s) => cellColumns(s.cells).extent()), this.minSize.rows, this.minSize.cols);
    const rows = this.rows === p.rows ? size.rows : Math.max(this.rows, size.rows);
    const cols = this.cols === p.cols ? size.cols : Math.max(this.cols, size.cols);
    if (rows === this.rows && cols === this.cols) return;
    this.rows = rows;
    this.cols = cols;
    this.touch(true);
  }

  // ---- subscription ----------------------------------------------------------

  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };

  getVersion = () => this.version;

  /** Something changed; `data` when it reaches the hand-back (cells, sheets, size, widths, pictures, freeze). */
  touch(data = false): void {
    this.version++;
    if (data) {
      this.dataVersion++;
      this.markSnapshot();
    }
    for (const fn of [...this.listeners]) fn();
  }

  private markSnapshot(): void {
    this.snapshotDue = true;
    if (this.snapshotScheduled) return;
    this.snapshotScheduled = true;
    queueMicrotask(() => {
      this.snapshotScheduled = false;
      this.flushSnapshot();
    });
  }

  /** Hands the workbook back now when a change is pending. */
  flushSnapshot(): void {
    if (!this.snapshotDue) return;
    this.snapshotDue = false;
    this.onSnapshot?.(this.snapshot());
  }

  /** Hands the workbook back (at mount). */
  emitSnapshot(): void {
    this.snapshotDue = true;
    this.flushSnapshot();
  }

  snapshot(): SheetData[] {
    return this.sheets.map((s) => {
      let images = this.exportedImages.get(s.images);
      if (!images) {
        images = s.images.map(imageToSheet).filter((i): i is SheetImage => i !== null);
        this.exportedImages.set(s.images, images);
      }
      return sheetSnapshot(s, this.rows, this.cols, images);
    });
  }

  // ---- reading -----------------------------------------------------------------

  get sheet(): SheetState {
    return this.sheets.find((s) => s.id === this.activeId) ?? this.sheets[0];
  }

  get cells(): CellMap {
    return this.sheet.cells;
  }

  cell(r: number, c: number): Cell {
    // By column once the sheet's columns are built (after the first paint): no text key.
    const cols = keptColumns(this.cells);
    if (cols) return cols.get(r, c) ?? EMPTY_CELL;
    return readCell(this.cells, cellKey(r, c));
  }

  /** Reads cells of the active sheet by place as `cell` does, for walks over many cells; valid until the next change. */
  cellReader(): (r: number, c: number) => Cell {
    const cells = this.cells;
    const cols = keptColumns(cells);
    return cols ? (r, c) => cols.get(r, c) ?? EMPTY_CELL : (r, c) => readCell(cells, cellKey(r, c));
  }

  readonly read = (key: string): Cell => readCell(this.cells, key);

  private readonly exists = (key: string): boolean => this.cells[key] !== undefined && this.cells[key] !== null;

  colWidth(c: number): number {
    return this.sheet.colWidths.get(c) ?? DEFAULT_COL_WIDTH;
  }

  rowHeight(r: number): number {
    return this.sheet.rowHeights.get(r) ?? DEFAULT_ROW_HEIGHT;
  }

  /** The anchor key when the cell is covered by a merged area. */
  anchorOf(r: number, c: number): { r: number; c: number } {
    const h = this.cell(r, c).hiddenBy;
    if (typeof h === 'string') {
      const p = parseKey(h);
      if (p && this.cell(p.r, p.c).mergeRange) return p;
    }
    return { r, c };
  }

  /** The normalised main selection as one rectangle (row and column selections span the grid). */
  mainRect(): Rect {
    return areaRect(this.sel.main, this.rows, this.cols);
  }

  isMultiSelection(): boolean {
    return this.sel.extras.length > 0 || rectCells(this.mainRect()) > 1;
  }

  // ---- writing -------------------------------------------------------------

  /** Changes whenever a cell of the row may have changed (on any sheet). */
  rowStamp(r: number): number {
    const own = this.rowStamps.get(r) ?? 0;
    return own > this.allRowsStamp ? own : this.allRowsStamp;
  }

  private stampAllRows(): void {
    this.allRowsStamp = ++this.stampCounter;
    this.rowStamps.clear();
  }

  private writeRaw(sheet: SheetState, key: string, cell: Cell | undefined): Cell | undefined {
    const cells = sheet.cells;
    const before = cells[key] as Cell | undefined;
    cellsWillChange(cells, key, before, cell);
    if (cell === undefined) delete cells[key];
    else cells[key] = cell;
    noteColumnWrite(cells, key, cell);
    const at = parseKey(key);
    if (at) this.rowStamps.set(at.r, ++this.stampCounter);
    return before;
  }

  private sheetById(id: number): SheetState | undefined {
    return this.sheets.find((s) => s.id === id);
  }

  private applyAction(a: HistoryAction, changed: Set<string>): void {
    if (a.kind === 'cells') {
      for (const ch of a.changes) {
        const sheet = this.sheetById(ch.sheet);
        if (!sheet) continue;
        this.writeRaw(sheet, ch.key, ch.after);
        if (sheet.id === this.activeId) changed.add(ch.key);
      }
      return;
    }
    const sheet = this.sheetById(a.sheet);
    if (!sheet) return;
    if (a.kind === 'hidden') {
      if (a.axis === 'row') sheet.fileHiddenRows = a.after;
      else sheet.fileHiddenCols = a.after;
      return;
    }
    const change = a.change;
    // The cells by column, when kept, lead the move and then move the same way.
    const cols = keptColumns(sheet.cells);
    if (shiftCellsInPlace(sheet.cells, change, cols) > 0) cellsMoved(sheet.cells, change);
    cols?.shift(change.axis, change.at, change.count);
    this.stampAllRows();
    changed.add('*');
  }

  /**
   * Writes cells of the active sheet as one undo step (`history` false: no
   * step, for recalculated values). Returns the step.
   */
  apply(writes: readonly CellWrite[], history = true): HistoryStep {
    if (!this.loaded() && writes.some(([key]) => !this.arrived(key))) {
      // Made once the rows it reaches are in, on the sheet it was made on.
      const id = this.activeId;
      this.whenLoaded(() => {
        const now = this.activeId;
        this.activeId = id;
        try {
          if (this.sheetById(id)) this.apply(writes, history);
        } finally {
          this.activeId = now;
        }
        this.touch();
      });
      return { actions: [] };
    }
    const sheet = this.sheet;
    const changes: CellChange[] = [];
    const changed = new Set<string>();
    let edits = false;
    for (const [key, given] of writes) {
      const cell = settleWrite(sheet.cells[key] as Cell | undefined, given);
      const before = this.writeRaw(sheet, key, cell);
      changes.push({ sheet: sheet.id, key, before, after: cell });
      changed.add(key);
      if (!edits && !sameRecord(before, cell)) edits = true;
    }
    const step: HistoryStep = { actions: [{ kind: 'cells', changes }] };
    if (history) this.history.push(step);
    this.afterCellChange(changed, edits);
    return step;
  }

  /** Runs actions already built (structural changes) as one undo step. */
  private applyStep(step: HistoryStep, record: boolean): void {
    const changed = new Set<string>();
    for (const a of step.actions) this.applyAction(a, changed);
    if (record) this.history.push(step);
    this.afterCellChange(changed, true);
  }

  private afterCellChange(changed: Set<string>, edits: boolean): void {
    const first = edits && this.noteEdit();
    this.runRecalc(changed.has('*') ? null : [...changed], first);
    this.touch(true);
  }

  /**
   * Records that the workbook was edited; the first time, every formula of
   * the other sheets whose value is not known to be current is marked (the
   * active sheet's are marked by the pass that follows). True the first time.
   */
  private noteEdit(): boolean {
    if (this.edited) return false;
    this.edited = true;
    for (const s of this.sheets) if (s.id !== this.activeId) this.runRecalc(null, false, s);
    return true;
  }

  /** Recalculates a sheet (the active one unless given) after the changed cells (null: all); `all` evaluates every formula. */
  private runRecalc(changed: readonly string[] | null, all = false, sheet = this.sheet): void {
    // Formulas are worked out once every cell has come in.
    if (!this.recalc || !this.loaded()) return;
    try {
      const writes = this.recalc(sheet.cells, changed, { stale: this.edited, all });
      for (const [key, cell] of writes) this.writeRaw(sheet, key, cell);
    } catch (e) {
      console.error('formula recalc failed', e);
    }
  }

  /** Every formula of the active sheet evaluated again, outside the history (Refresh, and once at mount). */
  recalcAll(): void {
    this.whenLoaded(() => {
      this.runRecalc(null);
      this.touch(true);
    });
  }

  undo(): boolean {
    const step = this.history.undo();
    if (!step) return false;
    this.applyStep(step, false);
    return true;
  }

  redo(): boolean {
    const step = this.history.redo();
    if (!step) return false;
    this.applyStep(step, false);
    return true;
  }

  /** Every cell of every selected area, existing ones only (`create`: every cell, created when missing). */
  private selectedKeys(create: boolean): string[] {
    const keys = new Set<string>();
    for (const area of allAreas(this.sel)) {
      const r = areaRect(area, this.rows, this.cols);
      // A huge area with few cells in it: walk the map instead of the area.
      if (!create && rectCells(r) > WALK_MAP_ABOVE) {
        for (const key in this.cells) {
          const p = parseKey(key);
          if (p && p.r >= r.r1 && p.r <= r.r2 && p.c >= r.c1 && p.c <= r.c2) keys.add(key);
        }
        continue;
      }
      for (let y = r.r1; y <= r.r2; y++) {
        for (let x = r.c1; x <= r.c2; x++) {
          const key = cellKey(y, x);
          if (create || this.exists(key)) keys.add(key);
        }
      }
    }
    return [...keys];
  }

  /** Writes `value` only; the other fields, a formula included, stay. */
  setCell(r: number, c: number, value: string): void {
    const key = cellKey(r, c);
    this.apply([[key, { ...this.read(key), value }]]);
  }

  /** Merges fields into one cell; a field given as undefined is removed. */
  setCellFmt(r: number, c: number, fields: Partial<Cell>): void {
    const key = cellKey(r, c);
    this.apply([[key, mergeFields(this.read(key), fields)]]);
  }

  /** Merges fields into every cell of every selected area. */
  setCellFmtRange(fields: Partial<Cell>): void {
    this.apply(this.selectedKeys(true).map((key) => [key, mergeFields(this.read(key), fields)]));
  }

  /** Sets a flag on every selected cell to the opposite of the active cell's. */
  toggleFlag(field: 'bold' | 'italic' | 'under' | 'strike' | 'wrap'): void {
    this.setCellFmtRange({ [field]: !this.cell(this.active.r, this.active.c)[field] });
  }

  /** Empties value and formula of every selected cell; its look stays. */
  clearCellsContent(): void {
    this.apply(
      this.selectedKeys(false).map((key): CellWrite => {
        const out = { ...this.read(key) };
        delete out.formula;
        delete out.value;
        return [key, isBlankRecord(out) ? undefined : out];
      }),
    );
  }

  /** Removes the look of every selected cell; values, formulas, lists and merges stay. */
  clearSelectionFormat(): void {
    this.apply(
      this.selectedKeys(false).map((key): CellWrite => {
        const out = { ...this.read(key) };
        for (const f of FORMAT_FIELDS) delete out[f];
        return [key, isBlankRecord(out) ? undefined : out];
      }),
    );
  }

  /** Ctrl+; and Ctrl+Shift+;: today's date or the time as the active cell's value. */
  stampNow(kind: 'date' | 'time', now = new Date()): void {
    const text = kind === 'date'
      ? `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`
      : `${pad2(now.getHours())}:${pad2(now.getMinutes())}`;
    const key = cellKey(this.active.r, this.active.c);
    this.apply([[key, withValue(this.read(key), text)]]);
  }

  // ---- grid size and view --------------------------------------------------

  ensureGrid(minRows: number, minCols: number, exact = false): void {
    const next = growGrid({ rows: this.rows, cols: this.cols }, minRows, minCols, exact);
    if (next.rows === this.rows && next.cols === this.cols) return;
    this.rows = next.rows;
    this.cols = next.cols;
    this.touch(true);
  }

  get size(): GridSize {
    return { rows: this.rows, cols: this.cols };
  }

  /** Asks the view to scroll the cell into view. */
  ensureVisible(r: number, c: number): void {
    this.reveal = { r, c, nonce: this.reveal.nonce + 1 };
    this.touch();
  }

  setZoom(z: number): void {
    this.zoom = clamp(Math.round(z), 50, 150);
    this.touch();
  }

  setView(v: {
    showGrid?: boolean; showHeadings?: boolean; showFormulaBar?: boolean; viewMode?: WorkbookStore['viewMode'];
  }): void {
    if (v.showGrid !== undefined) this.showGrid = v.showGrid;
    if (v.showHeadings !== undefined) this.showHeadings = v.showHeadings;
    if (v.showFormulaBar !== undefined) this.showFormulaBar = v.showFormulaBar;
    if (v.viewMode !== undefined) this.viewMode = v.viewMode;
    this.touch();
  }

  setHiddenRows(rows: ReadonlySet<number>): void {
    this.hiddenRows = rows;
    this.touch();
  }

  /** Freezes at the cell (null: unfreezes) and keeps the sheet's freeze text. */
  setFreeze(at: { r: number; c: number } | null): void {
    this.frozen = at && (at.r > 0 || at.c > 0) ? { ...at } : null;
    this.sheet.freeze = at ? a1Name(at.r, at.c) : '';
    this.touch(true);
  }

  openFind(): void {
    this.find = { find: '', replace: '' };
    this.touch();
  }

  closeFind(): void {
    if (!this.find) return;
    this.find = null;
    this.touch();
  }

  // ---- selection -----------------------------------------------------------

  commitSelection(s: Selection, additive = false): void {
    this.sel = commitSelection(this.sel, s, additive);
    this.touch();
  }

  selectCell(r: number, c: number): void {
    this.active = { r, c };
    this.anchor = { r, c };
    this.commitSelection(cellSelection(r, c));
    this.ensureVisible(r, c);
  }

  extendTo(r: number, c: number): void {
    this.active = { r, c };
    this.commitSelection({ r1: this.anchor.r, c1: this.anchor.c, r2: r, c2: c, mode: 'cell' });
    this.ensureVisible(r, c);
  }

  selectRange(r1: number, c1: number, r2: number, c2: number): void {
    this.commitSelection({ r1, c1, r2, c2, mode: 'cell' });
  }

  selectRowSpan(r1: number, r2: number, additive = false): void {
    if (!additive) this.active = { r: r1, c: this.active.c };
    this.commitSelection({ r1, r2, c1: 0, c2: this.cols - 1, mode: 'row' }, additive);
  }

  selectColSpan(c1: number, c2: number, additive = false): void {
    if (!additive) this.active = { r: this.active.r, c: c1 };
    this.commitSelection({ r1: 0, r2: this.rows - 1, c1, c2, mode: 'col' }, additive);
  }

  /** Whole rows or columns from..to as one area. */
  private lineArea(axis: Axis, from: number, to: number): Selection {
    const lo = Math.min(from, to);
    const hi = Math.max(from, to);
    return axis === 'row'
      ? { r1: lo, r2: hi, c1: 0, c2: this.cols - 1, mode: 'row' }
      : { r1: 0, r2: this.rows - 1, c1: lo, c2: hi, mode: 'col' };
  }

  /**
   * A press on a row or column heading: Ctrl adds (or removes) that whole row
   * or column as an area; Shift spans from the heading anchor; a plain press
   * selects it and makes it the anchor.
   */
  pressHeading(axis: Axis, i: number, how: 'plain' | 'ctrl' | 'shift'): void {
    const anchor = axis === 'row' ? this.rowAnchor : this.colAnchor;
    if (how === 'plain') {
      if (axis === 'row') this.rowAnchor = i;
      else this.colAnchor = i;
    }
    const from = how === 'shift' ? anchor : i;
    if (axis === 'row') this.selectRowSpan(Math.min(from, i), Math.max(from, i), how === 'ctrl');
    else this.selectColSpan(Math.min(from, i), Math.max(from, i), how === 'ctrl');
  }

  /** Dragging across headings: the span from the pressed heading, or the newest extra area when the press was additive. */
  dragHeading(axis: Axis, from: number, to: number, additive: boolean): void {
    if (additive) this.replaceNewestExtra(this.lineArea(axis, from, to));
    else if (axis === 'row') this.selectRowSpan(Math.min(from, to), Math.max(from, to));
    else this.selectColSpan(Math.min(from, to), Math.max(from, to));
  }

  /** Widens the area a Ctrl+drag is making: it replaces the newest extra area. */
  replaceNewestExtra(area: Selection): void {
    this.sel = { ...this.sel, extras: [...this.sel.extras.slice(0, -1), normalize(area)] };
    this.touch();
  }

  /** Ctrl+A: the whole grid as one rectangle, active cell and anchor at A1. */
  selectAll(): void {
    this.active = { r: 0, c: 0 };
    this.anchor = { r: 0, c: 0 };
    this.commitSelection({ r1: 0, c1: 0, r2: this.rows - 1, c2: this.cols - 1, mode: 'cell' });
  }

  /** Escape with several cells or areas selected: back to the active cell. */
  collapseSelection(): void {
    this.anchor = { ...this.active };
    this.commitSelection(cellSelection(this.active.r, this.active.c));
  }

  /**
   * The cell one step from (r, c): from a merged anchor the step starts at
   * the area's far edge; hidden rows and columns are passed over; past the
   * bottom or right edge the grid grows by a block, and at the caps the step stops.
   */
  stepFrom(r: number, c: number, dr: number, dc: number): { r: number; c: number } {
    const m = this.cell(r, c).mergeRange;
    if (m) {
      if (dr > 0) r += m.rowSpan - 1;
      if (dc > 0) c += m.colSpan - 1;
    }
    let nr = Math.max(0, r + dr);
    let nc = Math.max(0, c + dc);
    const rowHidden = (i: number) => this.hiddenRows.has(i) || rangesHave(this.sheet.fileHiddenRows, i);
    while (dr !== 0 && rowHidden(nr) && nr + dr >= 0) nr += dr;
    while (dc !== 0 && rangesHave(this.sheet.fileHiddenCols, nc) && nc + dc >= 0) nc += dc;
    if (nr >= this.rows || nc >= this.cols) this.ensureGrid(nr + 1, nc + 1);
    const target = { r: Math.min(nr, this.rows - 1), c: Math.min(nc, this.cols - 1) };
    return this.anchorOf(target.r, target.c);
  }

  /** Arrow, Tab, Enter: moves the active cell (Shift: extends the selection instead). */
  move(dr: number, dc: number, extend = false): void {
    const to = this.stepFrom(this.active.r, this.active.c, dr, dc);
    if (extend) this.extendTo(to.r, to.c);
    else this.selectCell(to.r, to.c);
  }

  /** Moves or extends to a given cell, growing the grid by blocks to hold it. */
  goTo(r: number, c: number, extend = false): void {
    r = Math.max(0, r);
    c = Math.max(0, c);
    if (r >= this.rows || c >= this.cols) this.ensureGrid(r + 1, c + 1);
    r = Math.min(r, this.rows - 1);
    c = Math.min(c, this.cols - 1);
    if (extend) this.extendTo(r, c);
    else this.selectCell(r, c);
  }

  // ---- editing ---------------------------------------------------------------

  startEdit(r: number, c: number, initial?: string, selectAll = false): void {
    this.active = { r, c };
    this.edit = { r, c, buf: initial ?? editText(this.cell(r, c)), carrier: 'cell', selectAll };
    this.editNonce++;
    this.touch();
  }

  setEditBuffer(buf: string): void {
    if (!this.edit) return;
    this.edit = { ...this.edit, buf };
    this.touch();
  }

  setEditCarrier(carrier: 'cell' | 'bar'): void {
    if (!this.edit || this.edit.carrier === carrier) return;
    this.edit = { ...this.edit, carrier };
    this.touch();
  }

  /** Stores the buffer ("=…" as the formula, else the value; one undo step even when unchanged), then moves. */
  commitEdit(move?: { dr: number; dc: number }): void {
    const e = this.edit;
    if (!e) return;
    this.edit = null;
    const key = cellKey(e.r, e.c);
    // An edit left as it began keeps the cell's shown value and what the file stored (a formula takes its "=").
    const cell = this.read(key);
    const unchanged = e.buf === editText(cell) && !isBlankRecord(cell);
    this.apply([[key, !unchanged ? withEntry(cell, e.buf) : formulaText(cell) !== '' ? { ...cell, formula: e.buf } : cell]]);
    if (move) {
      const to = this.stepFrom(e.r, e.c, move.dr, move.dc);
      this.selectCell(to.r, to.c);
    } else {
      this.touch();
    }
  }

  cancelEdit(): void {
    if (!this.edit) return;
    this.edit = null;
    this.touch();
  }

  // ---- sheets ------------------------------------------------------------------

  // The sheet's freeze text is kept by setFreeze, so leaving only ends an edit.
  private leaveSheet(): void {
    if (this.edit) this.commitEdit();
  }

  private enterSheet(id: number): void {
    this.activeId = id;
    this.history.clear();
    this.frozen = parseFreeze(this.sheet.freeze);
    this.selectedImage = null;
    this.sel = { ...this.sel, extras: [] };
    this.runRecalc(null);
    this.touch(true);
  }

  switchSheet(id: number): void {
    if (id === this.activeId || !this.sheetById(id)) return;
    this.leaveSheet();
    this.enterSheet(id);
  }

  /** Ctrl+PageDown / Ctrl+PageUp: the next or previous sheet in tab order, stopping at the ends. */
  switchBy(delta: number): void {
    const i = this.sheets.findIndex((s) => s.id === this.activeId);
    const j = i + delta;
    if (j >= 0 && j < this.sheets.length) this.switchSheet(this.sheets[j].id);
  }

  addSheet(): number {
    const id = Math.max(...this.sheets.map((s) => s.id)) + 1;
    this.leaveSheet();
    this.sheets = [
      ...this.sheets,
      {
        id, name: freeSheetName(id, this.sheets.map((s) => s.name)), cells: {}, colWidths: new Map(), rowHeights: new Map(),
        images: [], freeze: '', tables: [], extra: {}, ...SHOWN,
      },
    ];
    this.enterSheet(id);
    return id;
  }

  /** Renames a sheet; an empty name is ignored and a name a workbook cannot hold is refused (old name kept). */
  renameSheet(id: number, name: string): SheetNameProblem | null {
    const sheet = this.sheetById(id);
    if (!sheet) return null;
    const next = name.trim();
    const problem = sheetNameProblem(next, this.sheets.filter((s) => s.id !== id).map((s) => s.name));
    if (problem) return problem;
    if (next !== sheet.name) {
      this.sheets = this.sheets.map((s) => (s.id === id ? { ...s, name: next } : s));
      this.onWorkbookEvent?.({ kind: 'rename', from: sheet.name, to: next });
      this.touch(true);
    }
    return null;
  }

  /** Deletes a sheet; refuses the last one ('last'). */
  deleteSheet(id: number): 'last' | null {
    if (this.sheets.length <= 1) return 'last';
    if (!this.sheetById(id)) return null;
    const wasActive = id === this.activeId;
    if (wasActive && this.edit) this.edit = null;
    if (this.clipboardSheet === id) this.clipboardSheet = 0;
    const name = this.sheetById(id)!.name;
    this.sheets = this.sheets.filter((s) => s.id !== id);
    this.onWorkbookEvent?.({ kind: 'delete', name });
    if (wasActive) this.enterSheet(this.sheets[0].id);
    else {
      this.history.clear();
      this.selectedImage = null;
      this.touch(true);
    }
    return null;
  }

  // ---- pictures ----------------------------------------------------------------

  selectImage(i: number | null): void {
    this.selectedImage = i !== null && i >= 0 && i < this.sheet.images.length ? i : null;
    this.touch();
  }

  addImage(img: EditorImage): void {
    this.setImages([...this.sheet.images, img]);
  }

  /** Removes the selected picture; false when none is selected. */
  removeSelectedImage(): boolean {
    const i = this.selectedImage;
    if (i === null) return false;
    this.selectedImage = null;
    this.setImages(this.sheet.images.filter((_, k) => k !== i));
    return true;
  }

  private setImages(images: EditorImage[]): void {
    this.sheet.images = images;
    this.touch(true);
  }

  // ---- sizes -------------------------------------------------------------------

  setColWidth(c: number, w: number): void {
    const width = clamp(Math.round(w), MIN_COL_WIDTH, MAX_COL_WIDTH);
    if (this.sheet.colWidths.get(c) === width) return;
    this.sheet.colWidths = new Map(this.sheet.colWidths).set(c, width);
    this.touch(true);
  }

  setRowHeight(r: number, h: number): void {
    const height = clamp(Math.round(h), MIN_ROW_HEIGHT, MAX_ROW_HEIGHT);
    this.sheet.rowHeights = new Map(this.sheet.rowHeights).set(r, height);
    this.touch();
  }

  // ---- fill ----------------------------------------------------------------------

  /** Releases a fill-handle drag over the preview rectangle. */
  fillFromHandle(preview: Rect, copyMode: boolean): void {
    const s = this.mainRect();
    const p = normalize(preview);
    const vdir = p.r2 > s.r2 ? 1 : p.r1 < s.r1 ? -1 : 0;
    const hdir = p.c2 > s.c2 ? 1 : p.c1 < s.c1 ? -1 : 0;
    const target = { r1: Math.min(s.r1, p.r1), c1: Math.min(s.c1, p.c1), r2: Math.max(s.r2, p.r2), c2: Math.max(s.c2, p.c2) };
    this.apply(applyFill(this.read, s, target, vdir, hdir, copyMode));
    this.commitSelection({ ...target, mode: 'cell' });
  }

  fillDown(): void {
    this.apply(fillDownWrites(this.read, this.exists, this.mainRect()));
  }

  fillRight(): void {
    this.apply(fillRightWrites(this.read, this.exists, this.mainRect()));
  }

  // ---- clipboard -----------------------------------------------------------------

  /** Copies (or cuts) the main selection into the internal clipboard; returns the text for the system one. */
  copy(cut = false): string {
    this.clipboard = copyCells(this.read, this.mainRect(), cut);
    this.clipboardSheet = this.activeId;
    this.touch();
    return this.clipboard.text;
  }

  /**
   * Pastes the internal clipboard at the active cell. A cut is removed from
   * the sheet it was cut on, which need not be the active one; the merged
   * areas it cuts through are split there.
   */
  pasteCells(at = this.active): boolean {
    const clip = this.clipboard;
    if (!clip) return false;
    const dest = pasteRect(clip, at.r, at.c);
    this.ensureGrid(dest.r2 + 1, dest.c2 + 1, true);
    const source = clip.isCut ? this.sheetById(this.clipboardSheet) : undefined;
    const here = source?.id === this.activeId;
    const draft = new Draft(this.read, this.exists);
    splitTouching(draft, dest);
    if (here) splitTouching(draft, clip);
    draft.add(pasteCellsWrites(clip, at.r, at.c, here));
    const step = this.apply(draft.writes(), false);
    if (source && !here) {
      const away = new Draft(readerOf(source.cells), (k) => source.cells[k] !== undefined && source.cells[k] !== null);
      splitTouching(away, clip);
      for (let r = clip.r1; r <= clip.r2; r++) for (let c = clip.c1; c <= clip.c2; c++) away.set(cellKey(r, c), undefined);
      const changes: CellChange[] = [];
      for (const [key, cell] of away.writes()) {
        if (cell === undefined && source.cells[key] === undefined) continue;
        changes.push({ sheet: source.id, key, before: this.writeRaw(source, key, cell), after: cell });
      }
      step.actions.push({ kind: 'cells', changes });
    }
    this.history.push(step);
    if (clip.isCut) this.clipboard = null;
    this.active = { ...at };
    this.commitSelection({ ...dest, mode: 'cell' });
    this.ensureVisible(dest.r2, dest.c2);
    return true;
  }

  /** Pastes tab-separated text at the cell; false for empty text. */
  pasteText(text: string, at = this.active): boolean {
    const done = pasteTextWrites(this.read, text, at.r, at.c);
    if (!done) return false;
    this.ensureGrid(done.rect.r2 + 1, done.rect.c2 + 1, true);
    this.apply(done.writes);
    this.active = { ...at };
    this.commitSelection({ ...done.rect, mode: 'cell' });
    this.ensureVisible(done.rect.r2, done.rect.c2);
    return true;
  }

  /**
   * Ctrl+V with the system clipboard's text: the text this editor copied
   * pastes the internal clipboard (formats, formulas, merges, and the cut
   * moves); other text pastes as text; no text falls back to the internal one.
   */
  pasteFromSystem(text: string | null, at = this.active): boolean {
    if (text && !(this.clipboard && text === this.clipboard.text)) return this.pasteText(text, at);
    return this.pasteCells(at);
  }

  // ---- rows, columns and merges ---------------------------------------------------

  private structural(axis: Axis, at: number, count: number): void {
    if (count === 0) return;
    if (this.edit) this.edit = null;
    const sheet = this.sheet;
    const cells = sheet.cells;
    const change: AxisChange = { axis, at, count };
    const name = sheet.name.toLocaleLowerCase();
    const here = (s: string | undefined) => s === undefined || s.toLocaleLowerCase() === name;
    const elsewhere = (s: string | undefined) => s !== undefined && s.toLocaleLowerCase() === name;
    const actions: HistoryAction[] = [];
    const changed = new Set<string>(['*']);

    // One walk: merged areas, marked cells and formulas, by their old keys.
    const areas: MergeArea[] = [];
    const marked: string[] = [];
    const formulas: string[] = [];
    const doomed: string[] = [];
    const first = at;
    const last = count < 0 ? at - count - 1 : -1;
    // By column when kept: arrays instead of two million text keys.
    const cols = keptColumns(cells);
    const look = (r: number, c: number, cell: Cell, key?: string) => {
      const merge = cell.mergeRange;
      const f = cell.formula;
      const idx = axis === 'row' ? r : c;
      const dooms = idx >= first && idx <= last;
      if (!merge && cell.hiddenBy === undefined && (f === undefined || f === null || f === '') && !dooms) return;
      const k = key ?? cols!.keyAt(r, c);
      if (merge) areas.push({ r, c, rowSpan: merge.rowSpan, colSpan: merge.colSpan });
      if (merge || cell.hiddenBy !== undefined) marked.push(k);
      if (formulaText(cell) !== '') formulas.push(k);
      if (dooms) doomed.push(k);
    };
    if (cols) cols.each(look);
    else {
      for (const key in cells) {
        const p = parseKey(key);
        if (p) look(p.r, p.c, readCell(cells, key), key);
      }
    }

    const run = (a: HistoryAction) => {
      this.applyAction(a, changed);
      actions.push(a);
    };
    if (doomed.length > 0) {
      run({ kind: 'cells', changes: doomed.map((key) => ({ sheet: sheet.id, key, before: cells[key], after: undefined })) });
    }
    run({ kind: 'shift', sheet: sheet.id, change });
    // The rows or columns the file hides go with their cells.
    const hiddenBefore = axis === 'row' ? sheet.fileHiddenRows : sheet.fileHiddenCols;
    const hiddenAfter = shiftRanges(hiddenBefore, at, count, axis === 'row' ? LAST_LINE.row : LAST_LINE.col);
    if (!sameRanges(hiddenBefore, hiddenAfter)) run({ kind: 'hidden', sheet: sheet.id, axis, before: hiddenBefore, after: hiddenAfter });

    // Marks and formulas, now at their new keys.
    const fixes = new Map<string, Cell | undefined>();
    const current = (key: string) => (fixes.has(key) ? fixes.get(key) : (cells[key] as Cell | undefined));
    const newKey = (k: string) => shiftKey(k, change);
    carryMerges(
      areas,
      marked.map(newKey).filter((k): k is string => k !== null),
      newKey,
      current,
      (key, cell) => fixes.set(key, cell),
    );
    for (const old of formulas) {
      const key = shiftKey(old, change);
      if (key === null) continue;
      const cell = current(key);
      if (!cell) continue;
      const f = formulaText(cell);
      const next = shiftFormula(f, change, here);
      if (next !== f) fixes.set(key, { ...cell, formula: next });
    }
    const own: CellChange[] = [];
    for (const [key, cell] of fixes) {
      const before = cells[key] as Cell | undefined;
      const after = cell && isBlankRecord(cell) ? undefined : cell;
      if (sameCell(before, after)) continue;
      own.push({ sheet: sheet.id, key, before, after });
    }
    // Formulas of other sheets that name this one.
    const others: CellChange[] = [];
    for (const s of this.sheets) {
      if (s.id === sheet.id) continue;
      for (const key in s.cells) {
        const cell = readCell(s.cells, key);
        const f = formulaText(cell);
        if (f === '' || !f.includes('!')) continue;
        const next = shiftFormula(f, change, elsewhere);
        if (next !== f) others.push({ sheet: s.id, key, before: s.cells[key], after: { ...cell, formula: next } });
      }
    }
    if (own.length + others.length > 0) run({ kind: 'cells', changes: [...own, ...others] });
    this.history.push({ actions });
    this.noteEdit();
    this.runRecalc(null);
    this.carryTables(sheet, change);
    this.touch(true);
  }

  /** The sheet's table definitions through a change of its lines; each one it runs through is reported as not kept. */
  private carryTables(sheet: SheetState, change: AxisChange): void {
    if (sheet.tables.length === 0) return;
    const { kept, dropped } = tablesAfterLines(sheet.tables, change);
    sheet.tables = kept;
    for (const t of dropped) this.onWorkbookEvent?.({ kind: 'unkept', text: `table "${t.name}" is not kept` });
  }

  private afterStructure(axis: Axis, at: number, count: number): void {
    const sheet = this.sheet;
    if (axis === 'row') sheet.rowHeights = shiftSizes(sheet.rowHeights, at, count);
    else sheet.colWidths = shiftSizes(sheet.colWidths, at, count);
    const m = this.mainRect();
    if (axis === 'row') {
      const r = clamp(at, 0, this.rows - 1);
      this.active = { r, c: m.c1 };
    } else {
      const c = clamp(at, 0, this.cols - 1);
      this.active = { r: m.r1, c };
    }
    this.anchor = { ...this.active };
    this.commitSelection(cellSelection(this.active.r, this.active.c));
    this.touch(true);
  }

  insertRows(at: number, count = 1): void {
    this.whenLoaded(() => this.changeLines('row', at, count));
  }

  deleteRows(at: number, count = 1): void {
    this.whenLoaded(() => this.changeLines('row', at, -count));
  }

  insertCols(at: number, count = 1): void {
    this.whenLoaded(() => this.changeLines('col', at, count));
  }

  deleteCols(at: number, count = 1): void {
    this.whenLoaded(() => this.changeLines('col', at, -count));
  }

  /** Inserts (count > 0) or deletes rows or columns: cells, grid size (at least 1), sizes and the selection. */
  private changeLines(axis: Axis, at: number, count: number): void {
    this.structural(axis, at, count);
    if (axis === 'row') this.rows = Math.max(1, this.rows + count);
    else this.cols = Math.max(1, this.cols + count);
    this.afterStructure(axis, at, count);
  }

  /** The ribbon's Add Row / Add Column: one more row or column, nothing moves. */
  addRow(): void {
    this.rows += 1;
    this.touch(true);
  }

  addColumn(): void {
    this.cols += 1;
    this.touch(true);
  }

  /** Merges the rectangle (splitting the areas it overlaps first); a single cell does nothing. */
  mergeCells(r1: number, c1: number, r2: number, c2: number): void {
    const draft = new Draft(this.read, this.exists);
    if (!mergeInto(draft, { r1, c1, r2, c2 })) return;
    this.apply(draft.writes());
  }

  /** Splits the area anchored at the cell (one undo step, also when it is no anchor). */
  splitCell(r: number, c: number): void {
    const draft = new Draft(this.read, this.exists);
    splitInto(draft, r, c);
    this.apply(draft.writes());
  }

  isAnchor(r: number, c: number): boolean {
    return !!this.cell(r, c).mergeRange;
  }

  /** The active cell's value shown, for the status bar and tests. */
  activeText(): string {
    return valueText(this.cell(this.active.r, this.active.c));
  }

  /** Grid caps, for callers that grow the grid. */
  static readonly caps = { rows: MAX_GRID_ROWS, cols: MAX_GRID_COLS };
}

function mergeFields(cell: Cell, fields: Partial<Cell>): Cell {
  const out: Cell = { ...cell };
  for (const [k, v] of Object.entries(fields)) {
    if (v === undefined) delete out[k];
    else out[k] = v;
  }
  return out;
}

function sameCell(a: Cell | undefined, b: Cell | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => JSON.stringify(a[k]) === JSON.stringify(b[k]));
}
