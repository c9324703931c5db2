// Moving, resizing and rotating by dragging. The pointer's movement in window
// pixels is divided by the zoom, so an element follows the pointer on a
// canvas drawn at any scale. A drag is one undo step: the first movement
// records it, later ones write straight into the slide list.
import { activeSlide, currentSlide, updateActive, type DeckState } from './deck';
import { recordHistory } from './history';
import type { SelEl, Slide } from './model';
import { primaryOf } from './selection';
import { PXU } from './units';

export type DragMode = 'move' | 'resize' | 'rotate';

export interface DragMember {
  el: SelEl;
  x: number;
  y: number;
}

export interface DragInfo {
  mode: DragMode;
  /** The pointer at the press, in window pixels. */
  startX: number;
  startY: number;
  /** Resize: the starting w and h; rotate: the starting rotation (in origX). */
  origX: number;
  origY: number;
  /** The pressed element (resize and rotate act on it). */
  el: SelEl;
  /** Moves: every moved member with its starting position. */
  members: DragMember[];
  /** Whether the drag's history step has been recorded. */
  recorded: boolean;
}

export const MIN_SIZE_UNITS = 20;

function positionOf(slide: Slide, el: SelEl): { x: number; y: number } | null {
  const item = el.type === 'shape' ? slide.shapes[el.index] : slide.artTexts[el.index];
  return item ? { x: item.x, y: item.y } : null;
}

/** A move of the selection (or of the pressed element when the selection is empty). */
export function startMove(st: DeckState, pressed: SelEl, clientX: number, clientY: number): DragInfo {
  const cur = currentSlide(st);
  const list = st.selection.length > 0 ? st.selection : [pressed];
  const members: DragMember[] = [];
  for (const el of list) {
    const p = positionOf(cur, el);
    if (p) members.push({ el, ...p });
  }
  return { mode: 'move', startX: clientX, startY: clientY, origX: 0, origY: 0, el: pressed, members, recorded: false };
}

/** A resize (shapes only) or a rotation of the element from its handle. */
export function startHandleDrag(st: DeckState, el: SelEl, mode: 'resize' | 'rotate', clientX: number, clientY: number): DragInfo | null {
  const cur = currentSlide(st);
  const item = el.type === 'shape' ? cur.shapes[el.index] : cur.artTexts[el.index];
  if (!item || (mode === 'resize' && el.type !== 'shape')) return null;
  const origX = mode === 'resize' ? item.w : item.rotation || 0;
  const origY = mode === 'resize' ? item.h : 0;
  return { mode, startX: clientX, startY: clientY, origX, origY, el, members: [], recorded: false };
}

/**
 * The state with the drag followed to the pointer at (clientX, clientY), and
 * the drag as it goes on. A drag whose primary member has gone moves nothing.
 */
export function dragTo(st: DeckState, drag: DragInfo, clientX: number, clientY: number, zoom: number, now: number = Date.now()): { state: DeckState; drag: DragInfo } {
  if (!primaryOf(st.selection)) return { state: st, drag };
  const scale = zoom > 0 ? zoom / 100 : 1;
  const dx = (clientX - drag.startX) / scale;
  const dy = (clientY - drag.startY) / scale;
  let next = st;
  let d = drag;
  if (!drag.recorded) {
    if (dx === 0 && dy === 0) return { state: st, drag };
    next = recordHistory(st);
    d = { ...drag, recorded: true };
  }
  const cur = currentSlide(next);
  if (d.mode === 'move') {
    const shapes = cur.shapes.slice();
    const arts = activeSlide(next).artTexts.slice();
    let movedShapes = false;
    let movedArts = false;
    for (const m of d.members) {
      const x = Math.max(0, m.x + PXU * dx);
      const y = Math.max(0, m.y + PXU * dy);
      if (m.el.type === 'shape' && shapes[m.el.index]) {
        shapes[m.el.index] = { ...shapes[m.el.index], x, y };
        movedShapes = true;
      } else if (m.el.type === 'art' && arts[m.el.index]) {
        arts[m.el.index] = { ...arts[m.el.index], x, y };
        movedArts = true;
      }
    }
    // In master view the shapes are the master's and the WordArt the slide's: two patches.
    if (movedShapes) next = updateActive(next, { shapes }, false, now);
    if (movedArts) next = updateActive(next, { artTexts: arts }, false, now);
    return { state: next, drag: d };
  }
  const { el } = d;
  if (d.mode === 'resize') {
    const s = cur.shapes[el.index];
    if (!s) return { state: next, drag: d };
    const shapes = cur.shapes.slice();
    shapes[el.index] = { ...s, w: Math.max(MIN_SIZE_UNITS, d.origX + PXU * dx), h: Math.max(MIN_SIZE_UNITS, d.origY + PXU * dy) };
    return { state: updateActive(next, { shapes }, false, now), drag: d };
  }
  const rotation = d.origX + dx;
  if (el.type === 'shape') {
    const s = cur.shapes[el.index];
    if (!s) return { state: next, drag: d };
    const shapes = cur.shapes.slice();
    shapes[el.index] = { ...s, rotation };
    return { state: updateActive(next, { shapes }, false, now), drag: d };
  }
  const arts = cur.artTexts.slice();
  if (!arts[el.index]) return { state: next, drag: d };
  arts[el.index] = { ...arts[el.index], rotation };
  return { state: updateActive(next, { artTexts: arts }, false, now), drag: d };
}
