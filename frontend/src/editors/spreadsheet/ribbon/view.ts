// The ribbon's rules apart from React: zoom steps, the collapsed flag and
// named views in page storage, the font lists, the colour swatches, shapes,
// the number-format list and the size of an inserted picture.
import { CN_FONT_SIZES } from '../../../lib/fontSizes';
import { readJSON, readSetting, STORAGE_KEYS, writeJSON, writeSetting } from '../../../lib/settings';

export type RibbonTab = 'home' | 'insert' | 'data' | 'view';
export type PanelKind = 'chart' | 'shape' | 'function' | 'conditional' | 'validation' | 'color';
export type ColorMode = 'font' | 'fill' | 'border';
export type ViewMode = 'normal' | 'pageBreak' | 'pageLayout';

export const ZOOM_MIN = 50;
export const ZOOM_MAX = 150;
export const ZOOM_STEP = 25;

export const zoomOut = (z: number) => Math.max(ZOOM_MIN, z - ZOOM_STEP);
export const zoomIn = (z: number) => Math.min(ZOOM_MAX, z + ZOOM_STEP);

/** "1" means collapsed; unreadable storage means expanded. */
export function readCollapsed(): boolean {
  return readSetting(STORAGE_KEYS.ribbonCollapsed) === '1';
}

export function writeCollapsed(on: boolean): void {
  writeSetting(STORAGE_KEYS.ribbonCollapsed, on ? '1' : '0');
}

export interface NamedView {
  zoom: number;
  showGrid: boolean;
  showHeadings: boolean;
  showFormulaBar: boolean;
  freezeAt: { r: number; c: number } | null;
  viewMode: string;
}

type ViewTable = Record<string, NamedView>;
const isTable = (v: unknown): v is ViewTable => !!v && typeof v === 'object' && !Array.isArray(v);

/** The stored views; anything unreadable counts as none. */
export function readViews(): ViewTable {
  return readJSON<ViewTable>(STORAGE_KEYS.xlsxViews, {}, isTable);
}

/** Stores the view under the name (replacing one of that name); returns the names. */
export function saveView(name: string, view: NamedView): string[] {
  const table = { ...readViews(), [name]: view };
  writeJSON(STORAGE_KEYS.xlsxViews, table);
  return Object.keys(table);
}

/** A stored view as the editor restores it: missing switches stay on, a missing mode is "normal". */
export function viewToRestore(v: Partial<NamedView> | undefined): NamedView | null {
  if (!v || typeof v !== 'object') return null;
  const z = Number(v.zoom);
  const f = v.freezeAt;
  return {
    zoom: Number.isFinite(z) ? Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z)) : 100,
    showGrid: v.showGrid !== false,
    showHeadings: v.showHeadings !== false,
    showFormulaBar: v.showFormulaBar !== false,
    freezeAt: f && Number.isInteger(f.r) && Number.isInteger(f.c) && f.r >= 0 && f.c >= 0 ? { r: f.r, c: f.c } : null,
    viewMode: v.viewMode === 'pageBreak' || v.viewMode === 'pageLayout' ? v.viewMode : 'normal',
  };
}

export const savePromptText = (names: readonly string[]) =>
  `输入视图名称保存当前视图（已有：${names.length ? names.join(', ') : '无'}）：`;
export const RESTORE_PROMPT = '输入要恢复的视图名称（留空取消）：';

const PLAIN_SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48];

export interface SizeOption {
  label: string;
  value: number | '';
}

/** The font size list: the named Chinese sizes for "zh", else the plain ones; the current size is added when missing. */
export function fontSizeOptions(lang: string, defaultLabel: string, current?: number): SizeOption[] {
  const sizes: SizeOption[] = lang === 'zh'
    ? CN_FONT_SIZES.map((s) => ({ label: `${s.name} ${s.px}`, value: s.px }))
    : PLAIN_SIZES.map((n) => ({ label: String(n), value: n }));
  const out: SizeOption[] = [{ label: defaultLabel, value: '' }, ...sizes];
  if (typeof current === 'number' && current > 0 && !sizes.some((s) => s.value === current)) {
    out.push({ label: String(current), value: current });
  }
  return out;
}

export const SWATCHES = [
  '#000000', '#ef4444', '#f59e0b', '#10b981', '#3b82f6', '#6366f1', '#8b5cf6', '#ec4899',
  '#ffffff', '#fde68a', '#bbf7d0', '#bfdbfe', '#ddd6fe', '#fbcfe8', '#fca5a5', '#9ca3af',
] as const;

export const SHAPES: readonly { glyph: string; key: string }[] = [
  { glyph: '▭', key: 'doc.shape.rect' }, { glyph: '▢', key: 'doc.shape.rounded' }, { glyph: '⬭', key: 'doc.shape.ellipse' },
  { glyph: '△', key: 'doc.shape.triangle' }, { glyph: '◇', key: 'doc.shape.diamond' }, { glyph: '→', key: 'doc.shape.arrow' },
  { glyph: '★', key: 'doc.shape.star' }, { glyph: '♥', key: 'doc.shape.heart' },
];
export const SHAPE_CELL_TAKEN = '当前单元格已有数据，请先选中空单元格';

/** The Number group's list: token ('' for General) and label key (null: the token is its label). */
export const NUMBER_FORMATS: readonly { token: string; key: string | null }[] = [
  { token: '', key: 'sheet.fmtGeneral' }, { token: 'int', key: 'sheet.fmtInt' },
  { token: 'thousands', key: 'sheet.fmtThousands' }, { token: 'thousands2', key: 'sheet.fmtThousands2' },
  { token: '0.00', key: null }, { token: 'percent', key: 'sheet.percent' },
  { token: 'percent2', key: 'sheet.fmtPercent2' }, { token: 'currency', key: 'sheet.fmtCurrency' },
  { token: 'date', key: 'sheet.fmtDate' },
];

export const PICTURE_MAX_SIDE = 320;

/** A picture's shown size: its natural size (200 × 150 when it has none), scaled down so the longer side is at most 320. */
export function pictureSize(w: number, h: number): { width: number; height: number } {
  const known = w > 0 && h > 0;
  const width = known ? w : 200;
  const height = known ? h : 150;
  const scale = Math.min(1, PICTURE_MAX_SIDE / Math.max(width, height));
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

/** The merge prompt's answer: the first "A1:B2"-like match as corners; null when there is none. */
export function parseMergeAnswer(text: string, colIndex: (letters: string) => number): { r1: number; c1: number; r2: number; c2: number } | null {
  const m = /([A-Z]+)(\d+):([A-Z]+)(\d+)/.exec(text);
  if (!m) return null;
  const r1 = Number(m[2]) - 1;
  const r2 = Number(m[4]) - 1;
  if (r1 < 0 || r2 < 0) return null;
  return { r1, c1: colIndex(m[1]), r2, c2: colIndex(m[3]) };
}
