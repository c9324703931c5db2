// Where the layout placeholder fields sit on the canvas, in canvas pixels.
// The canvas draws its fields from these boxes and saving turns the typed
// texts into text boxes at the same places (at the widest window), so what
// the user sees is what the file gets.
import { CANVAS_W } from './units';
import type { Layout } from './model';

/** Window-width tiers of the placeholder sizes: below 640 px, from 640, from 768. */
export type SizeTier = 0 | 1 | 2;
export const WIDEST_TIER: SizeTier = 2;

export function sizeTier(windowWidth: number): SizeTier {
  return windowWidth >= 768 ? 2 : windowWidth >= 640 ? 1 : 0;
}

const INNER_MARGIN = [24, 40, 56] as const;

export interface PlaceholderField {
  field: 'title' | 'content';
  x: number;
  y: number;
  w: number;
  h: number;
  fontSize: number;
  bold: boolean;
  align: 'left' | 'center';
  color: string;
  lineHeight: number;
  multiline: boolean;
  /** Fills the rest of its area instead of hugging its lines. */
  fill: boolean;
  placeholderKey: string;
  letterSpacing?: string;
}

export interface PlaceholderBar {
  x: number;
  y: number;
  w: number;
  h: number;
  radius: number;
}

export interface PlaceholderLayout {
  fields: PlaceholderField[];
  bars: PlaceholderBar[];
}

const TITLE_LH = 1.25;
const SUBTITLE_LH = 1.4;
const CONTENT_LH = 1.625;
const BLANK_LH = 1.5;

const lineCount = (text: string) => Math.max(1, text.split('\n').length);

const pick = <T,>(tier: SizeTier, sizes: readonly T[]): T => sizes[Math.min(tier, sizes.length - 1)];

/**
 * The fields of a layout for the slide being edited. `hasShapes` hides the
 * blank layout's field; `dark` picks the light colours.
 */
export function placeholderLayout(
  layout: Layout,
  texts: { title: string; content: string },
  opts: { dark: boolean; tier: SizeTier; canvasH: number; hasShapes: boolean },
): PlaceholderLayout {
  const { dark, tier, canvasH } = opts;
  const m = INNER_MARGIN[tier];
  const innerW = CANVAS_W - 2 * m;
  const innerH = canvasH - 2 * m;
  const titleColor = dark ? '#f1f5f9' : '#0f172a';
  const subColor = dark ? '#cbd5e1' : '#64748b';

  // A column of items centred both ways inside the inner box (or starting at
  // its top when taller than it).
  const centredColumn = (items: { h: number }[], gaps: number[]) => {
    const total = items.reduce((s, it) => s + it.h, 0) + gaps.reduce((s, g) => s + g, 0);
    let y = m + Math.max(0, (innerH - total) / 2);
    return items.map((it, i) => {
      const top = y;
      y += it.h + (gaps[i] ?? 0);
      return top;
    });
  };

  if (layout === 'title') {
    const ts = pick(tier, [24, 30, 36]);
    const ss = pick(tier, [14, 16, 18]);
    const th = ts * TITLE_LH;
    const sh = ss * SUBTITLE_LH * lineCount(texts.content);
    const [ty, sy] = centredColumn([{ h: th }, { h: sh }], [12]);
    return {
      bars: [],
      fields: [
        { field: 'title', x: m, y: ty, w: innerW, h: th, fontSize: ts, bold: true, align: 'center', color: titleColor, lineHeight: TITLE_LH, multiline: false, fill: false, placeholderKey: 'slide.placeholder.title', letterSpacing: '-0.02em' },
        { field: 'content', x: m, y: sy, w: innerW, h: sh, fontSize: ss, bold: false, align: 'center', color: subColor, lineHeight: SUBTITLE_LH, multiline: true, fill: false, placeholderKey: 'slide.placeholder.subtitle' },
      ],
    };
  }
  if (layout === 'section') {
    const side = 40;
    const ts = pick(tier, [30, 36]);
    const ss = pick(tier, [14, 16]);
    const th = ts * TITLE_LH;
    const sh = ss * SUBTITLE_LH * lineCount(texts.content);
    const [by, ty, sy] = centredColumn([{ h: 6 }, { h: th }, { h: sh }], [20, 16]);
    const w = innerW - 2 * side;
    return {
      bars: [{ x: (CANVAS_W - 56) / 2, y: by, w: 56, h: 6, radius: 3 }],
      fields: [
        { field: 'title', x: m + side, y: ty, w, h: th, fontSize: ts, bold: true, align: 'center', color: titleColor, lineHeight: TITLE_LH, multiline: false, fill: false, placeholderKey: 'slide.placeholder.title' },
        { field: 'content', x: m + side, y: sy, w, h: sh, fontSize: ss, bold: false, align: 'center', color: subColor, lineHeight: SUBTITLE_LH, multiline: true, fill: false, placeholderKey: 'slide.placeholder.subtitle' },
      ],
    };
  }
  if (layout === 'content') {
    const ts = pick(tier, [20, 24]);
    const cs = pick(tier, [14, 16]);
    const th = ts * TITLE_LH;
    const barY = m + th + 16;
    const cy = barY + 4 + 16;
    return {
      bars: [{ x: m, y: barY, w: 48, h: 4, radius: 4 }],
      fields: [
        { field: 'title', x: m, y: m, w: innerW, h: th, fontSize: ts, bold: true, align: 'left', color: titleColor, lineHeight: TITLE_LH, multiline: false, fill: false, placeholderKey: 'slide.placeholder.title' },
        { field: 'content', x: m, y: cy, w: innerW, h: Math.max(0, m + innerH - cy), fontSize: cs, bold: false, align: 'left', color: dark ? '#cbd5e1' : '#334155', lineHeight: CONTENT_LH, multiline: true, fill: true, placeholderKey: 'slide.placeholder.content' },
      ],
    };
  }
  if (opts.hasShapes) return { bars: [], fields: [] };
  return {
    bars: [],
    fields: [
      { field: 'content', x: m, y: m, w: innerW, h: Math.max(0, innerH), fontSize: 14, bold: false, align: 'left', color: dark ? '#f1f5f9' : '#334155', lineHeight: BLANK_LH, multiline: true, fill: true, placeholderKey: 'slide.placeholder.blank' },
    ],
  };
}
