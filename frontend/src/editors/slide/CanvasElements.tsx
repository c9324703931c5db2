// What the editing canvas draws: placeholder fields, the master layer,
// shapes and WordArt, with selection marks and handles.
import { memo, useEffect, useLayoutEffect, useRef, type CSSProperties, type RefObject, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { openExternalLink } from '../../services/host';
import type { ArtTextItem, SelEl, ShapeItem, SlidePrompts } from './model';
import { isColourFill } from './model';
import { artBoxStyle, artTextStyle, boxStyle, faceStyle, glowFilter, masterFaceStyle, TEXT_SHADOW } from './draw';
import type { PlaceholderLayout } from './placeholders';
import { ShapeText } from './ShapeText';
import { PXU } from './units';

export type ElementPress = (e: ReactPointerEvent, el: SelEl) => void;
export type HandlePress = (e: ReactPointerEvent, el: SelEl, handle: 'resize' | 'rotate') => void;
export type ElementMouse = (e: ReactMouseEvent, el: SelEl) => void;

const SELECTED_OUTLINE = '2px solid var(--color-primary)';

/** Where a moved element stood when its drag began, in canvas units. */
export interface MoveOrigin {
  x: number;
  y: number;
}

/**
 * While an element is moved it keeps its place of the drag's start and is
 * shifted by a transform on its own layer: each move then only changes a
 * value the compositor applies, instead of laying out and painting the page
 * again. Returns the transform that shifts it (with its rotation).
 */
function placeMoving(box: CSSProperties, el: { x: number; y: number; rotation?: number }, from: MoveOrigin | undefined): string | undefined {
  if (!from) return undefined;
  box.left = from.x / PXU;
  box.top = from.y / PXU;
  box.willChange = 'transform';
  const shift = `translate(${(el.x - from.x) / PXU}px, ${(el.y - from.y) / PXU}px)`;
  return el.rotation ? `${shift} rotate(${el.rotation}deg)` : shift;
}

const HELD_MS = 24 * 60 * 60 * 1000;

/**
 * Applies the shift of a moved element. Where the page has the Web
 * Animations API the shift is a held animation of the transform (two equal
 * keyframes, filled): a transform set from script makes Chromium layerize
 * the whole page again on every move (all painted thumbnails and shapes,
 * most of a move's time), while a change of a running animation's value
 * reaches the compositor alone. Elsewhere the transform goes into the inline
 * style. The animation ends with the move, in the same commit that puts the
 * element at its new place.
 */
function useShift(shift: string | undefined, box: CSSProperties): RefObject<HTMLDivElement> {
  const ref = useRef<HTMLDivElement>(null);
  const held = useRef<Animation | null>(null);
  const animated = typeof HTMLElement !== 'undefined' && typeof HTMLElement.prototype.animate === 'function';
  if (shift && !animated) box.transform = shift;
  useLayoutEffect(() => {
    const el = ref.current;
    if (!animated || !el) return;
    if (!shift) {
      held.current?.cancel();
      held.current = null;
      return;
    }
    const frames = [{ transform: shift }, { transform: shift }];
    const effect = held.current?.effect as KeyframeEffect | null | undefined;
    if (effect && typeof effect.setKeyframes === 'function') effect.setKeyframes(frames);
    else {
      held.current?.cancel();
      held.current = el.animate(frames, { duration: HELD_MS, fill: 'both' });
    }
  }, [shift, animated]);
  useLayoutEffect(() => () => held.current?.cancel(), []);
  return ref;
}
const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();

function RemoveButton({ onRemove, testId }: { onRemove: () => void; testId: string }) {
  return (
    <button
      type="button"
      className="sl-remove"
      data-testid={testId}
      onPointerDown={stop}
      onClick={(e) => {
        e.stopPropagation();
        onRemove();
      }}
    >
      ×
    </button>
  );
}

/** What a shape or WordArt on the canvas answers: a press, a double-click and the context menu. */
function elementEvents(el: SelEl, onPress?: ElementPress, onEdit?: ElementMouse, onMenu?: ElementMouse) {
  return {
    className: 'sl-el',
    'data-index': el.index,
    onPointerDown: onPress ? (e: ReactPointerEvent) => onPress(e, el) : undefined,
    onDoubleClick: onEdit ? (e: ReactMouseEvent) => onEdit(e, el) : undefined,
    onContextMenu: onMenu ? (e: ReactMouseEvent) => onMenu(e, el) : undefined,
  };
}

function Handle({ style, testId, onPointerDown }: { style: CSSProperties; testId: string; onPointerDown?: (e: ReactPointerEvent) => void }) {
  return (
    <div
      className="sl-handle"
      data-testid={testId}
      style={style}
      onPointerDown={(e) => {
        e.stopPropagation();
        onPointerDown?.(e);
      }}
    />
  );
}

export interface InlineEditorProps {
  initial: string;
  multiline: boolean;
  onCommit: (value: string) => void;
  style?: CSSProperties;
}

/**
 * The field that replaces an element's text while it is edited. It takes
 * the focus with all its text selected on the next turn, and hands its value
 * back once, when it loses the focus or on Escape.
 */
export function InlineEditor({ initial, multiline, onCommit, style }: InlineEditorProps) {
  const ref = useRef<HTMLTextAreaElement & HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    const timer = setTimeout(() => {
      ref.current?.focus();
      ref.current?.select();
    });
    return () => clearTimeout(timer);
  }, []);
  const finish = () => {
    if (done.current || !ref.current) return;
    done.current = true;
    onCommit(ref.current.value);
  };
  const common = {
    ref,
    className: 'sl-edit-field',
    'data-testid': 'inline-edit',
    defaultValue: initial,
    spellCheck: false,
    style,
    onBlur: finish,
    onKeyDown: (e: { key: string; preventDefault: () => void }) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        finish();
      }
    },
    onPointerDown: stop,
    onDoubleClick: stop,
    onContextMenu: stop,
  };
  return multiline ? <textarea {...common} /> : <input type="text" {...common} />;
}

