// How an element looks, as plain style records shared by the canvas, the
// master layer, the thumbnails and the slideshow.
import type { CSSProperties } from 'react';
import type { ArtTextItem, ShapeItem, Slide } from './model';
import { isColourFill, isPictureFill } from './model';
import { SHAPE_CLIP, shapeCorners } from './presets';
import { ptToPx, PXU } from './units';

export const FAINT_BORDER = '1px solid rgba(0,0,0,0.1)';
export const GLOW_FALLBACK = '#818cf8';
export const SHAPE_SHADOW = '0 4px 12px rgba(0,0,0,0.2)';
export const TEXT_SHADOW = '0 1px 2px rgba(0,0,0,0.3)';
export const ART_SHADOW = '2px 2px 6px rgba(0,0,0,0.3)';

/** "RRGGBB,RRGGBB" → the two colours with "#", or null when it is not two colours. */
export function gradientStops(gradient: string | undefined): [string, string] | null {
  if (!gradient) return null;
  const parts = gradient.split(',').map((p) => p.trim());
  if (parts.length !== 2 || parts.some((p) => !/^#?[0-9a-fA-F]{3,8}$/.test(p))) return null;
  const hash = (p: string) => (p.startsWith('#') ? p : '#' + p);
  return [hash(parts[0]), hash(parts[1])];
}

export function linearGradient(gradient: string | undefined): string | undefined {
  const g = gradientStops(gradient);
  return g ? `linear-gradient(135deg, ${g[0]}, ${g[1]})` : undefined;
}

/**
 * The slide's background as CSS: its gradient when it has one, else `bg`.
 * The file's angle runs left to right at 0 degrees and CSS's bottom to top,
 * both turning clockwise.
 */
export function slideBackground(s: Pick<Slide, 'bg' | 'bgGradient'>): string {
  const g = s.bgGradient;
  if (!g || g.stops.length < 2) return s.bg;
  const stops = [...g.stops].sort((a, b) => a.pos - b.pos).map((st) => `${st.color} ${st.pos}%`);
  return `linear-gradient(${g.angle + 90}deg, ${stops.join(', ')})`;
}

/** The element's box on the canvas in canvas pixels. */
export function boxStyle(el: { x: number; y: number; w: number; h: number; rotation?: number }): CSSProperties {
  const style: CSSProperties = {
    position: 'absolute',
    left: el.x / PXU,
    top: el.y / PXU,
    width: el.w / PXU,
    height: el.h / PXU,
  };
  if (el.rotation) style.transform = `rotate(${el.rotation}deg)`;
  return style;
}

/** The face's background: the gradient, else the fill (a picture covers the box unless `plainPicture`). */
export function faceBackground(s: Pick<ShapeItem, 'fill' | 'gradient'>, plainPicture = false): CSSProperties {
  const g = linearGradient(s.gradient);
  if (g) return { background: g };
  if (isPictureFill(s.fill)) {
    return plainPicture
      ? { background: s.fill }
      : { backgroundImage: s.fill, backgroundSize: 'cover', backgroundPosition: 'center', backgroundRepeat: 'no-repeat' };
  }
  return isColourFill(s.fill) ? { background: s.fill } : {};
}

export function glowBlur(s: Pick<ShapeItem, 'glowRadius'>): number {
  const r = typeof s.glowRadius === 'number' && s.glowRadius > 0 ? s.glowRadius : 60000;
  return Math.min(28, Math.max(4, r / 5000));
}

export function glowColour(s: Pick<ShapeItem, 'glowColor' | 'fill'>): string {
  if (s.glowColor) return s.glowColor;
  return isColourFill(s.fill) ? s.fill : GLOW_FALLBACK;
}

export function glowFilter(s: ShapeItem): string | undefined {
  return s.glow ? `drop-shadow(0 0 ${glowBlur(s)}px ${glowColour(s)})` : undefined;
}

export function shapeBorder(s: Pick<ShapeItem, 'stroke' | 'strokeWidth' | 'noDecor' | 'type'>): string {
  if (s.stroke) return `${Math.max(1, s.strokeWidth || 1)}px solid ${s.stroke}`;
  if (s.noDecor) return 'none';
  return s.type === 'rect' || s.type === 'roundRect' ? FAINT_BORDER : 'none';
}

export function textColour(s: Pick<ShapeItem, 'fontColor' | 'fill'>): string {
  if (s.fontColor) return s.fontColor;
  return isColourFill(s.fill) ? '#ffffff' : '#1f2937';
}

const JUSTIFY: Record<string, CSSProperties['justifyContent']> = { top: 'flex-start', bottom: 'flex-end' };

export function verticalPlace(vAlign: string | undefined): CSSProperties['justifyContent'] {
  return (vAlign && JUSTIFY[vAlign]) || 'center';
}

export type FaceMode = 'canvas' | 'thumb';

// What every face shares: the box filled, the text placed by its anchor, the
// colour rule, the size and weight.
function baseFace(s: ShapeItem, textAlign: CSSProperties['textAlign'], border: string, plainPicture: boolean): CSSProperties {
  return {
    position: 'absolute',
    inset: 0,
    display: 'flex',
    flexDirection: 'column',
    justifyContent: verticalPlace(s.vAlign),
    textAlign,
    boxSizing: 'border-box',
    overflow: 'hidden',
    border,
    color: textColour(s),
    fontSize: s.fontSize ?? 12,
    fontWeight: s.fontBold ? 700 : 400,
    ...faceBackground(s, plainPicture),
  };
}

function outlineOf(type: string, style: CSSProperties) {
  const clip = SHAPE_CLIP[type];
  if (clip) style.clipPath = clip;
  const corners = shapeCorners(type);
  if (corners) style.borderRadius = corners;
}

/**
 * The face of a shape (not a picture in a thumbnail). Text that sets no
 * alignment is drawn left, as it is saved.
 */
export function faceStyle(s: ShapeItem, mode: FaceMode = 'canvas'): CSSProperties {
  const thumb = mode === 'thumb';
  const style = baseFace(s, s.textAlign ?? 'left', shapeBorder(s), false);
  style.lineHeight = s.lineHeight || 1.2;
  if (s.font) style.fontFamily = s.font;
  if (s.indent) style.paddingLeft = s.indent * 12;
  if (s.shadow) style.boxShadow = SHAPE_SHADOW;
  if (!thumb) {
    outlineOf(s.type, style);
    return style;
  }
  style.padding = 6;
  if (s.indent) style.paddingLeft = 6 + s.indent * 12;
  style.alignItems = s.vAlign === 'top' ? 'flex-start' : s.vAlign === 'bottom' ? 'flex-end' : 'center';
  if (s.type === 'roundRect') {
    style.clipPath = 'inset(0 round 8px)';
    style.borderRadius = 8;
  } else if (s.type === 'ellipse') {
    style.clipPath = 'ellipse(50% 50% at 50% 50%)';
    style.borderRadius = '50%';
  } else if (s.type !== 'can') {
    outlineOf(s.type, style);
  }
  return style;
}

/** A master shape: no runs, bullets, effects or font family; a border only when it has a stroke. */
export function masterFaceStyle(s: ShapeItem): CSSProperties {
  const border = s.stroke ? `${Math.max(1, s.strokeWidth || 1)}px solid ${s.stroke}` : 'none';
  const style = baseFace(s, s.textAlign ?? 'left', border, true);
  style.whiteSpace = 'pre-wrap';
  style.overflowWrap = 'break-word';
  outlineOf(s.type, style);
  return style;
}

/**
 * A WordArt's box: it is saved as a text box of this size holding its text
 * bold and centred both ways, and is drawn so.
 */
export function artBoxStyle(a: ArtTextItem): CSSProperties {
  return { ...boxStyle(a), display: 'flex', alignItems: 'center', justifyContent: 'center', textAlign: 'center' };
}

/** The WordArt text's look; `fontSize` is in points, drawn as other text of that size on a deck `deckW` EMU wide. */
export function artTextStyle(a: ArtTextItem, deckW: number): CSSProperties {
  const style: CSSProperties = {
    fontSize: ptToPx(a.fontSize, deckW),
    fontWeight: 700,
    color: a.color,
    lineHeight: 1.2,
    whiteSpace: 'pre-wrap',
    overflowWrap: 'break-word',
    maxWidth: '100%',
  };
  const g = linearGradient(a.gradient);
  if (g) {
    style.backgroundImage = g;
    style.backgroundClip = 'text';
    style.WebkitBackgroundClip = 'text';
    style.WebkitTextFillColor = 'transparent';
  }
  if (a.shadow) style.textShadow = ART_SHADOW;
  if (a.glow) style.filter = `drop-shadow(0 0 6px ${a.color})`;
  if (a.outline) style.WebkitTextStroke = `1px #${a.outline.replace(/^#/, '')}`;
  return style;
}

/** Whether any paragraph of the shape carries runs (the runs then win over the plain text). */
export function hasRuns(s: Pick<ShapeItem, 'paras'>): boolean {
  return !!s.paras && s.paras.some((p) => p.runs.length > 0);
}
