// The thumbnail panel: one card per slide, the active one marked.
import { memo, useEffect, useRef } from 'react';
import { useScrollWindow } from '../../hooks/useScrollWindow';
import type { Slide } from './model';
import { SlideThumb } from './SlideThumb';

interface CardProps {
  slide: Slide;
  index: number;
  active: boolean;
  canDelete: boolean;
  width: number;
  aspect: number;
  deckW: number;
  hiddenLabel: string;
  onSelect: (index: number) => void;
  onDuplicate: (index: number) => void;
  onDelete: (index: number) => void;
}

const actionBtn = {
  width: 20, height: 20, borderRadius: 4, border: 'none', cursor: 'pointer', fontSize: 12, lineHeight: '20px', padding: 0,
  background: 'rgba(15,23,42,0.7)', color: '#fff',
} as const;

function ThumbCardInner({ slide, index, active, canDelete, width, aspect, deckW, hiddenLabel, onSelect, onDuplicate, onDelete }: CardProps) {
  const anims = slide.animations.length;
  return (
    <div
      className="sl-thumb-card"
      data-testid="slide-card"
      data-active={active ? 'true' : 'false'}
      data-hidden={slide.hidden ? 'true' : undefined}
      title={slide.hidden ? hiddenLabel : undefined}
      onClick={() => onSelect(index)}
      style={{
        position: 'relative',
        border: `2px solid ${active ? 'var(--color-primary)' : 'var(--color-border)'}`,
        boxShadow: active ? 'var(--shadow-md)' : undefined,
        borderRadius: 6,
        overflow: 'hidden',
        cursor: 'pointer',
        width: width + 4,
        flexShrink: 0,
      }}
    >
      {/* A hidden slide is drawn faded: the show passes over it. */}
      <div style={slide.hidden ? { opacity: 0.4 } : undefined}>
        <SlideThumb slide={slide} width={width} aspect={aspect} deckW={deckW} />
      </div>
      {slide.hidden && (
        <span
          data-testid="slide-card-hidden"
          aria-label={hiddenLabel}
          style={{
            position: 'absolute', bottom: 4, left: 4, fontSize: 10, lineHeight: '16px', padding: '0 5px', borderRadius: 8,
            background: 'rgba(15,23,42,0.75)', color: '#fff',
          }}
        >
          ⊘ {hiddenLabel}
        </span>
      )}
      {anims > 0 && (
        <span style={{ position: 'absolute', top: 4, right: 4, fontSize: 10, padding: '0 4px', borderRadius: 8, background: 'rgba(79,70,229,0.85)', color: '#fff' }}>
          ✨{anims}
        </span>
      )}
      <span
        data-testid="slide-card-number"
        style={{
          position: 'absolute', top: 4, left: 4, width: 18, height: 18, borderRadius: '50%', fontSize: 10, lineHeight: '18px',
          textAlign: 'center', fontWeight: 600,
          background: active ? 'var(--color-primary)' : 'rgba(255,255,255,0.9)', color: active ? '#fff' : 'var(--color-text-secondary)',
          border: active ? 'none' : '1px solid var(--color-border)',
        }}
      >
        {index + 1}
      </span>
      <div className="sl-thumb-actions" style={{ position: 'absolute', bottom: 4, right: 4, gap: 4 }}>
        <button
          type="button"
          data-testid="slide-card-duplicate"
          style={actionBtn}
          onClick={(e) => {
            e.stopPropagation();
            onDuplicate(index);
          }}
        >
          ⎘
        </button>
        {canDelete && (
          <button
            type="button"
            data-testid="slide-card-delete"
            style={{ ...actionBtn, background: 'rgba(225,29,72,0.85)' }}
            onClick={(e) => {
              e.stopPropagation();
              onDelete(index);
            }}
          >
            ×
          </button>
        )}
      </div>
    </div>
  );
}

const ThumbCard = memo(ThumbCardInner);

export interface ThumbPanelProps {
  slides: Slide[];
  active: number;
  panelWidth: number;
  thumbWidth: number;
  aspect: number;
  deckW: number;
  title: string;
  /** The mark of a hidden slide. */
  hiddenLabel: string;
  onAdd: () => void;
  onSelect: (index: number) => void;
  onDuplicate: (index: number) => void;
  onDelete: (index: number) => void;
}

const CARD_GAP = 8;
/** Cards drawn beyond the visible ones, above and below. */
const OVERSCAN = 4;

/**
 * Only the cards in view (and a few beyond) are in the page: a long deck
 * mounts and switches as fast as a short one. Every card has the same height.
 */
export function ThumbPanel({ slides, active, panelWidth, thumbWidth, aspect, deckW, title, hiddenLabel, onAdd, onSelect, onDuplicate, onDelete }: ThumbPanelProps) {
  const canDelete = slides.length > 1;
  const cardH = Math.round(thumbWidth * aspect) + 4 + CARD_GAP;
  const headerH = 32;
  const { scroller, onScroll, view, from, to } = useScrollWindow<HTMLDivElement>(slides.length, cardH, headerH, OVERSCAN);

  // The active card is brought into view when it changes (from the last
  // measured view, so a switch forces no layout of its own).
  const viewRef = useRef(view);
  viewRef.current = view;
  useEffect(() => {
    const el = scroller.current;
    const v = viewRef.current;
    if (!el) return;
    const top = headerH + active * cardH;
    if (top < v.top) el.scrollTop = top;
    else if (top + cardH > v.top + v.height) el.scrollTop = top + cardH - v.height;
  }, [active, cardH]);

  return (
    <div
      ref={scroller}
      onScroll={onScroll}
      data-testid="slide-thumbs"
      style={{ width: panelWidth, flexShrink: 0, overflowY: 'auto', borderRight: '1px solid var(--color-border)', background: 'var(--color-bg-alt)' }}
    >
      <div className="flex items-center justify-between px-2" style={{ height: headerH, fontSize: 12, color: 'var(--color-text-secondary)' }}>
        <span>{title}</span>
        <button type="button" className="toolbar-btn" data-testid="slide-add" onClick={onAdd}>
          +
        </button>
      </div>
      <div className="flex flex-col items-center" style={{ gap: CARD_GAP, paddingTop: from * cardH, paddingBottom: (slides.length - to) * cardH + CARD_GAP }}>
        {slides.slice(from, to).map((s, k) => {
          const i = from + k;
          return (
            <ThumbCard
              key={s.id}
              slide={s}
              index={i}
              active={i === active}
              canDelete={canDelete}
              width={thumbWidth}
              aspect={aspect}
              deckW={deckW}
              hiddenLabel={hiddenLabel}
              onSelect={onSelect}
              onDuplicate={onDuplicate}
              onDelete={onDelete}
            />
          );
        })}
      </div>
    </div>
  );
}
