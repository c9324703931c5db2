// Pure layout rules of the PDF viewer.

export const ZOOM_START = 1.2;
export const ZOOM_MIN = 0.4;
export const ZOOM_MAX = 3.0;
export const ZOOM_STEP = 0.2;
export const PAGE_GAP = 16;
export const FALLBACK_PAGE = { width: 595, height: 842 };

// Rounded to a tenth so that repeated steps land exactly on the limits and
// their buttons disable.
const round1 = (z: number) => Math.round(z * 10) / 10;
export const zoomIn = (z: number) => Math.min(ZOOM_MAX, round1(z + ZOOM_STEP));
export const zoomOut = (z: number) => Math.max(ZOOM_MIN, round1(z - ZOOM_STEP));
export const zoomPercent = (z: number) => Math.round(z * 100);

export interface PageSize { width: number; height: number }

/** Scroll offset of page n (1-based): the pages before it plus their gaps. */
export function pageOffset(sizes: PageSize[], n: number, zoom: number): number {
  let y = 0;
  for (let i = 0; i < n - 1 && i < sizes.length; i++) y += sizes[i].height * zoom + PAGE_GAP;
  return y;
}

/** The page under the middle of the visible area. */
export function pageAtScroll(sizes: PageSize[], scrollTop: number, viewHeight: number, zoom: number): number {
  const mid = scrollTop + viewHeight / 2;
  let sum = 0;
  for (let i = 0; i < sizes.length; i++) {
    sum += sizes[i].height * zoom + PAGE_GAP;
    if (sum > mid) return i + 1;
  }
  return Math.max(1, sizes.length);
}

/** The current page and its neighbours within 1..total. */
export function wantedPages(current: number, total: number): number[] {
  const out: number[] = [];
  for (let p = current - 1; p <= current + 1; p++) if (p >= 1 && p <= total) out.push(p);
  return out;
}

/** The page field's text: unparsable counts as 1. */
export function parsePageField(text: string): number {
  const n = parseInt(text, 10);
  return Number.isFinite(n) ? n : 1;
}

/** Where a page jump's smooth scroll is heading. */
export interface ScrollJump { top: number; until: number; last: number; started: boolean }

export function startJump(top: number, scrollTop: number, now: number): ScrollJump {
  return { top, until: now + 3000, last: scrollTop, started: false };
}

/**
 * What a scroll event during a jump means: 'arrived' at the page asked for,
 * 'hold' while the jump is on its way (the page number stays), 'release' when
 * someone else scrolls. Until the jump has first come closer, a step away is
 * the previous scroll's animation still running on the compositor, not a
 * user's scroll.
 */
export function jumpStep(jump: ScrollJump, scrollTop: number, maxTop: number, now: number): 'arrived' | 'hold' | 'release' {
  const reach = Math.min(jump.top, maxTop);
  const dist = Math.abs(scrollTop - reach);
  if (dist <= 1) return 'arrived';
  const before = Math.abs(jump.last - reach);
  jump.last = scrollTop;
  if (now >= jump.until) return 'release';
  if (dist < before - 1) jump.started = true;
  else if (jump.started && dist > before + 1) return 'release';
  return 'hold';
}
