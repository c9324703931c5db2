import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useI18n } from '../i18n';
import { setWindowPrintPage } from '../services/host';
import { Dropdown } from './Dropdown';
import {
  buildPrintCss, contentHeightPx, defaultPrintSettings, MARGIN_PRESETS, pageCount, paperMm,
  parseCopies, parseMargin, previewPaperPx, PREVIEW_PX_PER_MM,
  type EditorKind, type PaperSize, type PrintSettings,
} from './printSettings';

export { defaultPrintSettings, PAPER_SIZES } from './printSettings';
export type { PrintSettings } from './printSettings';

export const PRINT_STYLE_ID = 'print-dialog-style';
const PRINT_DELAY_MS = 200;

export interface PrintDialogProps {
  open: boolean;
  onClose: () => void;
  editorType: EditorKind;
  renderPreview?: (settings: PrintSettings) => ReactNode;
  printSelector?: string;
  /**
   * Runs before the page is printed (after the style is written), e.g. to lay
   * out every page of a PDF in a print container. Printing waits for it.
   */
  onBeforePrint?: (settings: PrintSettings) => Promise<void> | void;
}

type Tab = 'general' | 'layout' | 'advanced';

/** Writes the print-only style sheet and marks the printable element. */
export function applyPrintStyle(settings: PrintSettings, printSelector?: string): void {
  const selector = printSelector || '.print-content';
  let style = document.getElementById(PRINT_STYLE_ID) as HTMLStyleElement | null;
  if (!style) {
    style = document.createElement('style');
    style.id = PRINT_STYLE_ID;
    document.head.appendChild(style);
  }
  style.textContent = buildPrintCss(settings, selector);
  if (printSelector) document.querySelector(printSelector)?.classList.add('print-content');
}

