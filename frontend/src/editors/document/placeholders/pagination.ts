// Stand-in for the pagination engine, behind its interface: it breaks nothing
// and reports one sheet tall enough for the whole content, so the paper layer
// has something true to draw until the engine takes this slot.
import { Plugin, PluginKey } from 'prosemirror-state';
import { DecorationSet } from 'prosemirror-view';
import type { PageMetrics, PageRect } from '../paper/geometry';

export const paginationKey = new PluginKey<DecorationSet>('pagination');

declare global {
  interface Window {
    __pgRecompute?: () => void;
  }
}

export function createPaginationPlugin(
  getMetrics: () => PageMetrics,
  onCount: (count: number) => void,
  onPages?: (rects: PageRect[], contentBottom: number) => void,
  onBlockPages?: (pages: number[]) => void,
): Plugin {
  return new Plugin<DecorationSet>({
    key: paginationKey,
    state: {
      init: () => DecorationSet.empty,
      apply: (tr, set) => {
        const replaced = tr.getMeta(paginationKey) as DecorationSet | undefined;
        return replaced ?? set.map(tr.mapping, tr.doc);
      },
    },
    props: {
      decorations: (state) => paginationKey.getState(state),
    },
    view(view) {
      let frame = 0;
      let lastRects = '';
      let lastPages = '';
      const pass = () => {
        frame = 0;
        try {
          const m = getMetrics();
          if (!(m.pageContentPerPage > 0)) return;
          const contentHeight = view.dom instanceof HTMLElement ? view.dom.offsetHeight : 0;
          const height = Math.max(m.pageHeightPx, m.marginTop + contentHeight + m.marginBottom);
          onCount(1);
          const rects = [{ top: 0, height }];
          const sig = JSON.stringify([rects, contentHeight]);
          if (onPages && sig !== lastRects) {
            lastRects = sig;
            onPages(rects, contentHeight);
          }
          const pages = new Array<number>(view.state.doc.childCount).fill(0);
          if (onPages && onBlockPages && pages.join(',') !== lastPages) {
            lastPages = pages.join(',');
            onBlockPages(pages);
          }
        } catch {
          /* a failed pass never stops editing */
        }
      };
      const schedule = () => {
        if (!frame) frame = requestAnimationFrame(pass);
      };
      const recompute = () => schedule();
      window.__pgRecompute = recompute;
      schedule();
      return {
        update: schedule,
        destroy() {
          if (frame) cancelAnimationFrame(frame);
          if (window.__pgRecompute === recompute) delete window.__pgRecompute;
        },
      };
    },
  });
}