export interface ShapeViewProps {
  shape: ShapeItem;
  index: number;
  selected: boolean;
  primary: boolean;
  /** The inline editor of the shape while it is edited, drawn in place of its text. */
  editor?: ReactNode;
  /** Set while the shape is being moved: its place at the drag's start. */
  movingFrom?: MoveOrigin;
  onPress?: ElementPress;
  onHandle?: HandlePress;
  onEdit?: ElementMouse;
  onMenu?: ElementMouse;
  onRemove: (index: number) => void;
}

function ShapeViewInner({ shape, index, selected, primary, editor, movingFrom, onPress, onHandle, onEdit, onMenu, onRemove }: ShapeViewProps) {
  const box: CSSProperties = { ...boxStyle(shape) };
  const ref = useShift(placeMoving(box, shape, movingFrom), box);
  const filter = glowFilter(shape);
  if (filter) box.filter = filter;
  if (selected) {
    box.outline = SELECTED_OUTLINE;
    box.outlineOffset = 2;
  }
  const el: SelEl = { type: 'shape', index };
  const media = shape.media;
  return (
    <div ref={ref} data-testid="slide-shape" style={box} {...elementEvents(el, onPress, onEdit, onMenu)}>
      <div data-testid="shape-face" style={faceStyle(shape, 'canvas')}>
        {media?.type === 'video' && (
          <video controls src={media.src} style={{ width: '100%', height: '100%', objectFit: 'contain', background: '#000', pointerEvents: 'none' }} />
        )}
        {media?.type === 'audio' && <audio controls src={media.src} style={{ width: '100%', pointerEvents: 'none' }} />}
        {editor ??
          (shape.text !== '' && !media && (
            <ShapeText shape={shape} minRunPx={8} style={isColourFill(shape.fill) ? { textShadow: TEXT_SHADOW } : undefined} />
          ))}
      </div>
      {shape.link && (
        <span
          data-testid="shape-link"
          role="link"
          title={shape.link}
          style={{ position: 'absolute', right: 2, bottom: 2, fontSize: 10, color: '#60a5fa', cursor: 'pointer', zIndex: 2 }}
          onPointerDown={stop}
          onClick={(e) => {
            e.stopPropagation();
            openExternalLink(shape.link);
          }}
        >
          🔗
        </span>
      )}
      <RemoveButton testId="shape-remove" onRemove={() => onRemove(index)} />
      {primary && (
        <>
          <Handle testId="resize-handle" style={{ right: -6, bottom: -6, cursor: 'nwse-resize' }} onPointerDown={onHandle ? (e) => onHandle(e, el, 'resize') : undefined} />
          <Handle testId="rotate-handle" style={{ left: '50%', top: -30, marginLeft: -6, cursor: 'grab' }} onPointerDown={onHandle ? (e) => onHandle(e, el, 'rotate') : undefined} />
        </>
      )}
    </div>
  );
}

