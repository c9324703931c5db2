// The ribbon's commands on the deck state: inserted content (shapes, charts,
// pictures, media, the flowchart, the footnote line, modern components),
// text styling of the primary element, shape effects, backgrounds and the
// slide size. The view asks the user (prompts, file picker) and passes the
// answers in; these functions only change the state or refuse.
import { activeSlide, currentSlide, deckCanvasH, setDeckSize, updateActive, type DeckState } from './deck';
import {
  primaryElement, SELECT_FIRST_FIXED, styleShape, updateArtText, updateShape, type Outcome, type Refusal,
} from './elements';
import type { AnimCategory, AnimItem, MediaRef, ShapeItem, TextAlign } from './model';
import { cssUrl, isColourFill } from './model';
import { PXU } from './units';

const px = (v: number) => v * PXU;
const refuse = (alert: string, fixed = false): Refusal => (fixed ? { alert, fixed } : { alert });

/** A plain new element: the eleven fields every element carries, effects off. */
export function baseShape(type: string, x: number, y: number, w: number, h: number, over: Partial<ShapeItem> = {}): ShapeItem {
  return { type, x: px(x), y: px(y), w: px(w), h: px(h), fill: '', text: '', shadow: false, glow: false, gradient: '', rotation: 0, ...over };
}

function appendShapes(st: DeckState, added: ShapeItem[], now: number): DeckState {
  return updateActive(st, { shapes: [...currentSlide(st).shapes, ...added] }, true, now);
}

// ---- inserted content ---------------------------------------------------------

/** A gallery shape at a random spot (r1, r2 in [0, 1)). */
export function addShape(st: DeckState, type: string, r1: number, r2: number, now: number = Date.now()): DeckState {
  return appendShapes(st, [baseShape(type, 200 + 100 * r1, 200 + 60 * r2, 200, 120, { fill: '#4f46e5' })], now);
}

export function addChartPicture(st: DeckState, dataUrl: string, r1: number, r2: number, now: number = Date.now()): DeckState {
  return appendShapes(st, [baseShape('rect', 200 + 60 * r1, 120 + 60 * r2, 420, 260, { fill: cssUrl(dataUrl), shadow: true })], now);
}

export function addPicture(st: DeckState, dataUrl: string, now: number = Date.now()): DeckState {
  return appendShapes(st, [baseShape('rect', 200, 150, 240, 180, { fill: cssUrl(dataUrl) })], now);
}

export function addMedia(st: DeckState, kind: MediaRef['type'], dataUrl: string, name: string, now: number = Date.now()): DeckState {
  const shape = kind === 'video'
    ? baseShape('rect', 160, 120, 480, 270, { media: { type: 'video', src: dataUrl } })
    : baseShape('rect', 280, 200, 240, 48, { fill: '#1f2937', text: name, fontColor: '#ffffff', fontSize: 11, media: { type: 'audio', src: dataUrl, name } });
  return appendShapes(st, [shape], now);
}

/** The four boxes of a ready-made flowchart, labelled in the interface language. */
export function addFlowchart(st: DeckState, t: (key: string) => string, now: number = Date.now()): DeckState {
  const common = { shadow: true, fontColor: '#ffffff', fontSize: 12, textAlign: 'center' as TextAlign };
  return appendShapes(st, [
    baseShape('roundRect', 20, 200, 150, 60, { ...common, fill: '#4f46e5', text: t('slide.flow.start') }),
    baseShape('rect', 220, 200, 150, 60, { ...common, fill: '#10b981', text: t('slide.flow.process') }),
    baseShape('diamond', 420, 200, 150, 60, { ...common, fill: '#f59e0b', text: t('slide.flow.decision') }),
    baseShape('roundRect', 620, 200, 160, 60, { ...common, fill: '#ef4444', text: t('slide.flow.end') }),
  ], now);
}

/** The slide's footnote line 22 canvas pixels above the bottom edge; a second footnote edits the same line. */
export function setFootnote(st: DeckState, answer: string, now: number = Date.now()): DeckState {
  const text = answer.trim();
  if (text === '') return st;
  const cur = currentSlide(st);
  const at = cur.shapes.findIndex((s) => s.isFootnote);
  if (at >= 0) return updateShape(st, at, { text }, true, now);
  const line: ShapeItem = {
    type: 'rect', x: px(16), y: px(deckCanvasH(st) - 22), w: px(776), h: px(16), fill: '', text,
    fontSize: 10, fontBold: false, fontColor: '#64748b', textAlign: 'left', isFootnote: true,
  };
  return appendShapes(st, [line], now);
}

export type ComponentId = 'kpi' | 'glass' | 'code' | 'pill' | 'glowText';

export const MODERN_COMPONENTS: readonly { id: ComponentId; icon: string; label: string }[] = Object.freeze([
  { id: 'kpi', icon: '📊', label: 'KPI Card' },
  { id: 'glass', icon: '💡', label: 'Glass Card' },
  { id: 'code', icon: '📝', label: 'Code Block' },
  { id: 'pill', icon: '🏷️', label: 'Pill' },
  { id: 'glowText', icon: '✨', label: 'Glow Text' },
]);

