// Page geometry in CSS pixels at 96 dpi: the paper table, the page setup read
// from a document, and the metrics the pagination engine reads at every pass.

export const PAGE_SIZES_MM = {
  A4: [210, 297],
  A3: [297, 420],
  A5: [148, 210],
  B5: [176, 250],
  Letter: [215.9, 279.4],
  Legal: [215.9, 355.6],
} as const satisfies Record<string, readonly [number, number]>;

export type PaperName = keyof typeof PAGE_SIZES_MM;
export type Orientation = 'portrait' | 'landscape';

export const mmToPx = (mm: number) => Math.round((mm * 96) / 25.4);

export interface Margins {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export const DEFAULT_MARGINS: Margins = { top: 96, bottom: 96, left: 120, right: 120 };

export interface PageLayout {
  paper: PaperName;
  orientation: Orientation;
  margins: Margins;
  cols: number;
  /** A loaded size the paper table does not know, portrait, in mm; drawn and kept as it is. */
  customMm?: readonly [number, number];
}

export const DEFAULT_LAYOUT: PageLayout = { paper: 'A4', orientation: 'portrait', margins: DEFAULT_MARGINS, cols: 1 };

const positive = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : null);

/** The layout a document's `pageSetup` describes; anything missing or damaged keeps the defaults. */
export function layoutFromPageSetup(setup: unknown, base: PageLayout = DEFAULT_LAYOUT): PageLayout {
  if (!setup || typeof setup !== 'object' || Array.isArray(setup)) return base;
  const s = setup as Record<string, unknown>;
  const out: PageLayout = { ...base, margins: { ...base.margins } };
  if (s.orientation === 'landscape' || s.orientation === 'portrait') out.orientation = s.orientation;
  const w = positive(s.widthTwips);
  const h = positive(s.heightTwips);
  if (w && h) {
    const toMm = (tw: number) => (tw * 25.4) / 1440;
    const [pw, ph] = out.orientation === 'landscape' ? [toMm(h), toMm(w)] : [toMm(w), toMm(h)];
    const match = (Object.keys(PAGE_SIZES_MM) as PaperName[]).find((name) => {
      const [mw, mh] = PAGE_SIZES_MM[name];
      return Math.abs(mw - pw) < 3 && Math.abs(mh - ph) < 3;
    });
    if (match) {
      out.paper = match;
      delete out.customMm;
    } else out.customMm = [Math.min(pw, ph), Math.max(pw, ph)];
  }
  const given = {
    top: positive(s.marginTop),
    bottom: positive(s.marginBottom),
    left: positive(s.marginLeft),
    right: positive(s.marginRight),
  };
  if (Object.values(given).some((v) => v !== null)) {
    for (const side of ['top', 'bottom', 'left', 'right'] as const) {
      const tw = given[side];
      out.margins[side] = tw !== null ? Math.round(tw / 15) : DEFAULT_MARGINS[side];
    }
  }
  const cols = positive(s.cols);
  if (cols) out.cols = Math.round(cols);
  return out;
}

export interface PageSize {
  width: number;
  height: number;
}

export function pageSizePx(layout: Pick<PageLayout, 'paper' | 'orientation' | 'customMm'>): PageSize {
  const [w, h] = layout.customMm ?? PAGE_SIZES_MM[layout.paper] ?? PAGE_SIZES_MM.A4;
  const [pw, ph] = layout.orientation === 'landscape' ? [h, w] : [w, h];
  return { width: mmToPx(pw), height: mmToPx(ph) };
}

/** What the pagination engine reads at every pass. */
export interface PageMetrics {
  pageContentPerPage: number;
  gap: number;
  marginTop: number;
  marginBottom: number;
  pageHeightPx: number;
  /** Zoom as a ratio; 0 or less counts as 1. */
  zoom: number;
  collapse?: boolean;
}

/** One sheet: its top in layout pixels from the editor host's top, and its height. */
export interface PageRect {
  top: number;
  height: number;
}

export const pageGap = (pageHeight: number) => Math.max(16, Math.round(pageHeight * 0.03));

export function pageMetrics(layout: PageLayout, zoomPercent: number, collapse = false): PageMetrics {
  const { height } = pageSizePx(layout);
  return {
    pageContentPerPage: Math.max(50, height - layout.margins.top - layout.margins.bottom),
    gap: pageGap(height),
    marginTop: layout.margins.top,
    marginBottom: layout.margins.bottom,
    pageHeightPx: height,
    zoom: zoomPercent / 100,
    collapse,
  };
}
