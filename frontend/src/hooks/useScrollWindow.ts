// The items of a long list that a scroller shows, for lists whose items all
// have one height: only those (and a few beyond) need to be in the page.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface ScrollWindow<T extends HTMLElement> {
  /** The scrolling element. */
  scroller: React.RefObject<T>;
  onScroll: () => void;
  /** The scroller's last measured scroll top and height. */
  view: { top: number; height: number };
  /** The items to draw: `from` up to, not including, `to`. */
  from: number;
  to: number;
}

/**
 * `count` items of `itemHeight` px each, starting `headerHeight` px into the
 * scroller's content, `overscan` items drawn beyond the visible ones above
 * and below. The view is read once a frame while scrolling and on resizes.
 */
export function useScrollWindow<T extends HTMLElement>(count: number, itemHeight: number, headerHeight: number, overscan: number): ScrollWindow<T> {
  const scroller = useRef<T>(null);
  const [view, setView] = useState({ top: 0, height: 800 });
  const frame = useRef(0);
  const measure = useCallback(() => {
    frame.current = 0;
    const el = scroller.current;
    if (el) setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight || v.height }));
  }, []);
  const onScroll = useCallback(() => {
    if (!frame.current) frame.current = requestAnimationFrame(measure);
  }, [measure]);
  useEffect(() => {
    measure();
    const el = scroller.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => {
      ro.disconnect();
      if (frame.current) cancelAnimationFrame(frame.current);
    };
  }, [measure]);
  const from = Math.max(0, Math.floor((view.top - headerHeight) / itemHeight) - overscan);
  const to = Math.min(count, Math.ceil((view.top + view.height - headerHeight) / itemHeight) + overscan);
  return { scroller, onScroll, view, from, to };
}
