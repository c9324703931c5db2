// The document editor of one tab: the editing core mounted once on a host
// element that React never gives children, the page view around it, and the
// stand-ins (ribbon, context menu, formula editor) in their places.
import 'prosemirror-view/style/prosemirror.css';
import 'prosemirror-tables/style/tables.css';
import './schema/schema.css';
import './editor.css';
import { forwardRef, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { NodeSelection, type EditorState } from 'prosemirror-state';
import type { ResolvedPos } from 'prosemirror-model';
import { CellSelection } from 'prosemirror-tables';
import type { EditorView } from 'prosemirror-view';
import { useI18n } from '../../i18n';
import { EMPTY_ACTIVE_STATE, type ActiveState } from './editor/activeState';
import { DocumentEditorCore, type CoreCallbacks } from './editor/core';
import { useEditorZoom, useSystemFonts, useViewPreferences } from './editor/useEditorSettings';
import { escapeTarget, fallbackCommand } from './editor/windowKeys';
import type { FormulaEditRequest } from './nodeViews';
import { layoutFromPageSetup, pageMetrics, pageSizePx, type PageRect } from './paper/geometry';
import { PageContainer } from './paper/PageContainer';
import { ContextMenu } from './placeholders/ContextMenu';
import { FormulaEditorPlaceholder } from './placeholders/FormulaEditorPlaceholder';
import { RibbonPlaceholder } from './placeholders/RibbonPlaceholder';
import type { DocumentEditorProps } from './props';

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

const inTableAt = ($pos: ResolvedPos) => {
  for (let d = $pos.depth; d > 0; d--) if ($pos.node(d).type.spec.tableRole === 'table') return true;
  return false;
};

interface MenuState {
  x: number;
  y: number;
  textBox: HTMLElement | null;
}

export const DocumentEditor = forwardRef<DocumentEditorHandle, DocumentEditorProps>(function DocumentEditor(props, ref) {
  const { t } = useI18n();
  const hostRef = useRef<HTMLDivElement | null>(null);
  const coreRef = useRef<DocumentEditorCore | null>(null);
  const { prefs } = useViewPreferences();
  const [zoom] = useEditorZoom(props.zoom, props.onZoomChange);
  const systemFonts = useSystemFonts();
  const [active, setActive] = useState<ActiveState>(EMPTY_ACTIVE_STATE);
  const [pages, setPages] = useState<{ rects: PageRect[]; bottom: number }>({ rects: [], bottom: 0 });
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [formula, setFormula] = useState<FormulaEditRequest | null>(null);
  const focused = useRef(false);

  const pageSetup = props.document?.pageSetup;
  const layout = useMemo(() => layoutFromPageSetup(pageSetup), [pageSetup]);
  const size = pageSizePx(layout);
  const metrics = useRef(pageMetrics(layout, zoom));
  metrics.current = pageMetrics(layout, zoom);

  // Closures handed to the core read the current props through this record.
  const callbacks = useRef<CoreCallbacks>({ getMetrics: () => metrics.current });
  callbacks.current = {
    onChange: props.onChange,
    onActiveState: setActive,
    onFocusChange: (f) => {
      focused.current = f;
    },
    onContextMenu: (x, y, textBox) => setMenu({ x, y, textBox }),
    onFormulaEdit: setFormula,
    onClipboardFailed: () => props.onToast?.(t('doc.clipboardFailed')),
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

  // A new zoom or page geometry lays the pages out again.
  useEffect(() => {
    const frames: number[] = [];
    frames.push(
      requestAnimationFrame(() => {
        const view = coreRef.current?.view;
        if (!view || view.isDestroyed) return;
        view.dispatch(view.state.tr.setMeta('forcePaginate', true).setMeta('addToHistory', false));
        window.__pgRecompute?.();
        frames.push(requestAnimationFrame(() => frames.push(requestAnimationFrame(() => window.__pgRecompute?.()))));
      }),
    );
    return () => frames.forEach(cancelAnimationFrame);
  }, [zoom, layout]);

  const menuOpen = useRef(false);
  menuOpen.current = !!menu;
  const panelOpen = useRef(false);
  panelOpen.current = !!formula;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        const target = escapeTarget({ contextMenu: menuOpen.current, panels: panelOpen.current, findBar: false });
        if (target === 'contextMenu') setMenu(null);
        else if (target === 'panels') setFormula(null);
        return;
      }
      const cmd = fallbackCommand(e, focused.current);
      if (!cmd || !coreRef.current) return;
      e.preventDefault();
      coreRef.current.exec(cmd);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // "In table" follows the web view's selection when it moves without a transaction.
  useEffect(() => {
    const onSelection = () => {
      const core = coreRef.current;
      if (!core || core.view.isDestroyed) return;
      const sel = window.getSelection();
      const anchor = sel?.anchorNode ?? null;
      const inside = !!anchor && core.view.dom.contains(anchor);
      let inTable: boolean;
      if (!inside) {
        const own = core.view.state.selection;
        if (own instanceof CellSelection || inTableAt(own.$from)) return;
        inTable = false;
      } else {
        const el = anchor instanceof Element ? anchor : anchor.parentElement;
        inTable = !!el?.closest('table');
      }
      setActive((a) => (a.inTable === inTable ? a : { ...a, inTable }));
    };
    document.addEventListener('selectionchange', onSelection);
    return () => document.removeEventListener('selectionchange', onSelection);
  }, []);

  const core = coreRef.current;
  const pageNumber = core ? core.pageNumber : props.document?.pageNumber;
  const hostClass = ['qm-doc-host', prefs.eyeCare && 'eye-care-mode', prefs.showMarks && 'show-marks', prefs.showGridlines && 'show-gridlines']
    .filter(Boolean)
    .join(' ');
  const { margins } = layout;

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="document-editor">
      <RibbonPlaceholder
        active={active}
        systemFonts={systemFonts}
        exec={(name, arg) => coreRef.current?.exec(name, arg)}
        onSpellCheck={
          props.onManualSpellCheck && (() => props.onManualSpellCheck?.(coreRef.current?.view.state.doc.textContent ?? ''))
        }
        spellChecking={props.spellChecking}
      />
      <div className={`relative flex min-h-0 flex-1 flex-col${prefs.showMarks ? ' show-edit-marks' : ''}`}>
        <PageContainer
          pageWidth={size.width}
          pageHeight={size.height}
          margins={margins}
          zoom={zoom}
          rects={pages.rects}
          contentBottom={pages.bottom}
          bgColor={prefs.bgColor}
          showGridlines={prefs.showGridlines}
          showMarks={prefs.showMarks}
          footer={props.document?.footer}
          pageNumber={pageNumber}
          footerTitle={t('doc.footerTitle')}
          hostRef={hostRef}
          layoutKey={props.document}
        >
          <div
            ref={hostRef}
            className={hostClass}
            style={{ padding: `${margins.top}px ${margins.right}px ${margins.bottom}px ${margins.left}px` }}
            data-testid="document-host"
          />
        </PageContainer>
      </div>
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          hasSelection={!!core && !core.view.state.selection.empty && !(core.view.state.selection instanceof NodeSelection)}
          exec={(name) => coreRef.current?.exec(name)}
          onClose={() => setMenu(null)}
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
            const view = coreRef.current?.view;
            const node = view?.state.doc.nodeAt(req.pos);
            if (view && node?.type.name === 'math') view.dispatch(view.state.tr.setNodeMarkup(req.pos, undefined, { ...node.attrs, latex }));
            setFormula(null);
            view?.focus();
          }}
        />
      )}
    </div>
  );
});

export default DocumentEditor;