/** The shapes of a modern component; `n` is the number of shapes the slide held before. */
export function componentShapes(id: ComponentId, n: number): ShapeItem[] {
  const card = { fill: '#1A2540', stroke: '#334155', strokeWidth: 2, fontBold: true, font: 'Space Grotesk', shadow: true };
  const x = 200 + 30 * n;
  switch (id) {
    case 'kpi': {
      const kx = 200 + 50 * n;
      return [
        baseShape('roundRect', kx, 200, 300, 180, { ...card, text: '10x', fontSize: 28, fontColor: '#818CF8' }),
        baseShape('rect', kx + 30, 230, 60, 8, { fill: '#6366F1' }),
        baseShape('rect', kx, 310, 300, 30, { text: 'PERF GAIN', fontSize: 10, fontBold: true, fontColor: '#94A3B8', font: 'Inter' }),
      ];
    }
    case 'glass':
      return [baseShape('roundRect', x, 200, 350, 200, { ...card, text: 'Glass Card', fontSize: 16, fontColor: '#F8FAFC' })];
    case 'code':
      return [baseShape('roundRect', x, 200, 400, 150, {
        fill: '#0B1120', stroke: '#1e293b', strokeWidth: 2, text: 'console.log("Hello");', fontSize: 12, fontBold: false, fontColor: '#86EFAC', font: 'Consolas',
      })];
    case 'pill':
      return [baseShape('roundRect', x, 200, 120, 30, { fill: '#6366F1', text: 'NEW', fontSize: 9, fontBold: true, fontColor: '#FFFFFF', font: 'Inter' })];
    case 'glowText':
      return [baseShape('rect', x, 200, 400, 60, {
        text: 'Glow Title', fontSize: 28, fontBold: true, fontColor: '#F8FAFC', font: 'Space Grotesk', glow: true, glowColor: '#6366F1', glowRadius: 60000,
      })];
  }
}

export function addComponent(st: DeckState, id: ComponentId, now: number = Date.now()): DeckState {
  return appendShapes(st, componentShapes(id, currentSlide(st).shapes.length), now);
}

// ---- text of the primary element ------------------------------------------------------

/** Bold on a shape: all bold unless every visible run (or the shape) already is, then all plain. */
export function toggleBold(st: DeckState, now: number = Date.now()): Outcome {
  const p = primaryElement(st);
  if (!p) return refuse(SELECT_FIRST_FIXED, true);
  if (p.art) return refuse('加粗已应用于选中元素', true);
  const s = p.shape!;
  const runs = (s.paras ?? []).flatMap((q) => q.runs);
  const makeBold = runs.length > 0 ? runs.some((r) => r.text !== '' && !r.bold) : !s.fontBold;
  return styleShape(st, p.el.index, { fontBold: makeBold }, { bold: makeBold }, undefined, now);
}

export function setTextColour(st: DeckState, colour: string, now: number = Date.now()): Outcome {
  const p = primaryElement(st);
  if (!p) return refuse(SELECT_FIRST_FIXED, true);
  if (p.art) return updateArtText(st, p.el.index, { color: colour }, true, now);
  return styleShape(st, p.el.index, { fontColor: colour }, { color: colour }, undefined, now);
}

const ALIGN_CONFIRM: Record<TextAlign, string> = {
  left: '左对齐已应用于选中元素',
  center: '居中对齐已应用于选中元素',
  right: '右对齐已应用于选中元素',
};

/** Alignment of a shape and its paragraphs; WordArt is always centred and only gets the confirmation. */
export function alignText(st: DeckState, align: TextAlign, now: number = Date.now()): Outcome {
  const p = primaryElement(st);
  if (!p) return refuse(SELECT_FIRST_FIXED, true);
  if (p.art) return refuse(ALIGN_CONFIRM[align], true);
  return styleShape(st, p.el.index, { textAlign: align }, undefined, align === 'left' ? 'l' : align === 'center' ? 'c' : 'r', now);
}

/** A change of the primary shape's paragraph fields; nothing on a WordArt. */
function paragraphCommand(st: DeckState, now: number, patch: (s: ShapeItem) => Partial<ShapeItem>): Outcome {
  const p = primaryElement(st);
  if (!p) return refuse(SELECT_FIRST_FIXED, true);
  if (!p.shape) return st;
  return updateShape(st, p.el.index, patch(p.shape), true, now);
}

export const LINE_SPACINGS: readonly { label: string; value: number }[] = Object.freeze(
  [['1.0', 1], ['1.15', 1.15], ['1.5', 1.5], ['2.0', 2], ['2.5', 2.5]].map(([label, value]) => ({ label: label as string, value: value as number })),
);

export function setLineSpacing(st: DeckState, value: string | number, now: number = Date.now()): Outcome {
  const n = Number(value);
  return paragraphCommand(st, now, () => ({ lineHeight: Number.isFinite(n) ? n : 1 }));
}

