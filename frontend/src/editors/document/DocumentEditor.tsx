// The document editor of one tab: the editing core mounted once on a host
// element that React never gives children, the page view around it, and the
// ribbon, the context menu and the formula editor's stand-in in their places.
import 'prosemirror-view/style/prosemirror.css';
import 'prosemirror-tables/style/tables.css';
import './schema/schema.css';
import './editor.css';
import './tables/tables.css';
import { forwardRef, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { NodeSelection, type EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { useI18n } from '../../i18n';
import { EMPTY_ACTIVE_STATE, sameActiveState, type ActiveState } from './editor/activeState';
import { DocumentEditorCore, type CoreCallbacks } from './editor/core';
import { useEditorZoom, useSystemFonts, useViewPreferences } from './editor/useEditorSettings';
import { useWindowHooks } from './editor/useWindowHooks';
import type { FormulaEditRequest } from './nodeViews';
import { blockStarts, footnotesByPage, sameFootnotes, type FootnoteData } from './paper/footnotes';
import { layoutFromPageSetup, pageMetrics, pageSizePx, type PageRect } from './paper/geometry';
import { footnoteActions } from './paper/footnoteActions';
import { PageContainer } from './paper/PageContainer';
import { useReview } from './review/useReview';
import { useRepaginate } from './paper/useRepaginate';
import { FormulaEditorPlaceholder } from './placeholders/FormulaEditorPlaceholder';
import { ContextMenu } from './ribbon/ContextMenu';
import { Ribbon } from './ribbon/Ribbon';
import { selectTextBoxAt } from './ribbon/textBox';
import type { PanelName, RibbonTab } from './ribbon/constants';
import type { DocumentEditorProps } from './props';
import { TableToolsBar } from './tables/TableToolsBar';

export type { DocumentEditorProps } from './props';

/** The operations other parts of the editor (and tests) use. */
export interface DocumentEditorHandle {
  readonly view: EditorView | null;
  emitDoc(pageNumber?: unknown): void;
  emitRecord(key: 'header' | 'footer' | 'protect', value: unknown): void;
  exec(name: string, arg?: string): void;
  setParaAttr(name: string, value: unknown, refocus?: boolean): void;
  updateActiveState(state?: EditorState): void;
}

interface MenuState {
  x: number;
  y: number;
  textBox: HTMLElement | null;
}

export const DocumentEditor = forwardRef<DocumentEditorHandle, DocumentEditorProps>(function DocumentEditor(props, ref) {
  const { t } = useI18n();
  const hostRef = useRef<HTMLDivElement | null>(null);
  const coreRef = useRef<DocumentEditorCore | null>(null);
  const { prefs, setFlag, setBgColor } = useViewPreferences();
  const [zoom, setZoom] = useEditorZoom(props.zoom, props.onZoomChange);
  const [tab, setTab] = useState<RibbonTab>('home');
  const [panel, setPanel] = useState<PanelName | null>(null);
  const [watermark, setWatermark] = useState('');
  const systemFonts = useSystemFonts();
  const [active, setActive] = useState<ActiveState>(EMPTY_ACTIVE_STATE);
  const [pages, setPages] = useState<{ rects: PageRect[]; bottom: number }>({ rects: [], bottom: 0 });
  const [pageCount, setPageCount] = useState(0);
  // The page of every top-level block, read synchronously by contents and footnotes.
  const blockPages = useRef<number[]>([]);
  const [reportedPages, setReportedPages] = useState<number[] | null>(null);
  const [footnotes, setFootnotes] = useState<FootnoteData[]>([]);
  // The white space between pages, hidden by a double-click between sheets; never saved.
  const [whiteSpaceHidden, setWhiteSpaceHidden] = useState(false);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [formula, setFormula] = useState<FormulaEditRequest | null>(null);
  const focused = useRef(false);

  const pageSetup = props.document?.pageSetup;
  const layout = useMemo(() => layoutFromPageSetup(pageSetup), [pageSetup]);
  const size = pageSizePx(layout);
  const metrics = useRef(pageMetrics(layout, zoom, whiteSpaceHidden));
  metrics.current = pageMetrics(layout, zoom, whiteSpaceHidden);

  const review = useReview({ core: coreRef, props, t, layoutKey: [zoom, pages.rects, whiteSpaceHidden, layout.margins] });

  // Closures handed to the core read the current props through this record.
  const callbacks = useRef<CoreCallbacks>({ getMetrics: () => metrics.current });
  callbacks.current = {
    onChange: props.onChange,
    onActiveState: (next) => setActive((prev) => (sameActiveState(prev, next) ? prev : next)),
    onPageCount: setPageCount,
    onBlockPages: (p) => {
      blockPages.current = p;
      setReportedPages(p);
    },
    onReviewLists: (lists) => {
      setFootnotes((prev) => (sameFootnotes(prev, lists.footnotes) ? prev : lists.footnotes));
      review.onLists(lists);
    },
    ...review.coreCallbacks,
    onCommentClick: review.onCommentClick,
    onFocusChange: (f) => {
      focused.current = f;
    },
    onContextMenu: (x, y, textBox) => setMenu({ x, y, textBox }),
    onFormulaEdit: setFormula,
    onClipboardFailed: () => props.onToast?.(t('doc.clipboardFailed')),
    commandDeps: { t, toast: (m) => props.onToast?.(m) },
    onPages: (rects, bottom) => setPages({ rects, bottom }),
    getMetrics: () => metrics.current,
  };

  useLayoutEffect(() => {
    const core = new DocumentEditorCore(hostRef.current!, props.document, () => callbacks.current);
    coreRef.current = core;
    return () => {
      core.destroy();
      if (coreRef.current === core) coreRef.current = null;
    };
    // Built once per tab: a new document reaches the core through setDocument.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useLayoutEffect(() => {
    coreRef.current?.setDocument(props.document);
  }, [props.document]);

  useImperativeHandle(
    ref,
    (): DocumentEditorHandle => ({
      get view() {
        return coreRef.current?.view ?? null;
      },
      emitDoc: (pn) => coreRef.current?.emitDoc(pn),
      emitRecord: (key, value) => coreRef.current?.emitRecord(key, value),
      exec: (name, arg) => coreRef.current?.exec(name, arg),
      setParaAttr: (name, value, refocus) => coreRef.current?.setParaAttr(name, value, refocus),
      updateActiveState: (state) => coreRef.current?.updateActiveState(state),
    }),
    [],
  );

  useRepaginate(coreRef, [zoom, layout, whiteSpaceHidden]);

  useWindowHooks({
    core: coreRef,
    focused,
    open: { contextMenu: !!menu, panels: !!formula || !!panel, findBar: false },
    close: (layer) => {
      if (layer === 'contextMenu') setMenu(null);
      else if (layer === 'panels') {
        setFormula(null);
        setPanel(null);
      }
    },
    setActive,
  });

  const core = coreRef.current;
  const pageNumber = core ? core.pageNumber : props.document?.pageNumber;
  const hostClass = ['qm-doc-host', prefs.eyeCare && 'eye-care-mode', prefs.showMarks && 'show-marks', prefs.showGridlines && 'show-gridlines']
    .filter(Boolean)
    .join(' ');
  const { margins } = layout;
  const notesByPage = useMemo(() => {
    const view = core?.view;
    if (!reportedPages || !view) return null;
    return footnotesByPage(footnotes, blockStarts(view.state.doc), reportedPages);
    // The tree is read when the notes or the pages change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [footnotes, reportedPages]);
  // Every command refocuses the editor and closes the context menu.
  const exec = (name: string, arg?: string) => {
    setMenu(null);
    coreRef.current?.exec(name, arg);
  };

  return (
    <div className="relative flex h-full min-h-0 flex-col" data-testid="document-editor" data-page-count={pageCount}>
      {/* The find bar goes here, above the ribbon. */}
      <Ribbon
        active={active}
        systemFonts={systemFonts}
        getView={() => coreRef.current?.view ?? null}
        painter={core?.painter ?? null}
        exec={exec}
        panel={panel}
        setPanel={setPanel}
        tab={tab}
        setTab={setTab}
        prefs={prefs}
        setFlag={setFlag}
        setBgColor={setBgColor}
        zoom={zoom}
        setZoom={setZoom}
        watermark={watermark}
        setWatermark={setWatermark}
        contentWidth={size.width - margins.left - margins.right}
        toast={(m) => props.onToast?.(m)}
        onSpellCheck={
          props.onManualSpellCheck && (() => props.onManualSpellCheck?.(coreRef.current?.view.state.doc.textContent ?? ''))
        }
        spellChecking={props.spellChecking}
        review={{
          ...review.ribbon,
          groups: () => review.ribbon.groups(() => void callbacks.current.onOpenFind?.()),
        }}
      />
      {/* The navigation pane goes here; below it the editing area, which holds the table tools bar and the comments pane beside the pages. */}
      <div className={`relative flex min-h-0 flex-1 flex-col${prefs.showMarks ? ' show-edit-marks' : ''}`}>
        {active.inTable && (
          <TableToolsBar
            getView={() => coreRef.current?.view ?? null}
            cellVAlign={active.cellVAlign}
            contentWidth={size.width - margins.left - margins.right}
          />
        )}
        {/* While comparing, the editor takes the left half and the other file the right. */}
        <div className="flex min-h-0 flex-1">
        <div className="flex min-h-0 min-w-0 flex-1 flex-col" style={review.comparing ? { borderRight: '2px solid var(--color-border)' } : undefined}>
        <PageContainer
          pageWidth={size.width}
          pageHeight={size.height}
          margins={margins}
          contentPerPage={metrics.current.pageContentPerPage}
          zoom={zoom}
          rects={pages.rects}
          contentBottom={pages.bottom}
          bgColor={prefs.bgColor}
          showGridlines={prefs.showGridlines}
          showMarks={prefs.showMarks}
          footer={props.document?.footer}
          pageNumber={pageNumber}
          footerTitle={t('doc.footerTitle')}
          collapsed={whiteSpaceHidden}
          onCollapsedChange={setWhiteSpaceHidden}
          footnotes={footnotes}
          footnotesByPage={notesByPage}
          footnoteActions={{ ...footnoteActions(() => coreRef.current?.view ?? null), edit: review.editFootnote }}
          footnoteTitle={t('doc.prompt.footnote') === 'doc.prompt.footnote' ? '双击编辑脚注' : t('doc.prompt.footnote')}
          getView={() => coreRef.current?.view ?? null}
          hostRef={hostRef}
          layoutKey={props.document}
          scrollRef={review.scrollRef}
          overlay={review.overlay}
          aside={review.aside}
        >
          {/* Ruler, header row and line numbers come before the host, always rendered and only shown or hidden. */}
          <div
            ref={hostRef}
            className={hostClass}
            style={{ padding: `${margins.top}px ${margins.right}px ${margins.bottom}px ${margins.left}px` }}
            data-testid="document-host"
          />
        </PageContainer>
        </div>
        {review.comparePane}
        </div>
        {watermark && (
          <div className="qm-doc-watermark" data-testid="doc-watermark">
            {watermark}
          </div>
        )}
        {/* While a panel is open, a press anywhere over the editing area closes it. */}
        {panel && (
          <div className="absolute inset-0 z-40" data-testid="doc-panel-layer" onMouseDown={(e) => e.preventDefault()} onClick={() => setPanel(null)} />
        )}
      </div>
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          hasSelection={!!core && !core.view.state.selection.empty && !(core.view.state.selection instanceof NodeSelection)}
          exec={exec}
          onClose={() => setMenu(null)}
          onInsertTable={() => {
            setTab('insert');
            setPanel(null);
            coreRef.current?.view.focus();
          }}
          onEditStyle={
            menu.textBox
              ? () => {
                  const view = coreRef.current?.view;
                  if (view && menu.textBox) selectTextBoxAt(view, menu.textBox);
                }
              : undefined
          }
        />
      )}
      {formula && (
        <FormulaEditorPlaceholder
          request={formula}
          onClose={() => {
            setFormula(null);
            coreRef.current?.view.focus();
          }}
          onApply={(req, latex) => {
            coreRef.current?.replaceFormula(req.pos, latex);
            setFormula(null);
          }}
        />
      )}
      {review.layer}
    </div>
  );
});

export default DocumentEditor;
