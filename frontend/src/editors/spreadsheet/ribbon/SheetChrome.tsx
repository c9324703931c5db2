// What the ribbon adds around the grid: the ribbon itself, the Format Cells
// dialog, printing, and the guides of the page views. The editor places the
// three pieces; this keeps their state.
import { useCallback, useState, type ReactNode } from 'react';
import { useI18n } from '../../../i18n';
import { FormatCellsDialog } from '../format/FormatCellsDialog';
import { valueText } from '../model/cell';
import type { WorkbookStore } from '../model/store';
import { SheetPrint } from '../print/SheetPrint';
import { SheetRibbon } from './SheetRibbon';
import { NO_TOOLS, type SheetTools } from './tools';

export interface SheetChromeOptions {
  store: WorkbookStore;
  tools?: SheetTools;
  onCopy: () => void;
  focusGrid: () => void;
}

export interface SheetChrome {
  ribbon: ReactNode;
  /** Drawn over the cells inside the scroll area. */
  gridOverlay: ReactNode;
  /** Drawn over the grid's box, not scrolling. */
  gridBadge: ReactNode;
  dialogs: ReactNode;
}

const PAGE_BREAK_LINES =
  'repeating-linear-gradient(to right, transparent 0 559px, #f59e0b 559px 560px),' +
  'repeating-linear-gradient(to bottom, transparent 0 1287px, #f59e0b 1287px 1288px)';

export function useSheetChrome({ store, tools = NO_TOOLS, onCopy, focusGrid }: SheetChromeOptions): SheetChrome {
  const { t } = useI18n();
  const [formatting, setFormatting] = useState<{ sample: string; token?: string } | null>(null);
  const [printOpen, setPrintOpen] = useState(false);

  const openFormat = useCallback(() => {
    const cell = store.cell(store.active.r, store.active.c);
    setFormatting({ sample: valueText(cell), token: typeof cell.fmt === 'string' && cell.fmt ? cell.fmt : undefined });
  }, [store]);
  const closeFormat = useCallback(() => {
    setFormatting(null);
    focusGrid();
  }, [focusGrid]);
  const closePrint = useCallback(() => setPrintOpen(false), []);
  const openPrint = useCallback(() => setPrintOpen(true), []);

  const mode = store.viewMode;
  const gridOverlay = mode === 'pageBreak'
    ? <div data-testid="sheet-page-breaks" className="pointer-events-none absolute inset-0" style={{ backgroundImage: PAGE_BREAK_LINES, zIndex: 15 }} />
    : null;
  const gridBadge = mode === 'normal' ? null : (
    <>
      {mode === 'pageLayout' && (
        <div data-testid="sheet-page-layout" className="pointer-events-none absolute inset-y-0" style={{ left: 48, right: 48, background: 'rgba(99,102,241,0.25)', zIndex: 45 }} />
      )}
      <div data-testid="sheet-view-badge" className="pointer-events-none absolute left-1 top-1 rounded px-2 py-0.5 text-[11px]" style={{ color: '#fff', background: 'rgba(245,158,11,0.9)', zIndex: 46 }}>
        {t(mode === 'pageBreak' ? 'sheet.pageBreakPreview' : 'sheet.pageLayout')}
      </div>
    </>
  );

  const ribbon = (
    <SheetRibbon
      store={store}
      tools={tools}
      onCopy={onCopy}
      onFormatCells={openFormat}
      onPrint={openPrint}
      focusGrid={focusGrid}
    />
  );

  const dialogs = (
    <>
      {formatting && (
        <FormatCellsDialog
          sample={formatting.sample}
          initToken={formatting.token}
          labels={{
            title: t('sheet.fmtDialogTitle'),
            ok: t('sheet.sortOk'),
            cancel: t('sheet.sortCancel'),
            decimals: t('sheet.fmtDecimals'),
            useThousands: t('sheet.fmtUseThou'),
            symbol: t('sheet.fmtSymbol'),
            type: t('sheet.fmtType'),
            textHint: t('sheet.fmtTextHint'),
            sample: t('sheet.fmtSample'),
            notNumber: t('sheet.fmtNotNum'),
            category: (key) => t(key),
          }}
          onClose={closeFormat}
          onApply={(token) => {
            store.setCellFmtRange({ fmt: token });
            closeFormat();
          }}
        />
      )}
      <SheetPrint store={store} open={printOpen} onClose={closePrint} />
    </>
  );

  return { ribbon, gridOverlay, gridBadge, dialogs };
}
