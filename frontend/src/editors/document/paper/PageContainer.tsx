// The page view around the editing host: the scroll area, the page container
// with its zoom wrapper, and the sheet layer drawn from the pagination
// engine's reports (sheets, footer lines, page numbers, footnotes, corner
// marks). A double-click between sheets hides or shows the white space
// between them; a press on blank paper puts the caret at the start or the end.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type MutableRefObject, type MouseEvent as ReactMouseEvent, type ReactNode, type RefObject } from 'react';
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import type { FootnoteData } from './footnotes';
import type { Margins, PageRect } from './geometry';
import { fillPageNumber, footerLineStyle, footerText, keepSameSheets, pageNumberStyle, showsPageNumber, visibleSheets } from './paperLayout';
import { useFarSheets } from './useFarSheets';

export interface FootnoteActions {
  copy?: (note: FootnoteData) => void;
  remove?: (note: FootnoteData) => void;
  edit?: (note: FootnoteData) => void;
}

export interface PageContainerProps {
  pageWidth: number;
  pageHeight: number;
  margins: Margins;
  /** Content height per page, px. */
  contentPerPage: number;
  zoom: number;
  rects: readonly PageRect[];
  contentBottom: number;
  bgColor: string;
  showGridlines: boolean;
  showMarks: boolean;
  footer: unknown;
  pageNumber: unknown;
  footerTitle: string;
  /** A click on a footer line (the footer dialog opens). */
  onFooterClick?: () => void;
  /** The white space between pages is hidden. */
  collapsed: boolean;
  onCollapsedChange: (collapsed: boolean) => void;
  /** Footnotes by page; null until the engine has reported block pages (then they are listed under the body). */
  footnotesByPage: Map<number, FootnoteData[]> | null;
  footnotes: readonly FootnoteData[];
  footnoteActions?: FootnoteActions;
  footnoteTitle: string;
  /** Whether a page gets a page number; by default every page does (`firstPageDifferent` hides the first). */
  pageNumberShown?: (config: unknown, pageIndex: number) => boolean;
  /** The editing host, whose top the sheets are measured from. */
  hostRef: RefObject<HTMLElement | null>;
  getView: () => EditorView | null;
  /** Redraw triggers for the body-top measurement (document, geometry, header …). */
  layoutKey: unknown;
  children: ReactNode;
  /** The scroll area's element, for panes that follow its scrolling. */
  scrollRef?: MutableRefObject<HTMLDivElement | null>;
  /** Drawn beside the pages inside the scroll area (the comments pane and its link lines). */
  aside?: ReactNode;
  /** Drawn first in the scroll area, over the pages (it sticks to the area's top). */
  overlay?: ReactNode;
}

const MARK = 16;
const MARK_LINE = '2px solid #5b9bd5';

// Presses on these are the content's own, never a press on blank paper.
const NOT_BLANK =
  '.ProseMirror, .text-box, .qm-page-footnotes, .qm-body-footnotes, .qm-page-footer, button, input, select, textarea, [contenteditable=""], [contenteditable="true"], .qm-ruler, .comment-card, .pm-table-clickbridge, .pm-table-clickproxy, .tableWrapper';

function CornerMarks({ top, height, width, margins }: { top: number; height: number; width: number; margins: Margins }) {
  const base = { position: 'absolute' as const, width: MARK, height: MARK };
  const l = margins.left;
  const r = width - margins.right - MARK;
  const t = top + margins.top;
  const b = top + height - margins.bottom - MARK;
  return (
    <>
      <div style={{ ...base, left: l, top: t, borderTop: MARK_LINE, borderLeft: MARK_LINE }} />
      <div style={{ ...base, left: r, top: t, borderTop: MARK_LINE, borderRight: MARK_LINE }} />
      <div style={{ ...base, left: l, top: b, borderBottom: MARK_LINE, borderLeft: MARK_LINE }} />
      <div style={{ ...base, left: r, top: b, borderBottom: MARK_LINE, borderRight: MARK_LINE }} />
    </>
  );
}

const keepFocus = (e: ReactMouseEvent) => e.preventDefault();

