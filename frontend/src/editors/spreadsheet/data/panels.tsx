// The data tools' page parts: the status bar, the find bar, the filter
// panel, the sort dialog, the chart strip and the heading marks. Their
// commands and panels are on the ribbon (sheetTools.tsx). The bars draw
// again only when what they show changed.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { colName } from '../model/a1';
import { valueText } from '../model/cell';
import type { WorkbookStore } from '../model/store';
import { useStoreSlice } from '../useStoreSlice';
import { ChartSVG } from './ChartSVG';
import { BLANK_KEY, type SortLevel } from './ops';
import type { DataTools } from './tools';

type T = (key: string) => string;

const FOUND_TINT = 'rgba(253,230,138,0.55)';
export { FOUND_TINT };

// ---- status bar -------------------------------------------------------------

function StatusBarView({ store, tools, t }: { store: WorkbookStore; tools: DataTools; t: T }) {
  // What the figures are worked out from: the selection, the cells, the hidden rows and the sheet.
  const inputs = useStoreSlice(store.subscribe, () =>
    [store.sel, store.active, store.dataVersion, store.hiddenRows, store.activeId, store.rows, store.cols] as const);
  const f = useMemo(() => tools.status(), [tools, inputs]);
  const { r, c } = inputs[1];
  const value = valueText(store.cell(r, c));
  return (
    <div data-testid="status-bar" className="flex h-6 shrink-0 items-center gap-4 border-t border-[var(--color-border)] bg-[var(--color-bg-alt)] px-3 text-[12px] text-[var(--color-text-secondary)]">
      <span className="flex items-center gap-1">
        <span className="inline-block h-2 w-2 rounded-full" style={{ background: '#22c55e' }} />
        {t('sheet.ready')}
      </span>
      <span data-testid="status-figures" className="flex gap-3">
        {f && <span>{t('sheet.statusCount')}: {f.count}</span>}
        {f && f.numCount > 0 && (
          <>
            <span>{t('sheet.statusNumCount')}: {f.numCount}</span>
            <span>{t('sheet.statusSum')}: {f.sum}</span>
            <span>{t('sheet.statusAvg')}: {f.avg}</span>
          </>
        )}
      </span>
      <span className="ml-auto flex items-center gap-2" data-testid="status-cell">
        <span>{colName(c)}{r + 1}</span>
        <span>|</span>
        <span className="truncate" style={{ maxWidth: 120 }}>{value !== '' ? value : t('sheet.empty')}</span>
      </span>
    </div>
  );
}

export const StatusBar = memo(StatusBarView);

// ---- find bar -----------------------------------------------------------------

function FindBarView({ store, tools, t }: { store: WorkbookStore; tools: DataTools; t: T }) {
  const [f] = useStoreSlice(store.subscribe, () => [store.find, store.dataVersion, store.activeId] as const);
  const box = useRef<HTMLInputElement>(null);
  const open = !!f;
  useEffect(() => {
    if (open) box.current?.focus();
  }, [open]);
  if (!f) return null;
  const count = tools.matches().size;
  return (
    <div data-testid="find-bar" className="flex h-8 shrink-0 items-center gap-2 border-b border-[var(--color-border)] bg-[var(--color-surface)] px-2 text-[13px] text-[var(--color-text)]">
      <span>🔍</span>
      <input ref={box} data-testid="find-input" className="rounded border border-[var(--color-border)] bg-[var(--color-surface)] outline-none h-6 w-48 px-2" placeholder={t('sheet.findPlaceholder')} value={f.find} onChange={(e) => tools.setFind({ find: e.target.value })} />
      <span data-testid="find-count" className="text-[var(--color-text-secondary)]">{count} {t('sheet.findMatches')}</span>
      <input data-testid="replace-input" className="rounded border border-[var(--color-border)] bg-[var(--color-surface)] outline-none h-6 w-48 px-2" placeholder={t('sheet.replacePlaceholder')} value={f.replace} onChange={(e) => tools.setFind({ replace: e.target.value })} />
      <button type="button" data-testid="replace-all" className="rounded border border-[var(--color-border)] hover:bg-[var(--color-bg-alt)] px-2" disabled={f.find === ''} onClick={() => tools.replaceAllMatches()}>{t('sheet.replaceAll')}</button>
      <button type="button" data-testid="find-close" className="rounded border border-[var(--color-border)] hover:bg-[var(--color-bg-alt)] px-2" onClick={() => store.closeFind()}>{t('sheet.findClose')}</button>
    </div>
  );
}

export const FindBar = memo(FindBarView);

// ---- filter panel ---------------------------------------------------------------

