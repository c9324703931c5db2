// The table tools bar, laid over the top of the editing area while the
// selection is in a table: merge and split, rows and columns, borders, cell
// and table alignment, auto-fit.
import { useState, type MouseEvent, type ReactNode } from 'react';
import type { EditorView } from 'prosemirror-view';
import { useI18n } from '../../../i18n';
import { autoFitTable } from './autoFit';
import {
  BORDER_PRESETS,
  addColumnAfter,
  addRowAfter,
  alignTable,
  deleteColumn,
  deleteRow,
  mergeCells,
  setCellAlign,
  setCellBorders,
  setCellVAlign,
  splitCell,
  type TableCommand,
} from './commands';

export interface TableToolsBarProps {
  getView: () => EditorView | null;
  cellVAlign: string;
  /** The page width less the side margins, in px. */
  contentWidth: number;
}

const PRESET_KEYS: Record<(typeof BORDER_PRESETS)[number], string> = {
  all: 'doc.tblBorderAll',
  outer: 'doc.tblBorderOuter',
  inner: 'doc.tblBorderInner',
  none: 'doc.tblBorderNone',
  top: 'doc.tblBorderTop',
  bottom: 'doc.tblBorderBottom',
  left: 'doc.tblBorderLeft',
  right: 'doc.tblBorderRight',
  innerH: 'doc.tblBorderInnerH',
  innerV: 'doc.tblBorderInnerV',
};

const LINE_WIDTHS: { label: string; value: number }[] = [
  { label: '1px', value: 0 },
  { label: '0.5pt', value: 0.5 },
  { label: '1pt', value: 1 },
  { label: '1.5pt', value: 1.5 },
  { label: '2pt', value: 2 },
  { label: '3pt', value: 3 },
];

// A press on the bar keeps the editor's focus and its cell selection.
const keepFocus = (e: MouseEvent) => {
  const tag = (e.target as HTMLElement).tagName;
  if (tag !== 'INPUT' && tag !== 'SELECT' && tag !== 'TEXTAREA') e.preventDefault();
};

const AlignIcon = ({ lines }: { lines: [number, number][] }) => (
  <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
    {lines.map(([x, w], i) => (
      <rect key={i} x={x} y={2 + i * 3} width={w} height="1.6" fill="currentColor" />
    ))}
  </svg>
);
const VIcon = ({ y }: { y: number }) => (
  <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
    <rect x="1" y="1" width="12" height="12" fill="none" stroke="currentColor" strokeWidth="1" />
    <rect x="3" y={y} width="8" height="2" fill="currentColor" />
  </svg>
);

