// The data tools over the editor's store: their state (sort marks, the
// auto-filter, row groups, charts, the last conditional colouring) and the
// commands the ribbon, the headings and the panels call. Cell changes go
// through the store as one undo step each; the tools' own state is not saved.
import { cellKey, colName, parseKey } from '../model/a1';
import { numberText, readCell, valueText } from '../model/cell';
import { allAreas, areaRect, normalize, rectCells } from '../model/selection';
import type { WorkbookStore } from '../model/store';
import { withValue } from '../model/writes';
import { evalFormula, resultText } from '../formula/evaluate';
import type { SheetChart } from './chart';
import {
  condWrites, detectHeaderRow, filterValues, filteredRows, findMatches, forecastWrites, hasMerges, importRows, importWrites,
  leadingNumber, removeDuplicateWrites, replaceAllWrites, sortWrites, statusFigures, tableWrites, textToColumnsWrites,
  withColumnFilter, type AutoFilterState, type CondKind, type ImportKind, type SortLevel, type StatusFigures,
} from './ops';

export interface RowGroup {
  start: number;
  end: number;
  collapsed: boolean;
}

/** The page's dialogs, replaceable in tests. */
export interface Dialogs {
  alert(text: string): void;
  confirm(text: string): boolean;
  prompt(text: string, value?: string): string | null;
}

const windowDialogs: Dialogs = {
  alert: (t) => window.alert(t),
  confirm: (t) => window.confirm(t),
  prompt: (t, v) => window.prompt(t, v),
};

// Selections larger than this are counted by walking the map, not the area.
const WALK_MAP_ABOVE = 200_000;

// Every tool that reads a whole column or sheet waits for a workbook still
// coming in (store.whenLoaded): it never works on part of the sheet.
export class DataTools {
  sortMarks = new Map<number, boolean>();
  filter: AutoFilterState | null = null;
  /** The column whose filter panel is open. */
  filterPanel: number | null = null;
  sortDialog = false;
  groups: RowGroup[] = [];
  charts: SheetChart[] = [];
  lastCond: { kind: CondKind; col: number } | null = null;
  validationText = '';
  dialogs: Dialogs = windowDialogs;
  t: (key: string) => string = (k) => k;

  private sheetId: number;
  private seenData = -1;
  private hiddenFor = '';

  constructor(private readonly s: WorkbookStore) {
    this.sheetId = s.activeId;
  }

  /** Keeps the filter to its sheet and the hidden rows up to date; returns the unsubscribe. */
  attach(): () => void {
    const off = this.s.subscribe(() => this.sync());
    this.sync();
    return off;
  }

  private changed(): void {
    this.hiddenFor = '';
    this.sync();
    this.s.touch();
  }

  sync(): void {
    const s = this.s;
    if (s.activeId !== this.sheetId) {
      this.sheetId = s.activeId;
      this.filter = null;
      this.filterPanel = null;
      this.sortDialog = false;
      this.hiddenFor = '';
    }
    // Worked out again when the cells, the filter or the groups changed.
    const stamp = `${s.dataVersion}`;
    if (stamp === this.hiddenFor) return;
    this.hiddenFor = stamp;
    const hidden = this.filter ? filteredRows(s.read, this.filter, s.rows) : new Set<number>();
    for (const g of this.groups) if (g.collapsed) for (let r = g.start + 1; r <= g.end; r++) hidden.add(r);
    const cur = s.hiddenRows;
    if (cur.size === hidden.size && [...hidden].every((r) => cur.has(r))) return;
    s.setHiddenRows(hidden);
  }

  // ---- sorting ----------------------------------------------------------------

  headerRow(): number {
    return detectHeaderRow(this.s.read, this.s.active.r, this.s.cols);
  }

  quickSort(asc: boolean, col?: number): void {
    this.s.whenLoaded(() => {
      const s = this.s;
      const main = s.sel.main;
      const c = col ?? (main.mode === 'col' ? normalize(main).c1 : s.active.c);
      const h = this.headerRow();
      const m = s.mainRect();
      let start = h + 1;
      let end = s.rows - 1;
      if (main.mode === 'cell' && m.r2 > m.r1) {
        start = m.r1 === h ? m.r1 + 1 : m.r1;
        end = m.r2;
      }
      this.applySortLevels([{ col: c, asc }], start, end);
    });
  }

  applySortLevels(levels: SortLevel[], start: number, end: number): void {
    if (levels.length === 0 || end < start) return;
    this.sortMarks = new Map(levels.map((l) => [l.col, l.asc]));
    const s = this.s;
    if (hasMerges(s.read, start, end, s.cols) && !this.dialogs.confirm(this.t('sheet.sortMergeWarn'))) {
      s.touch();
      return;
    }
    s.apply(sortWrites(s.read, levels, start, end, s.cols));
  }

