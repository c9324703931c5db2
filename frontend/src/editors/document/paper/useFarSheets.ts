// A long document has hundreds of sheets, each a positioned box the browser
// keeps as a paint layer of its own and walks in every frame of a scroll, and
// so is each sheet's footnote area above the content. On such a document,
// sheets more than a screen away from the visible area are left out of layout
// (`display: none` on their element, which stays in place with its key), and
// so is what the paper overlay draws on them, so a frame walks the few near
// the view. The visible range is worked out in the scroll event itself and
// drawn in the same frame; printing shows every sheet.
import { useLayoutEffect, type RefObject } from 'react';
import type { PageRect } from './geometry';
import { sheetsInBand } from './paperLayout';

/** Screens of sheets kept shown above and below the visible area. */
const MARGIN_SCREENS = 1;
/** Below this many sheets every sheet is laid out: the walk is short anyway. */
export const MIN_FAR_SHEETS = 40;

/**
 * `layerRef` holds one element per sheet; so does `overlayRef` (what lies on
 * each sheet above the content), in the same order.
 */
export function useFarSheets(
  layerRef: RefObject<HTMLElement | null>,
  overlayRef: RefObject<HTMLElement | null>,
  scrollRef: RefObject<HTMLElement | null> | undefined,
  sheets: readonly PageRect[],
  bodyTop: number,
  scale: number,
) {
  useLayoutEffect(() => {
    const layer = layerRef.current;
    const scroller = scrollRef?.current ?? null;
    if (!layer || !scroller) return;
    let printing = false;
    const items = layer.children;
    const over = overlayRef.current?.children;
    const shownOne = (el: Element | undefined, on: boolean) => {
      const s = (el as HTMLElement | undefined)?.style;
      if (s && (on ? s.display === 'none' : s.display !== 'none')) s.display = on ? '' : 'none';
    };
    const shown = (i: number, on: boolean) => {
      shownOne(items[i], on);
      shownOne(over?.[i], on);
    };
    let range: [number, number] = [0, items.length - 1];
    const band = (): [number, number] => {
      const k = scale || 1;
      const screen = scroller.clientHeight / k;
      // The layer's top against the scroller's, in the layer's own pixels.
      const top = (scroller.getBoundingClientRect().top - layer.getBoundingClientRect().top) / k - bodyTop - MARGIN_SCREENS * screen;
      return sheetsInBand(sheets, top, top + (2 * MARGIN_SCREENS + 1) * screen);
    };
    const show = (next: [number, number]) => {
      // Only the sheets whose state changes are touched.
      const lo = Math.min(range[0], next[0]);
      const hi = Math.max(range[1], next[1]);
      for (let i = Math.max(0, lo); i <= hi && i < items.length; i++) shown(i, i >= next[0] && i <= next[1]);
      range = next;
    };
    const update = () => {
      if (!printing) show(band());
    };
    // In a scroll the band is read before anything else handles the event,
    // from the layout the last frame painted, and the sheets are shown or hidden
    // just before this frame lays out: the editor changes its content in
    // between (the window of rendered blocks), and a read after that would
    // lay the page out once more.
    let toShow: [number, number] | null = null;
    let showFrame = 0;
    const onScroll = (e: Event) => {
      if (printing || e.target !== scroller) return;
      toShow = band();
      showFrame ||= requestAnimationFrame(() => {
        showFrame = 0;
        if (toShow && !printing) show(toShow);
        toShow = null;
      });
    };
    const showAll = () => {
      printing = true;
      for (let i = 0; i < items.length; i++) shown(i, true);
      range = [0, items.length - 1];
    };
    const afterPrint = () => {
      printing = false;
      update();
    };
    // Every sheet starts shown (a new render may have added any); the far
    // ones go in the next frame, whose layout the page reads anyway.
    for (let i = 0; i < items.length; i++) shown(i, true);
    if (sheets.length < MIN_FAR_SHEETS) return;
    const frame = requestAnimationFrame(update);
    window.addEventListener('scroll', onScroll, { capture: true, passive: true });
    window.addEventListener('resize', update);
    window.addEventListener('beforeprint', showAll);
    window.addEventListener('afterprint', afterPrint);
    return () => {
      cancelAnimationFrame(frame);
      cancelAnimationFrame(showFrame);
      window.removeEventListener('scroll', onScroll, { capture: true });
      window.removeEventListener('resize', update);
      window.removeEventListener('beforeprint', showAll);
      window.removeEventListener('afterprint', afterPrint);
    };
  }, [layerRef, overlayRef, scrollRef, sheets, bodyTop, scale]);
}
