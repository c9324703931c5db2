// Operations on the elements of the slide being edited: removal with the
// animation targets and the selection following, restyling, font sizes,
// WordArt, stacking order, grouping, the editor's element clipboard and the
// commit of an inline edit. Each takes the state and gives a new one (or a
// refusal to show), never changing a record in place.
import { activeSlide, currentSlide, updateActive, type DeckState } from './deck';
import { recordHistory } from './history';
import type { AnimItem, ArtTextItem, ItemPara, ItemRun, SelEl, ShapeItem } from './model';
import type { ArtPresetDef } from './presets';
import { primaryOf } from './selection';
import { ptToPx, pxToPt, PXU } from './units';

/** A command that could not act: the alert to show instead (a translation key, or a fixed text). */
export interface Refusal {
  alert: string;
  /** The text is shown as it stands in every interface language. */
  fixed?: boolean;
}

export type Outcome = DeckState | Refusal;

export const isRefusal = (o: Outcome): o is Refusal => typeof (o as Refusal).alert === 'string';

/** The fixed text of commands that need an element, in every interface language. */
export const SELECT_FIRST_FIXED = '请先选择元素';

const refuse = (alert: string, fixed = false): Refusal => (fixed ? { alert, fixed } : { alert });

// ---- removal ------------------------------------------------------------------

function remapTarget(target: string, prefix: string, removed: number[]): string | null {
  if (!target.startsWith(prefix)) return target;
  const rest = target.slice(prefix.length);
  if (!/^\d+$/.test(rest)) return target;
  const n = Number(rest);
  if (removed.includes(n)) return null;
  return prefix + (n - removed.filter((r) => r < n).length);
}

/** Drops the animations of removed elements and renumbers the others. */
export function remapAnimsAfterDelete(animations: AnimItem[], shapes: number[], arts: number[]): AnimItem[] {
  const out: AnimItem[] = [];
  for (const a of animations) {
    let target: string | null = remapTarget(a.target, 'shape_', shapes);
    if (target !== null) target = remapTarget(target, 'art_', arts);
    if (target === null) continue;
    out.push(target === a.target ? a : { ...a, target });
  }
  return out;
}

export function adjustSelectionAfterRemoval(selection: SelEl[], type: SelEl['type'], index: number): SelEl[] {
  return selection
    .filter((m) => !(m.type === type && m.index === index))
    .map((m) => (m.type === type && m.index > index ? { ...m, index: m.index - 1 } : m));
}

export function removeShape(st: DeckState, index: number, now: number = Date.now()): DeckState {
  const cur = currentSlide(st);
  if (index < 0 || index >= cur.shapes.length) return st;
  const shapes = cur.shapes.filter((_, i) => i !== index);
  const patch = st.masterView ? { shapes } : { shapes, animations: remapAnimsAfterDelete(cur.animations, [index], []) };
  const next = updateActive(st, patch, true, now);
  return { ...next, selection: adjustSelectionAfterRemoval(st.selection, 'shape', index) };
}

export function removeArtText(st: DeckState, index: number, now: number = Date.now()): DeckState {
  const cur = currentSlide(st);
  if (index < 0 || index >= cur.artTexts.length) return st;
  const artTexts = cur.artTexts.filter((_, i) => i !== index);
  // WordArt always belongs to the active slide, in master view too.
  const animations = remapAnimsAfterDelete(activeSlide(st).animations, [], [index]);
  const next = updateActive(st, { artTexts, animations }, true, now);
  return { ...next, selection: adjustSelectionAfterRemoval(st.selection, 'art', index) };
}

/** Removes every selected element in one step and selects nothing. */
export function deleteSelection(st: DeckState, now: number = Date.now()): DeckState {
  const members = st.selection;
  if (members.length === 0) return st;
  const cur = currentSlide(st);
  const shapeIdx = [...new Set(members.filter((m) => m.type === 'shape' && m.index < cur.shapes.length).map((m) => m.index))];
  const artIdx = [...new Set(members.filter((m) => m.type === 'art' && m.index < cur.artTexts.length).map((m) => m.index))];
  if (shapeIdx.length === 0 && artIdx.length === 0) return { ...st, selection: [] };
  const shapes = cur.shapes.filter((_, i) => !shapeIdx.includes(i));
  const artTexts = cur.artTexts.filter((_, i) => !artIdx.includes(i));
  const slideAnims = activeSlide(st).animations;
  let next = recordHistory(st);
  if (st.masterView) {
    // The master has no animations: only the WordArt targets of the slide move.
    if (shapeIdx.length > 0) next = updateActive(next, { shapes }, false, now);
    if (artIdx.length > 0) next = updateActive(next, { artTexts, animations: remapAnimsAfterDelete(slideAnims, [], artIdx) }, false, now);
  } else {
    next = updateActive(next, { shapes, artTexts, animations: remapAnimsAfterDelete(slideAnims, shapeIdx, artIdx) }, false, now);
  }
  return { ...next, selection: [] };
}

