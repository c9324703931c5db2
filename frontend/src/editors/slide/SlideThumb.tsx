// One slide drawn small: the thumbnail panel and the handouts share it. It is
// drawn again only when its slide record, width or proportion changes.
import { memo, type CSSProperties } from 'react';
import type { Slide } from './model';
import { isDarkBg, isPictureFill, pictureAddress } from './model';
import { artBoxStyle, artTextStyle, boxStyle, faceStyle, glowFilter, hasRuns, slideBackground } from './draw';
import { ShapeText } from './ShapeText';
import { CANVAS_W } from './units';

export interface SlideThumbProps {
  slide: Slide;
  width: number;
  /** The deck's height / width. */
  aspect: number;
  /** The deck's width in EMU. */
  deckW: number;
}

function SlideThumbView({ slide, width, aspect, deckW }: SlideThumbProps) {
  const outerH = Math.round(width * aspect);
  const innerH = Math.round(CANVAS_W * aspect);
  const dark = isDarkBg(slide.bg);
  const inner: CSSProperties = {
    position: 'absolute',
    left: 0,
    top: 0,
    width: CANVAS_W,
    height: innerH,
    transform: `scale(${width / CANVAS_W})`,
    transformOrigin: 'top left',
    color: dark ? '#f1f5f9' : '#0f172a',
  };
  return (
    <div
      data-testid="slide-thumb"
      style={{ position: 'relative', width, height: outerH, background: slideBackground(slide), overflow: 'hidden', contain: 'strict' }}
    >
      <div style={inner}>
        {slide.shapes.length === 0 && (
          <div style={{ position: 'absolute', inset: 40, display: 'flex', flexDirection: 'column', justifyContent: 'center' }}>
            {slide.title !== '' && <div style={{ fontSize: 36, fontWeight: 700, lineHeight: 1.12 }}>{slide.title}</div>}
            {slide.content !== '' && (
              <div style={{ fontSize: 18, whiteSpace: 'pre-wrap', opacity: 0.85, marginTop: slide.title !== '' ? 8 : 0 }}>{slide.content}</div>
            )}
          </div>
        )}
        {slide.shapes.map((s, i) => {
          const box = boxStyle(s);
          if (isPictureFill(s.fill)) {
            const src = pictureAddress(s.fill);
            const { transform: _t, ...flat } = box;
            return <img key={i} alt="" src={src} data-testid="thumb-shape" style={{ ...flat, objectFit: 'cover' }} />;
          }
          const filter = glowFilter(s);
          return (
            <div key={i} data-testid="thumb-shape" style={filter ? { ...box, filter } : box}>
              <div style={faceStyle(s, 'thumb')}>
                {(s.text !== '' || hasRuns(s)) && !s.media && <ShapeText shape={s} minRunPx={4} />}
              </div>
            </div>
          );
        })}
        {slide.artTexts.map((a, i) => (
          <div key={`art-${i}`} style={artBoxStyle(a)}>
            <span style={artTextStyle(a, deckW)}>{a.text}</span>
          </div>
        ))}
      </div>
    </div>
  );
}

export const SlideThumb = memo(SlideThumbView);
