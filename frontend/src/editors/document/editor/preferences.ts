// The editor's view preferences in the web view's storage. Reads go through
// the guarded settings module: a failing storage gives the defaults, a failed
// write is lost.
import {
  clampZoom, loadBgColor, loadZoom, readFlag, saveBgColor, saveZoom, STORAGE_KEYS, writeFlag, ZOOM_DEFAULT,
} from '../../../lib/settings';

export interface ViewPreferences {
  bgColor: string;
  eyeCare: boolean;
  showRuler: boolean;
  showGridlines: boolean;
  showNav: boolean;
  showMarks: boolean;
  ribbonCollapsed: boolean;
}

export type FlagPreference = Exclude<keyof ViewPreferences, 'bgColor'>;

export const FLAG_KEYS: Record<FlagPreference, string> = {
  eyeCare: STORAGE_KEYS.eyeCare,
  showRuler: STORAGE_KEYS.showRuler,
  showGridlines: STORAGE_KEYS.showGridlines,
  showNav: STORAGE_KEYS.showNav,
  showMarks: STORAGE_KEYS.showMarks,
  ribbonCollapsed: STORAGE_KEYS.ribbonCollapsed,
};

export function loadViewPreferences(): ViewPreferences {
  const flags = Object.fromEntries(Object.entries(FLAG_KEYS).map(([name, key]) => [name, readFlag(key)])) as Record<FlagPreference, boolean>;
  return { bgColor: loadBgColor(), ...flags };
}

export function saveFlagPreference(name: FlagPreference, on: boolean): void {
  writeFlag(FLAG_KEYS[name], on);
}

export function saveBgPreference(color: string): void {
  saveBgColor(color);
}

export const ZOOM_STEP = 10;

/** The zoom a key press asks for (Ctrl or Cmd with "=", "+", "-" or "0"), or null when the key is no zoom key. */
export function zoomForKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>, current: number): number | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  switch (e.key) {
    case '=':
    case '+':
      return clampZoom(current + ZOOM_STEP);
    case '-':
      return clampZoom(current - ZOOM_STEP);
    case '0':
      return ZOOM_DEFAULT;
    default:
      return null;
  }
}

/** The stored zoom, read clamped; unreadable text gives 100. */
export const loadStoredZoom = loadZoom;

/** Keeps a zoom as the stored one and returns it clamped. */
export function storeZoom(zoom: number): number {
  const z = clampZoom(zoom);
  saveZoom(z);
  return z;
}
