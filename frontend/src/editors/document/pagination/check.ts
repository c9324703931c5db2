// The check after rendering and the blank-band test: where the rendered
// content really landed, read from the DOM.
import type { PageMetrics } from '../paper/geometry';
import { pageStep, zoomOf } from './plan';
import type { BlockFix } from './records';
import { blockRects } from './window';

/** Whether a top (layout px from the content top) lies in the blank band between two pages. */
export function inBlankBand(y: number, m: PageMetrics): boolean {
  const step = pageStep(m);
  if (m.collapse || step <= m.pageContentPerPage) return false;
  const r = ((y % step) + step) % step;
  return y >= 0 && r > m.pageContentPerPage + 0.5 && r < step - 0.5;
}

export interface CheckResult {
  notes: number;
  fixes: BlockFix[];
}

const MAX_NOTES = 8;

/**
 * Reads the rendered content: line-break widgets off their page top are noted
 * (they never get a new margin here), and in rounds 0 to 2 blocks starting in
 * a blank band get a fix that moves them to the next page's top. Blocks the
 * pass left alone on purpose (`skip`) are not fixed.
 */
export function checkRendered(dom: HTMLElement, m: PageMetrics, round: number, blockPos: readonly number[], skip: readonly boolean[]): CheckResult {
  const z = zoomOf(m);
  const step = pageStep(m);
  const domTop = dom.getBoundingClientRect().top;
  let notes = 0;
  for (const w of Array.from(dom.querySelectorAll('.pg-linebreak'))) {
    const wt = (w.getBoundingClientRect().top - domTop) / z;
    const d = Math.round(wt / step) * step - wt;
    if (Math.abs(d) > 1.5 && Math.abs(d) < step) notes++;
  }
  const fixes: BlockFix[] = [];
  if (round <= 2) {
    const rectOf = blockRects();
    const children = dom.children;
    let prevBottom = 0;
    for (let i = 0; i < children.length && notes + fixes.length <= MAX_NOTES; i++) {
      const el = children[i];
      const rect = rectOf(el);
      const bt = (rect.top - domTop) / z;
      const gap = Math.max(0, bt - prevBottom);
      prevBottom = (rect.bottom - domTop) / z;
      if (skip[i] || el.classList.contains('pg-brk') || rect.height <= 0 || !inBlankBand(bt, m)) continue;
      const add = Math.ceil(bt / step) * step - bt;
      if (add > 0.5 && add < step && blockPos[i] !== undefined) fixes.push({ pos: blockPos[i], add, gap });
    }
  }
  return { notes, fixes };
}

/** Whether any top-level block that the check could fix starts in a blank band. */
export function anyInBlankBand(dom: HTMLElement, m: PageMetrics, skip: readonly boolean[]): boolean {
  if (m.collapse) return false;
  const z = zoomOf(m);
  const domTop = dom.getBoundingClientRect().top;
  const rectOf = blockRects();
  const children = dom.children;
  for (let i = 0; i < children.length; i++) {
    const el = children[i];
    if (skip[i] || el.classList.contains('pg-brk')) continue;
    const rect = rectOf(el);
    if (rect.height > 0 && inBlankBand((rect.top - domTop) / z, m)) return true;
  }
  return false;
}
