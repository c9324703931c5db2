// The editor's state and its operations on the slide list, as pure functions:
// each takes the state and gives a new one, never changing a record in place.
import type { InitialDeck, Translate } from './convert';
import { emptyHistory, recordHistory, recordTextHistory, type HistoryState } from './history';
import type { ArtTextItem, Layout, SelEl, ShapeItem, Slide } from './model';
import { canvasHeight } from './units';

export interface DeckState extends HistoryState {
  active: number;
  masterView: boolean;
  masterShapes: ShapeItem[];
  deckW: number;
  deckH: number;
  /** In picking order; the last member is the primary. */
  selection: SelEl[];
  /** The editor's own element clipboard: kept across slides, never the system's. */
  clipboard: ClipEntry | null;
}

export type ClipEntry = { type: 'shape'; record: ShapeItem } | { type: 'art'; record: ArtTextItem };

export function deckState(init: InitialDeck): DeckState {
  return { ...init, ...emptyHistory(), active: 0, masterView: false, selection: [], clipboard: null };
}

/** The position the canvas shows: the active one, or the first when the list got shorter (undo). */
export function activeIndex(st: DeckState): number {
  return st.active >= 0 && st.active < st.slides.length ? st.active : 0;
}

export function activeSlide(st: DeckState): Slide {
  return st.slides[activeIndex(st)];
}

/** The slide being edited: in master view the active slide over the master's shapes. */
export function currentSlide(st: DeckState): Slide {
  const s = activeSlide(st);
  return st.masterView ? { ...s, shapes: st.masterShapes, layout: 'blank', animations: [] } : s;
}

export function deckCanvasH(st: Pick<DeckState, 'deckW' | 'deckH'>): number {
  return canvasHeight(st.deckW, st.deckH);
}

const TEXT_KEYS = new Set(['title', 'content', 'notes']);

function replaceActive(st: DeckState, patch: Partial<Slide>): DeckState {
  const i = activeIndex(st);
  const slides = st.slides.slice();
  slides[i] = { ...slides[i], ...patch };
  return { ...st, slides };
}

/**
 * Merges a patch into the active slide, or in master view its shapes into
 * the master; a background in master view changes nothing.
 */
export function updateActive(st: DeckState, patch: Partial<Slide>, record = true, now: number = Date.now()): DeckState {
  if (st.masterView && patch.shapes !== undefined) {
    const next = record ? recordHistory(st) : st;
    return { ...next, masterShapes: patch.shapes };
  }
  if (st.masterView && patch.bg !== undefined) return st;
  let next = st;
  if (record) {
    const keys = Object.keys(patch);
    next = keys.length > 0 && keys.every((k) => TEXT_KEYS.has(k)) ? recordTextHistory(st, now) : recordHistory(st);
  }
  return replaceActive(next, patch);
}

const newSlide = (id: number, layout: Layout, bg: string, prompts: Slide['prompts']): Slide => ({
  id, title: '', content: '', bg, layout, transition: '', notes: '', shapes: [], artTexts: [], animations: [], prompts,
});

/** A new slide of the layout after `position`, made active; its texts are the layout's prompts. */
export function insertSlide(st: DeckState, position: number, layout: Layout, t: Translate, id: number): DeckState {
  const n = st.slides.length + 1;
  let slide: Slide;
  if (layout === 'title') slide = newSlide(id, layout, '#1e293b', { title: t('slide.titleSlide'), content: t('slide.subtitleHere') });
  else if (layout === 'section') slide = newSlide(id, layout, '#312e81', { title: t('slide.sectionSlide') });
  else if (layout === 'blank') slide = newSlide(id, layout, '#ffffff', { title: t('slide.slideN', { n }) });
  else slide = newSlide(id, 'content', '#ffffff', { title: t('slide.slideN', { n }), content: t('slide.addContentHere') });
  const at = Math.max(0, Math.min(position + 1, st.slides.length));
  const next = recordHistory(st);
  const slides = [...st.slides.slice(0, at), slide, ...st.slides.slice(at)];
  return { ...next, slides, active: at, selection: [] };
}

export function addSlide(st: DeckState, t: Translate, id: number): DeckState {
  return insertSlide(st, st.slides.length - 1, 'content', t, id);
}

export function deleteSlide(st: DeckState, position: number): DeckState {
  if (st.slides.length <= 1 || position < 0 || position >= st.slides.length) return st;
  const next = recordHistory(st);
  const slides = st.slides.filter((_, i) => i !== position);
  const active = st.active >= position && st.active !== 0 ? st.active - 1 : st.active;
  return { ...next, slides, active, selection: position === st.active ? [] : st.selection };
}

export function duplicateSlide(st: DeckState, position: number, id: number): DeckState {
  if (position < 0 || position >= st.slides.length) return st;
  const next = recordHistory(st);
  const copy = { ...st.slides[position], id };
  const slides = [...st.slides.slice(0, position + 1), copy, ...st.slides.slice(position + 1)];
  return { ...next, slides, active: position + 1, selection: [] };
}

export function switchSlide(st: DeckState, position: number): DeckState {
  if (position === st.active || position < 0 || position >= st.slides.length) return st;
  return { ...st, active: position, selection: [] };
}

/** A new deck size: one step; element geometry keeps its fractions of the slide width. */
export function setDeckSize(st: DeckState, deckW: number, deckH: number): DeckState {
  if (!(deckW > 0 && deckH > 0) || (deckW === st.deckW && deckH === st.deckH)) return st;
  return { ...recordHistory(st), deckW, deckH };
}

export function setMasterView(st: DeckState, on: boolean): DeckState {
  if (st.masterView === on) return st;
  return { ...st, masterView: on, selection: [] };
}

export function setSelection(st: DeckState, selection: SelEl[]): DeckState {
  return { ...st, selection };
}