export const ShapeView = memo(ShapeViewInner);

export interface ArtViewProps {
  art: ArtTextItem;
  index: number;
  /** The deck's width in EMU: the WordArt's point size is drawn as other text of that size. */
  deckW: number;
  selected: boolean;
  primary: boolean;
  /** The inline editor while the WordArt is edited, drawn in place of its text. */
  editor?: ReactNode;
  /** Set while the WordArt is being moved: its place at the drag's start. */
  movingFrom?: MoveOrigin;
  onPress?: ElementPress;
  onHandle?: HandlePress;
  onEdit?: ElementMouse;
  onMenu?: ElementMouse;
  onRemove: (index: number) => void;
}

function ArtViewInner({ art, index, deckW, selected, primary, editor, movingFrom, onPress, onHandle, onEdit, onMenu, onRemove }: ArtViewProps) {
  const el: SelEl = { type: 'art', index };
  const box: CSSProperties = artBoxStyle(art);
  const ref = useShift(placeMoving(box, art, movingFrom), box);
  if (selected) {
    box.outline = SELECTED_OUTLINE;
    box.outlineOffset = 4;
  }
  return (
    <div ref={ref} data-testid="slide-art" style={box} {...elementEvents(el, onPress, onEdit, onMenu)}>
      {editor ?? (
        <span data-testid="art-text" style={artTextStyle(art, deckW)}>
          {art.text}
        </span>
      )}
      <RemoveButton testId="art-remove" onRemove={() => onRemove(index)} />
      {primary && (
        <Handle testId="rotate-handle" style={{ left: '50%', top: -30, marginLeft: -6, cursor: 'grab' }} onPointerDown={onHandle ? (e) => onHandle(e, el, 'rotate') : undefined} />
      )}
    </div>
  );
}

export const ArtView = memo(ArtViewInner);

/** The master's shapes under the slide's own, in normal view; it ignores the pointer. */
function MasterLayerInner({ shapes }: { shapes: ShapeItem[] }) {
  return (
    <div data-testid="master-layer" style={{ position: 'absolute', inset: 0, pointerEvents: 'none' }}>
      {shapes.map((s, i) => (
        <div key={i} data-testid="master-shape" style={boxStyle(s)}>
          <div style={masterFaceStyle(s)}>{s.text}</div>
        </div>
      ))}
    </div>
  );
}

export const MasterLayer = memo(MasterLayerInner);

export interface PlaceholderLayerProps {
  layout: PlaceholderLayout;
  title: string;
  content: string;
  /** The grey texts of the empty fields, where the slide offers its own. */
  prompts?: SlidePrompts;
  onChange: (field: 'title' | 'content', value: string) => void;
  placeholderText: (key: string) => string;
}

/** The layout's text fields, typed straight into the slide's title and content. */
export function PlaceholderLayer({ layout, title, content, prompts, onChange, placeholderText }: PlaceholderLayerProps) {
  return (
    <>
      {layout.bars.map((b, i) => (
        <div
          key={`bar-${i}`}
          data-testid="placeholder-bar"
          style={{ position: 'absolute', left: b.x, top: b.y, width: b.w, height: b.h, borderRadius: b.radius, background: 'var(--color-primary)' }}
        />
      ))}
      {layout.fields.map((f) => {
        const style: CSSProperties = {
          left: f.x,
          top: f.y,
          width: f.w,
          height: f.h,
          fontSize: f.fontSize,
          fontWeight: f.bold ? 700 : 400,
          textAlign: f.align,
          color: f.color,
          lineHeight: f.lineHeight,
          letterSpacing: f.letterSpacing,
        };
        const value = f.field === 'title' ? title : content;
        const common = {
          className: 'sl-field',
          'data-testid': `placeholder-${f.field}`,
          style,
          value,
          placeholder: prompts?.[f.field] ?? placeholderText(f.placeholderKey),
          spellCheck: false,
          onPointerDown: stop,
        };
        return f.multiline ? (
          <textarea key={f.field} {...common} onChange={(e) => onChange(f.field, e.target.value)} />
        ) : (
          <input key={f.field} type="text" {...common} onChange={(e) => onChange(f.field, e.target.value)} />
        );
      })}
    </>
  );
}