// ---- changing one element -------------------------------------------------------

export function updateShape(st: DeckState, index: number, patch: Partial<ShapeItem>, record = true, now: number = Date.now()): DeckState {
  const cur = currentSlide(st);
  if (!cur.shapes[index]) return st;
  const shapes = cur.shapes.slice();
  shapes[index] = { ...shapes[index], ...patch };
  return updateActive(st, { shapes }, record, now);
}

export function updateArtText(st: DeckState, index: number, patch: Partial<ArtTextItem>, record = true, now: number = Date.now()): DeckState {
  const cur = currentSlide(st);
  if (!cur.artTexts[index]) return st;
  const artTexts = cur.artTexts.slice();
  artTexts[index] = { ...artTexts[index], ...patch };
  return updateActive(st, { artTexts }, record, now);
}

/**
 * Applies the patch to the shape and keeps its paragraphs in step: every
 * paragraph takes the alignment and every run the run style, so what the
 * runs of a file's shape show follows what is set.
 */
export function styleShape(
  st: DeckState,
  index: number,
  patch: Partial<ShapeItem>,
  runStyle?: Partial<ItemRun> | ((run: ItemRun) => Partial<ItemRun>),
  align?: 'l' | 'c' | 'r',
  now: number = Date.now(),
): DeckState {
  const s = currentSlide(st).shapes[index];
  if (!s) return st;
  const full: Partial<ShapeItem> = { ...patch };
  if (s.paras && s.paras.length > 0 && (runStyle || align)) {
    full.paras = s.paras.map((p): ItemPara => {
      const para: ItemPara = { ...p };
      if (align) para.align = align;
      if (runStyle) para.runs = p.runs.map((r) => ({ ...r, ...(typeof runStyle === 'function' ? runStyle(r) : runStyle) }));
      return para;
    });
  }
  return updateShape(st, index, full, true, now);
}

/** The primary member when it still names an element of the slide being edited. */
export function primaryElement(st: DeckState): { el: SelEl; shape?: ShapeItem; art?: ArtTextItem } | null {
  const el = primaryOf(st.selection);
  if (!el) return null;
  const cur = currentSlide(st);
  if (el.type === 'shape') return cur.shapes[el.index] ? { el, shape: cur.shapes[el.index] } : null;
  return cur.artTexts[el.index] ? { el, art: cur.artTexts[el.index] } : null;
}

// ---- font sizes -------------------------------------------------------------------

const FONT_PT_MIN = 8;
const FONT_PT_MAX = 400;
const SHAPE_PX_MIN = 6;
const ART_PT_MIN = 8;

function runSizes(s: ShapeItem): number[] {
  const out: number[] = [];
  for (const p of s.paras ?? []) for (const r of p.runs) if (typeof r.fontSize === 'number') out.push(r.fontSize);
  return out;
}

/**
 * What the font-size box shows: null with nothing selected; a WordArt's
 * points; a shape's size in points when it has exactly one size among its
 * own and its runs', else null (mixed or none).
 */
export function shownFontSize(st: DeckState): number | null {
  const p = primaryElement(st);
  if (!p) return null;
  if (p.art) return Math.round(p.art.fontSize);
  const s = p.shape!;
  const sizes = new Set(runSizes(s));
  if (typeof s.fontSize === 'number') sizes.add(s.fontSize);
  if (sizes.size !== 1) return null;
  return pxToPt([...sizes][0], st.deckW);
}

/**
 * Sets the primary element's size in points. A shape's size goes in as
 * unrounded canvas pixels, so the box shows back the points typed.
 */