  /** The sort dialog's OK: from the row after the header (or the header itself) down, or the selected rows. */
  sortFromDialog(levels: SortLevel[], hasHeader: boolean): void {
    this.s.whenLoaded(() => {
      const s = this.s;
      const h = this.headerRow();
      let start = hasHeader ? h + 1 : h;
      let end = s.rows - 1;
      const m = s.mainRect();
      if (s.sel.main.mode === 'cell' && m.r2 > m.r1) {
        start = m.r1 + (hasHeader && m.r1 === h ? 1 : 0);
        end = m.r2;
      }
      this.sortDialog = false;
      this.applySortLevels(levels, start, end);
      this.changed();
    });
  }

  /** The header texts the sort dialog names its columns with. */
  headerText(col: number): string {
    const row = this.filter ? this.filter.headerRow : this.headerRow();
    return valueText(this.s.cell(row, col)).trim();
  }

  openSortDialog(open: boolean): void {
    this.sortDialog = open;
    this.s.touch();
  }

  // ---- auto-filter ----------------------------------------------------------------

  toggleAutoFilter(): void {
    this.s.whenLoaded(() => {
      if (this.filter) {
        this.filter = null;
        this.filterPanel = null;
      } else {
        this.filter = { headerRow: this.headerRow(), filters: {} };
      }
      this.changed();
    });
  }

  clearAllFilters(): void {
    if (!this.filter) return;
    this.filter = { ...this.filter, filters: {} };
    this.changed();
  }

  isFiltered(col: number): boolean {
    return !!this.filter && this.filter.filters[col] !== undefined;
  }

  anyFiltered(): boolean {
    return !!this.filter && Object.keys(this.filter.filters).length > 0;
  }

  filterValues(col: number): string[] {
    if (!this.filter) return [];
    return filterValues(this.s.read, col, this.filter.headerRow, this.s.rows);
  }

  applyColumnFilter(col: number, checked: string[]): void {
    this.s.whenLoaded(() => {
      if (!this.filter) return;
      this.filter = withColumnFilter(this.filter, col, checked, this.filterValues(col).length);
      this.filterPanel = null;
      this.changed();
    });
  }

  openFilterPanel(col: number | null): void {
    this.filterPanel = this.filterPanel === col ? null : col;
    this.s.touch();
  }

  // ---- validation lists ----------------------------------------------------------

  applyValidation(text: string): boolean {
    const v = text.trim();
    if (v === '') {
      this.dialogs.alert('请输入逗号分隔的选项');
      return false;
    }
    this.validationText = text;
    const m = this.s.mainRect();
    const writes: Array<[string, ReturnType<WorkbookStore['read']>]> = [];
    for (let r = m.r1; r <= m.r2; r++) {
      for (let c = m.c1; c <= m.c2; c++) {
        const key = cellKey(r, c);
        writes.push([key, { ...this.s.read(key), valid: v }]);
      }
    }
    this.s.apply(writes);
    return true;
  }

  clearValidation(): void {
    const m = this.s.mainRect();
    const writes: Array<[string, ReturnType<WorkbookStore['read']> | undefined]> = [];
    for (let r = m.r1; r <= m.r2; r++) {
      for (let c = m.c1; c <= m.c2; c++) {
        const key = cellKey(r, c);
        const cell = this.s.read(key);
        if (cell.valid === undefined) continue;
        const out = { ...cell };
        delete out.valid;
        writes.push([key, Object.keys(out).length > 0 ? out : undefined]);
      }
    }
    this.s.apply(writes);
  }

  // ---- conditional colours, groups, forecast, charts -----------------------------

  applyCond(kind: CondKind, col = this.s.active.c): void {
    this.s.whenLoaded(() => {
      const writes = condWrites(this.s.read, kind, col, this.s.rows);
      if (!writes) {
        this.dialogs.alert(this.t('sheet.noData'));
        return;
      }
      this.lastCond = { kind, col };
      this.s.apply(writes);
    });
  }

  reapply(): void {
    if (!this.lastCond) {
      this.dialogs.alert('还没有可重放的条件格式');
      return;
    }
    this.applyCond(this.lastCond.kind, this.lastCond.col);
  }

  groupRows(): void {
    const m = this.s.mainRect();
    if (m.r1 === m.r2) {
      this.dialogs.alert('请先选中多行');
      return;
    }
    this.groups = [...this.groups.filter((g) => g.end < m.r1 || g.start > m.r2), { start: m.r1, end: m.r2, collapsed: false }];
    this.changed();
  }

  ungroupRows(): void {
    const m = this.s.mainRect();
    this.groups = this.groups.filter((g) => g.end < m.r1 || g.start > m.r2);
    this.changed();
  }

  toggleGroup(start: number): void {
    this.groups = this.groups.map((g) => (g.start === start ? { ...g, collapsed: !g.collapsed } : g));
    this.changed();
  }

  forecastTrend(): void {
    this.s.whenLoaded(() => {
      const s = this.s;
      const done = forecastWrites(s.read, s.active.c, s.rows);
      if (!done) {
        this.dialogs.alert('该列至少需要两个数值');
        return;
      }
      if (done.grow > 0) s.ensureGrid(s.rows + done.grow, s.cols, true);
      s.apply(done.writes);
    });
  }