export function FilterDropdown({ tools, col, t, onSort }: { tools: DataTools; col: number; t: T; onSort: (asc: boolean) => void }) {
  const values = tools.filterValues(col);
  const allowed = tools.filter?.filters[col];
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(allowed ?? values));
  const [search, setSearch] = useState('');
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) tools.openFilterPanel(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') tools.openFilterPanel(null);
    };
    window.addEventListener('pointerdown', onDown, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [tools]);
  const needle = search.toLowerCase();
  const shown = values.filter((v) => v === BLANK_KEY || v.toLowerCase().includes(needle));
  const all = shown.length > 0 && shown.every((v) => ticked.has(v));
  const flip = (v: string, on: boolean) => {
    const next = new Set(ticked);
    if (on) next.add(v);
    else next.delete(v);
    setTicked(next);
  };
  return (
    <div
      ref={box}
      data-testid="filter-panel"
      className="rounded-md border border-[var(--color-border)] bg-[var(--color-surface)] p-2 text-[12px] text-[var(--color-text)] shadow-lg"
      style={{ width: 208 }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      <button type="button" data-testid="filter-sort-asc" className="block w-full px-1 py-0.5 text-left hover:bg-[var(--color-primary-light)]" onClick={() => onSort(true)}>{'↑ ' + t('sheet.sortAsc')}</button>
      <button type="button" data-testid="filter-sort-desc" className="block w-full px-1 py-0.5 text-left hover:bg-[var(--color-primary-light)]" onClick={() => onSort(false)}>{'↓ ' + t('sheet.sortDesc')}</button>
      <input data-testid="filter-search" className="rounded border border-[var(--color-border)] bg-[var(--color-surface)] outline-none my-1 h-6 w-full px-1" placeholder={t('sheet.filterSearch')} value={search} onChange={(e) => setSearch(e.target.value)} />
      <label className="flex items-center gap-1">
        <input type="checkbox" data-testid="filter-all" checked={all} onChange={(e) => {
          const next = new Set(ticked);
          for (const v of shown) {
            if (e.target.checked) next.add(v);
            else next.delete(v);
          }
          setTicked(next);
        }} />
        {t('sheet.filterSelectAll')}
      </label>
      <div style={{ maxHeight: 176, overflowY: 'auto' }}>
        {shown.length === 0 && <div>—</div>}
        {shown.map((v) => (
          <label key={v} className="flex items-center gap-1" data-testid="filter-value">
            <input type="checkbox" checked={ticked.has(v)} onChange={(e) => flip(v, e.target.checked)} />
            <span className="truncate">{v === BLANK_KEY ? t('sheet.filterBlank') : v}</span>
          </label>
        ))}
      </div>
      <div className="mt-2 flex justify-end gap-2">
        <button type="button" data-testid="filter-ok" className="rounded border border-[var(--color-primary)] bg-[var(--color-primary)] text-white px-2" onClick={() => tools.applyColumnFilter(col, values.filter((v) => ticked.has(v)))}>{t('sheet.filterOk')}</button>
        <button type="button" data-testid="filter-cancel" className="rounded border border-[var(--color-border)] hover:bg-[var(--color-bg-alt)] px-2" onClick={() => tools.openFilterPanel(null)}>{t('sheet.filterCancel')}</button>
      </div>
    </div>
  );
}

// ---- sort dialog -----------------------------------------------------------------

export function SortDialog({ store, tools, t }: { store: WorkbookStore; tools: DataTools; t: T }) {
  const [levels, setLevels] = useState<SortLevel[]>(() => [{ col: store.active.c, asc: true }]);
  const [header, setHeader] = useState(true);
  const close = () => tools.openSortDialog(false);
  const cols = Array.from({ length: store.cols }, (_, c) => c);
  const label = (c: number) => {
    const h = header ? tools.headerText(c) : '';
    return h !== '' ? `${colName(c)} - ${h.slice(0, 12)}` : colName(c);
  };
  return (
    <div className="fixed inset-0 z-[100] flex items-center justify-center" style={{ background: 'rgba(0,0,0,0.35)' }} onPointerDown={close} data-testid="sort-backdrop">
      <div
        data-testid="sort-dialog"
        className="rounded-lg bg-[var(--color-surface)] p-4 text-[13px] text-[var(--color-text)] shadow-xl"
        style={{ width: 440, maxWidth: '92%' }}
        onPointerDown={(e) => e.stopPropagation()}
      >
        <div className="mb-3 font-semibold">{t('sheet.sortDialogTitle')}</div>
        {levels.map((l, i) => (
          <div key={i} className="mb-2 flex items-center gap-2" data-testid="sort-level">
            <span className="w-24">{i === 0 ? t('sheet.sortMajor') : `${t('sheet.sortMajor')} ${i + 1}`}</span>
            <select className="rounded border border-[var(--color-border)] bg-[var(--color-surface)] outline-none h-7 flex-1" data-testid="sort-col" value={l.col} onChange={(e) => setLevels(levels.map((x, k) => (k === i ? { ...x, col: Number(e.target.value) } : x)))}>
              {cols.map((c) => <option key={c} value={c}>{label(c)}</option>)}
            </select>
            <select className="rounded border border-[var(--color-border)] bg-[var(--color-surface)] outline-none h-7" data-testid="sort-order" value={l.asc ? 'asc' : 'desc'} onChange={(e) => setLevels(levels.map((x, k) => (k === i ? { ...x, asc: e.target.value === 'asc' } : x)))}>
              <option value="asc">{t('sheet.sortAsc')}</option>
              <option value="desc">{t('sheet.sortDesc')}</option>
            </select>
            {levels.length > 1 && (
              <button type="button" className="rounded border border-[var(--color-border)] hover:bg-[var(--color-bg-alt)] px-2" title={t('sheet.sortDelLevel')} onClick={() => setLevels(levels.filter((_, k) => k !== i))}>✕</button>
            )}
          </div>
        ))}
        <div className="mt-2 flex items-center gap-3">
          <button type="button" className="rounded border border-[var(--color-border)] hover:bg-[var(--color-bg-alt)] px-2" data-testid="sort-add" onClick={() => setLevels([...levels, { col: 0, asc: true }])}>{t('sheet.sortAddLevel')}</button>
          <label className="flex items-center gap-1">
            <input type="checkbox" data-testid="sort-header" checked={header} onChange={(e) => setHeader(e.target.checked)} />
            {t('sheet.sortHasHeader')}
          </label>
        </div>
        <div className="mt-4 flex justify-end gap-2">
          <button type="button" className="rounded border border-[var(--color-primary)] bg-[var(--color-primary)] text-white px-3" data-testid="sort-ok" onClick={() => tools.sortFromDialog(levels, header)}>{t('sheet.sortOk')}</button>
          <button type="button" className="rounded border border-[var(--color-border)] hover:bg-[var(--color-bg-alt)] px-3" onClick={close}>{t('sheet.sortCancel')}</button>
        </div>
      </div>
    </div>
  );
}

