// The editor's static tables, built once for the page. Labels are translation
// keys; views look them up in the interface language.
import type { AnimCategory, Layout } from './model';

export interface ShapeDef {
  type: string;
  icon: string;
  labelKey: string;
}

const SHAPE_ROWS: [string, string][] = [
  ['rect', '▭'], ['roundRect', '▢'], ['ellipse', '⬭'], ['triangle', '△'], ['diamond', '◇'],
  ['rightArrow', '→'], ['star5', '★'], ['hexagon', '⬡'], ['pentagon', '⬠'], ['heart', '♥'],
  ['cloud', '☁'], ['callout', '💬'], ['parallelogram', '▱'], ['trapezoid', ' ⬢'], ['can', '🛢'],
  ['flowDoc', '📄'], ['chevron', '⫸'], ['lightning', '⚡'], ['flowManualInput', '⏢'], ['flowDelay', '◐'],
  ['flowMerge', '▽'], ['flowOffpage', '⧕'], ['leftArrow', '←'], ['upArrow', '↑'], ['downArrow', '↓'],
  ['leftRightArrow', '↔'], ['upDownArrow', '↕'], ['bentArrow', '⤸'],
];
const SHAPE_LABEL_NAME: Record<string, string> = { roundRect: 'rounded', rightArrow: 'arrow', star5: 'star' };

/** The shape gallery, in order. */
export const SHAPE_DEFS: readonly ShapeDef[] = Object.freeze(
  SHAPE_ROWS.map(([type, icon]) => ({ type, icon, labelKey: `slide.shape.${SHAPE_LABEL_NAME[type] ?? type}` })),
);

export interface LayoutDef {
  id: Layout;
  icon: string;
  labelKey: string;
}

/** Layouts offered for the active slide; "section" comes only from inserting a section slide. */
export const LAYOUT_DEFS: readonly LayoutDef[] = Object.freeze([
  { id: 'title', icon: '🎯', labelKey: 'slide.layout.title' },
  { id: 'content', icon: '📝', labelKey: 'slide.layout.content' },
  { id: 'blank', icon: '⬜', labelKey: 'slide.layout.blank' },
]);

export interface ColorDef {
  value: string;
  labelKey: string;
}

export const PRESET_COLOR_DEFS: readonly ColorDef[] = Object.freeze([
  { value: '#ffffff', labelKey: 'color.white' },
  { value: '#f8fafc', labelKey: 'color.lightGray' },
  { value: '#fef3c7', labelKey: 'color.beige' },
  { value: '#dbeafe', labelKey: 'color.skyBlue' },
  { value: '#dcfce7', labelKey: 'color.mint' },
  { value: '#fce7f3', labelKey: 'color.pink' },
  { value: '#1e293b', labelKey: 'color.darkGray' },
  { value: '#312e81', labelKey: 'color.indigo' },
]);

export interface TransitionDef {
  id: string;
  labelKey: string;
}

export const TRANSITION_DEFS: readonly TransitionDef[] = Object.freeze(
  ['', 'fade', 'push', 'wipe', 'cover', 'cut', 'zoom', 'morph'].map((id) => ({
    id,
    labelKey: id === '' ? 'transition.none' : id === 'cut' ? 'transition.switch' : `transition.${id}`,
  })),
);

/** The translation key of a transition's label, or undefined for an unknown id. */
export function transitionLabelKey(id: string): string | undefined {
  return TRANSITION_DEFS.find((d) => d.id === id)?.labelKey;
}

export interface AnimDef {
  effect: string;
  labelKey: string;
  category: AnimCategory;
}

const anims = (category: AnimCategory, rows: [string, string][]): readonly AnimDef[] =>
  Object.freeze(rows.map(([effect, key]) => ({ effect, labelKey: `anim.${key}`, category })));

export const ENTRANCE_ANIM_DEFS = anims('entrance', [['fade', 'fadeIn'], ['fly', 'flyIn'], ['zoom', 'zoom'], ['wipe', 'wipe'], ['bounce', 'bounce']]);
export const EMPHASIS_ANIM_DEFS = anims('emphasis', [['pulse', 'pulse'], ['spin', 'spin']]);
export const EXIT_ANIM_DEFS = anims('exit', [['fade', 'fadeOut'], ['fly', 'flyOut'], ['zoom', 'shrink']]);