// Keyed by number and place, not position: typing before the notes moves every position.
const FootnoteRows = memo(function FootnoteRows({ notes, actions, title }: { notes: readonly FootnoteData[]; actions?: FootnoteActions; title: string }) {
  return (
    <>
      {notes.map((n, i) => (
        <div
          key={`${n.num}-${i}`}
          className="qm-footnote-row"
          data-testid="page-footnote"
          title={title}
          style={{ display: 'flex', alignItems: 'flex-start', gap: 4, margin: 2 }}
          onDoubleClick={() => actions?.edit?.(n)}
        >
          <span style={{ color: '#4f46e5', fontSize: '0.92em', marginRight: 4 }}>{n.num}.</span>
          <span style={{ flex: 1 }}>{n.text || ' '}</span>
          <button type="button" title="复制脚注" onMouseDown={keepFocus} onClick={() => actions?.copy?.(n)} style={{ border: 'none', background: 'none' }}>
            复制
          </button>
          <button type="button" title="删除脚注" onMouseDown={keepFocus} onClick={() => actions?.remove?.(n)} style={{ border: 'none', background: 'none' }}>
            ×
          </button>
        </div>
      ))}
    </>
  );
});

export function PageContainer(props: PageContainerProps) {
  const { pageWidth, pageHeight, margins, zoom, rects, contentBottom, bgColor, showGridlines, showMarks, footer, pageNumber, hostRef, collapsed } = props;
  const containerRef = useRef<HTMLDivElement | null>(null);
  const [bodyTop, setBodyTop] = useState(0);
  const scale = zoom / 100;
  const pageNumberShown = props.pageNumberShown ?? showsPageNumber;

  // The host's offset inside the container, in layout pixels, one frame after a layout change.
  useLayoutEffect(() => {
    const id = requestAnimationFrame(() => {
      const host = hostRef.current;
      const box = containerRef.current;
      if (!host || !box) return;
      const hostRect = host.getBoundingClientRect();
      const next = (hostRect.top - box.getBoundingClientRect().top) / (scale || 1);
      setBodyTop((prev) => (Math.abs(prev - next) > 0.5 ? next : prev));
      const cs = getComputedStyle(host);
      window.__pgBodyTop = {
        bodyTop: Math.round(next),
        zoom,
        pageContentPerPage: Math.round(props.contentPerPage),
        editorPaddingTop: parseFloat(cs.paddingTop) || 0,
        editorRectHeight: Math.round(hostRect.height),
        editorPaddingBottom: parseFloat(cs.paddingBottom) || 0,
      };
    });
    return () => cancelAnimationFrame(id);
  }, [props.layoutKey, scale, zoom, pageWidth, pageHeight, margins, hostRef, props.contentPerPage]);

  // Most keys move only the content bottom: the same sheets keep the same list,
  // so the sheet layer and the far-sheet walk stay as they are.
  const lastSheets = useRef<readonly PageRect[]>([]);
  const sheets = useMemo(
    () => (lastSheets.current = keepSameSheets(lastSheets.current, visibleSheets(rects, contentBottom, collapsed, margins.top))),
    [rects, contentBottom, collapsed, margins.top],
  );
  const scrollEl = useRef<HTMLDivElement | null>(null);
  const outerScrollRef = props.scrollRef;
  const setScrollEl = useCallback(
    (el: HTMLDivElement | null) => {
      scrollEl.current = el;
      if (outerScrollRef) outerScrollRef.current = el;
    },
    [outerScrollRef],
  );
  const sheetLayerRef = useRef<HTMLDivElement | null>(null);
  const overlayRef = useRef<HTMLDivElement | null>(null);
  useFarSheets(sheetLayerRef, overlayRef, scrollEl, sheets, bodyTop, scale);
  const bottom = sheets.reduce((m, r) => Math.max(m, bodyTop + r.top + r.height), 0);
  // The sheet layer and the overlay reach down to the last sheet's bottom, not
  // only to the content's: the web view composites the sheet layer apart and
  // tests what lies over it against its box, so footers and notes drawn on
  // sheets below the end of the text would otherwise be painted under the paper.
  const layerBox: CSSProperties = { position: 'absolute', top: 0, left: 0, right: 0, minHeight: '100%', height: bottom };
  // The paper of every sheet, drawn again only when the sheets or their look
  // change: a long document has hundreds, and the editor re-renders per edit.
  // The layer is composited on its own: the blocks that a scroll renders in
  // place of stand-ins then re-raster only the text above, not the sheets'
  // blurred, rounded shadows under it (the costliest thing to raster).
  const sheetLayer = useMemo(
    () => (
      <div ref={sheetLayerRef} className="qm-sheet-layer" style={{ ...layerBox, pointerEvents: 'none', zIndex: 0, willChange: 'transform' }}>
        {sheets.map((r, i) => (
          <div key={i}>
            <div
              className={showGridlines ? 'pg-paper page-grid' : 'pg-paper'}
              data-testid="pg-paper"
              style={{
                position: 'absolute',
                top: bodyTop + r.top,
                left: 0,
                width: pageWidth,
                height: r.height,
                backgroundColor: bgColor,
                boxShadow: '0 0 32px rgba(15, 23, 42, 0.06)',
                borderRadius: 8,
                // Each sheet is composited on its own: its blurred shadow is
                // then rastered once when the sheet comes near the view, not
                // again in every tile of the layer that a scroll brings in
                // (in a web view compositing on a software rasterizer, a
                // third of a fast scroll's frame time).
                willChange: 'transform',
              }}
            />
            {showMarks && <CornerMarks top={bodyTop + r.top} height={r.height} width={pageWidth} margins={margins} />}
            {collapsed && i > 0 && (
              <div
                className="qm-page-separator"
                data-testid="page-separator"
                style={{ position: 'absolute', top: bodyTop + r.top, left: 0, width: pageWidth, height: 1, background: '#93b8dc', pointerEvents: 'none' }}
              />
            )}
            {!collapsed && pageNumberShown(pageNumber, i) && (
              <div className="qm-page-number" data-testid="page-number" style={pageNumberStyle(pageNumber, bodyTop + r.top, r.height, pageWidth, margins)}>
                {fillPageNumber((pageNumber as { format?: string }).format, i + 1, sheets.length)}
              </div>
            )}
          </div>
        ))}
      </div>
    ),
    [sheets, bodyTop, pageWidth, bgColor, showGridlines, showMarks, collapsed, margins, pageNumber, pageNumberShown, bottom],
  );
  const minHeight = sheets.length ? (bottom + 24) * scale : pageHeight;
  const text = footerText(footer);

  const layoutY = (clientY: number) => {
    const box = containerRef.current;
    if (!box) return null;
    return (clientY - box.getBoundingClientRect().top) / (scale || 1) - bodyTop;
  };

  // Where a double-click hides or shows the white space between pages.
  const togglesWhiteSpace = (y: number) => {
    if (collapsed) return sheets.slice(1).some((r) => Math.abs(y - r.top) <= 4);
    return sheets.length >= 2 && sheets.slice(0, -1).some((r, i) => y >= r.top + margins.top + props.contentPerPage && y <= sheets[i + 1].top + margins.top);
  };

  const onDoubleClick = (e: ReactMouseEvent) => {
    const y = layoutY(e.clientY);
    if (y === null || !togglesWhiteSpace(y)) return;
    e.preventDefault();
    e.stopPropagation();
    props.onCollapsedChange(!collapsed);
  };

  const onMouseDown = (e: ReactMouseEvent) => {
    const target = e.target instanceof Element ? e.target : null;
    if (!target || target.closest(NOT_BLANK)) return;
    const view = props.getView();
    const box = containerRef.current;
    if (!view || view.isDestroyed || !box) return;
    const doc = view.state.doc;
    const below = e.clientY > box.getBoundingClientRect().top + margins.top * scale;
    // The footnote area at the end is hidden: the caret goes before it.
    const last = doc.lastChild;
    const end = doc.content.size - (last?.type.name === 'footnote_section' ? last.nodeSize : 0);
    const sel = below
      ? TextSelection.findFrom(doc.resolve(end), -1, true)
      : TextSelection.findFrom(doc.resolve(Math.min(1, doc.content.size)), 1, true);
    if (!sel) return;
    e.preventDefault();
    // A press between pages may be the first half of the double-click that
    // hides or shows the white space: the view stays where it is for it.
    const y = layoutY(e.clientY);
    const tr = view.state.tr.setSelection(sel);
    view.dispatch(y !== null && togglesWhiteSpace(y) ? tr : tr.scrollIntoView());
    view.focus();
  };

  const noteArea = (notes: readonly FootnoteData[], r: PageRect, i: number) => {
    const lift = collapsed ? 4 : Math.round(margins.bottom * 0.55) + 18;
    return (
      <div
        key={`fn-${i}`}
        className="qm-page-footnotes"
        data-testid="page-footnotes"
        data-page={i}
        style={{
          position: 'absolute',
          top: bodyTop + r.top + r.height - lift,
          transform: 'translateY(-100%)',
          left: margins.left,
          right: margins.right,
          borderTop: '1px solid var(--color-border)',
          padding: '4px 0',
          fontSize: '0.82em',
          lineHeight: 1.5,
          color: 'var(--color-text-muted)',
          background: 'transparent',
          pointerEvents: 'auto',
        }}
      >
        <FootnoteRows notes={notes} actions={props.footnoteActions} title={props.footnoteTitle} />
      </div>
    );
  };

  return (
    <div ref={setScrollEl} className="qm-scroll-area flex-1 overflow-auto" style={{ background: 'var(--color-bg-alt)', overflowAnchor: 'none' }} data-testid="doc-scroll">
      {props.overlay}
      <div className="qm-scroll-row" style={props.aside ? { display: 'flex', alignItems: 'flex-start' } : undefined}>
      <div
        ref={containerRef}
        className="qm-page-container"
        data-testid="page-container"
        data-collapsed={collapsed ? '1' : '0'}
        onDoubleClick={onDoubleClick}
        onMouseDown={onMouseDown}
        style={{ position: 'relative', margin: '24px auto', borderRadius: 8, background: 'transparent', width: pageWidth * Math.max(1, scale), minHeight, overflow: 'visible', flex: 'none' }}
      >
        <div
          className="qm-zoom-wrapper"
          data-testid="zoom-wrapper"
          // An identity transform makes the web view misroute presses over tables: none at 100 %.
          style={{ position: 'relative', width: pageWidth, margin: '0 auto', ...(zoom !== 100 ? { transform: `scale(${scale})`, transformOrigin: 'top center' } : {}) }}
        >
          {sheetLayer}
          <div className="qm-content-layer" style={{ position: 'relative', zIndex: 1 }}>
            {props.children}
            {!props.footnotesByPage && props.footnotes.length > 0 && (
              <div className="qm-body-footnotes" data-testid="body-footnotes" style={{ margin: `0 ${margins.right}px 0 ${margins.left}px`, fontSize: '0.82em', lineHeight: 1.5, color: 'var(--color-text-muted)' }}>
                <FootnoteRows notes={props.footnotes} actions={props.footnoteActions} title={props.footnoteTitle} />
              </div>
            )}
          </div>
          {/* Above the content: the parts of the paper that take presses. */}
          <div ref={overlayRef} className="qm-paper-overlay" style={{ ...layerBox, pointerEvents: 'none', zIndex: 2 }}>
            {sheets.map((r, i) => {
              const notes = props.footnotesByPage?.get(i);
              return (
                <div key={i}>
                  {!collapsed && text && (
                    <div className="qm-page-footer" title={props.footerTitle} onClick={props.onFooterClick} style={footerLineStyle(footer, bodyTop + r.top, r.height, margins)}>
                      {text}
                    </div>
                  )}
                  {notes && notes.length > 0 && noteArea(notes, r, i)}
                </div>
              );
            })}
          </div>
        </div>
      </div>
      {props.aside}
      </div>
    </div>
  );
}
