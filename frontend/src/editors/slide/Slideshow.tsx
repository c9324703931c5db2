// The show: a black overlay over the whole window with the shown slide scaled
// to fit about its centre and the control bar. A click anywhere advances.
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import type { ShapeItem, Slide } from './model';
import { ShowSlide } from './ShowSlide';
import { nextShown, prevShown, showSequence, transitionClass } from './show';
import { CANVAS_W } from './units';

function useWindowSize(): { w: number; h: number } {
  const [size, setSize] = useState(() => ({ w: window.innerWidth, h: window.innerHeight }));
  useEffect(() => {
    const onResize = () => setSize({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return size;
}

/** The scale that fits the 808 × canvasH box into the window. */
export function fitScale(windowW: number, windowH: number, canvasH: number): number {
  return Math.min(windowW / CANVAS_W, windowH / canvasH);
}

export interface SlideshowProps {
  slides: Slide[];
  masterShapes: ShapeItem[];
  canvasH: number;
  /** The deck's width in EMU. */
  deckW: number;
  slide: number;
  step: number;
  onNext: () => void;
  onPrev: () => void;
  onEnd: () => void;
}

const barButton = { border: 'none', background: 'transparent', color: '#fff', fontSize: 16, cursor: 'pointer', padding: '0 6px' } as const;

export function Slideshow({ slides, masterShapes, canvasH, deckW, slide, step, onNext, onPrev, onEnd }: SlideshowProps) {
  const { w, h } = useWindowSize();
  const shown = slides[slide];
  if (!shown) return null;
  const scale = fitScale(w, h, canvasH);
  const seq = showSequence(shown);
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();
  return createPortal(
    <div
      data-testid="slideshow"
      onClick={onNext}
      style={{ position: 'fixed', inset: 0, zIndex: 10000, background: '#000', overflow: 'hidden', cursor: 'pointer' }}
    >
      <div
        data-testid="show-box"
        style={{
          position: 'absolute', left: '50%', top: '50%', width: CANVAS_W, height: canvasH,
          marginLeft: -CANVAS_W / 2, marginTop: -canvasH / 2, transform: `scale(${scale})`, transformOrigin: 'center',
        }}
      >
        <ShowSlide key={slide} slide={shown} canvasH={canvasH} deckW={deckW} masterShapes={masterShapes} seq={seq} step={step} className={transitionClass(shown.transition)} />
        <div
          data-testid="show-bar"
          onClick={stop}
          style={{
            position: 'absolute', left: '50%', bottom: 16, transform: 'translateX(-50%)', display: 'flex', alignItems: 'center', gap: 6,
            padding: '4px 12px', borderRadius: 999, background: 'rgba(0,0,0,0.5)', color: '#fff', fontSize: 13, cursor: 'default',
          }}
        >
          <button type="button" className="sl-show-btn" data-testid="show-prev" style={barButton} disabled={prevShown(slides, slide) < 0} onClick={onPrev}>←</button>
          <span data-testid="show-position">{slide + 1} / {slides.length}</span>
          <button type="button" className="sl-show-btn" data-testid="show-next" style={barButton} disabled={nextShown(slides, slide) < 0} onClick={onNext}>→</button>
          <button type="button" className="sl-show-btn" data-testid="show-end" style={barButton} onClick={onEnd}>✕</button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
