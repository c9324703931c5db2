// The spreadsheet editor as the shell mounts it: the grid, the sheet tabs
// and the context menu over one WorkbookStore. The whole workbook goes back
// through onSheetsChange at mount and after every change. The grid, the
// ribbon and the bars subscribe to the store themselves; this draws again
// only when the sheets, the view mode or the data tools' panels change.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { readClipboardText, writeClipboardText } from '../../services/clipboard';
import type { SheetData, SheetLoad } from '../../types/sheet';
import { ContextMenu, type MenuEntry } from './ContextMenu';
import { formattedDisplay } from './format/display';
import { Grid } from './grid/Grid';
import { gridKey, looseKey, pageKey, type KeyInput } from './keys';
import { DEFAULT_COL_WIDTH, DEFAULT_ROW_HEIGHT } from './model/grid';
import { WorkbookStore, type WorkbookEvent } from './model/store';
import { SheetTabs } from './SheetTabs';
import { FormulaBar } from './formula/FormulaBar';
import { recalcSheet } from './formula/recalc';
import { isAutoSumKey, useFormulaTools } from './formula/useFormulaTools';
import { ChartStrip, FilterDropdown, FindBar, FOUND_TINT, SortDialog, StatusBar, columnMarks, rowMarks } from './data/panels';
import { editorTools } from './data/sheetTools';
import { pickTextFile, useDataTools } from './data/useDataTools';
import { useSheetChrome } from './ribbon/SheetChrome';
import { useStoreSlice } from './useStoreSlice';

export interface SpreadsheetEditorProps {
  title: string;
  initialSheets?: SheetData[];
  onSheetsChange?: (sheets: SheetData[]) => void;
  /** Sheets renamed or deleted, and content the saved file will lose, for what the shell keeps beside the sheets. */
  onWorkbookEvent?: (e: WorkbookEvent) => void;
  initialRows?: number;
  initialCols?: number;
  /** The cells of `initialSheets` still coming in (a workbook read in pieces). */
  loading?: SheetLoad | null;
}

const keyOf = (e: { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }): KeyInput => ({
  key: e.key,
  ctrl: e.ctrlKey || e.metaKey,
  shift: e.shiftKey,
  alt: e.altKey,
});

function isTextField(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return !['button', 'checkbox', 'radio', 'submit', 'reset', 'file', 'range', 'color'].includes(el.type);
  return el instanceof HTMLElement && el.isContentEditable;
}

/** A size answer: 0 or not a number gives the default; kept within the limits by the store. */
export function sizeAnswer(answer: string, fallback: number): number {
  const n = Number(answer.trim());
  return !Number.isFinite(n) || n === 0 ? fallback : n;
}

