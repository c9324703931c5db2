// Printing the sheet: the shell's print dialog with a preview of the first
// rows, and, once Print is pressed, the whole used range as one table in the
// page body (shown only to the printer) until printing is over.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { createPortal } from 'react-dom';
import { PrintDialog, type PrintSettings } from '../../../components/PrintDialog';
import { useI18n } from '../../../i18n';
import { valueText } from '../model/cell';
import type { WorkbookStore } from '../model/store';
import { formattedDisplay } from '../format/display';
import { columnNames, printTableHtml } from './printTable';

export const PRINT_SELECTOR = '[data-testid="sheet-print"]';
const PREVIEW_ROWS = 12;
const PREVIEW_COLS = 8;
const PREVIEW_CHARS = 10;
// While the sheet prints, the page holds nothing else: the shell and the
// editor are left out of the print layout altogether (hiding them still lays
// them out on every pass), and the table stays in the normal flow, where the
// browser splits it into pages quickly (a positioned box that spans hundreds
// of pages is laid out again for each of them).
const PRINT_PAGE_CSS = [
  '@media print {',
  '  html, body { height: auto !important; overflow: visible !important; }',
  '  #root { display: none !important; }',
  `  html body ${PRINT_SELECTOR} { position: static !important; }`,
  '}',
].join('\n');

export interface SheetPrintProps {
  store: WorkbookStore;
  open: boolean;
  onClose: () => void;
}

/** The dialog's preview: the first 12 rows and 8 columns of stored values, each cut to 10 characters. */
export function SheetPreview({ store, settings, gridlinesLabel }: { store: WorkbookStore; settings: PrintSettings; gridlinesLabel: string }) {
  const rows = Math.min(PREVIEW_ROWS, store.rows);
  const cols = Math.min(PREVIEW_COLS, store.cols);
  const mono = settings.printGridlines;
  const grey = { background: '#f3f4f6', color: '#6b7280' };
  const td = { border: '1px solid #ccc', padding: '1px 2px', whiteSpace: 'nowrap' as const, overflow: 'hidden' };
  return (
    <div style={{ color: '#000' }} data-testid="sheet-print-preview">
      <table style={{ width: '100%', fontSize: 8, borderCollapse: 'collapse', outline: '1px solid #ccc', tableLayout: 'fixed' }}>
        <thead>
          <tr>
            <th style={{ ...td, ...grey }} />
            {columnNames(cols).map((n) => <th key={n} style={{ ...td, ...grey, fontWeight: 400 }}>{n}</th>)}
          </tr>
        </thead>
        <tbody>
          {Array.from({ length: rows }, (_, r) => (
            <tr key={r}>
              <td style={{ ...td, ...grey, textAlign: 'center' }}>{r + 1}</td>
              {Array.from({ length: cols }, (_, c) => (
                <td key={c} style={{ ...td, fontFamily: mono ? 'monospace' : undefined }}>
                  {valueText(store.cell(r, c)).slice(0, PREVIEW_CHARS)}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      {mono && <div style={{ fontSize: 8, color: '#6b7280', marginTop: 4 }}>{gridlinesLabel} ✓</div>}
    </div>
  );
}

export function SheetPrint({ store, open, onClose }: SheetPrintProps) {
  const { t } = useI18n();
  const [printing, setPrinting] = useState<{ gridlines: boolean } | null>(null);

  // The table stays until the browser says printing is done.
  useEffect(() => {
    if (!printing) return;
    const done = () => setPrinting(null);
    window.addEventListener('afterprint', done);
    return () => window.removeEventListener('afterprint', done);
  }, [printing]);

  const html = useMemo(
    () => (printing
      ? printTableHtml(store.cells, { display: formattedDisplay, colWidth: (c) => store.colWidth(c), gridlines: printing.gridlines })
      : ''),
    [printing, store],
  );

  const beforePrint = useCallback(async (settings: PrintSettings) => {
    setPrinting({ gridlines: settings.printGridlines });
    // Two frames: React commits the table, the browser lays it out.
    await new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
  }, []);

  const label = t('print.excelGridlines');
  const renderPreview = useCallback((settings: PrintSettings) => <SheetPreview store={store} settings={settings} gridlinesLabel={label} />, [store, label]);

  return (
    <>
      <PrintDialog open={open} onClose={onClose} editorType="excel" renderPreview={renderPreview} printSelector={PRINT_SELECTOR} onBeforePrint={beforePrint} />
      {printing &&
        createPortal(
          <>
            <style>{PRINT_PAGE_CSS}</style>
            <div data-testid="sheet-print" className="hidden print:block" dangerouslySetInnerHTML={{ __html: html }} />
          </>,
          document.body,
        )}
    </>
  );
}
