// Removing elements from the slide being edited, with the animation targets
// and the selection following the removal.
import { activeSlide, currentSlide, updateActive, type DeckState } from './deck';
import type { AnimItem, SelEl } from './model';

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
