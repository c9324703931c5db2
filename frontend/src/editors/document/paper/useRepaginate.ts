// A new zoom or page geometry lays the pages out again: in the next frame an
// empty transaction marked "forcePaginate" and a recompute, and two frames
// later one more recompute. The editor's mount is no change: the engine's
// first pass reads every block with the metrics it mounts with, and two more
// full readings of a long document would hold up its first keys.
import { useEffect, useRef, type MutableRefObject } from 'react';
import type { EditorView } from 'prosemirror-view';
import '../pagination';

export function useRepaginate(getView: MutableRefObject<{ view: EditorView } | null>, deps: readonly unknown[]) {
  const mounted = useRef(false);
  useEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      return;
    }
    const frames: number[] = [];
    frames.push(
      requestAnimationFrame(() => {
        const view = getView.current?.view;
        if (!view || view.isDestroyed) return;
        view.dispatch(view.state.tr.setMeta('forcePaginate', true).setMeta('addToHistory', false));
        window.__pgRecompute?.();
        frames.push(requestAnimationFrame(() => frames.push(requestAnimationFrame(() => window.__pgRecompute?.()))));
      }),
    );
    return () => frames.forEach(cancelAnimationFrame);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
