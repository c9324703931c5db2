// Printing a deck: the print dialog's preview of the chosen content, and the
// print-only pages laid out from the same settings when Print is pressed.
import type { CSSProperties } from 'react';
import type { PrintSettings } from '../../components/printSettings';
import type { ShapeItem, Slide } from './model';
import { gridColumns, perSheet, printableArea, printTitle, sheetsOf } from './printLayout';
import { ShowSlide } from './ShowSlide';
import { SlideThumb } from './SlideThumb';
import { CANVAS_W } from './units';

export const PREVIEW_THUMB_W = CANVAS_W * 0.106;

export interface PrintDeck {
  slides: Slide[];
  /** The deck's height / width. */
  aspect: number;
  /** The deck's width in EMU. */
  deckW: number;
}

const NO_SEQ: never[] = [];

export function PrintPreview({ slides, aspect, deckW, settings }: PrintDeck & { settings: PrintSettings }) {
  const content = settings.pptContent;
  if (content === 'notes') {
    return (
      <div data-testid="print-preview-notes" style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {slides.map((s, i) => (
          <div key={i} data-testid="preview-note" style={{ border: '1px solid #e5e7eb', borderRadius: 4, padding: 6, background: '#fff' }}>
            <div data-testid="preview-note-title" style={{ fontSize: 12, fontWeight: 600 }}>{printTitle(s, i)}</div>
            <div data-testid="preview-note-text" style={{ fontSize: 12, color: 'var(--color-text-muted)', whiteSpace: 'pre-wrap' }}>{s.notes || '—'}</div>
          </div>
        ))}
      </div>
    );
  }
  if (content === 'outline') {
    return (
      <div data-testid="print-preview-outline">
        {slides.map((s, i) => (
          <div key={i} data-testid="preview-outline-line" style={{ fontSize: 12 }}>{`${i + 1}. ${printTitle(s, i)}`}</div>
        ))}
      </div>
    );
  }
  const per = perSheet(settings);
  const cols = gridColumns(per);
  const cellH = Math.round(PREVIEW_THUMB_W * aspect);
  return (
    // A sheet is as wide as its grid, so three columns never spill over its border.
    <div data-testid="print-preview-sheets" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 10 }}>
      {sheetsOf(slides.length, per).map((cells, n) => (
        <div
          key={n}
          data-testid="preview-sheet"
          style={{ background: '#fff', border: '1px solid #d1d5db', boxShadow: '0 1px 3px rgba(0,0,0,0.12)', padding: 8, width: 'max-content', flexShrink: 0 }}
        >
          <div
            data-testid="preview-grid"
            data-columns={cols}
            style={{ display: 'grid', gridTemplateColumns: `repeat(${cols}, ${PREVIEW_THUMB_W}px)`, gap: 6, justifyContent: 'center' }}
          >
            {cells.map((p, j) =>
              p === null ? (
                <div key={`e${j}`} data-testid="preview-empty" style={{ width: PREVIEW_THUMB_W, height: cellH }} />
              ) : (
                <SlideThumb key={p} slide={slides[p]} width={PREVIEW_THUMB_W} aspect={aspect} deckW={deckW} />
              ),
            )}
          </div>
          <div data-testid="preview-sheet-number" style={{ fontSize: 9, color: '#6b7280', textAlign: 'center', marginTop: 4 }}>{`- ${n + 1} -`}</div>
        </div>
      ))}
    </div>
  );
}

/** A slide drawn at full size and scaled to `width`. */
function ScaledSlide({ slide, width, aspect, deckW, masterShapes }: { slide: Slide; width: number; aspect: number; deckW: number; masterShapes: ShapeItem[] }) {
  const canvasH = Math.round(CANVAS_W * aspect);
  const scale = width / CANVAS_W;
  return (
    <div className="sl-print-slide" style={{ width, height: canvasH * scale, overflow: 'hidden', position: 'relative', boxShadow: 'inset 0 0 0 1px #d1d5db' }}>
      <ShowSlide
        slide={slide}
        canvasH={canvasH}
        deckW={deckW}
        masterShapes={masterShapes}
        seq={NO_SEQ}
        step={0}
        style={{ transform: `scale(${scale})`, transformOrigin: 'top left' }}
      />
    </div>
  );
}

const GAP = 12;
const NUMBER_H = 20;

export interface PrintPagesProps extends PrintDeck {
  settings: PrintSettings;
  masterShapes: ShapeItem[];
}

/** The pages on paper: each sheet its own page. */
export function PrintPages({ slides, aspect, deckW, masterShapes, settings }: PrintPagesProps) {
  const area = printableArea(settings);
  // A hair under the page, so rounding never spills a sheet onto a new page.
  const sheet: CSSProperties = { width: area.width, height: area.height - 4, boxSizing: 'border-box', overflow: 'hidden' };
  const content = settings.pptContent;
  if (content === 'outline') {
    return (
      <div className="sl-print-outline" data-testid="print-outline">
        {slides.map((s, i) => (
          <div key={i} style={{ fontSize: 14, lineHeight: 1.6 }}>{`${i + 1}. ${printTitle(s, i)}`}</div>
        ))}
      </div>
    );
  }
  if (content === 'notes') {
    const w = Math.min(area.width, (area.height * 0.55) / aspect);
    return (
      <>
        {slides.map((s, i) => (
          <div key={i} className="sl-print-sheet" data-testid="print-sheet" style={sheet}>
            <div style={{ display: 'flex', justifyContent: 'center' }}>
              <ScaledSlide slide={s} width={w} aspect={aspect} deckW={deckW} masterShapes={masterShapes} />
            </div>
            <div style={{ fontSize: 16, fontWeight: 600, marginTop: 16 }}>{printTitle(s, i)}</div>
            <div style={{ fontSize: 14, marginTop: 8, whiteSpace: 'pre-wrap' }}>{s.notes || '—'}</div>
          </div>
        ))}
      </>
    );
  }
  const per = perSheet(settings);
  const cols = gridColumns(per);
  const rows = Math.ceil(per / cols);
  const byWidth = (area.width - GAP * (cols - 1)) / cols;
  const byHeight = (area.height - 4 - NUMBER_H - GAP * (rows - 1)) / rows / aspect;
  const cellW = Math.max(10, Math.floor(Math.min(byWidth, byHeight)));
  return (
    <>
      {sheetsOf(slides.length, per).map((cells, n) => (
        // The grid sits in the middle of the printable area, as large as it fits.
        <div key={n} className="sl-print-sheet" data-testid="print-sheet" style={{ ...sheet, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center' }}>
          <div style={{ display: 'grid', gridTemplateColumns: `repeat(${cols}, ${cellW}px)`, gap: GAP, justifyContent: 'center' }}>
            {cells.map((p, j) =>
              p === null ? (
                <div key={`e${j}`} style={{ width: cellW, height: cellW * aspect }} />
              ) : (
                <ScaledSlide key={p} slide={slides[p]} width={cellW} aspect={aspect} deckW={deckW} masterShapes={masterShapes} />
              ),
            )}
          </div>
          <div style={{ fontSize: 10, color: '#6b7280', textAlign: 'center', marginTop: 6 }}>{`- ${n + 1} -`}</div>
        </div>
      ))}
    </>
  );
}
