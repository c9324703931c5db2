// The document editor of one tab: the editing core mounted once on a host
// element that React never gives children, the page view around it, and the
// ribbon, the context menu and the formula editor's stand-in in their places.
import 'prosemirror-view/style/prosemirror.css';
import 'prosemirror-tables/style/tables.css';
import './schema/schema.css';
import './editor.css';
import './tables/tables.css';
import { forwardRef, memo, useCallback, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import type { Node as PMNode } from 'prosemirror-model';
import { NodeSelection, type EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { useI18n } from '../../i18n';
import { EMPTY_ACTIVE_STATE, sameActiveState, type ActiveState } from './editor/activeState';
import { DocumentEditorCore, type CoreCallbacks } from './editor/core';
import { useEditorZoom, useSystemFonts, useViewPreferences } from './editor/useEditorSettings';
import { useWindowHooks } from './editor/useWindowHooks';
import { TreeStore } from './editor/treeStore';
import type { FormulaEditRequest } from './nodeViews';
import { blockStarts, currentFootnote, footnotesByPage, referenceBlocks, sameShownFootnotes, type FootnoteData } from './paper/footnotes';
import { layoutFromPageSetup, pageMetrics, pageSizePx, type PageRect } from './paper/geometry';
import { footnoteActions } from './paper/footnoteActions';
import { PageContainer } from './paper/PageContainer';
import { windowStore } from './pagination/window';
import { useReview } from './review/useReview';
import { useRepaginate } from './paper/useRepaginate';
import { MathEditorModal } from './formula/MathEditorModal';
import { mathInsertTransaction } from './formula/insert';
import { usePageTools } from './pagesetup/PageTools';
import { RibbonButton } from './ribbon/parts';
import { TextBoxStylePanel } from './textbox/TextBoxStylePanel';
import { updateTextBox } from './textbox/update';
import { ContextMenu } from './ribbon/ContextMenu';
import { Ribbon } from './ribbon/Ribbon';
import { selectTextBoxAt } from './ribbon/textBox';
import type { PanelName, RibbonTab } from './ribbon/constants';
import type { DocumentEditorProps } from './props';
import type { Document } from '../../types/document';
import { DOCUMENT_RECORD_KEYS } from './conversion';
import { TableToolsBar } from './tables/TableToolsBar';
import { FindBar, type FindCounts } from './find/FindBar';
import { doSearch } from './find/search';
import { SpellFeed } from './spelling/marks';
import { allStyles } from './styles/format';
import { applyStyle, createStyleFromSelection, styleDefsOf, updateStyleEverywhere } from './styles/operations';
import { StyleGallery } from './styles/StyleGallery';

export type { DocumentEditorProps } from './props';

/** The operations other parts of the editor (and tests) use. */
export interface DocumentEditorHandle {
  readonly view: EditorView | null;
  emitDoc(pageNumber?: unknown): void;
  emitRecord(key: 'header' | 'footer' | 'protect' | 'styles' | 'pageSetup', value: unknown): void;
  exec(name: string, arg?: string): void;
  setParaAttr(name: string, value: unknown, refocus?: boolean): void;
  updateActiveState(state?: EditorState): void;
}

interface MenuState {
  x: number;
  y: number;
  textBox: HTMLElement | null;
}

/** Where a document the editor did not emit reaches it: the benchmarks time its pagination from here. */
const markHandOver = () => {
  try {
    performance.mark('qm-doc-handover');
  } catch {
    /* a page without user timing times nothing */
  }
};

/** The document-level records of two documents are the very same values. */
const sameRecords = (a: Document, b: Document) => DOCUMENT_RECORD_KEYS.every((k) => a[k] === b[k]);

/**
 * The editor as the shell mounts it. Every content change hands the shell a
 * new document, which it passes straight back; that echo changes nothing the
 * frame draws, so the frame is not drawn again for it. Callbacks reach the
 * frame through stable wrappers that call the latest ones given.
 */
export const DocumentEditor = forwardRef<DocumentEditorHandle, DocumentEditorProps>(function DocumentEditor(props, ref) {
  const coreRef = useRef<DocumentEditorCore | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const received = useRef(props.document);
  const shown = useRef(props.document);
  // Bumped for every document the frame must take, also one it showed before.
  const revision = useRef(0);
  const mounted = useRef(false);
  if (!mounted.current) {
    mounted.current = true;
    markHandOver();
  }
  if (props.document !== received.current) {
    received.current = props.document;
    const core = coreRef.current;
    if (!(core && props.document === core.lastEmitted && sameRecords(props.document, shown.current))) {
      if (props.document !== core?.lastEmitted) markHandOver();
      shown.current = props.document;
      revision.current++;
    }
  }
  const stable = useMemo(
    () => ({
      onChange: (d: Document) => latest.current.onChange?.(d),
      onManualSpellCheck: (text: string) => latest.current.onManualSpellCheck?.(text),
      onZoomChange: (z: number) => latest.current.onZoomChange?.(z),
      onToast: (m: string) => latest.current.onToast?.(m),
      onUnlockChange: (h: string) => latest.current.onUnlockChange?.(h),
    }),
    [],
  );
  const { spellErrors, spellChecking, zoom, backend, initialUnlockHash } = props;
  const has = [!!props.onChange, !!props.onManualSpellCheck, !!props.onZoomChange, !!props.onToast, !!props.onUnlockChange];
  const docRevision = revision.current;
  const frameProps = useMemo(
    (): DocumentEditorProps => ({
      document: shown.current,
      spellErrors,
      spellChecking,
      zoom,
      backend,
      initialUnlockHash,
      onChange: has[0] ? stable.onChange : undefined,
      onManualSpellCheck: has[1] ? stable.onManualSpellCheck : undefined,
      onZoomChange: has[2] ? stable.onZoomChange : undefined,
      onToast: has[3] ? stable.onToast : undefined,
      onUnlockChange: has[4] ? stable.onUnlockChange : undefined,
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [docRevision, spellErrors, spellChecking, zoom, backend, initialUnlockHash, stable, ...has],
  );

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

  return <EditorFrame props={frameProps} coreRef={coreRef} docRevision={docRevision} />;
});

interface FrameProps {
  props: DocumentEditorProps;
  coreRef: MutableRefObject<DocumentEditorCore | null>;
  /** Changes with every document the core must be given. */
  docRevision: number;
}

const EditorFrame = memo(function EditorFrame({ props, coreRef, docRevision }: FrameProps) {
  const { t } = useI18n();
  const hostRef = useRef<HTMLDivElement | null>(null);
  const { prefs, setFlag, setBgColor } = useViewPreferences();
  const [zoom, setZoom] = useEditorZoom(props.zoom, props.onZoomChange);
  const [tab, setTab] = useState<RibbonTab>('home');
  const [panel, setPanel] = useState<PanelName | null>(null);
  const [watermark, setWatermark] = useState('');
  const systemFonts = useSystemFonts();
  const [active, setActive] = useState<ActiveState>(EMPTY_ACTIVE_STATE);
  const [pages, setPages] = useState<{ rects: PageRect[]; bottom: number }>({ rects: [], bottom: 0 });
  const [pageCount, setPageCount] = useState(0);
  // The page of every top-level block, read synchronously by contents and
  // footnotes, and the document they were measured on.
  const blockPages = useRef<number[]>([]);
  const pagesDoc = useRef<PMNode | null>(null);
  // Told of every report (the contents refresh its page numbers). The editor
  // is drawn again only when a report moves a footnote to another page (and
  // at the first report): a break that moved draws nothing else of the frame.
  const pageReports = useRef(new Set<() => void>());
  const notePages = useRef<string | null>(null);
  const [notePagesVersion, setNotePagesVersion] = useState(0);
  const onPageReport = useCallback((fn: () => void) => {
    pageReports.current.add(fn);
    return () => {
      pageReports.current.delete(fn);
    };
  }, []);
  // The notes as drawn: kept while only their positions move (their blocks are kept beside them).
  const [footnotes, setFootnotes] = useState<FootnoteData[]>([]);
  const noteBlocks = useRef<number[]>([]);
  // The white space between pages, hidden by a double-click between sheets; never saved.
  const [whiteSpaceHidden, setWhiteSpaceHidden] = useState(false);
  const [menu, setMenu] = useState<MenuState | null>(null);
  // The formula editor's request; pos -1 for a new formula.
  const [formula, setFormula] = useState<FormulaEditRequest | null>(null);
  // The formatting state on which the text box panel was closed: any later
  // transaction that finds a text box selected shows the panel again. Derived
  // rather than reset by an effect on every new state, which would set state
  // in each commit and loop while React replays a pending selection update.
  const [textBoxClosedAt, setTextBoxClosedAt] = useState<ActiveState | null>(null);
  const focused = useRef(false);
  const [findOpen, setFindOpen] = useState(false);
  const [findCounts, setFindCounts] = useState<FindCounts>({ count: 0, active: -1 });
  const [galleryOpen, setGalleryOpen] = useState(false);
  // Style operations change the most recent document; this redraws the gallery after them.
  const [, setStyleTick] = useState(0);
  const spellFeed = useRef<SpellFeed | null>(null);
  spellFeed.current ??= new SpellFeed();
  const tree = useRef<TreeStore | null>(null);
  tree.current ??= new TreeStore();

  const pageSetup = props.document?.pageSetup;
  const layout = useMemo(() => layoutFromPageSetup(pageSetup), [pageSetup]);
  const size = pageSizePx(layout);
  const metrics = useRef(pageMetrics(layout, zoom, whiteSpaceHidden));
  metrics.current = pageMetrics(layout, zoom, whiteSpaceHidden);

  const review = useReview({
    core: coreRef,
    props,
    t,
    layoutKey: [zoom, pages.rects, whiteSpaceHidden, layout.margins],
    checkText: (d) => spellFeed.current!.handOver(d),
  });

  // Closures handed to the core read the current props through this record.
  const callbacks = useRef<CoreCallbacks>({ getMetrics: () => metrics.current });
  callbacks.current = {
    onChange: props.onChange,
    onActiveState: (next) => setActive((prev) => (sameActiveState(prev, next) ? prev : next)),
    onPageCount: setPageCount,
    onBlockPages: (p, doc) => {
      blockPages.current = p;
      pagesDoc.current = doc;
      for (const fn of [...pageReports.current]) fn();
      const state = coreRef.current?.view.state;
      const notes = coreRef.current?.lists.footnotes ?? [];
      const starts = state && notes.length ? (windowStore(state)?.blockStarts(state.doc) ?? blockStarts(state.doc)) : [];
      const sig = referenceBlocks(notes, starts).map((b) => (b < 0 ? -1 : (p[b] ?? 0))).join(',');
      if (sig !== notePages.current) {
        notePages.current = sig;
        setNotePagesVersion((v) => v + 1);
      }
    },
    onReviewLists: (lists) => {
      const state = coreRef.current?.view.state;
      // The window keeps the block starts of the tree it drew; a short document counts them here.
      const blocks = state && lists.footnotes.length ? referenceBlocks(lists.footnotes, windowStore(state)?.blockStarts(state.doc) ?? blockStarts(state.doc)) : [];
      setFootnotes((prev) => {
        if (sameShownFootnotes(prev, noteBlocks.current, lists.footnotes, blocks)) return prev;
        noteBlocks.current = blocks;
        return lists.footnotes;
      });
      review.onLists(lists);
    },
    ...review.coreCallbacks,
    onCommentClick: review.onCommentClick,
    onTreeChange: (doc) => tree.current!.set(doc),
    onFocusChange: (f) => {
      focused.current = f;
    },
    onContextMenu: (x, y, textBox) => setMenu({ x, y, textBox }),
    onFormulaEdit: setFormula,
    onOpenFind: () => {
      setFindOpen(true);
      return true;
    },
    onSearch: (count, active) => setFindCounts((p) => (p.count === count && p.active === active ? p : { count, active })),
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
    if (coreRef.current?.setDocument(props.document) === 'replaced') spellFeed.current?.reset();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.document, docRevision]);

  // The shell's spelling list reaches the marks only when it differs.
  useLayoutEffect(() => {
    spellFeed.current?.update(coreRef.current?.view, props.spellErrors);
  }, [props.spellErrors, props.document]);

  // By value: a new document with the same page geometry gets new plugin views, whose first pass reads everything anyway.
  const geometryKey = useMemo(() => JSON.stringify(layout), [layout]);
  useRepaginate(coreRef, [zoom, geometryKey, whiteSpaceHidden]);

  useWindowHooks({
    core: coreRef,
    focused,
    open: { contextMenu: !!menu, panels: !!formula || !!panel, findBar: findOpen },
    close: (layer) => {
      if (layer === 'contextMenu') setMenu(null);
      else if (layer === 'findBar') closeFind();
      else if (layer === 'panels') {
        setFormula(null);
        setPanel(null);
      }
    },
    setActive,
  });

  const core = coreRef.current;
  const pageNumber = core ? core.pageNumber : props.document?.pageNumber;
  const tools = usePageTools({
    getView: () => coreRef.current?.view ?? null,
    document: props.document,
    layout,
    pageWidth: size.width,
    pageNumber,
    emitRecord: (key, value) => coreRef.current?.emitRecord(key, value),
    emitPageNumber: (c) => coreRef.current?.emitDoc(c),
    onPageReport,
    blockPages,
    pagesDoc,
    showRuler: prefs.showRuler,
    showNav: prefs.showNav,
    tree: tree.current,
  });
  const openFormula = () => {
    const view = coreRef.current?.view;
    const sel = view?.state.selection;
    const node = sel instanceof NodeSelection && sel.node.type.name === 'math' ? sel.node : null;
    setPanel(null);
    setFormula(node && sel ? { latex: String(node.attrs.latex), inline: !!node.attrs.inline, fontSize: String(node.attrs.fontSize ?? ''), pos: sel.from } : { latex: '', inline: false, fontSize: '', pos: -1 });
  };
  const hostClass = ['qm-doc-host', prefs.eyeCare && 'eye-care-mode', prefs.showMarks && 'show-marks', prefs.showGridlines && 'show-gridlines']
    .filter(Boolean)
    .join(' ');
  const { margins } = layout;
  const notesByPage = useMemo(() => {
    const view = core?.view;
    if (!notePagesVersion || !view) return null;
    // The notes as the tree holds them now: the drawn list may hold positions from before.
    return footnotesByPage(core.lists.footnotes, blockStarts(view.state.doc), blockPages.current);
    // The tree is read when the notes or their pages change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [footnotes, notePagesVersion]);
  // One record for the life of the editor, so the notes' rows redraw only when the notes do.
  const editNote = useRef(review.editFootnote);
  editNote.current = review.editFootnote;
  const noteActions = useMemo(() => {
    const current = (n: FootnoteData) => currentFootnote(coreRef.current?.lists.footnotes ?? [], n);
    return {
      ...footnoteActions(() => coreRef.current?.view ?? null, current),
      edit: (n: FootnoteData) => {
        const now = current(n);
        if (now) editNote.current(now);
      },
    };
  }, [coreRef]);
  // Every command refocuses the editor and closes the context menu.
  const exec = (name: string, arg?: string) => {
    setMenu(null);
    coreRef.current?.exec(name, arg);
  };
  const getView = () => coreRef.current?.view ?? null;
  function closeFind() {
    const view = getView();
    if (view && !view.isDestroyed) doSearch(view, '');
    setFindOpen(false);
    view?.focus();
  }
  const toggleFind = () => (findOpen ? closeFind() : setFindOpen(true));
  const styleOp = (fn: (c: DocumentEditorCore) => void) => {
    const c = coreRef.current;
    if (c && !c.view.isDestroyed) fn(c);
    setStyleTick((n) => n + 1);
  };

  return (
    <div className="relative flex h-full min-h-0 flex-col" data-testid="document-editor" data-page-count={pageCount}>
      {findOpen && <FindBar getView={getView} counts={findCounts} onClose={closeFind} onToast={props.onToast} />}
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
          props.onManualSpellCheck &&
          (() => {
            const view = getView();
            if (view) props.onManualSpellCheck?.(spellFeed.current!.handOver(view.state.doc));
          })
        }
        spellChecking={props.spellChecking}
        onToggleFind={toggleFind}
        findOpen={findOpen}
        onOpenStyles={() => {
          setPanel(null);
          setGalleryOpen(true);
        }}
        slots={{
          ...tools.ribbon,
          formula: <RibbonButton icon="∑" label={t('doc.formula')} testId="doc-btn-formula" onClick={openFormula} />,
        }}
        review={{
          ...review.ribbon,
          groups: () => review.ribbon.groups(toggleFind),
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
          onFooterClick={tools.openFooter}
          collapsed={whiteSpaceHidden}
          onCollapsedChange={setWhiteSpaceHidden}
          footnotes={footnotes}
          footnotesByPage={notesByPage}
          footnoteActions={noteActions}
          footnoteTitle={t('doc.prompt.footnote') === 'doc.prompt.footnote' ? '双击编辑脚注' : t('doc.prompt.footnote')}
          getView={() => coreRef.current?.view ?? null}
          hostRef={hostRef}
          layoutKey={props.document}
          scrollRef={review.scrollRef}
          overlay={review.overlay}
          aside={review.aside}
        >
          {/* Ruler, header row and line numbers come before the host, always rendered and only shown or hidden. */}
          {tools.beforeHost}
          <div
            ref={hostRef}
            className={hostClass}
            style={{
              padding: `${margins.top}px ${margins.right}px ${margins.bottom}px ${margins.left}px`,
              ...(layout.cols > 1 ? { columnCount: layout.cols, columnGap: 32, columnRule: '1px solid var(--color-border)' } : {}),
            }}
            data-testid="document-host"
          />
        </PageContainer>
        {tools.overlays}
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
          onFind={() => {
            setMenu(null);
            setFindOpen(true);
          }}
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
      {galleryOpen && core && (
        <StyleGallery
          styles={allStyles(styleDefsOf(core))}
          onClose={() => setGalleryOpen(false)}
          onApply={(name) => {
            styleOp((c) => applyStyle(c, name));
            setGalleryOpen(false);
          }}
          onCreate={() =>
            styleOp((c) => {
              if (createStyleFromSelection(c, () => window.prompt(t('doc.newStyleName'), ''))) setGalleryOpen(false);
            })
          }
          onSave={(name, format) => styleOp((c) => updateStyleEverywhere(c, name, format))}
        />
      )}
      {formula && (
        <MathEditorModal
          initialLatex={formula.latex}
          initialInline={formula.inline}
          initialFontSize={formula.pos >= 0 ? '' : formula.fontSize}
          editPos={formula.pos >= 0 ? formula.pos : undefined}
          onClose={() => {
            setFormula(null);
            coreRef.current?.view.focus();
          }}
          onInsert={(latex, inline, fontSize) => {
            const view = coreRef.current?.view;
            if (view) {
              const tr = mathInsertTransaction(view.state, formula.pos >= 0 ? { pos: formula.pos, fontSize: formula.fontSize } : null, latex, inline, fontSize);
              if (tr) view.dispatch(tr);
              view.focus();
            }
            setFormula(null);
          }}
        />
      )}
      {active.textBox && textBoxClosedAt !== active && (
        <TextBoxStylePanel
          node={active.textBox.node}
          onClose={() => setTextBoxClosedAt(active)}
          onChange={(change) => {
            const view = coreRef.current?.view;
            const box = active.textBox;
            if (!view || !box) return;
            const tr = updateTextBox(view.state, box.pos, change);
            if (tr) view.dispatch(tr);
            view.focus();
          }}
        />
      )}
      {review.layer}
    </div>
  );
});

export default DocumentEditor;
