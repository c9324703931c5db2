// The editing canvas: 808 canvas pixels wide, with the layout placeholders,
// the master layer, the shapes and the WordArt of the slide being edited.
import type { PointerEvent as ReactPointerEvent } from 'react';
import type { SelEl, ShapeItem, Slide } from './model';
import { isDarkBg } from './model';
import { ArtView, MasterLayer, PlaceholderLayer, ShapeView, type ElementPress, type HandlePress } from './CanvasElements';
import { placeholderLayout, type SizeTier } from './placeholders';
import { CANVAS_W } from './units';

export interface SlideCanvasProps {
  slide: Slide;
  canvasH: number;
  tier: SizeTier;
  zoom: number;
  /** The master's shapes, drawn under the slide's own in normal view. */
  masterShapes: ShapeItem[] | null;
  selection: SelEl[];
  onFieldChange: (field: 'title' | 'content', value: string) => void;
  onBackgroundPress: () => void;
  onPress?: ElementPress;
  onHandle?: HandlePress;
  onRemoveShape: (index: number) => void;
  onRemoveArt: (index: number) => void;
  t: (key: string) => string;
}

const isMember = (sel: SelEl[], type: SelEl['type'], index: number) => sel.some((m) => m.type === type && m.index === index);

export function SlideCanvas(props: SlideCanvasProps) {
  const { slide, canvasH, tier, zoom, masterShapes, selection, t } = props;
  const primary = selection.length > 0 ? selection[selection.length - 1] : null;
  const layout = placeholderLayout(slide.layout, slide, { dark: isDarkBg(slide.bg), tier, canvasH, hasShapes: slide.shapes.length > 0 });
  const onCanvasDown = (e: ReactPointerEvent) => {
    if (!(e.target as HTMLElement).closest?.('.sl-el')) props.onBackgroundPress();
  };
  return (
    <div data-testid="slide-canvas-area" className="flex-1 min-w-0 overflow-auto" style={{ background: 'var(--color-bg)' }}>
      <div style={{ minWidth: '100%', minHeight: '100%', display: 'flex', alignItems: 'center', justifyContent: 'center', padding: 24, boxSizing: 'border-box', width: 'max-content', height: 'max-content' }}>
        <div
          className="slide-canvas animate-fade-in"
          data-testid="slide-canvas"
          onPointerDown={onCanvasDown}
          style={{
            width: CANVAS_W,
            height: canvasH,
            background: slide.bg,
            boxShadow: '0 20px 40px rgba(15, 23, 42, 0.12)',
            borderRadius: 2,
            overflow: 'hidden',
            transform: zoom !== 100 ? `scale(${zoom / 100})` : undefined,
            transformOrigin: 'center',
            flexShrink: 0,
          }}
        >
          <PlaceholderLayer layout={layout} title={slide.title} content={slide.content} onChange={props.onFieldChange} placeholderText={t} />
          {masterShapes && masterShapes.length > 0 && <MasterLayer shapes={masterShapes} />}
          {slide.shapes.map((s, i) => (
            <ShapeView
              key={i}
              shape={s}
              index={i}
              selected={isMember(selection, 'shape', i)}
              primary={primary?.type === 'shape' && primary.index === i}
              onPress={props.onPress}
              onHandle={props.onHandle}
              onRemove={props.onRemoveShape}
            />
          ))}
          {slide.artTexts.map((a, i) => (
            <ArtView
              key={`art-${i}`}
              art={a}
              index={i}
              selected={isMember(selection, 'art', i)}
              primary={primary?.type === 'art' && primary.index === i}
              onPress={props.onPress}
              onHandle={props.onHandle}
              onRemove={props.onRemoveArt}
            />
          ))}
          {slide.animations.length > 0 && (
            <span
              data-testid="canvas-anim-mark"
              style={{ position: 'absolute', top: 8, right: 8, fontSize: 10, padding: '1px 8px', borderRadius: 999, color: 'var(--color-primary)', background: 'rgba(79,70,229,0.1)', zIndex: 4 }}
            >
              ✨ {slide.animations.length}
            </span>
          )}
        </div>
      </div>
    </div>
  );
}