export function TableToolsBar({ getView, cellVAlign, contentWidth }: TableToolsBarProps) {
  const { t } = useI18n();
  const [menu, setMenu] = useState<'borders' | 'autofit' | null>(null);
  const [color, setColor] = useState('#000000');
  const [width, setWidth] = useState(1);

  const run = (cmd: TableCommand) => {
    const view = getView();
    if (!view) return;
    cmd(view.state, view.dispatch);
    view.focus();
  };
  const button = (id: string, key: string, shows: ReactNode, onClick: () => void, active = false) => (
    <button
      type="button"
      key={id}
      data-testid={`tbl-${id}`}
      title={t(key)}
      aria-label={t(key)}
      aria-pressed={active || undefined}
      className={`flex h-6 min-w-6 items-center justify-center rounded px-1 text-xs hover:bg-white/70${active ? ' bg-white shadow-sm' : ''}`}
      onClick={onClick}
    >
      {shows}
    </button>
  );
  const divider = (k: string) => <span key={k} className="mx-1 h-4 w-px bg-[var(--color-border)]" />;
  const menuItem = (id: string, label: string, onClick: () => void) => (
    <button type="button" key={id} data-testid={`tbl-${id}`} className="block w-full px-3 py-1 text-left text-xs hover:bg-[var(--color-primary-light)]" onClick={onClick}>
      {label}
    </button>
  );

  return (
    <div
      className="absolute left-0 right-0 top-0 flex items-center gap-0.5 border-b border-[var(--color-border)] bg-[var(--color-primary-light)] px-2 py-0.5"
      style={{ zIndex: 30 }}
      onMouseDown={keepFocus}
      data-testid="table-tools"
    >
      <span className="mr-1 text-xs font-semibold">{t('doc.tableTools')}</span>
      {button('merge', 'doc.merge', '⊟', () => run(mergeCells))}
      {button('split', 'doc.split', '⊞', () => run(splitCell))}
      {divider('d1')}
      {button('addRow', 'doc.addRow', '↧+', () => run(addRowAfter))}
      {button('addColumn', 'doc.addColumn', '↦+', () => run(addColumnAfter))}
      {button('deleteRow', 'doc.deleteRow', '↧✕', () => run(deleteRow))}
      {button('deleteColumn', 'doc.deleteColumn', '↦✕', () => run(deleteColumn))}
      {divider('d2')}
      <span className="relative">
        {button('borders', 'doc.tblBorders', '▦', () => setMenu(menu === 'borders' ? null : 'borders'))}
        {menu === 'borders' && (
          <div className="absolute left-0 top-7 rounded border border-[var(--color-border)] bg-white py-1 shadow-lg" style={{ width: 190, zIndex: 42 }} data-testid="tbl-border-menu">
            {BORDER_PRESETS.map((p) =>
              menuItem(`border-${p}`, t(PRESET_KEYS[p]), () => {
                run(setCellBorders(p, { color, width }));
                setMenu(null);
              }),
            )}
            <hr className="my-1 border-[var(--color-border)]" />
            <label className="flex items-center justify-between px-3 py-1 text-xs">
              {t('doc.tblBorderLineColor')}
              <input type="color" value={color} onChange={(e) => setColor(e.target.value)} data-testid="tbl-border-color" />
            </label>
            <label className="flex items-center justify-between px-3 py-1 text-xs">
              {t('doc.tblBorderLineWidth')}
              <select value={width} onChange={(e) => setWidth(Number(e.target.value))} data-testid="tbl-border-width">
                {LINE_WIDTHS.map((w) => (
                  <option key={w.label} value={w.value}>
                    {w.label}
                  </option>
                ))}
              </select>
            </label>
          </div>
        )}
      </span>
      {divider('d3')}
      {button('alignLeft', 'doc.alignLeft', <AlignIcon lines={[[1, 12], [1, 8], [1, 10]]} />, () => run(setCellAlign('left')))}
      {button('alignCenter', 'doc.alignCenter', <AlignIcon lines={[[1, 12], [3, 8], [2, 10]]} />, () => run(setCellAlign('center')))}
      {button('alignRight', 'doc.alignRight', <AlignIcon lines={[[1, 12], [5, 8], [3, 10]]} />, () => run(setCellAlign('right')))}
      {divider('d4')}
      <span className="text-xs">{t('doc.vAlign')}:</span>
      {button('vAlignTop', 'doc.vAlignTop', <VIcon y={3} />, () => run(setCellVAlign('top')), cellVAlign === 'top')}
      {button('vAlignMiddle', 'doc.vAlignMiddle', <VIcon y={6} />, () => run(setCellVAlign('middle')), cellVAlign === 'middle')}
      {button('vAlignBottom', 'doc.vAlignBottom', <VIcon y={9} />, () => run(setCellVAlign('bottom')), cellVAlign === 'bottom')}
      {divider('d5')}
      <span className="text-xs">{t('doc.tableAlign')}:</span>
      {button('tableLeft', 'doc.tableAlignLeft', '⟸', () => run(alignTable('left')))}
      {button('tableCenter', 'doc.tableAlignCenter', '⟺', () => run(alignTable('center')))}
      {button('tableRight', 'doc.tableAlignRight', '⟹', () => run(alignTable('right')))}
      {divider('d6')}
      <span className="relative">
        {button('autofit', 'doc.tblAutoFit', '⇔', () => setMenu(menu === 'autofit' ? null : 'autofit'))}
        {menu === 'autofit' && (
          <div className="absolute right-0 top-7 rounded border border-[var(--color-border)] bg-white py-1 shadow-lg" style={{ width: 190, zIndex: 42 }} data-testid="tbl-autofit-menu">
            {(['content', 'window', 'fixed'] as const).map((mode) =>
              menuItem(`autofit-${mode}`, t(`doc.tblAutoFit${mode[0].toUpperCase()}${mode.slice(1)}`), () => {
                const view = getView();
                if (view) autoFitTable(view, mode, contentWidth);
                setMenu(null);
                view?.focus();
              }),
            )}
          </div>
        )}
      </span>
      {menu && <div className="fixed inset-0" style={{ zIndex: 41 }} data-testid="tbl-menu-backdrop" onMouseDown={() => setMenu(null)} />}
    </div>
  );
}