export function SpreadsheetEditor({ title, initialSheets, onSheetsChange, onWorkbookEvent, initialRows, initialCols, loading }: SpreadsheetEditorProps) {
  const { t, tf } = useI18n();
  const [store] = useState(
    () => new WorkbookStore({ title: title || t('app.sheet1'), initialSheets, initialRows, initialCols, deferSize: true, recalc: recalcSheet, loading }),
  );
  const root = useRef<HTMLDivElement>(null);
  const changeRef = useRef(onSheetsChange);
  changeRef.current = onSheetsChange;
  const eventRef = useRef(onWorkbookEvent);
  eventRef.current = onWorkbookEvent;
  const [menu, setMenu] = useState<{ x: number; y: number; r: number; c: number } | null>(null);
  const barInput = useRef<HTMLInputElement>(null);
  const formulas = useFormulaTools(store, root, barInput);
  const data = useDataTools(store, t);
  const tools = useMemo(() => editorTools(data, formulas, t, pickTextFile), [data, formulas, t]);
  // While the context menu, the filter panel or the sort dialog is open, it follows every change.
  const menuOpen = useRef(false);
  menuOpen.current = menu !== null;
  useStoreSlice(store.subscribe, () => [
    store.sheets, store.activeId, store.viewMode, data.filterPanel, data.filter, data.sortDialog, store.loading,
    menuOpen.current || data.filterPanel !== null || data.sortDialog ? store.version : 0,
  ]);

  // Hands the workbook back at mount, after every change, and once more on
  // the way out when a change is still pending.
  useEffect(() => {
    store.onSnapshot = (sheets) => changeRef.current?.(sheets);
    store.onWorkbookEvent = (e) => eventRef.current?.(e);
    store.emitSnapshot();
    return () => {
      store.flushSnapshot();
      store.onSnapshot = null;
      store.onWorkbookEvent = null;
    };
  }, [store]);

  // Rows still coming in are drawn as they come.
  useEffect(() => store.attachLoading(), [store]);

  // The grid size from the data, once the first frame is painted (and the
  // rest of a workbook still coming in is asked for only then).
  useEffect(() => {
    let timer = 0;
    let live = true;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => {
        store.loading?.start();
        store.whenLoaded(() => {
          if (!live) return;
          store.settleSize();
          // Formulas read from the file are evaluated once the sheet shows.
          store.recalcAll();
        });
      }, 0);
    });
    return () => {
      live = false;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [store]);

  const copy = useCallback(
    (cut: boolean) => {
      void writeClipboardText(store.copy(cut));
    },
    [store],
  );

  const paste = useCallback(() => {
    // The text lands at the cell that was active when the key was pressed.
    const at = { ...store.active };
    void readClipboardText().then(
      (text) => store.pasteFromSystem(text, at),
      () => store.pasteCells(at),
    );
  }, [store]);

  // Page-wide keys, and plain moves while focus is on neither the grid nor a text field.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const focus = document.activeElement;
      const mine = !focus || focus === document.body || !!root.current?.contains(focus);
      if (!mine) return;
      const k = keyOf(e);
      const inText = isTextField(focus);
      if (k.ctrl && !k.alt && !inText && e.key.toLowerCase() === 'l') {
        e.preventDefault();
        data.createTable();
        return;
      }
      const done = pageKey(store, k, inText);
      if (done) {
        e.preventDefault();
        if (done === 'copy' || done === 'cut') copy(done === 'cut');
        else if (done === 'paste') paste();
        return;
      }
      const inGrid = focus instanceof HTMLElement && focus.dataset.testid === 'sheet-grid';
      if (!inText && !inGrid && looseKey(store, k)) e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [store, copy, paste, data]);

  const onGridKey = useCallback(
    (e: React.KeyboardEvent<HTMLDivElement>) => {
      if (isAutoSumKey(e)) {
        e.preventDefault();
        formulas.insertAutoSum();
        return;
      }
      if (gridKey(store, keyOf(e))) e.preventDefault();
    },
    [store, formulas],
  );

  // After a tab is used, keys go to the grid again.
  const focusGrid = useCallback(() => root.current?.querySelector<HTMLElement>('[data-testid=sheet-grid]')?.focus({ preventScroll: true }), []);

  const rename = (id: number) => {
    const sheet = store.sheets.find((s) => s.id === id);
    if (!sheet) return;
    const answer = window.prompt(t('sheet.renamePrompt'), sheet.name);
    if (answer === null) return;
    if (store.renameSheet(id, answer) === 'invalid') window.alert(t('sheet.renameInvalid'));
    focusGrid();
  };

  const remove = () => {
    const sheet = store.sheet;
    if (store.sheets.length <= 1) {
      window.alert(t('sheet.lastSheetWarn'));
      return;
    }
    if (window.confirm(t('sheet.deleteSheetConfirm', { name: sheet.name }))) store.deleteSheet(sheet.id);
    focusGrid();
  };

  const entries = ((): MenuEntry[] => {
    if (!menu) return [];
    const s = store;
    const src = s.mainRect();
    const anchorSelected = s.sel.main.mode === 'cell' && s.isAnchor(src.r1, src.c1);
    const item = (key: string, glyph: string, action: () => void, disabled = false): MenuEntry => ({
      key, glyph, label: t(`sheet.${key}`), action, disabled,
    });
    return [
      item('cut', '✂', () => copy(true)),
      item('copy', '⧉', () => copy(false)),
      item('paste', '📋', () => s.pasteCells(), !s.clipboard),
      'separator',
      item('clearContent', '⌫', () => s.clearCellsContent()),
      item('insertRowAbove', '↥', () => s.insertRows(src.r1, 1)),
      item('insertRowBelow', '↧', () => s.insertRows(src.r2 + 1, 1)),
      item('insertColLeft', '↤', () => s.insertCols(src.c1, 1)),
      item('insertColRight', '↦', () => s.insertCols(src.c2 + 1, 1)),
      'separator',
      item('deleteRows', '🗑', () => s.deleteRows(src.r1, src.r2 - src.r1 + 1)),
      item('deleteCols', '🗑', () => s.deleteCols(src.c1, src.c2 - src.c1 + 1)),
      'separator',
      item('rowHeight', '↕', () => {
        const answer = window.prompt(t('sheet.rowHeightPrompt'), String(s.rowHeight(menu.r)));
        if (answer !== null) s.setRowHeight(menu.r, sizeAnswer(answer, DEFAULT_ROW_HEIGHT));
      }),
      item('colWidth', '↔', () => {
        const answer = window.prompt(t('sheet.colWidthPrompt'), String(s.colWidth(menu.c)));
        if (answer !== null) s.setColWidth(menu.c, sizeAnswer(answer, DEFAULT_COL_WIDTH));
      }),
      'separator',
      anchorSelected
        ? item('unmerge', '▫', () => s.splitCell(src.r1, src.c1))
        : item('merge', '▦', () => s.mergeCells(src.r1, src.c1, src.r2, src.c2)),
    ];
  })();

  const closeMenu = useCallback(() => setMenu(null), []);
  const copyCells = useCallback(() => copy(false), [copy]);
  const chrome = useSheetChrome({ store, tools, onCopy: copyCells, focusGrid });
  const gridTexts = useMemo(() => ({ resizeCol: t('sheet.resizeCol'), imageSelected: tf('sheet.imageSelectedHint', '') }), [t, tf]);
  const openMenu = useCallback((x: number, y: number, r: number, c: number) => setMenu({ x, y, r, c }), []);
  const headMarks = useMemo(() => ({ col: (c: number) => columnMarks(data, t, c), row: (r: number) => rowMarks(data, r) }), [data, t]);
  const found = useCallback(() => (store.find ? { keys: data.matches(), tint: FOUND_TINT } : undefined), [store, data]);

  return (
    <div
      ref={root}
      className="relative flex h-full min-h-0 flex-col bg-[var(--color-surface)]"
      data-testid="spreadsheet-editor"
      {...(store.loading ? { 'data-loading': 'true' } : {})}
    >
      {chrome.ribbon}
      <FormulaBar store={store} tools={formulas} placeholder={t('sheet.formulaPlaceholder')} inputRef={barInput} onLeave={focusGrid} />
      <FindBar store={store} tools={data} t={t} />
      <div className="relative min-h-0 flex-1">
        {chrome.gridBadge}
        <Grid
          store={store}
          display={formattedDisplay}
          overlay={chrome.gridOverlay}
          texts={gridTexts}
          onContextMenu={openMenu}
          onGridKey={onGridKey}
          headMarks={headMarks}
          found={found}
        />
      </div>
      <ChartStrip store={store} tools={data} />
      <SheetTabs
        sheets={store.sheets}
        activeId={store.activeId}
        texts={{ newSheet: t('sheet.newSheet'), deleteSheet: t('sheet.deleteSheet'), renameHint: t('sheet.renameHint') }}
        onSwitch={(id) => {
          store.switchSheet(id);
          focusGrid();
        }}
        onRename={rename}
        onAdd={() => {
          store.addSheet();
          focusGrid();
        }}
        onDelete={remove}
      />
      <StatusBar store={store} tools={data} t={t} />
      {data.filterPanel !== null && data.filter && (
        <FilterAt col={data.filterPanel}>
          <FilterDropdown key={data.filterPanel} tools={data} col={data.filterPanel} t={t} onSort={(asc) => {
            const col = data.filterPanel!;
            data.openFilterPanel(null);
            data.quickSort(asc, col);
          }} />
        </FilterAt>
      )}
      {data.sortDialog && <SortDialog store={store} tools={data} t={t} />}
      {chrome.dialogs}
      {menu && <ContextMenu x={menu.x} y={menu.y} entries={entries} onClose={closeMenu} />}
    </div>
  );
}

/** Places the filter panel right below its column's heading. */
function FilterAt({ col, children }: { col: number; children: React.ReactNode }) {
  const head = document.querySelector(`[data-testid=spreadsheet-editor] [data-col-head="${col}"]`);
  const b = head?.getBoundingClientRect();
  return <div className="fixed z-[80]" style={{ left: b ? b.left : 60, top: b ? b.bottom : 60 }}>{children}</div>;
}

export default SpreadsheetEditor;