  addChart(type: string): void {
    this.s.whenLoaded(() => {
      const s = this.s;
      const c = s.active.c;
      const data: number[] = [];
      const labels: string[] = [];
      for (let r = 0; r < s.rows; r++) {
        const v = leadingNumber(valueText(s.cell(r, c)));
        if (Number.isNaN(v)) continue;
        data.push(v);
        labels.push(String(r + 1));
      }
      if (data.length === 0) {
        this.dialogs.alert(this.t('sheet.noData'));
        return;
      }
      this.charts = [...this.charts, { id: Date.now(), type, data, labels, title: `${colName(c)} - ${type}` }];
      s.touch();
    });
  }

  removeChart(id: number): void {
    this.charts = this.charts.filter((c) => c.id !== id);
    this.s.touch();
  }

  // ---- find, tables, cells ---------------------------------------------------------

  private found: { stamp: string; keys: Set<string> } | null = null;

  /** The cells the find bar's text matches, worked out again only when the cells or the text change. */
  matches(): Set<string> {
    const f = this.s.find;
    // A sheet still coming in is searched once it is all there.
    if (!f || f.find === '' || !this.s.loaded()) return new Set();
    const stamp = `${this.s.activeId}|${this.s.dataVersion}|${f.find}`;
    if (this.found?.stamp !== stamp) this.found = { stamp, keys: findMatches(this.s.cells, f.find) };
    return this.found.keys;
  }

  setFind(fields: { find?: string; replace?: string }): void {
    if (!this.s.find) return;
    this.s.find = { ...this.s.find, ...fields };
    this.s.touch();
  }

  replaceAllMatches(): void {
    this.s.whenLoaded(() => {
      const f = this.s.find;
      if (!f || f.find === '') return;
      this.s.apply(replaceAllWrites(this.s.cells, f.find, f.replace));
    });
  }

  createTable(): void {
    this.s.apply(tableWrites(this.s.read, this.s.mainRect()));
  }

  textToColumns(): void {
    const { r, c } = this.s.active;
    if (valueText(this.s.cell(r, c)) === '') return;
    this.s.apply(textToColumnsWrites(this.s.read, r, c, this.s.cols));
  }

  removeDuplicates(): void {
    this.s.whenLoaded(() => {
      const s = this.s;
      s.apply(removeDuplicateWrites(s.read, (k) => s.cells[k] !== undefined, s.active.c, s.rows, s.cols));
    });
  }

  whatIf(): void {
    this.s.whenLoaded(() => {
      const answer = this.dialogs.prompt('输入公式（如 =SUM(A1:A5)*2）：', '=');
      if (answer === null || !answer.startsWith('=')) return;
      const key = cellKey(this.s.active.r, this.s.active.c);
      this.s.apply([[key, { ...this.s.read(key), value: resultText(evalFormula(answer, this.s.cells)) }]]);
    });
  }

  // ---- imports and refresh -----------------------------------------------------------

  /** Writes imported text into the sheet active now, from A1, as one undo step. */
  importText(text: string, kind: ImportKind): void {
    this.s.whenLoaded(() => {
      const s = this.s;
      s.apply(importWrites(s.read, importRows(text, kind, s.rows, s.cols)));
    });
  }

  async fromWeb(fetchText: (url: string) => Promise<string> = defaultFetch): Promise<void> {
    const url = this.dialogs.prompt('URL:', '');
    if (!url || url.trim() === '') return;
    try {
      this.importText(await fetchText(url.trim()), 'web');
    } catch (e) {
      this.dialogs.alert(e instanceof Error ? e.message : String(e));
    }
  }

  refresh(): void {
    this.s.recalcAll();
  }

  // ---- status bar ------------------------------------------------------------------------

  status(): StatusFigures | null {
    const s = this.s;
    const hidden = s.hiddenRows;
    const keys = new Set<string>();
    for (const area of allAreas(s.sel)) {
      const r = areaRect(area, s.rows, s.cols);
      if (rectCells(r) > WALK_MAP_ABOVE) {
        for (const key in s.cells) {
          const p = parseKey(key);
          if (p && p.r >= r.r1 && p.r <= r.r2 && p.c >= r.c1 && p.c <= r.c2 && !hidden.has(p.r)) keys.add(key);
        }
        continue;
      }
      for (let y = r.r1; y <= r.r2; y++) {
        if (hidden.has(y)) continue;
        for (let x = r.c1; x <= r.c2; x++) {
          const key = cellKey(y, x);
          if (s.cells[key] !== undefined) keys.add(key);
        }
      }
    }
    const values = function* () {
      // Numbers behind a formatted text count as the numbers they are.
      for (const k of keys) yield numberText(readCell(s.cells, k));
    };
    return statusFigures(values());
  }
}

async function defaultFetch(url: string): Promise<string> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`${res.status} ${res.statusText}`.trim());
  return res.text();
}

