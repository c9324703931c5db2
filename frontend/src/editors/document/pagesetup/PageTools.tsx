// The page-level tools around the editing core: the ribbon's page setup,
// header/footer, page-number and contents controls, the header drawn over the
// first page, the ruler, line numbers, the navigation pane and the print
// preview. Settings travel only inside emitted documents.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { Node as PMNode } from 'prosemirror-model';
import type { EditorView } from 'prosemirror-view';
import { PrintDialog, type PrintSettings } from '../../../components/PrintDialog';
import { paperMm } from '../../../components/printSettings';
import { useI18n } from '../../../i18n';
import { safeColor, safeFontName } from '../cssValues';
import { defaultPrompt } from '../commands/exec';
import type { PageLayout } from '../paper/geometry';
import { RibbonButton, RibbonPopup } from '../ribbon/parts';
import { HeaderFooterDialog, PageNumberDialog } from './dialogs';
import { LiveNavPane } from './NavPane';
import { useTree, type TreeStore } from '../editor/treeStore';
import type { HeaderFooterContent, PageNumberConfig } from './pageNumber';
import { previewClone, previewScale } from './preview';
import { Ruler } from './Ruler';
import type { RulerIndents } from './ruler';
import { changePageSetup, columnsFromAnswer, MARGINS_PREFILL, marginsFromAnswer, PAPER_NAMES, type PageSetupChange } from './setup';
import { ensureHeadingIds, headingTarget, manualTocNodes, selectionAt, tocTransaction, updateTocPageNumbers } from './toc';

export interface PageToolsOptions {
  getView: () => EditorView | null;
  document: unknown;
  layout: PageLayout;
  pageWidth: number;
  pageNumber: unknown;
  emitRecord: (key: 'header' | 'footer' | 'pageSetup', value: unknown) => void;
  emitPageNumber: (config: PageNumberConfig) => void;
  /** Calls `fn` after every pagination report; returns the function that stops it. */
  onPageReport: (fn: () => void) => () => void;
  /** The reported page of every top-level block, empty before the first report. */
  blockPages: { current: number[] };
  /** The document `blockPages` were measured on. */
  pagesDoc: { current: PMNode | null };
  showRuler: boolean;
  showNav: boolean;
  /** The editor's tree, which the navigation pane and the line numbers follow. */
  tree: TreeStore;
  prompt?: (message: string, initial?: string) => string | null;
  alert?: (message: string) => void;
}

export interface PageTools {
  ribbon: { pageSetup: ReactNode; headerFooter: ReactNode; toc: ReactNode; printPreview: ReactNode };
  /** Inside the page container, before the editing host. */
  beforeHost: ReactNode;
  /** Beside the pages. */
  overlays: ReactNode;
  openFooter: () => void;
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec | null => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : null);
const textOf = (v: unknown) => {
  const r = rec(v);
  return r && typeof r.text === 'string' ? r.text : '';
};

const ORIENTATIONS = ['portrait', 'landscape'] as const;

function Menu({ id, icon, label, items, active, onPick }: { id: string; icon: ReactNode; label: string; items: { value: string; label: string }[]; active: string; onPick: (v: string) => void }) {
  const [open, setOpen] = useState(false);
  return (
    <span className="relative">
      <RibbonButton icon={icon} label={label} testId={`doc-btn-${id}`} active={open} onClick={() => setOpen(!open)} />
      {open && (
        <RibbonPopup className="flex flex-col p-1" testId={`doc-menu-${id}`}>
          {items.map((it) => (
            <button key={it.value} type="button" className={`qm-doc-menu-item${it.value === active ? ' active' : ''}`} data-testid={`doc-${id}-${it.value}`} onMouseDown={(e) => e.preventDefault()}
              onClick={() => {
                setOpen(false);
                onPick(it.value);
              }}>
              {it.label}
            </button>
          ))}
        </RibbonPopup>
      )}
    </span>
  );
}