/** The line spacing shown: the primary shape's, else the first shape's, else 1. */
export function shownLineSpacing(st: DeckState): number {
  const p = primaryElement(st);
  const s = p?.shape ?? currentSlide(st).shapes[0];
  return s?.lineHeight || 1;
}

export const changeIndent = (st: DeckState, delta: 1 | -1, now: number = Date.now()): Outcome =>
  paragraphCommand(st, now, (s) => ({ indent: Math.max(0, (s.indent || 0) + delta) }));

export const toggleBullets = (st: DeckState, now: number = Date.now()): Outcome =>
  paragraphCommand(st, now, (s) => ({ bullet: !s.bullet, numbered: false }));

export const toggleNumbering = (st: DeckState, now: number = Date.now()): Outcome =>
  paragraphCommand(st, now, (s) => ({ numbered: !s.numbered, bullet: false }));

// ---- shape effects (primary shape) -----------------------------------------------------

function shapeCommand(st: DeckState, now: number, patch: (s: ShapeItem) => Partial<ShapeItem>): Outcome {
  const p = primaryElement(st);
  if (!p?.shape) return refuse('slide.pleaseSelect');
  return updateShape(st, p.el.index, patch(p.shape), true, now);
}

export const GRADIENT_PRESET = '6366f1,818cf8';

export const toggleGradient = (st: DeckState, now: number = Date.now()) =>
  shapeCommand(st, now, (s) => ({ gradient: s.gradient ? '' : GRADIENT_PRESET }));

export const toggleGlow = (st: DeckState, now: number = Date.now()) =>
  shapeCommand(st, now, (s) => ({ glow: !s.glow, glowColor: s.glowColor || (isColourFill(s.fill) ? s.fill : '#818cf8') }));

export const toggleGlass = (st: DeckState, now: number = Date.now()) =>
  shapeCommand(st, now, (s) => ({ glow: !s.glow, glowColor: s.glowColor || '#94a3b8' }));

export const toggleShadow = (st: DeckState, now: number = Date.now()) => shapeCommand(st, now, (s) => ({ shadow: !s.shadow }));

export const rotateStep = (st: DeckState, now: number = Date.now()) =>
  shapeCommand(st, now, (s) => ({ rotation: ((s.rotation || 0) + 15) % 360 }));

export function setLink(st: DeckState, link: string, now: number = Date.now()): Outcome {
  if (link === '') return st;
  return shapeCommand(st, now, () => ({ link }));
}

// ---- backgrounds and slide size ----------------------------------------------------------

/**
 * A background colour or picture for the active slide (ignored in master
 * view); it replaces the whole old background, its gradient included.
 */
export const setBackground = (st: DeckState, bg: string, now: number = Date.now()): DeckState =>
  updateActive(st, { bg, bgGradient: undefined }, true, now);

export const sameColour = (a: string | undefined, b: string) => !!a && a.toLowerCase() === b.toLowerCase();

export const SLIDE_SIZE_MIN_EMU = 914400;
export const SLIDE_SIZE_MAX_EMU = 51206400;
export const EMU_PER_PX = 9525;

/** A size the file format allows, from the two typed pixel values; null when either is unusable. */
export function customSizeEmu(widthPx: string, heightPx: string): { w: number; h: number } | null {
  const emu = (text: string) => {
    const t = text.trim();
    const n = t === '' ? NaN : Number(t);
    if (!Number.isFinite(n)) return null;
    const v = Math.round(n * EMU_PER_PX);
    return v >= SLIDE_SIZE_MIN_EMU && v <= SLIDE_SIZE_MAX_EMU ? v : null;
  };
  const w = emu(widthPx);
  const h = emu(heightPx);
  return w !== null && h !== null ? { w, h } : null;
}

export function applyCustomSize(st: DeckState, widthPx: string, heightPx: string): Outcome {
  const size = customSizeEmu(widthPx, heightPx);
  if (!size) return refuse('Invalid size', true);
  return setDeckSize(st, size.w, size.h);
}

// ---- animations ------------------------------------------------------------------------------

/** A new animation on the primary shape (or the last shape when the primary is not one); WordArt is never animated. */
export function addAnimation(st: DeckState, effect: string, category: AnimCategory, sound: string, now: number = Date.now()): Outcome {
  // The master's shapes are on every slide and have no animations of their own.
  if (st.masterView) return st;
  const cur = currentSlide(st);
  if (cur.shapes.length === 0) return refuse('slide.pleaseSelect');
  const p = primaryElement(st);
  const index = p?.shape ? p.el.index : cur.shapes.length - 1;
  const anims = activeSlide(st).animations;
  const item: AnimItem = { target: `shape_${index}`, effect, category, delay: 300 * anims.length, sound };
  return updateActive(st, { animations: [...anims, item] }, true, now);
}

export function removeAnimation(st: DeckState, position: number, now: number = Date.now()): DeckState {
  const anims = currentSlide(st).animations;
  if (position < 0 || position >= anims.length) return st;
  return updateActive(st, { animations: anims.filter((_, i) => i !== position) }, true, now);
}
