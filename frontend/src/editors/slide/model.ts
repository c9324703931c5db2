// The slide editor's own records. Geometry is in canvas units (1/8 canvas
// pixel), shape and run font sizes in canvas pixels, WordArt sizes in points.
// Records are never changed in place: every change makes new ones, so the
// history, the thumbnails and the conversion can compare by identity.

import type { BgGradient } from '../../types/slide';

export type Layout = 'title' | 'section' | 'content' | 'blank';
export type TextAlign = 'left' | 'center' | 'right';
export type VAlign = 'top' | 'middle' | 'bottom';
export type RibbonTab = 'home' | 'insert' | 'design' | 'modern' | 'animations' | 'transition' | 'view';
export type AnimCategory = 'entrance' | 'emphasis' | 'exit';

export interface ItemRun {
  text: string;
  color?: string;
  /** Canvas pixels. */
  fontSize?: number;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  font?: string;
}

export interface ItemPara {
  align?: string;
  runs: ItemRun[];
}

export interface MediaRef {
  type: 'video' | 'audio';
  src: string;
  name?: string;
}

export interface ShapeItem {
  type: string;
  x: number;
  y: number;
  w: number;
  h: number;
  fill: string;
  text: string;
  shadow?: boolean;
  glow?: boolean;
  gradient?: string;
  rotation?: number;
  stroke?: string;
  strokeWidth?: number;
  fontSize?: number;
  fontBold?: boolean;
  fontColor?: string;
  font?: string;
  textAlign?: TextAlign;
  lineHeight?: number;
  indent?: number;
  bullet?: boolean;
  numbered?: boolean;
  media?: MediaRef;
  vAlign?: VAlign;
  isFootnote?: boolean;
  glowColor?: string;
  glowRadius?: number;
  link?: string;
  paras?: ItemPara[];
  noDecor?: boolean;
  groupId?: string;
}

export interface ArtTextItem {
  text: string;
  x: number;
  y: number;
  w: number;
  h: number;
  /** Points. */
  fontSize: number;
  color: string;
  gradient: string;
  shadow: boolean;
  glow: boolean;
  outline: string;
  rotation: number;
}

export interface AnimItem {
  target: string;
  effect: string;
  category: AnimCategory;
  delay: number;
  sound: string;
}

export interface Slide {
  id: number;
  title: string;
  content: string;
  bg: string;
  layout: Layout;
  transition: string;
  notes: string;
  shapes: ShapeItem[];
  artTexts: ArtTextItem[];
  animations: AnimItem[];
  /** Left out of the slideshow. */
  hidden?: boolean;
  /** The background's gradient, drawn over `bg` (its first colour). */
  bgGradient?: BgGradient;
  /**
   * What the empty title and content fields show in grey: texts the editor
   * offers, never the slide's own, so never saved.
   */
  prompts?: SlidePrompts;
}

export interface SlidePrompts {
  title?: string;
  content?: string;
}

export interface SelEl {
  type: 'shape' | 'art';
  index: number;
}

const DARK_BACKGROUNDS = new Set(['#1e293b', '#312e81']);

/** Only the two dark preset backgrounds count as dark. */
export function isDarkBg(bg: string | undefined): boolean {
  return bg !== undefined && DARK_BACKGROUNDS.has(bg);
}

/** A fill holding a picture: a CSS url() value. */
export function isPictureFill(fill: string | undefined): boolean {
  return !!fill && /^\s*url\(/i.test(fill);
}

/** A fill that is a colour (not empty, not a picture). */
export function isColourFill(fill: string | undefined): boolean {
  return !!fill && fill.trim() !== '' && fill !== 'none' && !isPictureFill(fill);
}

/** The address inside url(...), without the quotes and spaces around it. */
export function pictureAddress(fill: string): string {
  const m = /^\s*url\(([\s\S]*)\)\s*$/i.exec(fill);
  if (!m) return '';
  return m[1].trim().replace(/^(["'])([\s\S]*)\1$/, '$2').trim();
}

export function cssUrl(address: string): string {
  return `url("${address}")`;
}
