// The page view around the editing host: the scroll area, the page container
// with its zoom wrapper, and the sheet layer drawn from the pagination
// engine's reports (sheets, footer lines, page numbers, corner marks).
import { useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import type { Margins, PageRect } from './geometry';
import { fillPageNumber, footerLineStyle, footerText, pageNumberStyle, showsPageNumber, visibleSheets } from './paperLayout';

export interface PageContainerProps {
  pageWidth: number;
  pageHeight: number;
  margins: Margins;
  zoom: number;
  rects: readonly PageRect[];
  contentBottom: number;
  bgColor: string;
  showGridlines: boolean;
  showMarks: boolean;
  footer: unknown;
  pageNumber: unknown;
  footerTitle: string;
  /** The editing host, whose top the sheets are measured from. */
  hostRef: RefObject<HTMLElement | null>;
  /** Redraw triggers for the body-top measurement (document, geometry, header …). */
  layoutKey: unknown;
  children: ReactNode;
}

const MARK = 16;
const MARK_LINE = '2px solid #5b9bd5';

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

export function PageContainer(props: PageContainerProps) {
  const { pageWidth, pageHeight, margins, zoom, rects, contentBottom, bgColor, showGridlines, showMarks, footer, pageNumber, hostRef } = props;
  const containerRef = useRef<HTMLDivElement | null>(null);
  const [bodyTop, setBodyTop] = useState(0);
  const scale = zoom / 100;

  // The host's offset inside the container, in layout pixels, one frame after a layout change.
  useLayoutEffect(() => {
    const id = requestAnimationFrame(() => {
      const host = hostRef.current;
      const box = containerRef.current;
      if (!host || !box) return;
      const next = (host.getBoundingClientRect().top - box.getBoundingClientRect().top) / (scale || 1);
      setBodyTop((prev) => (Math.abs(prev - next) > 0.5 ? next : prev));
    });
    return () => cancelAnimationFrame(id);
  }, [props.layoutKey, scale, pageWidth, pageHeight, margins, hostRef]);

  const sheets = visibleSheets(rects, contentBottom);
  const bottom = sheets.reduce((m, r) => Math.max(m, bodyTop + r.top + r.height), 0);
  const minHeight = sheets.length ? (bottom + 24) * scale : pageHeight;
  const text = footerText(footer);

  return (
    <div className="qm-scroll-area flex-1 overflow-auto" style={{ background: 'var(--color-bg-alt)', overflowAnchor: 'none' }} data-testid="doc-scroll">
      <div
        ref={containerRef}
        className="qm-page-container"
        data-testid="page-container"
        style={{ position: 'relative', margin: '24px auto', borderRadius: 8, background: 'transparent', width: pageWidth * Math.max(1, scale), minHeight, overflow: 'visible' }}
      >
        <div
          className="qm-zoom-wrapper"
          data-testid="zoom-wrapper"
          // An identity transform makes the web view misroute presses over tables: none at 100 %.
          style={{ position: 'relative', width: pageWidth, margin: '0 auto', ...(zoom !== 100 ? { transform: `scale(${scale})`, transformOrigin: 'top center' } : {}) }}
        >
          <div className="qm-sheet-layer" style={{ position: 'absolute', inset: 0, pointerEvents: 'none', zIndex: 0 }}>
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
                  }}
                />
                {showMarks && <CornerMarks top={bodyTop + r.top} height={r.height} width={pageWidth} margins={margins} />}
                {text && (
                  <div className="qm-page-footer" title={props.footerTitle} style={footerLineStyle(footer, bodyTop + r.top, r.height, margins)}>
                    {text}
                  </div>
                )}
                {showsPageNumber(pageNumber, i) && (
                  <div className="qm-page-number" data-testid="page-number" style={pageNumberStyle(pageNumber, bodyTop + r.top, r.height, pageWidth, margins)}>
                    {fillPageNumber((pageNumber as { format?: string }).format, i + 1, sheets.length)}
                  </div>
                )}
              </div>
            ))}
          </div>
          <div className="qm-content-layer" style={{ position: 'relative', zIndex: 1 }}>
            {props.children}
          </div>
        </div>
      </div>
    </div>
  );
}
