// What the editing canvas draws: placeholder fields, the master layer,
// shapes and WordArt, with selection marks and handles.
import { memo, type CSSProperties, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { openExternalLink } from '../../services/host';
import type { ArtTextItem, SelEl, ShapeItem } from './model';
import { isColourFill } from './model';
import { artTextStyle, boxStyle, faceStyle, glowFilter, masterFaceStyle, TEXT_SHADOW } from './draw';
import type { PlaceholderLayout } from './placeholders';
import { ShapeText } from './ShapeText';
import { PXU } from './units';

export type ElementPress = (e: ReactPointerEvent, el: SelEl) => void;
export type HandlePress = (e: ReactPointerEvent, el: SelEl, handle: 'resize' | 'rotate') => void;

const SELECTED_OUTLINE = '2px solid var(--color-primary)';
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

export interface ShapeViewProps {
  shape: ShapeItem;
  index: number;
  selected: boolean;
  primary: boolean;
  /** The inline editor of the shape while it is edited, drawn in place of its text. */
  editor?: ReactNode;
  onPress?: ElementPress;
  onHandle?: HandlePress;
  onRemove: (index: number) => void;
}

function ShapeViewInner({ shape, index, selected, primary, editor, onPress, onHandle, onRemove }: ShapeViewProps) {
  const box: CSSProperties = { ...boxStyle(shape) };
  const filter = glowFilter(shape);
  if (filter) box.filter = filter;
  if (selected) {
    box.outline = SELECTED_OUTLINE;
    box.outlineOffset = 2;
  }
  const el: SelEl = { type: 'shape', index };
  const media = shape.media;
  return (
    <div
      className="sl-el"
      data-testid="slide-shape"
      data-index={index}
      style={box}
      onPointerDown={onPress ? (e) => onPress(e, el) : undefined}
    >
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
  selected: boolean;
  primary: boolean;
  onPress?: ElementPress;
  onHandle?: HandlePress;
  onRemove: (index: number) => void;
}

function ArtViewInner({ art, index, selected, primary, onPress, onHandle, onRemove }: ArtViewProps) {
  const el: SelEl = { type: 'art', index };
  const box: CSSProperties = { position: 'absolute', left: art.x / PXU, top: art.y / PXU };
  if (art.rotation) box.transform = `rotate(${art.rotation}deg)`;
  if (selected) {
    box.outline = SELECTED_OUTLINE;
    box.outlineOffset = 4;
  }
  return (
    <div className="sl-el" data-testid="slide-art" data-index={index} style={box} onPointerDown={onPress ? (e) => onPress(e, el) : undefined}>
      <span data-testid="art-text" style={artTextStyle(art)}>
        {art.text}
      </span>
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
  onChange: (field: 'title' | 'content', value: string) => void;
  placeholderText: (key: string) => string;
}

/** The layout's text fields, typed straight into the slide's title and content. */
export function PlaceholderLayer({ layout, title, content, onChange, placeholderText }: PlaceholderLayerProps) {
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
          placeholder: placeholderText(f.placeholderKey),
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
