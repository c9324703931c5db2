// Where things are on the grid: content positions of cells, the rows and
// columns in view, the cell under a point and the scroll that brings a cell
// into view. Everything works from the column widths and row heights, never
// from a drawn element, so only the cells in view need to exist.
//
// Content coordinates are unzoomed pixels of the whole grid: the heading
// row takes the top `hh` pixels, the row-heading column the left `hw`.
// Frozen rows and columns stay under the headings while the rest scrolls.
import { AxisLayout } from '../model/layout';

export interface GridGeometry {
  rowAxis: AxisLayout;
  colAxis: AxisLayout;
  /** Heading row height and row-heading column width (0 when headings are hidden). */
  hh: number;
  hw: number;
  /** First unfrozen row and column (0 when nothing is frozen). */
  fr: number;
  fc: number;
  /** Zoom factor (1 = 100%). */
  z: number;
}

export interface Viewport {
  /** Scroll offsets and client size of the scroll area, in screen pixels. */
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Span {
  first: number;
  last: number;
}

export const frozenHeight = (g: GridGeometry) => g.rowAxis.offset(g.fr);
export const frozenWidth = (g: GridGeometry) => g.colAxis.offset(g.fc);

export function contentWidth(g: GridGeometry): number {
  return g.hw + g.colAxis.total;
}

export function contentHeight(g: GridGeometry): number {
  return g.hh + g.rowAxis.total;
}

/** The box of a cell (and of the cells it spans) in content coordinates. */
export function cellBox(g: GridGeometry, r: number, c: number, rowSpan = 1, colSpan = 1) {
  const x = g.hw + g.colAxis.offset(c);
  const y = g.hh + g.rowAxis.offset(r);
  return { x, y, w: g.colAxis.offset(c + colSpan) - g.colAxis.offset(c), h: g.rowAxis.offset(r + rowSpan) - g.rowAxis.offset(r) };
}

/** The scrolling rows and columns in view (frozen ones excluded), before any margin. */
export function visibleSpans(g: GridGeometry, v: Viewport): { rows: Span; cols: Span } {
  const sx = v.left / g.z;
  const sy = v.top / g.z;
  const vw = v.width / g.z;
  const vh = v.height / g.z;
  const rows = {
    first: Math.max(g.fr, g.rowAxis.indexAt(sy + frozenHeight(g))),
    last: Math.max(g.fr, g.rowAxis.indexAt(sy + vh - g.hh)),
  };
  const cols = {
    first: Math.max(g.fc, g.colAxis.indexAt(sx + frozenWidth(g))),
    last: Math.max(g.fc, g.colAxis.indexAt(sx + vw - g.hw)),
  };
  return { rows, cols };
}

/**
 * The span to draw: the current one while it still covers what is in view
 * with `near` to spare, else the view widened by `far` on each side. So a
 * scroll redraws only every few rows, not on every pixel.
 */
export function keepOrWiden(current: Span | null, view: Span, near: number, far: number, count: number): Span {
  const lo = Math.max(0, view.first - near);
  const hi = Math.min(count - 1, view.last + near);
  if (current && current.first <= lo && current.last >= hi) return current;
  return { first: Math.max(0, view.first - far), last: Math.min(count - 1, view.last + far) };
}

export type HitZone = 'corner' | 'colHead' | 'rowHead' | 'cell';

/** What lies under a point of the scroll area (screen pixels from its top-left). */
export function hitTest(g: GridGeometry, v: Viewport, px: number, py: number): { zone: HitZone; r: number; c: number } {
  const ux = px / g.z;
  const uy = py / g.z;
  const sx = v.left / g.z;
  const sy = v.top / g.z;
  const inHeadCol = ux < g.hw;
  const inHeadRow = uy < g.hh;
  const cx = ux < g.hw + frozenWidth(g) ? ux : ux + sx;
  const cy = uy < g.hh + frozenHeight(g) ? uy : uy + sy;
  const c = g.colAxis.indexAt(Math.max(0, cx - g.hw));
  const r = g.rowAxis.indexAt(Math.max(0, cy - g.hh));
  const zone: HitZone = inHeadCol && inHeadRow ? 'corner' : inHeadRow ? 'colHead' : inHeadCol ? 'rowHead' : 'cell';
  return { zone, r, c };
}

/**
 * The scroll offsets (screen pixels) that bring the box into view: it must
 * lie 4 px inside the area left free by the headings and frozen panes and
 * 4 px inside the far edges. Frozen rows and columns need no scroll.
 */
export function revealScroll(g: GridGeometry, v: Viewport, r: number, c: number, box: { x: number; y: number; w: number; h: number }) {
  let sx = v.left / g.z;
  let sy = v.top / g.z;
  const pad = 4 / g.z;
  if (r >= g.fr) {
    const top = g.hh + frozenHeight(g) + pad;
    const bottom = v.height / g.z - pad;
    if (box.y - sy < top) sy = box.y - top;
    else if (box.y + box.h - sy > bottom) sy = Math.min(box.y - top, box.y + box.h - bottom);
  }
  if (c >= g.fc) {
    const left = g.hw + frozenWidth(g) + pad;
    const right = v.width / g.z - pad;
    if (box.x - sx < left) sx = box.x - left;
    else if (box.x + box.w - sx > right) sx = Math.min(box.x - left, box.x + box.w - right);
  }
  return { left: Math.max(0, sx * g.z), top: Math.max(0, sy * g.z) };
}