export function PrintDialog({ open, onClose, editorType, renderPreview, printSelector, onBeforePrint }: PrintDialogProps) {
  const { t } = useI18n();
  const [s, setS] = useState<PrintSettings>(defaultPrintSettings);
  const [tab, setTab] = useState<Tab>('general');
  const [pages, setPages] = useState(1);
  const [current, setCurrent] = useState(1);
  const contentRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const set = useCallback(<K extends keyof PrintSettings>(k: K, v: PrintSettings[K]) => setS((p) => ({ ...p, [k]: v })), []);
  const setMargin = (k: keyof PrintSettings['margins'], text: string) =>
    setS((p) => ({ ...p, margins: { ...p.margins, [k]: parseMargin(text) } }));

  // Escape closes the dialog before any editor's key listener sees it.
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopImmediatePropagation();
        closeRef.current();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open]);

  const contentH = contentHeightPx(s);
  const recount = useCallback(() => {
    if (editorType !== 'word') return;
    const el = contentRef.current;
    if (!el) return;
    const n = pageCount(el.scrollHeight, contentH);
    setPages(n);
    setCurrent((c) => Math.min(c, n));
  }, [editorType, contentH]);

  useLayoutEffect(() => {
    if (!open) return;
    recount();
    // Pictures may still be loading.
    const id = window.setTimeout(recount, 400);
    return () => window.clearTimeout(id);
  }, [open, s, editorType, renderPreview, recount]);

  if (!open) return null;

  const paper = previewPaperPx(s);
  const mm = paperMm(s);
  const pad = (v: number) => v * PREVIEW_PX_PER_MM;
  const gray = s.color !== 'color';
  const paperLabel = `${s.paperSize}`;
  const summaryPages = editorType === 'word' ? pages : 1;

  const doPrint = async () => {
    applyPrintStyle(s, printSelector);
    const snapshot = s;
    // The wait runs from the press, beside the editor's preparation: the
    // page prints once both are over, not a wait after a long preparation.
    const waited = new Promise<void>((resolve) => window.setTimeout(resolve, PRINT_DELAY_MS));
    try {
      await onBeforePrint?.(snapshot);
    } catch (e) {
      console.error('print preparation failed', e);
    }
    await waited;
    const paper = paperMm(snapshot);
    await setWindowPrintPage(paper.width, paper.height, snapshot.margins);
    window.print();
    closeRef.current();
  };

  const tabBtn = (id: Tab, key: string) => (
    <button
      type="button"
      data-testid={`print-tab-${id}`}
      onClick={() => setTab(id)}
      className="flex-1 rounded px-3 py-1.5 text-sm"
      style={tab === id ? { background: '#fff', color: 'var(--color-primary)', fontWeight: 600 } : { color: 'var(--color-text-secondary)' }}
    >
      {t(key)}
    </button>
  );
  const label = (key: string, extra = '') => (
    <div className="mb-1 mt-3 text-xs font-semibold" style={{ color: 'var(--color-text-secondary)' }}>{t(key) + extra}</div>
  );
  const numberField = (testId: string, value: number, onText: (text: string) => void, min: number, max: number) => (
    <input
      type="text"
      inputMode="numeric"
      data-testid={testId}
      aria-valuemin={min}
      aria-valuemax={max}
      defaultValue={String(value)}
      key={`${testId}-${value}`}
      onChange={(e) => onText(e.target.value)}
      className="w-20 rounded border px-2 py-1 text-sm"
      style={{ borderColor: 'var(--color-border)' }}
    />
  );
  const choice = <V extends string | number>(testId: string, value: V, opts: { label: string; value: V }[], onPick: (v: V) => void) => (
    <Dropdown<V> testId={testId} value={value} options={opts} onChange={onPick} className="w-full" />
  );

  const general = (
    <div>
      {label('print.printer')}
      {choice('print-printer', s.printer, [
        { label: t('print.defaultPrinter'), value: '' },
        { label: 'Save as PDF', value: 'pdf' },
        { label: 'Microsoft Print to PDF', value: 'microsoft' },
        { label: 'OneNote', value: 'onenote' },
      ], (v) => set('printer', v))}
      {label('print.pageRange')}
      {(['all', 'current', 'custom'] as const).map((r) => (
        <label key={r} className="mr-3 inline-flex items-center gap-1 text-sm">
          <input type="radio" name="print-range" data-testid={`print-range-${r}`} checked={s.pageRange === r} onChange={() => set('pageRange', r)} />
          {t(r === 'all' ? 'print.allPages' : r === 'current' ? 'print.currentPage' : 'print.customPages')}
        </label>
      ))}
      {s.pageRange === 'custom' && (
        <input
          data-testid="print-custom-pages"
          className="mt-1 w-full rounded border px-2 py-1 text-sm"
          placeholder={t('print.customPagesPlaceholder')}
          value={s.customPages}
          onChange={(e) => set('customPages', e.target.value)}
        />
      )}
      {label('print.copies')}
      {numberField('print-copies', s.copies, (v) => set('copies', parseCopies(v)), 1, 999)}
      {label('print.collate')}
      <label className="inline-flex items-center gap-1 text-sm">
        <input type="checkbox" checked={s.collate} onChange={(e) => set('collate', e.target.checked)} />
        {t('print.collateLabel')}
      </label>
      {label('print.orientation')}
      <div className="flex gap-2">
        {(['portrait', 'landscape'] as const).map((o) => (
          <button
            key={o}
            type="button"
            data-testid={`print-orientation-${o}`}
            onClick={() => set('orientation', o)}
            className="flex items-center gap-2 rounded border px-3 py-1.5 text-sm"
            style={{ borderColor: s.orientation === o ? 'var(--color-primary)' : 'var(--color-border)' }}
          >
            <span className="inline-block border" style={o === 'portrait' ? { width: 10, height: 14 } : { width: 14, height: 10 }} />
            {t(`print.${o}`)}
          </button>
        ))}
      </div>
      {label('print.color')}
      {choice('print-color', s.color, [
        { label: t('print.colorMode'), value: 'color' },
        { label: t('print.grayscale'), value: 'grayscale' },
        { label: t('print.blackwhite'), value: 'blackwhite' },
      ], (v) => set('color', v))}
    </div>
  );

  const layout = (
    <div>
      {label('print.paperSize')}
      {choice<PaperSize>('print-paper', s.paperSize, [
        { label: 'A4 (210×297mm)', value: 'A4' },
        { label: 'A3 (297×420mm)', value: 'A3' },
        { label: 'A5 (148×210mm)', value: 'A5' },
        { label: 'Letter (216×279mm)', value: 'Letter' },
        { label: 'Legal (216×356mm)', value: 'Legal' },
      ], (v) => set('paperSize', v))}
      {label('print.margins', ' (mm)')}
      <div className="grid grid-cols-2 gap-2 text-sm">
        {(['top', 'bottom', 'left', 'right'] as const).map((k) => (
          <label key={k} className="flex items-center gap-2">
            <span className="w-12">{t(`print.margin${k[0].toUpperCase()}${k.slice(1)}`)}</span>
            {numberField(`print-margin-${k}`, s.margins[k], (v) => setMargin(k, v), 0, 100)}
          </label>
        ))}
      </div>
      <div className="mt-2 flex gap-2">
        {(['normal', 'narrow', 'wide'] as const).map((p) => (
          <button key={p} type="button" data-testid={`print-margin-preset-${p}`} className="rounded border px-2 py-1 text-xs"
            onClick={() => set('margins', { ...MARGIN_PRESETS[p] })}>
            {t(`print.margin${p[0].toUpperCase()}${p.slice(1)}`)}
          </button>
        ))}
      </div>
      {label('print.scale')}
      <div className="flex gap-2">
        {(['actual', 'fit', 'shrink'] as const).map((f) => (
          <button key={f} type="button" className="rounded border px-2 py-1 text-xs"
            style={{ borderColor: s.scaleFit === f ? 'var(--color-primary)' : 'var(--color-border)' }}
            onClick={() => set('scaleFit', f)}>
            {t(f === 'actual' ? 'print.scaleActual' : f === 'fit' ? 'print.scaleFit' : 'print.scaleShrink')}
          </button>
        ))}
      </div>
      <div className="mt-2 flex items-center gap-2 text-sm">
        <input type="range" min={25} max={200} value={s.scale} disabled={s.scaleFit !== 'actual'}
          data-testid="print-scale" onChange={(e) => set('scale', parseInt(e.target.value, 10) || 100)} />
        <span>{s.scale}%</span>
      </div>
      {label('print.duplex')}
      {choice('print-duplex', s.duplex, [
        { label: t('print.duplexNone'), value: 'none' },
        { label: t('print.duplexLong'), value: 'long' },
        { label: t('print.duplexShort'), value: 'short' },
      ], (v) => set('duplex', v))}
      {label('print.binding')}
      {choice('print-binding', s.binding, [
        { label: t('print.bindingNone'), value: 'none' },
        { label: t('print.bindingLeft'), value: 'left' },
        { label: t('print.bindingTop'), value: 'top' },
      ], (v) => set('binding', v))}
    </div>
  );

  const advanced = (
    <div>
      {editorType === 'ppt' && (
        <>
          {label('print.pptContent')}
          {choice('print-ppt-content', s.pptContent, [
            { label: t('print.pptFull'), value: 'full' },
            { label: t('print.pptHandout'), value: 'handout' },
            { label: t('print.pptNotes'), value: 'notes' },
            { label: t('print.pptOutline'), value: 'outline' },
          ], (v) => set('pptContent', v))}
          {(s.pptContent === 'full' || s.pptContent === 'handout') && (
            <>
              {label('print.slidesPerPage')}
              <div className="flex flex-wrap gap-2">
                {([1, 2, 3, 4, 6, 9] as const).map((n) => (
                  <button key={n} type="button" className="rounded border px-2 py-1 text-xs"
                    style={{ borderColor: s.slidesPerPage === n ? 'var(--color-primary)' : 'var(--color-border)' }}
                    onClick={() => set('slidesPerPage', n)}>
                    {n} {t('print.perPageUnit')}
                  </button>
                ))}
              </div>
            </>
          )}
        </>
      )}
      {editorType === 'excel' && (
        <>
          {([['printArea', 'print.excelPrintArea'], ['printTitle', 'print.excelPrintTitle'], ['printGridlines', 'print.excelGridlines']] as const).map(([k, key]) => (
            <label key={k} className="mt-2 flex items-center gap-1 text-sm">
              <input type="checkbox" checked={s[k]} onChange={(e) => set(k, e.target.checked)} />
              {t(key)}
            </label>
          ))}
          {label('print.excelComments')}
          {choice('print-excel-comments', s.printComments, [
            { label: t('print.excelCommentsNone'), value: 'none' },
            { label: t('print.excelCommentsEnd'), value: 'end' },
            { label: t('print.excelCommentsSheet'), value: 'sheet' },
          ], (v) => set('printComments', v))}
          {label('print.excelPageOrder')}
          {choice('print-excel-order', s.pageOrder, [
            { label: t('print.excelOrderDown'), value: 'downRight' },
            { label: t('print.excelOrderRight'), value: 'rightDown' },
          ], (v) => set('pageOrder', v))}
        </>
      )}
      {label('print.quality')}
      {choice('print-quality', s.quality, [
        { label: t('print.qualityDraft'), value: 'draft' },
        { label: t('print.qualityNormal'), value: 'normal' },
        { label: t('print.qualityHigh'), value: 'high' },
        { label: t('print.qualityPhoto'), value: 'photo' },
      ], (v) => set('quality', v))}
    </div>
  );

  const preview = renderPreview ? renderPreview(s) : null;
  return (
    <div
      className="fixed inset-0 flex items-center justify-center no-print"
      style={{ zIndex: 50, background: 'rgba(15,23,42,0.7)', animation: 'qm-fade-in 150ms ease-out' }}
      data-testid="print-dialog"
      onMouseDown={(e) => { if (e.target === e.currentTarget) onClose(); }}
    >
      <div className="flex flex-col overflow-hidden rounded-lg shadow-2xl"
        style={{ width: 1100, maxWidth: '95vw', maxHeight: '92vh', background: '#fff', color: '#0f172a' }}>
        <div className="flex items-center justify-between border-b px-4 py-2">
          <div className="font-semibold">🖨 {t('print.title')}</div>
          <button type="button" onClick={onClose} data-testid="print-close">✕</button>
        </div>
        <div className="flex min-h-0 flex-1">
          <div className="w-80 shrink-0 overflow-y-auto border-r p-4">
            <div className="flex gap-1 rounded p-1" style={{ background: 'var(--color-bg-alt)' }}>
              {tabBtn('general', 'print.tabGeneral')}
              {tabBtn('layout', 'print.tabLayout')}
              {tabBtn('advanced', 'print.tabAdvanced')}
            </div>
            {tab === 'general' ? general : tab === 'layout' ? layout : advanced}
          </div>
          <div className="flex min-w-0 flex-1 flex-col items-center overflow-auto p-4" style={{ background: 'var(--color-bg-alt)' }}>
            <div className="mb-2 text-xs" data-testid="print-caption" style={{ color: 'var(--color-text-secondary)' }}>
              {t('print.preview')} · {paperLabel} · {t(`print.${s.orientation}`)} · {s.scale}%
            </div>
            <div style={{ transform: `scale(${s.scale / 100})`, transformOrigin: 'top center' }}>
              <div
                data-testid="print-paper"
                className="relative shadow-2xl"
                style={{
                  width: paper.width, height: paper.height, background: '#fff', boxSizing: 'border-box',
                  padding: `${pad(s.margins.top)}px ${pad(s.margins.right)}px ${pad(s.margins.bottom)}px ${pad(s.margins.left)}px`,
                  filter: gray ? 'grayscale(100%)' : undefined, overflow: 'hidden',
                }}
                data-paper-mm={`${mm.width}x${mm.height}`}
              >
                {s.binding === 'left' && <div style={{ position: 'absolute', left: 8, top: 0, bottom: 0, width: 2, background: 'red' }} />}
                {s.binding === 'top' && <div style={{ position: 'absolute', top: 8, left: 0, right: 0, height: 2, background: 'red' }} />}
                {preview == null ? (
                  <div className="flex h-full items-center justify-center text-sm text-slate-400">{t('print.previewEmpty')}</div>
                ) : editorType === 'word' ? (
                  <div style={{ height: contentH, overflow: 'hidden' }}>
                    <div ref={contentRef} data-testid="print-content-measure" style={{ transform: `translateY(${-(current - 1) * contentH}px)` }}>
                      {preview}
                    </div>
                  </div>
                ) : (
                  preview
                )}
              </div>
            </div>
            {editorType === 'word' && (
              <div className="mt-3 flex items-center gap-2 text-sm">
                <button type="button" data-testid="print-prev" disabled={current <= 1} onClick={() => setCurrent((c) => Math.max(1, c - 1))}>◀</button>
                <span data-testid="print-page">{current}</span> / <span data-testid="print-pages">{pages}</span>
                <button type="button" data-testid="print-next" disabled={current >= pages} onClick={() => setCurrent((c) => Math.min(pages, c + 1))}>▶</button>
              </div>
            )}
          </div>
        </div>
        <div className="flex items-center justify-between border-t px-4 py-2">
          <div className="text-sm" data-testid="print-summary" style={{ color: 'var(--color-text-secondary)' }}>
            {t('print.summary', { pages: summaryPages, copies: s.copies, paper: paperLabel })}
          </div>
          <div className="flex gap-2">
            <button type="button" data-testid="print-cancel" className="rounded border px-4 py-1.5 text-sm" onClick={onClose}>{t('print.cancel')}</button>
            <button type="button" data-testid="print-print" className="rounded px-4 py-1.5 text-sm text-white"
              style={{ background: 'var(--color-primary)' }} onClick={() => void doPrint()}>
              🖨 {t('print.print')}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}

export default PrintDialog;