export function applyFontSizePt(st: DeckState, pt: number, now: number = Date.now()): Outcome {
  const p = primaryElement(st);
  if (!p) return refuse('slide.selectElementFirst');
  if (!Number.isFinite(pt)) return st;
  const npt = Math.min(FONT_PT_MAX, Math.max(FONT_PT_MIN, Math.round(pt)));
  if (p.art) return updateArtText(st, p.el.index, { fontSize: npt }, true, now);
  const s = p.shape!;
  const px = ptToPx(npt, st.deckW);
  if (runSizes(s).length > 0) {
    const patch: Partial<ShapeItem> = typeof s.fontSize === 'number' ? { fontSize: px } : {};
    return styleShape(st, p.el.index, patch, (r) => (typeof r.fontSize === 'number' ? { fontSize: px } : {}), undefined, now);
  }
  return updateShape(st, p.el.index, { fontSize: px }, true, now);
}

/** "A+" / "A-": ±2 canvas pixels on a shape and its sized runs, ±2 points on a WordArt. */
export function bumpFontSize(st: DeckState, delta: number, now: number = Date.now()): Outcome {
  const p = primaryElement(st);
  if (!p) return refuse(SELECT_FIRST_FIXED, true);
  if (p.art) return updateArtText(st, p.el.index, { fontSize: Math.max(ART_PT_MIN, (p.art.fontSize || 36) + delta) }, true, now);
  const s = p.shape!;
  const bump = (v: number) => Math.max(SHAPE_PX_MIN, v + delta);
  const sized = runSizes(s).length > 0;
  if (!sized && typeof s.fontSize !== 'number') return updateShape(st, p.el.index, { fontSize: bump(16) }, true, now);
  const patch: Partial<ShapeItem> = typeof s.fontSize === 'number' ? { fontSize: bump(s.fontSize) } : {};
  if (!sized) return updateShape(st, p.el.index, patch, true, now);
  return styleShape(st, p.el.index, patch, (r) => (typeof r.fontSize === 'number' ? { fontSize: bump(r.fontSize) } : {}), undefined, now);
}

// ---- WordArt ----------------------------------------------------------------------

/** A new WordArt of the preset with the text, on the active slide. */
export function addArtText(st: DeckState, preset: ArtPresetDef, text: string, now: number = Date.now()): DeckState {
  if (text === '') return st;
  const art: ArtTextItem = {
    text,
    x: 100 * PXU, y: 100 * PXU, w: 400 * PXU, h: 80 * PXU,
    fontSize: 36,
    color: preset.color,
    gradient: preset.gradient || '',
    shadow: preset.shadow,
    glow: preset.glow,
    outline: preset.outline || '',
    rotation: 0,
  };
  return updateActive(st, { artTexts: [...activeSlide(st).artTexts, art] }, true, now);
}

// ---- stacking order -------------------------------------------------------------------

export type StackTarget = 'front' | 'back' | 'forward' | 'backward';

function moved<T>(list: readonly T[], index: number, target: StackTarget): T[] | null {
  if (index < 0 || index >= list.length) return null;
  const to = target === 'front' ? list.length - 1 : target === 'back' ? 0 : target === 'forward' ? index + 1 : index - 1;
  if (to < 0 || to >= list.length || to === index) return null;
  const out = list.slice();
  const [item] = out.splice(index, 1);
  out.splice(to, 0, item);
  return out;
}

/** Moves a shape or WordArt within its own list; WordArt stays above every shape. Selection and targets keep their numbers. */
export function reorderElement(st: DeckState, el: SelEl, target: StackTarget, now: number = Date.now()): DeckState {
  const cur = currentSlide(st);
  if (el.type === 'shape') {
    const shapes = moved(cur.shapes, el.index, target);
    return shapes ? updateActive(st, { shapes }, true, now) : st;
  }
  const artTexts = moved(cur.artTexts, el.index, target);
  return artTexts ? updateActive(st, { artTexts }, true, now) : st;
}

// ---- grouping ---------------------------------------------------------------------------

export function selectedShapeCount(st: DeckState): number {
  const n = currentSlide(st).shapes.length;
  return st.selection.filter((m) => m.type === 'shape' && m.index < n).length;
}

/** The selected shapes form one new group; their order does not change. */
export function groupSelection(st: DeckState, now: number = Date.now()): Outcome {
  const cur = currentSlide(st);
  const idx = new Set(st.selection.filter((m) => m.type === 'shape' && m.index < cur.shapes.length).map((m) => m.index));
  if (idx.size < 2) return refuse('slide.groupNeed2');
  const groupId = 'g' + Math.floor(now);
  const shapes = cur.shapes.map((s, i) => (idx.has(i) ? { ...s, groupId } : s));
  return updateActive(st, { shapes }, true, now);
}

