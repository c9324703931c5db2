// One slide as the show draws it (and printing, at rest): the layout's text,
// the master layer, the shapes with their animation state and the WordArt,
// without selection marks, handles or buttons.
import { memo, type CSSProperties } from 'react';
import { MasterLayer } from './CanvasElements';
import { artBoxStyle, artTextStyle, boxStyle, faceStyle, glowFilter, slideBackground } from './draw';
import type { ShapeItem, Slide } from './model';
import { isColourFill, isDarkBg } from './model';
import { shapeShowState, type SequenceItem } from './show';
import { ShapeText } from './ShapeText';
import { TEXT_SHADOW } from './draw';
import { CANVAS_W } from './units';

const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();

function LayoutText({ slide }: { slide: Slide }) {
  const dark = isDarkBg(slide.bg);
  const titleColour = dark ? '#f1f5f9' : '#0f172a';
  const textColour = dark ? '#cbd5e1' : '#64748b';
  if (slide.layout === 'blank') return null;
  if (slide.layout === 'content') {
    return (
      <div data-testid="show-layout" style={{ position: 'absolute', inset: 48, display: 'flex', flexDirection: 'column' }}>
        <div style={{ fontSize: 30, fontWeight: 700, marginBottom: 16, color: titleColour }}>{slide.title}</div>
        {slide.content !== '' && <div style={{ fontSize: 20, marginTop: 8, whiteSpace: 'pre-wrap', color: textColour }}>{slide.content}</div>}
      </div>
    );
  }
  return (
    <div
      data-testid="show-layout"
      style={{ position: 'absolute', inset: 48, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', textAlign: 'center' }}
    >
      <h1 style={{ fontSize: 48, fontWeight: 700, margin: '0 0 24px', color: titleColour }}>{slide.title}</h1>
      {slide.content !== '' && <div style={{ fontSize: 20, color: textColour }}>{slide.content}</div>}
    </div>
  );
}

interface ShowShapeProps {
  shape: ShapeItem;
  index: number;
  revealed: boolean;
  animClass?: string;
}

// Drawn again only when its record or its state changes: a step re-draws
// the shapes it concerns alone.
const ShowShape = memo(function ShowShape({ shape, index, revealed, animClass }: ShowShapeProps) {
  const box: CSSProperties = { ...boxStyle(shape) };
  const filter = glowFilter(shape);
  if (filter) box.filter = filter;
  if (!revealed) box.opacity = 0;
  const media = shape.media;
  return (
    <div data-testid="show-shape" data-index={index} className={animClass} style={box}>
      <div style={faceStyle(shape, 'canvas')}>
        {media?.type === 'video' && (
          <video controls src={media.src} onClick={stop} style={{ width: '100%', height: '100%', objectFit: 'contain', background: '#000' }} />
        )}
        {media?.type === 'audio' && <audio controls src={media.src} onClick={stop} style={{ width: '100%' }} />}
        {!media && <ShapeText shape={shape} minRunPx={8} style={isColourFill(shape.fill) ? { textShadow: TEXT_SHADOW } : undefined} />}
      </div>
    </div>
  );
});

export interface ShowSlideProps {
  slide: Slide;
  canvasH: number;
  /** The deck's width in EMU. */
  deckW: number;
  masterShapes: ShapeItem[];
  /** The slide's show sequence and how much of it has played; empty at rest. */
  seq: readonly SequenceItem[];
  step: number;
  className?: string;
  style?: CSSProperties;
}

function ShowSlideView({ slide, canvasH, deckW, masterShapes, seq, step, className, style }: ShowSlideProps) {
  return (
    <div
      data-testid="show-slide"
      className={className}
      style={{ position: 'relative', width: CANVAS_W, height: canvasH, background: slideBackground(slide), overflow: 'hidden', ...style }}
    >
      <LayoutText slide={slide} />
      {masterShapes.length > 0 && <MasterLayer shapes={masterShapes} />}
      {slide.shapes.map((s, i) => {
        const st = shapeShowState(seq, i, step);
        return st.drawn ? <ShowShape key={i} shape={s} index={i} revealed={st.revealed} animClass={st.animClass} /> : null;
      })}
      {slide.artTexts.map((a, i) => (
        <div key={`art-${i}`} data-testid="show-art" style={artBoxStyle(a)}>
          <span style={artTextStyle(a, deckW)}>{a.text}</span>
        </div>
      ))}
    </div>
  );
}

export const ShowSlide = memo(ShowSlideView);
