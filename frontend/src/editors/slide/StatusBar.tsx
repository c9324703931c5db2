// The editor's status bar: position, counts of the slide being edited, and Play.
import type { Slide } from './model';
import { transitionLabelKey } from './presets';

export interface StatusBarProps {
  slide: Slide;
  position: number;
  count: number;
  autoPlay: boolean;
  autoPlaySec: number;
  onPlay: () => void;
  t: (key: string) => string;
}

export function StatusBar({ slide, position, count, autoPlay, autoPlaySec, onPlay, t }: StatusBarProps) {
  const transKey = slide.transition ? transitionLabelKey(slide.transition) : undefined;
  return (
    <div
      data-testid="slide-status"
      className="flex items-center gap-3 px-3"
      style={{ height: 26, fontSize: 12, color: 'var(--color-text-secondary)', borderTop: '1px solid var(--color-border)', background: 'var(--color-surface)' }}
    >
      <span className="flex items-center gap-1">
        <span style={{ width: 8, height: 8, borderRadius: '50%', background: '#10b981', display: 'inline-block' }} />
        {t('slide.ready')}
      </span>
      <span className="flex-1" />
      <span data-testid="status-position">
        {t('slide.slideNum')} #{position} / {count}
      </span>
      {slide.shapes.length > 0 && <span data-testid="status-shapes">📊 {t('slide.shapesCount')}{slide.shapes.length}</span>}
      {slide.animations.length > 0 && <span>✨ {t('slide.animsCount')}{slide.animations.length}</span>}
      {slide.transition && (
        <span data-testid="status-transition">
          {t('slide.transitionLabel')}
          {transKey ? t(transKey) : slide.transition}
        </span>
      )}
      {slide.notes && <span>📝 {t('slide.notes')}</span>}
      {autoPlay && (
        <span>
          ⏱ {t('slide.auto')} {autoPlaySec}s
        </span>
      )}
      <button type="button" className="btn btn-sm btn-primary" data-testid="slide-play" onClick={onPlay}>
        ▶ {t('slide.play')}
      </button>
    </div>
  );
}