// ---- charts ---------------------------------------------------------------------------

function ChartStripView({ store, tools }: { store: WorkbookStore; tools: DataTools }) {
  const [charts] = useStoreSlice(store.subscribe, () => [tools.charts] as const);
  if (charts.length === 0) return null;
  return (
    <div data-testid="chart-strip" className="flex shrink-0 gap-2 overflow-x-auto border-t border-[var(--color-border)] bg-[var(--color-bg-alt)] p-2" style={{ maxHeight: 240 }}>
      {charts.map((ch) => (
        <div key={ch.id} data-testid="chart-card" className="shrink-0 rounded border border-[var(--color-border)] bg-[var(--color-surface)] p-1" style={{ width: 320 }}>
          <div className="flex items-center justify-between px-1 text-[12px] text-[var(--color-text)]">
            <span>{ch.title}</span>
            <button type="button" className="px-1" onClick={() => tools.removeChart(ch.id)}>✕</button>
          </div>
          <ChartSVG type={ch.type} data={ch.data} labels={ch.labels} />
        </div>
      ))}
    </div>
  );
}

export const ChartStrip = memo(ChartStripView);

// ---- heading marks ------------------------------------------------------------------------

const stop = (e: { stopPropagation(): void; preventDefault(): void }) => {
  e.stopPropagation();
  e.preventDefault();
};

export function columnMarks(tools: DataTools, t: T, c: number): ReactNode {
  const asc = tools.sortMarks.get(c);
  const filtered = tools.isFiltered(c);
  // Nothing to mark: null, so the memoised heading is not drawn again.
  if (asc === undefined && !tools.filter) return null;
  return (
    <>
      {asc !== undefined && (
        <button
          type="button"
          data-testid="sort-mark"
          title={t(asc ? 'sheet.sortedAsc' : 'sheet.sortedDesc')}
          className="absolute left-0.5 top-0 text-[10px]"
          onPointerDown={stop}
          onClick={() => tools.quickSort(!asc, c)}
        >
          {asc ? '▲' : '▼'}
        </button>
      )}
      {tools.filter && (
        <button
          type="button"
          data-testid="filter-button"
          data-col={c}
          title={t('sheet.filterMenuTitle')}
          className="absolute flex items-center justify-center rounded-sm text-[9px]"
          style={{ right: 6, top: 8, width: 16, height: 16, background: filtered ? 'var(--color-primary)' : 'var(--color-surface)', color: filtered ? '#fff' : 'inherit', border: '1px solid var(--color-border)' }}
          onPointerDown={stop}
          onClick={() => tools.openFilterPanel(c)}
        >
          ▼
        </button>
      )}
    </>
  );
}

export function rowMarks(tools: DataTools, r: number): ReactNode {
  const g = tools.groups.find((x) => x.start === r);
  if (!g) return null;
  return (
    <>
      <button
        type="button"
        data-testid="group-toggle"
        title={g.collapsed ? '展开分组' : '折叠分组'}
        className="absolute left-0 flex items-center justify-center text-[11px]"
        style={{ width: 16, height: 16 }}
        onPointerDown={stop}
        onClick={() => tools.toggleGroup(r)}
      >
        {g.collapsed ? '+' : '−'}
      </button>
      <span className="absolute right-0.5 text-[10px]" style={{ color: 'var(--color-primary)' }}>▎</span>
    </>
  );
}
