// One slide as the shell and the slide editor exchange it (geometry in EMU).

export interface SlideRun {
  text?: string;
  color?: string;
  sizePt?: number;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  font?: string;
}

export interface SlideParagraph {
  align?: string;
  runs: SlideRun[];
}

export interface SlideShape {
  kind: string;
  type?: string;
  x: number;
  y: number;
  cx: number;
  cy: number;
  fill?: string;
  text?: string;
  color?: string;
  sizePt?: number;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  font?: string;
  align?: string;
  vanchor?: string;
  img?: string;
  geom?: string;
  ph?: string;
  lineColor?: string;
  lineWpt?: number;
  gradient?: string;
  shadow?: boolean;
  glow?: boolean;
  glowColor?: string;
  rotation?: number;
  bullet?: boolean;
  numbered?: boolean;
  lineHeight?: number;
  indent?: number;
  link?: string;
  paras?: SlideParagraph[];
  groupId?: string;
  [key: string]: unknown;
}

/** A gradient background: `angle` in degrees as the file gives it (0 runs left to right, turning clockwise), stops at 0–100. */
export interface BgGradient {
  angle: number;
  stops: { pos: number; color: string }[];
}

export interface SlideData {
  title: string;
  content: string;
  notes?: string;
  bg?: string;
  shapes?: SlideShape[];
  transition?: string;
  pageW?: number;
  pageH?: number;
  masterShapes?: SlideShape[];
  /** Left out of the slideshow. */
  hidden?: boolean;
  /** The background's gradient; `bg` holds its first colour. */
  bgGradient?: BgGradient;
  [key: string]: unknown;
}

export const DEFAULT_PAGE_W = 12192000;
export const DEFAULT_PAGE_H = 6858000;
