// A strip that scrolls sideways without a scroll bar of its own: a vertical
// wheel turn over it scrolls it sideways.
import { useEffect, type RefObject } from 'react';

export function useSidewaysWheel(strip: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
      el.scrollLeft += e.deltaY;
      e.preventDefault();
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [strip]);
}