export interface ArtPresetDef {
  labelKey: string;
  color: string;
  gradient: string;
  outline: string;
  shadow: boolean;
  glow: boolean;
}

export const ART_PRESET_DEFS: readonly ArtPresetDef[] = Object.freeze([
  { labelKey: 'art.purple', color: '#4f46e5', gradient: '4f46e5,818cf8', outline: '', shadow: true, glow: false },
  { labelKey: 'art.blue', color: '#3b82f6', gradient: '', outline: '1e40af', shadow: false, glow: true },
  { labelKey: 'art.green', color: '#10b981', gradient: '10b981,34d399', outline: '', shadow: false, glow: true },
  { labelKey: 'art.orange', color: '#f59e0b', gradient: 'f59e0b,fbbf24', outline: '', shadow: true, glow: false },
  { labelKey: 'art.red', color: '#ef4444', gradient: '', outline: '991b1b', shadow: true, glow: false },
  { labelKey: 'art.white', color: '#ffffff', gradient: '', outline: '', shadow: true, glow: false },
]);

export interface ThemeDef {
  id: string;
  name: string;
  bg: string;
  accents: [string, string];
}

export const DESIGN_THEMES: readonly ThemeDef[] = Object.freeze([
  { id: 'office', name: 'Office', bg: '#ffffff', accents: ['#1F4E79', '#2E75B6'] },
  { id: 'facets', name: 'Facets', bg: '#0F172A', accents: ['#6366F1', '#22D3EE'] },
  { id: 'gallery', name: 'Gallery', bg: '#431407', accents: ['#F59E0B', '#EC4899'] },
  { id: 'slice', name: 'Slice', bg: '#0C4A6E', accents: ['#06B6D4', '#FBBF24'] },
  { id: 'depth', name: 'Depth', bg: '#064E3B', accents: ['#10B981', '#84CC16'] },
]);

export const DESIGN_VARIANTS: readonly string[] = Object.freeze(['#1F4E79', '#2E75B6', '#5B9BD5', '#9DC3E6']);

export const MODERN_THEMES: readonly ThemeDef[] = Object.freeze([
  { id: 'aurora', name: 'Aurora', bg: '#0B1120', accents: ['#6366F1', '#22D3EE'] },
  { id: 'midnight', name: 'Midnight', bg: '#020617', accents: ['#818CF8', '#F472B6'] },
  { id: 'ocean', name: 'Ocean', bg: '#0C4A6E', accents: ['#06B6D4', '#FBBF24'] },
  { id: 'sunset', name: 'Sunset', bg: '#431407', accents: ['#F59E0B', '#EC4899'] },
  { id: 'minimal', name: 'Minimal', bg: '#FFFFFF', accents: ['#0F172A', '#6366F1'] },
]);

export interface GradientBgDef {
  name: string;
  gradient: string;
}

export const GRADIENT_BG_DEFS: readonly GradientBgDef[] = Object.freeze([
  { name: 'Indigo', gradient: '0B1120,131C30' },
  { name: 'Aurora', gradient: '1e1b4b,312e81' },
  { name: 'Ocean', gradient: '0C4A6E,0E7490' },
  { name: 'Sunset', gradient: '431407,9A3412' },
  { name: 'Forest', gradient: '064E3B,065F46' },
]);

/** A file's preset geometry → the editor's shape type; anything else is "rect". */
export const GEOM_MAP: Readonly<Record<string, string>> = Object.freeze({
  ellipse: 'ellipse', roundRect: 'roundRect', triangle: 'triangle', diamond: 'diamond', rightArrow: 'rightArrow',
  star5: 'star5', hexagon: 'hexagon', pentagon: 'pentagon', heart: 'heart', cloud: 'cloud',
  wedgeRectCallout: 'callout', parallelogram: 'parallelogram', trapezoid: 'trapezoid', can: 'can',
  flowChartDocument: 'flowDoc', chevron: 'chevron', lightningBolt: 'lightning',
  flowChartManualInput: 'flowManualInput', flowChartDelay: 'flowDelay', flowChartMerge: 'flowMerge',
  flowChartOffpageConnector: 'flowOffpage', leftArrow: 'leftArrow', upArrow: 'upArrow', downArrow: 'downArrow',
  leftRightArrow: 'leftRightArrow', upDownArrow: 'upDownArrow', bentArrow: 'bentArrow', notchedRightArrow: 'rightArrow',
});

