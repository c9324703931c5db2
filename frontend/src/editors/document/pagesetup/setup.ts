// The page-setup record a document carries, changed by the ribbon's paper,
// orientation, margin and column controls. Whatever the user did not change
// keeps its loaded twips, and a size the paper table does not know stays as
// loaded, so opening and saving never rewrites a file's page.
import { DEFAULT_MARGINS, PAGE_SIZES_MM, type Margins, type Orientation, type PaperName } from '../paper/geometry';

export interface PageSetupRecord {
  widthTwips: number;
  heightTwips: number;
  orientation: Orientation;
  marginTop: number;
  marginRight: number;
  marginBottom: number;
  marginLeft: number;
  cols: number;
}

export interface PageSetupChange {
  paper?: PaperName;
  orientation?: Orientation;
  margins?: Margins;
  cols?: number;
}

export const PAPER_NAMES = Object.keys(PAGE_SIZES_MM) as PaperName[];

const mmToTwips = (mm: number) => Math.round((mm * 1440) / 25.4);
const pxToTwips = (px: number) => Math.round(px * 15);
const positive = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : null);

const SIDES = [
  ['top', 'marginTop'],
  ['right', 'marginRight'],
  ['bottom', 'marginBottom'],
  ['left', 'marginLeft'],
] as const;

/**
 * The record after a change. `current` is the document's record (possibly
 * missing or damaged); `shown` the margins and paper the editor draws with,
 * which fill in what the record lacks.
 */
export function changePageSetup(current: unknown, shown: { paper: PaperName; orientation: Orientation; margins: Margins; cols: number }, change: PageSetupChange): PageSetupRecord {
  const rec = current && typeof current === 'object' && !Array.isArray(current) ? (current as Record<string, unknown>) : {};
  const orientation = change.orientation ?? shown.orientation;
  let w = positive(rec.widthTwips);
  let h = positive(rec.heightTwips);
  if (change.paper || !w || !h) {
    const [pw, ph] = PAGE_SIZES_MM[change.paper ?? shown.paper];
    w = mmToTwips(pw);
    h = mmToTwips(ph);
  }
  // Landscape has the long side across.
  const long = Math.max(w, h);
  const short = Math.min(w, h);
  const [width, height] = orientation === 'landscape' ? [long, short] : [short, long];
  const out: PageSetupRecord = {
    widthTwips: Math.round(width),
    heightTwips: Math.round(height),
    orientation,
    marginTop: 0,
    marginRight: 0,
    marginBottom: 0,
    marginLeft: 0,
    cols: Math.round(change.cols ?? positive(rec.cols) ?? shown.cols),
  };
  for (const [side, key] of SIDES) {
    const loaded = positive(rec[key]);
    const px = change.margins ? change.margins[side] : shown.margins[side];
    // A margin keeps its loaded twips unless the answer changed its pixels.
    const same = loaded !== null && Math.round(loaded / 15) === px;
    out[key] = same ? Math.round(loaded) : pxToTwips(px);
  }
  return out;
}

/** The paper a record's size names, or null for a size the table does not know. */
export function paperOfRecord(setup: unknown): PaperName | null | undefined {
  const rec = setup && typeof setup === 'object' ? (setup as Record<string, unknown>) : null;
  const w = positive(rec?.widthTwips);
  const h = positive(rec?.heightTwips);
  if (!w || !h) return undefined;
  const toMm = (tw: number) => (tw * 25.4) / 1440;
  const [pw, ph] = [toMm(Math.min(w, h)), toMm(Math.max(w, h))];
  return PAPER_NAMES.find((name) => {
    const [mw, mh] = PAGE_SIZES_MM[name];
    return Math.abs(mw - pw) < 3 && Math.abs(mh - ph) < 3;
  }) ?? null;
}

/** The answer to the margins prompt: four positive numbers in cm (top, bottom, left, right), else null. */
export function marginsFromAnswer(answer: string | null): Margins | null {
  if (answer === null) return null;
  const parts = answer.split(',').map((p) => p.trim());
  if (parts.length !== 4 || parts.some((p) => p === '')) return null;
  const cm = parts.map(Number);
  if (cm.some((v) => !Number.isFinite(v) || v <= 0)) return null;
  const [top, bottom, left, right] = cm.map((v) => Math.round(v * 37.8));
  return { top, bottom, left, right };
}

export const MARGINS_PREFILL = '2.54,2.54,2.54,2.54';

/** The answer to the columns prompt: 1-4, empty or cancelled giving 1; else null. */
export function columnsFromAnswer(answer: string | null): number | null {
  if (answer === null || answer.trim() === '') return 1;
  const n = parseInt(answer.trim(), 10);
  return Number.isInteger(n) && n >= 1 && n <= 4 ? n : null;
}

export { DEFAULT_MARGINS };
