// Where the comment cards sit beside the pages: each centred on its anchor,
// never overlapping the previous one, and kept above the visible bottom
// unless that would overlap.

export interface CardInput {
  id: string;
  /** Card height in px (64 when the card is not drawn yet). */
  height: number;
  /** The anchor's top and height relative to the pane's top, or null without an anchor element. */
  anchor: { top: number; height: number } | null;
}

export interface CardPlace {
  top: number;
  height: number;
}

export interface CardLayoutResult {
  places: Map<string, CardPlace>;
  minHeight: number;
}

export const CARD_FALLBACK_HEIGHT = 64;

/** Stacks the cards in document order; `visibleHeight` is the scroll area's height. */
export function stackCards(cards: readonly CardInput[], visibleHeight: number): CardLayoutResult {
  const places = new Map<string, CardPlace>();
  let prevBottom = -Infinity;
  let first = true;
  for (const c of cards) {
    let top = c.anchor ? c.anchor.top + c.anchor.height / 2 - c.height / 2 : first ? 30 : prevBottom + 10;
    top = Math.max(top, 30);
    if (top < prevBottom) top = prevBottom + 8;
    const limit = visibleHeight - c.height - 4;
    if (top > limit && limit > prevBottom) top = limit;
    places.set(c.id, { top, height: c.height });
    prevBottom = top + c.height;
    first = false;
  }
  const minHeight = cards.length ? Math.min(100000, prevBottom + 12) : 0;
  return { places, minHeight };
}

export interface LinkLine {
  id: string;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}