export function ungroupSelection(st: DeckState, now: number = Date.now()): Outcome {
  const p = primaryElement(st);
  const gid = p?.shape?.groupId;
  if (!gid) return refuse('slide.ungroupNeed');
  const shapes = currentSlide(st).shapes.map((s) => {
    if (s.groupId !== gid) return s;
    const { groupId: _g, ...rest } = s;
    return rest;
  });
  return updateActive(st, { shapes }, true, now);
}

// ---- the element clipboard -------------------------------------------------------------------

/** Keeps a copy of the primary element (only the primary, whatever else is selected). */
export function copySelected(st: DeckState): DeckState {
  const p = primaryElement(st);
  if (!p) return st;
  return { ...st, clipboard: p.shape ? { type: 'shape', record: p.shape } : { type: 'art', record: p.art! } };
}

export function cutSelected(st: DeckState, now: number = Date.now()): DeckState {
  const p = primaryElement(st);
  if (!p) return st;
  const copied = copySelected(st);
  const removed = p.el.type === 'shape' ? removeShape(copied, p.el.index, now) : removeArtText(copied, p.el.index, now);
  return { ...removed, selection: [] };
}

/** Pastes 2 canvas pixels right of and below the copied element; repeated pastes land on the same spot. */
export function pasteClipboard(st: DeckState, now: number = Date.now()): DeckState {
  const clip = st.clipboard;
  if (!clip) return st;
  const offset = 2 * PXU;
  const cur = currentSlide(st);
  if (clip.type === 'shape') {
    const shape: ShapeItem = { ...clip.record, x: clip.record.x + offset, y: clip.record.y + offset };
    const next = updateActive(st, { shapes: [...cur.shapes, shape] }, true, now);
    return { ...next, selection: [{ type: 'shape', index: cur.shapes.length }] };
  }
  const art: ArtTextItem = { ...clip.record, x: clip.record.x + offset, y: clip.record.y + offset };
  const next = updateActive(st, { artTexts: [...cur.artTexts, art] }, true, now);
  return { ...next, selection: [{ type: 'art', index: cur.artTexts.length }] };
}

// ---- inline text editing -----------------------------------------------------------------------

/** Every WordArt and every shape without media can be edited in place. */
export function isTextEditable(st: DeckState, el: SelEl): boolean {
  const cur = currentSlide(st);
  if (el.type === 'art') return !!cur.artTexts[el.index];
  const s = cur.shapes[el.index];
  return !!s && !s.media;
}

/** The paragraph whose first visible run styles an edited text, else the first one. */
function styleSource(paras: ItemPara[]): { para: ItemPara; run: ItemRun | undefined } | undefined {
  for (const p of paras) for (const r of p.runs) if (r.text.trim() !== '') return { para: p, run: r };
  return paras[0] ? { para: paras[0], run: paras[0].runs[0] } : undefined;
}

/**
 * The edited text goes in as the plain text and, for a shape with
 * paragraphs, as one paragraph per line, each one run styled like its first
 * visible run, with that paragraph's alignment: the saved list keeps its
 * bullets on every line and its alignment. One step, also when nothing
 * changed.
 */
export function commitEdit(st: DeckState, el: SelEl, value: string, now: number = Date.now()): DeckState {
  const cur = currentSlide(st);
  if (el.type === 'art') {
    if (!cur.artTexts[el.index]) return st;
    return updateArtText(st, el.index, { text: value }, true, now);
  }
  const s = cur.shapes[el.index];
  if (!s) return st;
  const patch: Partial<ShapeItem> = { text: value };
  if (s.paras && s.paras.length > 0) {
    const src = styleSource(s.paras);
    patch.paras = value.split('\n').map((line) => {
      const run: ItemRun = { text: line };
      if (src?.run) {
        for (const k of ['color', 'fontSize', 'bold', 'italic', 'underline', 'font'] as const) {
          if (src.run[k] !== undefined) (run as unknown as Record<string, unknown>)[k] = src.run[k];
        }
      }
      const para: ItemPara = { runs: [run] };
      if (src?.para.align) para.align = src.para.align;
      return para;
    });
  }
  return updateShape(st, el.index, patch, true, now);
}
