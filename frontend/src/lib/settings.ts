// The page's preferences in the web view's local storage. Every read and write
// is guarded: an unavailable storage (or a broken stored value) gives the
// default, and a failed write is lost without an error.

export const STORAGE_KEYS = {
  theme: 'quillmere_theme',
  lang: 'quillmere_lang',
  recentFiles: 'quillmere_recent_files',
  zoom: 'quillmere_zoom',
  bgColor: 'quillmere_bg_color',
  eyeCare: 'quillmere_eye_care',
  showRuler: 'quillmere_show_ruler',
  showGridlines: 'quillmere_show_gridlines',
  showNav: 'quillmere_show_nav',
  splitWin: 'quillmere_split_win',
  showMarks: 'quillmere_show_marks',
  ribbonCollapsed: 'qm-ribbon-collapsed',
  /** Largest picture, video or audio file the slide editor takes in, in bytes. */
  slideMediaLimit: 'quillmere_slide_media_limit',
  xlsxViews: 'qm-xlsx-views',
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

/** The stored text, or null when missing or when storage cannot be read. */
export function readSetting(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores a text; returns whether the write went through. */
export function writeSetting(key: string, value: string): boolean {
  try {
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeSetting(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    /* storage unavailable: nothing to remove */
  }
}

/** Reads one of a fixed set of texts; anything else gives the default. */
export function readChoice<T extends string>(key: string, choices: readonly T[], fallback: T): T {
  const v = readSetting(key);
  return v !== null && (choices as readonly string[]).includes(v) ? (v as T) : fallback;
}

/** "1" means on; anything else (or nothing) means off. */
export function readFlag(key: string): boolean {
  return readSetting(key) === '1';
}

export function writeFlag(key: string, on: boolean): boolean {
  return writeSetting(key, on ? '1' : '0');
}

/** Parses stored JSON text; a missing, unparsable or rejected value gives the fallback. */
export function readJSON<T>(key: string, fallback: T, accept?: (v: unknown) => v is T): T {
  const raw = readSetting(key);
  if (raw === null) return fallback;
  try {
    const v: unknown = JSON.parse(raw);
    if (accept && !accept(v)) return fallback;
    return v as T;
  } catch {
    return fallback;
  }
}

export function writeJSON(key: string, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return false;
  }
  return writeSetting(key, text);
}

// ---- typed settings -------------------------------------------------------

export type ThemeMode = 'light' | 'dark' | 'auto';
export const THEME_MODES: readonly ThemeMode[] = ['light', 'dark', 'auto'];

export function loadTheme(): ThemeMode {
  return readChoice(STORAGE_KEYS.theme, THEME_MODES, 'auto');
}

export function saveTheme(theme: ThemeMode): void {
  writeSetting(STORAGE_KEYS.theme, theme);
}

export type Lang = 'en' | 'zh' | 'mixed';
export const LANGS: readonly Lang[] = ['en', 'zh', 'mixed'];

export function loadLang(): Lang {
  return readChoice(STORAGE_KEYS.lang, LANGS, 'en');
}

export function saveLang(lang: Lang): void {
  writeSetting(STORAGE_KEYS.lang, lang);
}

export const ZOOM_MIN = 50;
export const ZOOM_MAX = 300;
export const ZOOM_DEFAULT = 100;

/** Clamps a zoom percent to 50..300; a value that is not a number gives 100. */
export function clampZoom(value: unknown): number {
  const n = typeof value === 'number' ? value : parseInt(String(value ?? ''), 10);
  if (!Number.isFinite(n)) return ZOOM_DEFAULT;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(n)));
}

export function loadZoom(): number {
  const raw = readSetting(STORAGE_KEYS.zoom);
  return raw === null ? ZOOM_DEFAULT : clampZoom(raw);
}

export function saveZoom(zoom: number): void {
  writeSetting(STORAGE_KEYS.zoom, String(clampZoom(zoom)));
}

export const DEFAULT_BG_COLOR = '#ffffff';

export function loadBgColor(): string {
  const v = readSetting(STORAGE_KEYS.bgColor);
  return v && v.trim() ? v : DEFAULT_BG_COLOR;
}

export function saveBgColor(color: string): void {
  writeSetting(STORAGE_KEYS.bgColor, color);
}

/** 100 MB: larger media would be read whole into the page and carried in every change of the deck. */
export const DEFAULT_SLIDE_MEDIA_LIMIT = 100 * 1024 * 1024;

/** The slide editor's media size limit in bytes; anything but a positive whole number gives the default. */
export function loadSlideMediaLimit(): number {
  const raw = readSetting(STORAGE_KEYS.slideMediaLimit);
  const n = raw === null || !/^\s*\d+\s*$/.test(raw) ? NaN : Number(raw);
  return Number.isSafeInteger(n) && n > 0 ? n : DEFAULT_SLIDE_MEDIA_LIMIT;
}

export interface RecentFile {
  name: string;
  path: string;
}

export const RECENT_FILES_MAX = 5;

function isRecentList(v: unknown): v is RecentFile[] {
  return Array.isArray(v);
}

/** The stored recent files, newest first; malformed entries are dropped. */
export function loadRecentFiles(): RecentFile[] {
  const list = readJSON<RecentFile[]>(STORAGE_KEYS.recentFiles, [], isRecentList);
  return list
    .filter((e): e is RecentFile => !!e && typeof e === 'object' && typeof e.name === 'string' && typeof e.path === 'string' && e.path !== '')
    .slice(0, RECENT_FILES_MAX)
    .map((e) => ({ name: e.name, path: e.path }));
}

export function saveRecentFiles(list: RecentFile[]): void {
  writeJSON(STORAGE_KEYS.recentFiles, list.slice(0, RECENT_FILES_MAX));
}
