// Small pure rules behind the chrome: counts, zoom, tab order and the API
// guide's copied text.
import type { Block, Document, Inline } from '../types/document';
import { APP_VERSION } from '../lib/product';

const ZOOM_MIN = 50;
const ZOOM_MAX = 300;
export const ZOOM_STEP = 10;

/** The zoom a typed value stands for: what does not parse counts as 100, then clamped. */
export function zoomFromField(text: string): number {
  const n = Number.parseFloat(text.trim());
  return clampZoom(Number.isFinite(n) ? n : 100);
}

export function clampZoom(z: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(z)));
}

function blockCountText(b: Block): string {
  if (Array.isArray(b?.inline)) {
    return (b.inline as Inline[]).map((r) => (typeof r?.content === 'string' ? r.content : '')).join('');
  }
  if (typeof b?.code === 'string') return b.code;
  return '';
}

/** The live document's text for counting: block texts joined with single spaces. */
export function countText(doc: Document | null | undefined): string {
  const blocks = Array.isArray(doc?.blocks) ? doc!.blocks : [];
  return blocks.map(blockCountText).join(' ');
}

export function countDocument(doc: Document | null | undefined): { words: number; chars: number } {
  const text = countText(doc);
  const trimmed = text.trim();
  return { chars: text.length, words: trimmed === '' ? 0 : trimmed.split(/\s+/).length };
}

/** Moves `dragged` to the place of `target`, immediately before it. */
export function moveBefore<T>(list: readonly T[], dragged: T, target: T): T[] {
  if (dragged === target || !list.includes(dragged) || !list.includes(target)) return [...list];
  const rest = list.filter((x) => x !== dragged);
  rest.splice(rest.indexOf(target), 0, dragged);
  return rest;
}

/**
 * The guide as shown and copied: the guide with the running program's version,
 * a rule and the live note (empty without an address).
 */
export function apiGuideText(guide: string, base: string): string {
  const note = base
    ? `\n> **当前运行实例**：BASE = ${base} （立即可用，health 检查 GET ${base}/api/health）\n`
    : '';
  return `${guide.replace(/^版本：.*$/m, `版本：${APP_VERSION}`)}\n---\n${note}`;
}
