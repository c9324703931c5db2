// The spreadsheet ribbon: the tab bar with the grid size and the collapse
// switch, four tabs of command groups, and the popup panels (one at a time,
// closed by the button again, a click on the layer over the editor, Escape).
// It draws again only when something it shows changed, not on every edit.
import { memo, useCallback, useEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { Dropdown } from '../../../components/Dropdown';
import { useI18n } from '../../../i18n';
import { openNewWindow } from '../../../services/host';
import { FONT_FAMILIES, fontStack } from '../fonts';
import { a1Name, colIndex } from '../model/a1';
import type { WorkbookStore } from '../model/store';
import { useStoreSlice } from '../useStoreSlice';
import { RibbonButton, RibbonGroup } from './parts';
import { TOOL_COMMANDS, type SheetTools, type ToolCommand, type ToolPanel } from './tools';
import {
  fontSizeOptions, NUMBER_FORMATS, parseMergeAnswer, pictureSize, readCollapsed, readViews,
  RESTORE_PROMPT, saveView, savePromptText, SHAPE_CELL_TAKEN, SHAPES, SWATCHES, viewToRestore, writeCollapsed, zoomIn,
  zoomOut, type ColorMode, type PanelKind, type RibbonTab,
} from './view';

export interface SheetRibbonProps {
  store: WorkbookStore;
  tools: SheetTools;
  onCopy: () => void;
  onFormatCells: () => void;
  onPrint: () => void;
  focusGrid: () => void;
}

const TABS: readonly { id: RibbonTab; key: string }[] = [
  { id: 'home', key: 'sheet.ribbon.home' },
  { id: 'insert', key: 'sheet.ribbon.insert' },
  { id: 'data', key: 'sheet.ribbon.data' },
  { id: 'view', key: 'sheet.ribbon.view' },
];

const FREEZE_TITLE = '冻结到当前单元格上方/左侧';
const PAGE_BREAK_TITLE = '显示分页参考线（虚线为打印分页位置）';
const PAGE_LAYOUT_TITLE = '页面布局视图（页边距参考线）';
const SORT_ASC_TITLE = '按当前列升序（保留样式）';
const SORT_DESC_TITLE = '按当前列降序（保留样式）';
const FORECAST_TITLE = '按活动列线性趋势续写 5 行';
const GROUP_TITLE = '将选中行创建为可折叠分组';

/** Everything the ribbon shows that comes from the store or the tools. */
function ribbonInputs(s: WorkbookStore, tools: SheetTools): unknown[] {
  const a = s.cell(s.active.r, s.active.c);
  const out: unknown[] = [
    a.bold, a.italic, a.under, a.wrap, a.align, a.valign, a.fontSize, a.fontFamily, a.fmt,
    !!s.clipboard, s.history.canUndo, s.history.canRedo, s.zoom, s.showGrid, s.showHeadings, s.showFormulaBar, s.viewMode,
    s.frozen, s.sheet.freeze, s.activeId, s.rows, s.cols,
  ];
  for (const cmd of TOOL_COMMANDS) out.push(tools.offers(cmd), tools.isActive?.(cmd) ?? false);
  return out;
}

function SheetRibbonView({ store, tools, onCopy, onFormatCells, onPrint, focusGrid }: SheetRibbonProps) {
  const { t, lang } = useI18n();
  useStoreSlice(store.subscribe, () => ribbonInputs(store, tools));
  const [tab, setTab] = useState<RibbonTab>('home');
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const [panel, setPanel] = useState<{ kind: PanelKind; left: number } | null>(null);
  const [colorMode, setColorMode] = useState<ColorMode>('font');
  const [viewNames, setViewNames] = useState<string[]>(() => Object.keys(readViews()));
  // Freezing at A1 fixes nothing, yet the switch shows on until pressed again.
  const [pinnedA1, setPinnedA1] = useState<number | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const closePanel = useCallback(() => setPanel(null), []);

  useEffect(() => {
    if (!panel) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      setPanel(null);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [panel]);

  const togglePanel = (kind: PanelKind, e: MouseEvent<HTMLButtonElement>, mode?: ColorMode) => {
    if (mode) setColorMode(mode);
    if (panel?.kind === kind && (!mode || colorMode === mode)) {
      setPanel(null);
      return;
    }
    const box = root.current?.getBoundingClientRect();
    const btn = e.currentTarget.getBoundingClientRect();
    setPanel({ kind, left: Math.max(0, btn.left - (box?.left ?? 0)) });
  };

  const chooseTab = (id: RibbonTab) => {
    setTab(id);
    setPanel(null);
  };

  const toggleCollapsed = () => {
    const next = !collapsed;
    setCollapsed(next);
    writeCollapsed(next);
    setPanel(null);
  };

  const s = store;
  const active = s.cell(s.active.r, s.active.c);
  const run = (fn: () => void) => () => {
    fn();
    focusGrid();
  };
  const fmt = (fields: Parameters<WorkbookStore['setCellFmtRange']>[0]) => run(() => s.setCellFmtRange(fields));

  // ---- commands that live here ----------------------------------------------------

  const frozenOn = s.frozen !== null || (pinnedA1 === s.activeId && s.sheet.freeze === 'A1');
  const toggleFreeze = () => {
    if (frozenOn) {
      s.setFreeze(null);
      setPinnedA1(null);
    } else {
      s.setFreeze({ ...s.active });
      setPinnedA1(s.active.r === 0 && s.active.c === 0 ? s.activeId : null);
    }
  };

  const setFrozenAnchor = (at: { r: number; c: number } | null) => {
    s.setFreeze(at);
    setPinnedA1(at && at.r === 0 && at.c === 0 ? s.activeId : null);
  };

  const namedViews = () => {
    const answer = window.prompt(savePromptText(Object.keys(readViews())));
    if (!answer) return;
    const names = saveView(answer, {
      zoom: s.zoom,
      showGrid: s.showGrid,
      showHeadings: s.showHeadings,
      showFormulaBar: s.showFormulaBar,
      freezeAt: frozenOn ? (s.frozen ? { ...s.frozen } : { r: 0, c: 0 }) : null,
      viewMode: s.viewMode,
    });
    setViewNames(names);
    const pick = window.prompt(RESTORE_PROMPT, answer);
    if (!pick) return;
    const v = viewToRestore(readViews()[pick]);
    if (!v) return;
    s.setZoom(v.zoom);
    s.setView({ showGrid: v.showGrid, showHeadings: v.showHeadings, showFormulaBar: v.showFormulaBar, viewMode: v.viewMode as WorkbookStore['viewMode'] });
    setFrozenAnchor(v.freezeAt);
  };

  const mergeByPrompt = () => {
    const { r, c } = s.active;
    const answer = window.prompt(t('sheet.mergePrompt'), `${a1Name(r, c)}:${a1Name(r + 1, c + 1)}`);
    if (answer === null) return;
    const area = parseMergeAnswer(answer, colIndex);
    if (area) s.mergeCells(Math.min(area.r1, area.r2), Math.min(area.c1, area.c2), Math.max(area.r1, area.r2), Math.max(area.c1, area.c2));
  };

  const placeShape = (glyph: string) => {
    setPanel(null);
    const { r, c } = s.active;
    const cell = s.cell(r, c);
    if (cell.value !== undefined && cell.value !== null && String(cell.value) !== '') {
      window.alert(SHAPE_CELL_TAKEN);
      return;
    }
    s.setCell(r, c, glyph);
    focusGrid();
  };

  const swatch = (color: string) => {
    if (colorMode === 'font') s.setCellFmtRange({ color });
    else if (colorMode === 'fill') s.setCellFmtRange({ bg: color });
    else s.setCellFmtRange({ border: 'thin', borderColor: color });
    setPanel(null);
    focusGrid();
  };

  const insertPicture = (file: File | undefined) => {
    if (!file) return;
    const at = { ...s.active };
    const reader = new FileReader();
    reader.onload = () => {
      const src = typeof reader.result === 'string' ? reader.result : '';
      if (!src) return;
      const img = new Image();
      const place = (w: number, h: number) => {
        const size = pictureSize(w, h);
        s.addImage({ row: at.r, col: at.c, src, ...size });
      };
      img.onload = () => place(img.naturalWidth, img.naturalHeight);
      img.onerror = () => place(0, 0);
      img.src = src;
    };
    reader.readAsDataURL(file);
  };

  // ---- pieces ------------------------------------------------------------------------

  const tool = (cmd: ToolCommand, icon: ReactNode, labelKey: string, title?: string) => (
    <RibbonButton
      key={cmd}
      icon={icon}
      label={t(labelKey)}
      title={title}
      testId={`sheet-btn-${cmd}`}
      disabled={!tools.offers(cmd)}
      active={tools.isActive?.(cmd)}
      action={run(() => tools.run(cmd))}
    />
  );
  const panelButton = (kind: ToolPanel | 'shape', icon: ReactNode, labelKey: string, title?: string) => (
    <RibbonButton
      icon={icon}
      label={t(labelKey)}
      title={title}
      testId={`sheet-btn-panel-${kind}`}
      active={panel?.kind === kind}
      disabled={kind !== 'shape' && !tools.renderPanel}
      action={(e) => togglePanel(kind, e)}
    />
  );

  const sizeOptions = fontSizeOptions(lang, t('sheet.sizeDefault'), typeof active.fontSize === 'number' ? active.fontSize : undefined);
  const familyOptions = [
    { label: t('sheet.fontDefault'), value: '' },
    ...FONT_FAMILIES.map((f) => ({ label: f, value: f, fontFamily: fontStack(f) })),
  ];
  const numberOptions = NUMBER_FORMATS.map((f) => ({ label: f.key ? t(f.key) : f.token, value: f.token }));

  const home = (
    <>
      <RibbonGroup label={t('sheet.cell')}>
        <RibbonButton icon="⧉" label={t('sheet.copy')} testId="sheet-btn-copy" action={run(onCopy)} />
        <RibbonButton icon="📋" label={t('sheet.paste')} testId="sheet-btn-paste" disabled={!s.clipboard} action={run(() => s.pasteCells())} />
      </RibbonGroup>
      <RibbonGroup label={t('sheet.history')}>
        <RibbonButton icon="↶" label={t('sheet.undo')} title={t('sheet.undoTitle')} testId="sheet-btn-undo" disabled={!s.history.canUndo} action={run(() => s.undo())} />
        <RibbonButton icon="↷" label={t('sheet.redo')} title={t('sheet.redoTitle')} testId="sheet-btn-redo" disabled={!s.history.canRedo} action={run(() => s.redo())} />
      </RibbonGroup>
      <RibbonGroup label={t('sheet.font')}>
        <div className="flex flex-col gap-1">
          <div className="flex gap-1">
            <Dropdown
              testId="sheet-font-family"
              title={t('sheet.fontFamily')}
              value={typeof active.fontFamily === 'string' ? active.fontFamily : ''}
              options={familyOptions}
              onChange={(v) => fmt({ fontFamily: v ? String(v) : undefined })()}
              style={{ width: 112 }}
            />
            <Dropdown
              testId="sheet-font-size"
              title={t('sheet.fontSize')}
              value={typeof active.fontSize === 'number' ? active.fontSize : ''}
              options={sizeOptions}
              onChange={(v) => fmt({ fontSize: v === '' ? undefined : Number(v) })()}
              style={{ width: 96 }}
            />
          </div>
          <div className="flex gap-0.5">
            <RibbonButton icon={<b>B</b>} label={t('sheet.bold')} testId="sheet-btn-bold" active={!!active.bold} action={run(() => s.toggleFlag('bold'))} />
            <RibbonButton icon={<i>I</i>} label={t('sheet.italic')} testId="sheet-btn-italic" active={!!active.italic} action={run(() => s.toggleFlag('italic'))} />
            <RibbonButton icon={<u>U</u>} label={t('sheet.underline')} testId="sheet-btn-underline" active={!!active.under} action={run(() => s.toggleFlag('under'))} />
            <RibbonButton icon="🎨" label={t('doc.color')} testId="sheet-btn-color" active={panel?.kind === 'color'} action={(e) => togglePanel('color', e)} />
            <RibbonButton icon="⌫" label={t('sheet.clearFormat')} title={t('sheet.clearFormatTitle')} testId="sheet-btn-clearFormat" action={run(() => s.clearSelectionFormat())} />
          </div>
        </div>
      </RibbonGroup>
      <RibbonGroup label={t('sheet.border')}>
        <RibbonButton icon="▢" label={t('sheet.borderThin')} testId="sheet-btn-borderThin" action={fmt({ border: 'thin', borderColor: '#000000' })} />
        <RibbonButton icon="▣" label={t('sheet.borderMedium')} testId="sheet-btn-borderMedium" action={fmt({ border: 'medium', borderColor: '#000000' })} />
        <RibbonButton icon="■" label={t('sheet.borderThick')} testId="sheet-btn-borderThick" action={fmt({ border: 'thick', borderColor: '#000000' })} />
        <RibbonButton icon="⬚" label={t('sheet.borderNone')} testId="sheet-btn-borderNone" action={fmt({ border: 'none' })} />
        <RibbonButton icon="🖌" label={t('sheet.borderColor')} testId="sheet-btn-borderColor" action={(e) => togglePanel('color', e, 'border')} />
      </RibbonGroup>
      <RibbonGroup label={t('sheet.alignment')}>
        {([['left', '⇤', t('sheet.alignLeft')], ['center', '⇔', t('sheet.alignCenter')], ['right', '⇥', t('sheet.alignRight')]] as const).map(([a, icon, label]) => (
          <RibbonButton key={a} icon={icon} label={label} testId={`sheet-btn-align-${a}`} active={active.align === a} action={fmt({ align: a })} />
        ))}
        {([['top', '⤒', t('sheet.valignTop')], ['middle', '↕', t('sheet.valignMiddle')], ['bottom', '⤓', t('sheet.valignBottom')]] as const).map(([v, icon, label]) => (
          <RibbonButton key={v} icon={icon} label={label} testId={`sheet-btn-valign-${v}`} active={active.valign === v} action={fmt({ valign: v })} />
        ))}
        <RibbonButton icon="↩" label={t('sheet.wrapText')} title={t('sheet.wrapTextTitle')} testId="sheet-btn-wrap" active={!!active.wrap} action={run(() => s.toggleFlag('wrap'))} />
      </RibbonGroup>
      <RibbonGroup label={t('sheet.merge')}>
        <RibbonButton icon="▦" label={t('sheet.mergeCenter')} title={t('sheet.mergeTitle')} testId="sheet-btn-merge" action={run(mergeByPrompt)} />
        <RibbonButton icon="▫" label={t('sheet.split')} title={t('sheet.splitTitle')} testId="sheet-btn-split" action={run(() => s.splitCell(s.active.r, s.active.c))} />
      </RibbonGroup>
      <RibbonGroup label={t('sheet.number')}>
        <Dropdown
          testId="sheet-num-fmt"
          title={t('sheet.numFmt')}
          value={typeof active.fmt === 'string' ? active.fmt : ''}
          options={numberOptions}
          onChange={(v) => fmt({ fmt: v ? String(v) : undefined })()}
          style={{ width: 104 }}
        />
        <RibbonButton icon="%" label={t('sheet.formatCells')} title={t('sheet.formatCellsTitle')} testId="sheet-btn-formatCells" action={onFormatCells} />
        {tool('autoSum', 'Σ', 'sheet.autoSum', t('sheet.autoSumTitle'))}
      </RibbonGroup>
      <RibbonGroup label={t('sheet.cellOps')}>
        <RibbonButton icon="⊞" label={t('sheet.addRow')} testId="sheet-btn-addRow" action={run(() => s.addRow())} />
        <RibbonButton icon="⊞" label={t('sheet.addColumn')} testId="sheet-btn-addColumn" action={run(() => s.addColumn())} />
        <RibbonButton icon="↥" label={t('sheet.insertRow')} title={t('sheet.insertRowAt')} testId="sheet-btn-insertRow" action={run(() => s.insertRows(s.active.r, 1))} />
        <RibbonButton icon="✕" label={t('sheet.deleteRow')} title={t('sheet.deleteRowAt')} testId="sheet-btn-deleteRow" action={run(() => s.deleteRows(s.active.r, 1))} />
        <RibbonButton icon="↤" label={t('sheet.insertCol')} title={t('sheet.insertColAt')} testId="sheet-btn-insertCol" action={run(() => s.insertCols(s.active.c, 1))} />
        <RibbonButton icon="✕" label={t('sheet.deleteCol')} title={t('sheet.deleteColAt')} testId="sheet-btn-deleteCol" action={run(() => s.deleteCols(s.active.c, 1))} />
      </RibbonGroup>
    </>
  );

  const insert = (
    <>
      <RibbonGroup label={t('sheet.chart')}>{panelButton('chart', '📊', 'sheet.chart')}</RibbonGroup>
      <RibbonGroup label={t('sheet.shapes')}>{panelButton('shape', '⬠', 'sheet.shapes')}</RibbonGroup>
      <RibbonGroup label={t('sheet.illustration')}>
        <RibbonButton icon="🖼" label={t('sheet.image')} title={t('sheet.imageTitle')} testId="sheet-btn-image" action={() => fileInput.current?.click()} />
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          data-testid="sheet-image-input"
          className="hidden"
          onChange={(e) => {
            insertPicture(e.target.files?.[0]);
            e.target.value = '';
          }}
        />
      </RibbonGroup>
      <RibbonGroup label={t('sheet.function')}>{panelButton('function', 'ƒx', 'sheet.function')}</RibbonGroup>
    </>
  );

  const data = (
    <>
      <RibbonGroup label={t('sheet.sortFilter')}>
        {tool('sortAsc', '↑', 'sheet.sortAsc', SORT_ASC_TITLE)}
        {tool('sortDesc', '↓', 'sheet.sortDesc', SORT_DESC_TITLE)}
        {tool('filter', '⏷', 'sheet.filter', t('sheet.filterToggleTitle'))}
        {tool('customSort', '⇅', 'sheet.customSort', t('sheet.customSortTitle'))}
        {tool('clearFilter', '⊘', 'sheet.clearFilter', t('sheet.clearFilterTitle'))}
        {tool('reapply', '⟳', 'sheet.reapply', t('sheet.reapplyTitle'))}
      </RibbonGroup>
      <RibbonGroup label={t('sheet.dataTools')}>
        {panelButton('validation', '☑', 'sheet.dataValidation')}
        {tool('textToColumns', '⫼', 'sheet.textToColumns', t('sheet.textToColumnsTitle'))}
        {tool('removeDup', '⧖', 'sheet.removeDup', t('sheet.removeDupTitle'))}
        {tool('whatIf', '?', 'sheet.whatIf', t('sheet.whatIfTitle'))}
        {tool('forecast', '📈', 'sheet.forecast', FORECAST_TITLE)}
        {tool('group', '[+]', 'sheet.group', GROUP_TITLE)}
        {tool('ungroup', '[-]', 'sheet.ungroup', t('sheet.ungroupTitle'))}
      </RibbonGroup>
      <RibbonGroup label={t('sheet.getTransform')}>
        {tool('fromWeb', '🌐', 'sheet.fromWeb', t('sheet.fromWebTitle'))}
        {tool('fromText', '📄', 'sheet.fromText', t('sheet.fromTextTitle'))}
        {tool('fromCsv', '🗎', 'sheet.fromCsv', t('sheet.fromCsvTitle'))}
        {tool('refresh', '↻', 'sheet.refresh', t('sheet.refreshRecalc'))}
      </RibbonGroup>
      <RibbonGroup label={t('sheet.conditionalFormat')}>{panelButton('conditional', '🌈', 'sheet.conditionalFormat')}</RibbonGroup>
    </>
  );

  const view = (
    <>
      <RibbonGroup label={t('sheet.zoom')}>
        <RibbonButton icon="−" label={t('sheet.zoomOut')} testId="sheet-btn-zoomOut" action={() => s.setZoom(zoomOut(s.zoom))} />
        <span data-testid="sheet-zoom" className="px-1 text-xs" style={{ minWidth: 40, textAlign: 'center' }}>{s.zoom}%</span>
        <RibbonButton icon="+" label={t('sheet.zoomIn')} testId="sheet-btn-zoomIn" action={() => s.setZoom(zoomIn(s.zoom))} />
        <RibbonButton icon="⊙" label="100%" testId="sheet-btn-zoom100" action={() => s.setZoom(100)} />
      </RibbonGroup>
      <RibbonGroup label={t('sheet.window')}>
        <RibbonButton
          icon="❄"
          label={frozenOn ? t('sheet.unfreeze') : t('sheet.freezePanes')}
          title={FREEZE_TITLE}
          testId="sheet-btn-freeze"
          active={frozenOn}
          action={run(toggleFreeze)}
        />
        <RibbonButton icon="🪟" label={t('sheet.newWindow')} title={t('sheet.newWindowTitle')} testId="sheet-btn-newWindow" action={openNewWindow} />
      </RibbonGroup>
      <RibbonGroup label={t('sheet.show')}>
        <RibbonButton icon="▦" label={t('sheet.gridlines')} title={t('sheet.gridlinesTitle')} testId="sheet-btn-gridlines" active={s.showGrid} action={() => s.setView({ showGrid: !s.showGrid })} />
        <RibbonButton icon="Ⓐ" label={t('sheet.headings')} title={t('sheet.headingsTitle')} testId="sheet-btn-headings" active={s.showHeadings} action={() => s.setView({ showHeadings: !s.showHeadings })} />
        <RibbonButton icon="ƒ" label={t('sheet.formulaBar')} title={t('sheet.formulaBarTitle')} testId="sheet-btn-formulaBar" active={s.showFormulaBar} action={() => s.setView({ showFormulaBar: !s.showFormulaBar })} />
      </RibbonGroup>
      <RibbonGroup label={t('sheet.workbookViews')}>
        <RibbonButton
          icon="▤"
          label={t('sheet.normal')}
          title={t('sheet.normalTitle')}
          testId="sheet-btn-normal"
          active={s.viewMode === 'normal'}
          action={() => {
            s.setView({ viewMode: 'normal' });
            s.setZoom(100);
          }}
        />
        <RibbonButton
          icon="⋮"
          label={t('sheet.pageBreakPreview')}
          title={PAGE_BREAK_TITLE}
          testId="sheet-btn-pageBreak"
          active={s.viewMode === 'pageBreak'}
          action={() => s.setView({ viewMode: s.viewMode === 'pageBreak' ? 'normal' : 'pageBreak' })}
        />
        <RibbonButton
          icon="▯"
          label={t('sheet.pageLayout')}
          title={PAGE_LAYOUT_TITLE}
          testId="sheet-btn-pageLayout"
          active={s.viewMode === 'pageLayout'}
          action={() => s.setView({ viewMode: s.viewMode === 'pageLayout' ? 'normal' : 'pageLayout' })}
        />
        <RibbonButton
          icon="👁"
          label={t('sheet.customViews')}
          title={t('sheet.customViewsTitle')}
          testId="sheet-btn-customViews"
          active={viewNames.length > 0}
          action={namedViews}
        />
      </RibbonGroup>
      <RibbonGroup label={t('print.title')}>
        <RibbonButton icon="🖨" label={t('doc.printPreview')} testId="sheet-btn-print" action={onPrint} />
      </RibbonGroup>
    </>
  );

  const panelBody = (): ReactNode => {
    if (!panel) return null;
    if (panel.kind === 'color') {
      const modes: [ColorMode, string][] = [['font', 'sheet.fontColor'], ['fill', 'sheet.fillColor'], ['border', 'sheet.borderColor']];
      return (
        <div style={{ width: 180 }} data-testid="sheet-color-panel" data-mode={colorMode}>
          <div className="mb-2 flex gap-1">
            {modes.map(([m, key]) => (
              <button
                key={m}
                type="button"
                data-testid={`sheet-color-mode-${m}`}
                className="flex-1 rounded px-1 py-0.5 text-[11px]"
                style={colorMode === m ? { background: 'var(--color-primary)', color: '#fff' } : { background: 'var(--color-bg-alt)' }}
                onClick={() => setColorMode(m)}
              >
                {t(key)}
              </button>
            ))}
          </div>
          <div className="grid grid-cols-4 gap-1">
            {SWATCHES.map((c) => (
              <button
                key={c}
                type="button"
                title={c}
                data-color={c}
                className="h-4 w-4 rounded-sm"
                style={{ background: c, border: '1px solid var(--color-border)' }}
                onClick={() => swatch(c)}
              />
            ))}
          </div>
        </div>
      );
    }
    if (panel.kind === 'shape') {
      return (
        <div className="grid grid-cols-4 gap-1" data-testid="sheet-shape-panel">
          {SHAPES.map((sh) => (
            <button key={sh.glyph} type="button" data-shape={sh.glyph} className="ribbon-menu-item flex flex-col items-center rounded px-2 py-1" onClick={() => placeShape(sh.glyph)}>
              <span style={{ fontSize: 18 }}>{sh.glyph}</span>
              <span style={{ fontSize: 10 }}>{t(sh.key)}</span>
            </button>
          ))}
        </div>
      );
    }
    return tools.renderPanel?.(panel.kind, closePanel) ?? null;
  };

  return (
    <>
      {panel && <div data-testid="sheet-panel-layer" className="absolute inset-0" style={{ zIndex: 45 }} onMouseDown={closePanel} />}
      <div ref={root} className="relative shrink-0" style={{ zIndex: 50, background: 'var(--color-surface)', borderBottom: '1px solid var(--color-border)' }} data-testid="sheet-ribbon">
        <div className="flex items-center" style={{ borderBottom: collapsed ? undefined : '1px solid var(--color-border)' }}>
          <div className="ribbon-tab-scroll flex min-w-0 flex-1" style={{ overflowX: 'auto' }}>
            {TABS.map((d) => (
              <button
                key={d.id}
                type="button"
                data-testid={`sheet-tab-${d.id}`}
                data-active={tab === d.id}
                className="ribbon-tab-btn px-3 py-1 text-[13px]"
                style={tab === d.id ? { color: 'var(--color-primary)', borderBottom: '2px solid var(--color-primary)' } : { borderBottom: '2px solid transparent' }}
                onClick={() => chooseTab(d.id)}
              >
                {t(d.key)}
              </button>
            ))}
          </div>
          <span data-testid="sheet-size" className="px-2 text-xs" style={{ color: 'var(--color-text-secondary)', whiteSpace: 'nowrap' }}>
            {s.rows} {t('sheet.rows')} × {s.cols} {t('sheet.cols')}
          </span>
          <button
            type="button"
            className="toolbar-btn"
            data-testid="sheet-ribbon-collapse"
            title={collapsed ? t('ribbon.expand') : t('ribbon.collapse')}
            onClick={toggleCollapsed}
          >
            {collapsed ? '⌄' : '⌃'}
          </button>
        </div>
        {!collapsed && (
          <div className="ribbon-scroll flex items-stretch gap-0.5 px-1 py-1" style={{ overflowX: 'auto', flexWrap: 'nowrap' }} data-testid={`sheet-ribbon-${tab}`}>
            {tab === 'home' ? home : tab === 'insert' ? insert : tab === 'data' ? data : view}
          </div>
        )}
        {panel && (
          <div className="ribbon-popup" data-testid={`sheet-panel-${panel.kind}`} style={{ top: '100%', left: panel.left, marginTop: 2 }}>
            {panelBody()}
          </div>
        )}
      </div>
    </>
  );
}

export const SheetRibbon = memo(SheetRibbonView);
