// Print settings and the pure rules of the print dialog.

export type PageRange = 'all' | 'current' | 'custom';
export type Orientation = 'portrait' | 'landscape';
export type PaperSize = 'A4' | 'A3' | 'A5' | 'Letter' | 'Legal';
export type ColorMode = 'color' | 'grayscale' | 'blackwhite';
export type EditorKind = 'word' | 'ppt' | 'excel';

export interface PrintMargins { top: number; bottom: number; left: number; right: number }

export interface PrintSettings {
  printer: string;
  pageRange: PageRange;
  customPages: string;
  copies: number;
  collate: boolean;
  orientation: Orientation;
  paperSize: PaperSize;
  margins: PrintMargins;
  scale: number;
  scaleFit: 'actual' | 'fit' | 'shrink';
  duplex: 'none' | 'long' | 'short';
  binding: 'none' | 'left' | 'top';
  color: ColorMode;
  quality: 'draft' | 'normal' | 'high' | 'photo';
  slidesPerPage: 1 | 2 | 3 | 4 | 6 | 9;
  pptContent: 'full' | 'handout' | 'notes' | 'outline';
  printArea: boolean;
  printTitle: boolean;
  printGridlines: boolean;
  printComments: 'none' | 'end' | 'sheet';
  pageOrder: 'downRight' | 'rightDown';
}

export const defaultPrintSettings: PrintSettings = {
  printer: '',
  pageRange: 'all',
  customPages: '',
  copies: 1,
  collate: true,
  orientation: 'portrait',
  paperSize: 'A4',
  margins: { top: 25, bottom: 25, left: 25, right: 25 },
  scale: 100,
  scaleFit: 'actual',
  duplex: 'none',
  binding: 'none',
  color: 'color',
  quality: 'normal',
  slidesPerPage: 1,
  pptContent: 'full',
  printArea: false,
  printTitle: false,
  printGridlines: false,
  printComments: 'none',
  pageOrder: 'downRight',
};

/** Portrait width x height in millimetres. */
export const PAPER_SIZES: Record<PaperSize, { width: number; height: number }> = {
  A4: { width: 210, height: 297 },
  A3: { width: 297, height: 420 },
  A5: { width: 148, height: 210 },
  Letter: { width: 216, height: 279 },
  Legal: { width: 216, height: 356 },
};

export const PREVIEW_PX_PER_MM = 1.5;

/** Paper size in millimetres with the orientation applied. */
export function paperMm(s: Pick<PrintSettings, 'paperSize' | 'orientation'>): { width: number; height: number } {
  const p = PAPER_SIZES[s.paperSize] ?? PAPER_SIZES.A4;
  return s.orientation === 'landscape' ? { width: p.height, height: p.width } : { ...p };
}

export function previewPaperPx(s: PrintSettings): { width: number; height: number } {
  const mm = paperMm(s);
  return { width: mm.width * PREVIEW_PX_PER_MM, height: mm.height * PREVIEW_PX_PER_MM };
}

/** Printable height of one preview page; never below 60 so the count stays finite. */
export function contentHeightPx(s: PrintSettings): number {
  const h = paperMm(s).height * PREVIEW_PX_PER_MM;
  return Math.max(60, h - (s.margins.top + s.margins.bottom) * PREVIEW_PX_PER_MM);
}

export function pageCount(contentFullHeight: number, contentH: number): number {
  return Math.max(1, Math.ceil((contentFullHeight - 2) / contentH));
}

/** Copies: unparsable or below 1 gives 1; no upper limit is enforced. */
export function parseCopies(text: string): number {
  const n = parseInt(text, 10);
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

/** Margins are taken as typed; unparsable gives 0. */
export function parseMargin(text: string): number {
  const n = parseFloat(text);
  return Number.isFinite(n) ? n : 0;
}

export const MARGIN_PRESETS: Record<'normal' | 'narrow' | 'wide', PrintMargins> = {
  normal: { top: 25, bottom: 25, left: 25, right: 25 },
  narrow: { top: 15, bottom: 15, left: 15, right: 15 },
  wide: { top: 50, bottom: 50, left: 40, right: 40 },
};

/** The print-only style sheet that shows only the printable element. */
export function buildPrintCss(s: PrintSettings, selector: string): string {
  const mm = paperMm(s);
  const m = s.margins;
  const gray = s.color === 'color' ? '' : ' filter: grayscale(100%) !important;';
  return [
    '@media print {',
    `  @page { size: ${mm.width}mm ${mm.height}mm; margin: ${m.top}mm ${m.right}mm ${m.bottom}mm ${m.left}mm; }`,
    // The window prints backgrounds (the slides' own need it): the page's
    // background would print as a grey band behind the content.
    '  html, body { background: transparent !important; }',
    '  body * { visibility: hidden !important; }',
    `  ${selector} { visibility: visible !important; position: absolute !important; left: 0 !important; top: 0 !important; width: 100% !important;${gray} }`,
    `  ${selector} * { visibility: visible !important; }`,
    '  .no-print { display: none !important; }',
    '}',
  ].join('\n');
}
