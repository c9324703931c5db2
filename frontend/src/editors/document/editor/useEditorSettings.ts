// React state over the stored view preferences, the zoom and the installed fonts.
import { useCallback, useEffect, useRef, useState } from 'react';
import { clampZoom } from '../../../lib/settings';
import { querySystemFonts } from './fonts';
import './zoomRatio';
import {
  loadStoredZoom, loadViewPreferences, saveBgPreference, saveFlagPreference, storeZoom, zoomForKey,
  type FlagPreference, type ViewPreferences,
} from './preferences';

/**
 * The effective zoom: the shell's when it gives one, else the stored one.
 * Setting it clamps, stores and reports it; Ctrl with "=", "+", "-" or "0"
 * changes it from anywhere in the window. `__docZoom` follows it as a ratio.
 */
export function useEditorZoom(propZoom: number | undefined, onZoomChange: ((z: number) => void) | undefined) {
  const [stored, setStored] = useState(loadStoredZoom);
  const zoom = typeof propZoom === 'number' && Number.isFinite(propZoom) ? clampZoom(propZoom) : stored;
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;
  const report = useRef(onZoomChange);
  report.current = onZoomChange;

  const setZoom = useCallback((value: number) => {
    const z = storeZoom(value);
    zoomRef.current = z;
    setStored(z);
    report.current?.(z);
  }, []);

  useEffect(() => {
    window.__docZoom = zoom / 100;
  }, [zoom]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const next = zoomForKey(e, zoomRef.current);
      if (next === null) return;
      e.preventDefault();
      setZoom(next);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [setZoom]);

  return [zoom, setZoom] as const;
}

export function useViewPreferences() {
  const [prefs, setPrefs] = useState<ViewPreferences>(loadViewPreferences);
  const setFlag = useCallback((name: FlagPreference, on: boolean) => {
    saveFlagPreference(name, on);
    setPrefs((p) => ({ ...p, [name]: on }));
  }, []);
  const setBgColor = useCallback((color: string) => {
    saveBgPreference(color);
    setPrefs((p) => ({ ...p, bgColor: color }));
  }, []);
  return { prefs, setFlag, setBgColor };
}

/** The installed font families, asked once after mount where the web view lists them. */
export function useSystemFonts(): string[] {
  const [fonts, setFonts] = useState<string[]>([]);
  useEffect(() => {
    let alive = true;
    void querySystemFonts().then((list) => {
      if (alive && list.length) setFonts(list);
    });
    return () => {
      alive = false;
    };
  }, []);
  return fonts;
}