/** One number per top-level block, drawn again when the count changes. */
function LineNumbers({ tree, top, left }: { tree: TreeStore; top: number; left: number }) {
  const count = useTree(tree)?.childCount ?? 1;
  return (
    <div data-testid="doc-line-numbers" style={{ position: 'absolute', top, left, width: 40, textAlign: 'right', fontSize: 11, lineHeight: 1.8, color: 'var(--color-text-muted)', userSelect: 'none', pointerEvents: 'none', zIndex: 3 }}>
      {Array.from({ length: Math.max(1, count) }, (_, i) => (
        <div key={i}>{i + 1}</div>
      ))}
    </div>
  );
}

/** The current paragraph's indents, in em. */
function indentsOf(view: EditorView | null): RulerIndents {
  const node = view?.state.selection.$from.parent;
  const n = (k: string) => {
    const v = Number(node?.attrs[k]);
    return Number.isFinite(v) ? v : 0;
  };
  return { indentLeft: n('indentLeft'), indentRight: n('indentRight'), firstLine: n('firstLine'), hanging: n('hanging') };
}

export function usePageTools(o: PageToolsOptions): PageTools {
  const { t } = useI18n();
  const [dialog, setDialog] = useState<'header' | 'footer' | 'pageNumber' | null>(null);
  const [printOpen, setPrintOpen] = useState(false);
  const [lineNumbers, setLineNumbers] = useState(false);
  const prompt = o.prompt ?? defaultPrompt;
  const alert = o.alert ?? ((m: string) => window.alert(m));
  const doc = rec(o.document);
  const header = doc?.header;
  const footer = doc?.footer;
  const pn = rec(o.pageNumber);
  const { margins } = o.layout;
  const latest = useRef(o);
  latest.current = o;

  const focus = () => latest.current.getView()?.focus();
  const changeSetup = (change: PageSetupChange) => {
    const l = latest.current.layout;
    const shown = { paper: l.paper, orientation: l.orientation, margins: l.margins, cols: l.cols };
    latest.current.emitRecord('pageSetup', changePageSetup(rec(latest.current.document)?.pageSetup, shown, change));
    focus();
  };

  // Contents page numbers follow pagination, 60 ms after its latest report.
  const { onPageReport } = o;
  useEffect(() => {
    let id = 0;
    const off = onPageReport(() => {
      window.clearTimeout(id);
      id = window.setTimeout(() => {
        const view = latest.current.getView();
        if (!view || view.isDestroyed) return;
        const tr = updateTocPageNumbers(view.state, latest.current.blockPages.current, latest.current.pagesDoc.current);
        if (tr) view.dispatch(tr.setMeta('addToHistory', false));
      }, 60);
    });
    return () => {
      off();
      window.clearTimeout(id);
    };
  }, [onPageReport]);

  const refreshSoon = () => {
    const run = () => {
      const view = latest.current.getView();
      if (!view || view.isDestroyed) return;
      const tr = updateTocPageNumbers(view.state, latest.current.blockPages.current, latest.current.pagesDoc.current);
      if (tr) view.dispatch(tr.setMeta('addToHistory', false));
    };
    requestAnimationFrame(run);
    window.setTimeout(run, 120);
    window.setTimeout(run, 400);
  };

  const generateTOC = () => {
    const view = latest.current.getView();
    if (!view) return;
    const ids = ensureHeadingIds(view.state);
    if (ids) view.dispatch(ids);
    const pages = latest.current.blockPages.current;
    const tr = tocTransaction(view.state, pages.length ? pages : null, t('doc.tocTitle'));
    if (!tr) {
      alert(t('doc.noHeadingsForToc'));
      return;
    }
    view.dispatch(tr);
    view.focus();
    refreshSoon();
  };

  const manualToc = () => {
    const view = latest.current.getView();
    if (!view) return;
    const answer = prompt(t('doc.prompt.tocEntry'), '');
    const nodes = answer ? manualTocNodes(view.state.schema, answer, t('doc.tocTitle')) : [];
    if (nodes.length) view.dispatch(view.state.tr.insert(view.state.selection.from, nodes));
    view.focus();
  };

  const saveHF = (kind: 'header' | 'footer', content: HeaderFooterContent) => {
    setDialog(null);
    latest.current.emitRecord(kind, content.text ? content : undefined);
    focus();
  };

  const ribbon = {
    pageSetup: (
      <>
        <Menu id="paperSize" icon="📄" label={o.layout.customMm ? `${Math.round(o.layout.customMm[0])}×${Math.round(o.layout.customMm[1])}` : o.layout.paper}
          items={PAPER_NAMES.map((n) => ({ value: n, label: n }))} active={o.layout.customMm ? '' : o.layout.paper}
          onPick={(v) => changeSetup({ paper: v as PageLayout['paper'] })} />
        <Menu id="orientation" icon="⟲" label={t(o.layout.orientation === 'landscape' ? 'doc.landscape' : 'doc.portrait')}
          items={ORIENTATIONS.map((v) => ({ value: v, label: t(`doc.${v}`) }))} active={o.layout.orientation}
          onPick={(v) => changeSetup({ orientation: v as PageLayout['orientation'] })} />
        <RibbonButton icon="⊡" label={t('doc.margins')} title={t('doc.marginsTitle')} testId="doc-btn-margins"
          onClick={() => {
            const m = marginsFromAnswer(prompt(`${t('doc.marginsPrompt')} (top,bottom,left,right cm)`, MARGINS_PREFILL));
            if (m) changeSetup({ margins: m });
            else focus();
          }} />
        <RibbonButton icon="⫼" label={t('doc.columns')} title={t('doc.columnsTitle')} testId="doc-btn-columns"
          onClick={() => {
            const n = columnsFromAnswer(prompt(t('doc.columnsPrompt'), '2'));
            if (n) changeSetup({ cols: n });
            else focus();
          }} />
        <RibbonButton icon="#" label={t('doc.lineNumber')} title={t('doc.lineNumberTitle')} testId="doc-btn-lineNumbers" active={lineNumbers} onClick={() => setLineNumbers(!lineNumbers)} />
      </>
    ),
    headerFooter: (
      <>
        <RibbonButton icon="▔" label={t('doc.header')} title={t('doc.headerTitle')} testId="doc-btn-header" active={!!textOf(header)} onClick={() => setDialog('header')} />
        <RibbonButton icon="▁" label={t('doc.footer')} title={t('doc.footerTitle')} testId="doc-btn-footer" active={!!textOf(footer)} onClick={() => setDialog('footer')} />
        <RibbonButton icon="#" label={t('doc.pageNum')} title={t('doc.pageNumTitle')} testId="doc-btn-pageNum" active={!!pn?.enabled} onClick={() => setDialog('pageNumber')} />
      </>
    ),
    toc: (
      <>
        <RibbonButton icon="☰" label={t('doc.autoToc')} title={t('doc.autoTocTitle')} testId="doc-btn-autoToc" onClick={generateTOC} />
        <RibbonButton icon="⟳" label={t('doc.updateToc')} title={t('doc.updateTocTitle')} testId="doc-btn-updateToc" onClick={generateTOC} />
        <RibbonButton icon="✎" label={t('doc.manualToc')} title={t('doc.manualTocTitle')} testId="doc-btn-manualToc" onClick={manualToc} />
      </>
    ),
    printPreview: <RibbonButton icon="🖨" label={t('doc.printPreview')} testId="doc-btn-printPreview" onClick={() => setPrintOpen(true)} />,
  };

  const headerText = textOf(header);
  const h = rec(header) ?? {};
  const size = typeof h.fontSize === 'number' && h.fontSize > 0 ? Math.max(9, Math.round(h.fontSize * 1.333)) : 12;

  const beforeHost = (
    <>
      {o.showRuler && (
        <Ruler width={o.pageWidth} marginLeft={margins.left} marginRight={margins.right} readIndents={() => indentsOf(latest.current.getView())}
          onChange={(change) => {
            const v = latest.current.getView();
            if (!v) return;
            let tr = v.state.tr;
            const { from, to } = v.state.selection;
            v.state.doc.nodesBetween(from, to, (node, pos) => {
              if (node.type.name !== 'paragraph' && node.type.name !== 'heading') return true;
              tr = tr.setNodeMarkup(pos, undefined, { ...node.attrs, ...change });
              return false;
            });
            if (tr.docChanged) v.dispatch(tr);
          }} />
      )}
      <div style={{ position: 'relative', height: 0 }}>
        <div
          className="qm-page-header"
          data-testid="doc-page-header"
          title={t('doc.headerTitle')}
          onMouseDown={(e) => {
            // A press on the header is no press on blank paper.
            e.preventDefault();
            e.stopPropagation();
          }}
          onClick={() => setDialog('header')}
          style={{
            display: headerText ? 'block' : 'none',
            position: 'absolute',
            zIndex: 3,
            top: 0,
            left: 0,
            right: 0,
            padding: `${Math.round(margins.top * 0.3)}px ${margins.right}px ${Math.round(margins.top * 0.3)}px ${margins.left}px`,
            fontSize: size,
            fontFamily: safeFontName(h.fontFamily) ?? undefined,
            fontWeight: h.bold ? 700 : 400,
            fontStyle: h.italic ? 'italic' : 'normal',
            color: safeColor(typeof h.color === 'string' ? `#${h.color}` : undefined) ?? 'var(--color-text-muted)',
            textAlign: h.align === 'left' || h.align === 'right' ? h.align : 'center',
            cursor: 'pointer',
          }}
        >
          <div style={{ borderBottom: '1px solid var(--color-border)', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>{headerText}</div>
        </div>
        {lineNumbers && <LineNumbers tree={o.tree} top={margins.top} left={Math.max(0, margins.left - 44)} />}
      </div>
    </>
  );

  const renderPreview = (s: PrintSettings): ReactNode => {
    const content = latest.current.getView()?.dom as HTMLElement | undefined;
    if (!content) return <div>{t('print.previewEmpty')}</div>;
    const clone = previewClone(content);
    const scale = previewScale(paperMm(s).width, s.margins, o.pageWidth);
    return (
      <div style={{ width: o.pageWidth * scale, overflow: 'hidden' }}>
        <div
          className={`ProseMirror pm-nocaret ${clone.className}`.trim()}
          data-testid="doc-print-preview"
          style={{ width: o.pageWidth, transform: `scale(${scale})`, transformOrigin: 'top left' }}
          dangerouslySetInnerHTML={{ __html: clone.innerHTML }}
        />
      </div>
    );
  };

  const overlays = (
    <>
      {o.showNav && (
        <LiveNavPane
          tree={o.tree}
          onJump={(pos) => {
            const v = latest.current.getView();
            if (!v) return;
            v.dispatch(v.state.tr.setSelection(selectionAt(v.state, Math.min(pos + 1, v.state.doc.content.size))).scrollIntoView());
            v.focus();
          }}
        />
      )}
      {(dialog === 'header' || dialog === 'footer') && (
        <HeaderFooterDialog kind={dialog} content={dialog === 'header' ? header : footer} onClose={() => setDialog(null)} onSave={(c) => saveHF(dialog, c)} />
      )}
      {dialog === 'pageNumber' && (
        <PageNumberDialog
          config={o.pageNumber}
          onClose={() => setDialog(null)}
          onSave={(c) => {
            setDialog(null);
            latest.current.emitPageNumber(c);
            focus();
          }}
        />
      )}
      <PrintDialog open={printOpen} onClose={() => setPrintOpen(false)} editorType="word" printSelector=".ProseMirror" renderPreview={renderPreview} />
    </>
  );

  return { ribbon, beforeHost, overlays, openFooter: () => setDialog('footer') };
}
