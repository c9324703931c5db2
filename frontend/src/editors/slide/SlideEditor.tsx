// The slide editor of a presentation tab: ribbon, thumbnails, canvas and
// status bar over the deck state of useSlideEditor.
import { useCallback, type PointerEvent as ReactPointerEvent } from 'react';
import { useI18n } from '../../i18n';
import type { SlideData } from '../../types/slide';
import type { SelEl } from './model';
import { RibbonTabBar } from './ribbon';
import { SlideCanvas } from './SlideCanvas';
import { StatusBar } from './StatusBar';
import { ThumbPanel } from './ThumbPanel';
import { sizeTier } from './placeholders';
import { useSlideEditor, useWindowWidth } from './useSlideEditor';
import './slide.css';

export interface SlideEditorProps {
  initialSlides?: SlideData[];
  onSlidesChange?: (slides: SlideData[]) => void;
}

export function SlideEditor({ initialSlides, onSlidesChange }: SlideEditorProps) {
  const { t } = useI18n();
  const ed = useSlideEditor(initialSlides, onSlidesChange);
  const { state, actions, current } = ed;
  const windowWidth = useWindowWidth();
  const wide = windowWidth >= 1024;
  const aspect = state.deckH / state.deckW;

  const onFieldChange = useCallback(
    (field: 'title' | 'content', value: string) => actions.updateActive(field === 'title' ? { title: value } : { content: value }),
    [actions],
  );
  const clearSelection = useCallback(() => actions.setSelection([]), [actions]);
  const onPress = useCallback(
    (e: ReactPointerEvent, el: SelEl) => {
      if (e.button === 0) actions.setSelection([el]);
    },
    [actions],
  );

  return (
    <div data-testid="slide-editor" className="flex h-full min-h-0 flex-col" style={{ color: 'var(--color-text)' }}>
      <RibbonTabBar
        tab={ed.ribbonTab}
        onTab={ed.setRibbonTab}
        position={ed.activeIndex + 1}
        count={state.slides.length}
        collapsed={ed.collapsed}
        onToggleCollapsed={ed.toggleCollapsed}
        t={t}
      />
      {!ed.collapsed && (
        <div
          data-testid="slide-ribbon-body"
          className="ribbon-scroll"
          style={{ minHeight: 64, flexWrap: 'nowrap', overflowX: 'auto', background: 'var(--color-surface)', borderBottom: '1px solid var(--color-border)' }}
        />
      )}
      <div className="flex min-h-0 flex-1">
        <ThumbPanel
          slides={state.slides}
          active={ed.activeIndex}
          panelWidth={wide ? 192 : 160}
          thumbWidth={wide ? 176 : 144}
          aspect={aspect}
          title={t('slide.slides')}
          onAdd={actions.addSlide}
          onSelect={actions.switchSlide}
          onDuplicate={actions.duplicateSlide}
          onDelete={actions.deleteSlide}
        />
        <SlideCanvas
          slide={current}
          canvasH={ed.canvasH}
          tier={sizeTier(windowWidth)}
          zoom={ed.zoom}
          masterShapes={state.masterView ? null : state.masterShapes}
          selection={state.selection}
          onFieldChange={onFieldChange}
          onBackgroundPress={clearSelection}
          onPress={onPress}
          onRemoveShape={actions.removeShape}
          onRemoveArt={actions.removeArtText}
          t={t}
        />
      </div>
      <StatusBar
        slide={current}
        position={ed.activeIndex + 1}
        count={state.slides.length}
        autoPlay={ed.autoPlay}
        autoPlaySec={ed.autoPlaySec}
        onPlay={() => ed.setPresenting(true)}
        t={t}
      />
    </div>
  );
}

export default SlideEditor;