export function editorTypeOfGeom(geom: string | undefined): string {
  return geom !== undefined && Object.prototype.hasOwnProperty.call(GEOM_MAP, geom) ? GEOM_MAP[geom] : 'rect';
}

/** Each shape type's outline as a CSS clip shape; types without an entry are not clipped. */
export const SHAPE_CLIP: Readonly<Record<string, string>> = Object.freeze({
  triangle: 'polygon(50% 0, 100% 100%, 0 100%)',
  diamond: 'polygon(50% 0, 100% 50%, 50% 100%, 0 50%)',
  rightArrow: 'polygon(0 30%, 60% 30%, 60% 0, 100% 50%, 60% 100%, 60% 70%, 0 70%)',
  star5: 'polygon(50% 0, 61% 35%, 98% 35%, 68% 57%, 79% 91%, 50% 70%, 21% 91%, 32% 57%, 2% 35%, 39% 35%)',
  hexagon: 'polygon(25% 0, 75% 0, 100% 50%, 75% 100%, 25% 100%, 0 50%)',
  pentagon: 'polygon(50% 0, 100% 38%, 82% 100%, 18% 100%, 0 38%)',
  heart: 'path("M50 90 L10 50 A20 20 0 0 1 50 30 A20 20 0 0 1 90 50 Z")',
  cloud: 'ellipse(50% 50% at 50% 50%)',
  callout: 'polygon(0 0, 100% 0, 100% 70%, 60% 70%, 50% 100%, 40% 70%, 0 70%)',
  parallelogram: 'polygon(18% 0, 100% 0, 82% 100%, 0 100%)',
  trapezoid: 'polygon(22% 0, 78% 0, 100% 100%, 0 100%)',
  can: '',
  flowDoc: 'path("M0 8 Q25 0 50 8 Q75 16 100 8 L100 92 Q75 100 50 92 Q25 84 0 92 Z")',
  chevron: 'polygon(0 0, 72% 0, 100% 50%, 72% 100%, 0 100%, 28% 50%)',
  lightning: 'polygon(62% 0, 20% 55%, 45% 55%, 38% 100%, 80% 40%, 55% 40%, 75% 0)',
  flowManualInput: 'polygon(0 18%, 100% 0, 100% 100%, 0 100%)',
  flowDelay: 'polygon(0 0, 55% 0, 100% 50%, 55% 100%, 0 100%)',
  flowMerge: 'polygon(0 0, 100% 0, 50% 100%)',
  flowOffpage: 'polygon(0 0, 78% 0, 100% 50%, 78% 100%, 0 100%)',
  leftArrow: 'polygon(0 50%, 40% 8%, 40% 30%, 100% 30%, 100% 70%, 40% 70%, 40% 92%)',
  upArrow: 'polygon(50% 0, 92% 40%, 70% 40%, 70% 100%, 30% 100%, 30% 40%, 8% 40%)',
  downArrow: 'polygon(50% 100%, 92% 60%, 70% 60%, 70% 0, 30% 0, 30% 60%, 8% 60%)',
  leftRightArrow: 'polygon(0 50%, 30% 20%, 30% 40%, 70% 40%, 70% 20%, 100% 50%, 70% 80%, 70% 60%, 30% 60%, 30% 80%)',
  upDownArrow: 'polygon(50% 0, 80% 30%, 60% 30%, 60% 70%, 80% 70%, 50% 100%, 20% 70%, 40% 70%, 40% 30%, 20% 30%)',
  bentArrow: 'polygon(0 100%, 0 40%, 30% 40%, 30% 0, 100% 0, 100% 30%, 55% 30%, 55% 65%, 30% 65%, 30% 74%)',
});

/** Corner radius of a shape type on the canvas. */
export function shapeCorners(type: string): string | undefined {
  if (type === 'roundRect') return '8px';
  if (type === 'ellipse') return '50%';
  if (type === 'can') return '50% / 12%';
  return undefined;
}
