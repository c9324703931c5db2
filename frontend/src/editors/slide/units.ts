// The canvas's units. The canvas is 808 canvas pixels wide whatever the deck
// size; geometry is kept in eighths of a canvas pixel, font sizes in canvas
// pixels, both unrounded so that what came from a file goes back unchanged.

export const CANVAS_W = 808;
/** Canvas units per canvas pixel. */
export const PXU = 8;
export const CANVAS_UNITS = CANVAS_W * PXU;

export const DECK_W_169 = 12192000;
export const DECK_H_169 = 6858000;
export const DECK_W_43 = 9144000;
export const DECK_H_43 = 6858000;

const EMU_PER_PT = 12700;

/** A positive finite number, else the fallback. */
export function positiveOr(v: unknown, fallback: number): number {
  return typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : fallback;
}

/** Canvas height in canvas pixels for the deck's proportion. */
export function canvasHeight(deckW: number, deckH: number): number {
  return Math.round((CANVAS_W * deckH) / deckW);
}

export function emuToUnits(emu: number, deckW: number): number {
  return (emu * CANVAS_UNITS) / deckW;
}

/** Whole EMU, a half going up. */
export function unitsToEmu(units: number, deckW: number): number {
  return Math.round((units * deckW) / CANVAS_UNITS);
}

/** Points → canvas pixels, unrounded. */
export function ptToPx(pt: number, deckW: number): number {
  return (pt * EMU_PER_PT * CANVAS_W) / deckW;
}

/** Canvas pixels → whole points. */
export function pxToPt(px: number, deckW: number): number {
  return Math.round((px * deckW) / (EMU_PER_PT * CANVAS_W));
}
