// The editing canvas: 808 canvas pixels wide, with the layout placeholders,
// the master layer, the shapes and the WordArt of the slide being edited.
import type { PointerEvent as ReactPointerEvent } from 'react';
import type { SelEl, ShapeItem, Slide } from './model';
import { isDarkBg } from './model';
import { ArtView, InlineEditor, MasterLayer, PlaceholderLayer, ShapeView, type ElementMouse, type ElementPress, type HandlePress, type MoveOrigin } from './CanvasElements';
import { artTextStyle, slideBackground } from './draw';
import { placeholderLayout, type SizeTier } from './placeholders';
import { CANVAS_W } from './units';

export interface SlideCanvasProps {
  slide: Slide;
  canvasH: number;
  /** The deck's width in EMU. */
  deckW: number;
  tier: SizeTier;
  zoom: number;
  /** The master's shapes, drawn under the slide's own in normal view. */
  masterShapes: ShapeItem[] | null;
  selection: SelEl[];
  /** The members of a move under way, each with its place at the drag's start. */
  moving?: readonly { el: SelEl; x: number; y: number }[] | null;
  onFieldChange: (field: 'title' | 'content', value: string) => void;
  onBackgroundPress: () => void;
  onPress?: ElementPress;
  onHandle?: HandlePress;
  /** Double-click: start editing the element's text. */
  onEdit?: ElementMouse;
  /** The secondary button: the element's context menu. */
  onMenu?: ElementMouse;
  /** The element being edited inline, and where its edited text goes. */
  editing?: SelEl | null;
  onEditCommit?: (el: SelEl, value: string) => void;
  onRemoveShape: (index: number) => void;
  onRemoveArt: (index: number) => void;
  t: (key: string) => string;
}

const isMember = (sel: SelEl[], type: SelEl['type'], index: number) => sel.some((m) => m.type === type && m.index === index);

function movingFrom(moving: SlideCanvasProps['moving'], type: SelEl['type'], index: number): MoveOrigin | undefined {
  if (!moving) return undefined;
  for (const m of moving) if (m.el.type === type && m.el.index === index) return m;
  return undefined;
}

export function SlideCanvas(props: SlideCanvasProps) {
  const { slide, canvasH, tier, zoom, masterShapes, selection, t } = props;
  const primary = selection.length > 0 ? selection[selection.length - 1] : null;
  const editing = props.editing ?? null;
  const edits = (type: SelEl['type'], i: number) => editing !== null && editing.type === type && editing.index === i;
  const commit = (el: SelEl) => (value: string) => props.onEditCommit?.(el, value);
  const layout = placeholderLayout(slide.layout, slide, { dark: isDarkBg(slide.bg), tier, canvasH, hasShapes: slide.shapes.length > 0 });
  const onCanvasDown = (e: ReactPointerEvent) => {
    if (!(e.target as HTMLElement).closest?.('.sl-el')) props.onBackgroundPress();
  };
  return (
    <div data-testid="slide-canvas-area" className="flex-1 min-w-0 overflow-auto" style={{ background: 'var(--color-bg)' }}>
      <div style={{ minWidth: '100%', minHeight: '100%', display: 'flex', alignItems: 'center', justifyContent: 'center', padding: 24, boxSizing: 'border-box', width: 'max-content', height: 'max-content' }}>
        <div
          className={props.moving ? 'slide-canvas animate-fade-in sl-moving' : 'slide-canvas animate-fade-in'}
          data-testid="slide-canvas"
          onPointerDown={onCanvasDown}
          style={{
            width: CANVAS_W,
            height: canvasH,
            background: slideBackground(slide),
            boxShadow: '0 20px 40px rgba(15, 23, 42, 0.12)',
            borderRadius: 2,
            overflow: 'hidden',
            transform: zoom !== 100 ? `scale(${zoom / 100})` : undefined,
            transformOrigin: 'center',
            flexShrink: 0,
          }}
        >
          <PlaceholderLayer layout={layout} title={slide.title} content={slide.content} prompts={slide.prompts} onChange={props.onFieldChange} placeholderText={t} />
          {masterShapes && masterShapes.length > 0 && <MasterLayer shapes={masterShapes} />}
          {slide.shapes.map((s, i) => (
            <ShapeView
              key={i}
              shape={s}
              index={i}
              selected={isMember(selection, 'shape', i)}
              primary={primary?.type === 'shape' && primary.index === i}
              editor={edits('shape', i) ? <InlineEditor initial={s.text} multiline onCommit={commit({ type: 'shape', index: i })} /> : undefined}
              movingFrom={movingFrom(props.moving, 'shape', i)}
              onPress={props.onPress}
              onHandle={props.onHandle}
              onEdit={props.onEdit}
              onMenu={props.onMenu}
              onRemove={props.onRemoveShape}
            />
          ))}
          {slide.artTexts.map((a, i) => (
            <ArtView
              key={`art-${i}`}
              art={a}
              index={i}
              deckW={props.deckW}
              selected={isMember(selection, 'art', i)}
              primary={primary?.type === 'art' && primary.index === i}
              editor={
                edits('art', i) ? (
                  <InlineEditor
                    initial={a.text}
                    multiline={false}
                    onCommit={commit({ type: 'art', index: i })}
                    style={{ ...artTextStyle({ ...a, gradient: '', shadow: false, glow: false, outline: '' }, props.deckW), textAlign: 'center', width: '100%', height: 'auto' }}
                  />
                ) : undefined
              }
              movingFrom={movingFrom(props.moving, 'art', i)}
              onPress={props.onPress}
              onHandle={props.onHandle}
              onEdit={props.onEdit}
              onMenu={props.onMenu}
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
