import { useCallback, useEffect, useState } from 'react';
import { loadTheme, saveTheme, type ThemeMode } from './settings';

export type { ThemeMode } from './settings';

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function systemPrefersDark(): boolean {
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

/** The theme the page shows for a mode: auto follows the system preference. */
export function effectiveTheme(mode: ThemeMode, prefersDark = systemPrefersDark()): 'light' | 'dark' {
  return mode === 'dark' || (mode === 'auto' && prefersDark) ? 'dark' : 'light';
}

/** Sets html[data-theme] and enables the matching code-highlighting style only. */
export function applyTheme(mode: ThemeMode, prefersDark = systemPrefersDark()): 'light' | 'dark' {
  const eff = effectiveTheme(mode, prefersDark);
  document.documentElement.setAttribute('data-theme', eff);
  const light = document.getElementById('hljs-light') as HTMLLinkElement | null;
  const dark = document.getElementById('hljs-dark') as HTMLLinkElement | null;
  if (light) light.disabled = eff !== 'light';
  if (dark) dark.disabled = eff !== 'dark';
  return eff;
}

const CYCLE: Record<ThemeMode, ThemeMode> = { light: 'dark', dark: 'auto', auto: 'light' };

export function nextTheme(mode: ThemeMode): ThemeMode {
  return CYCLE[mode] ?? 'light';
}

export const THEME_ICONS: Record<ThemeMode, string> = { light: '☀️', dark: '🌙', auto: '🖥' };

/**
 * The page's theme: starts from storage, applies on every change, and while
 * auto re-applies as soon as the system colour scheme changes.
 */
export function useTheme(): { theme: ThemeMode; setTheme: (m: ThemeMode) => void; cycleTheme: () => void } {
  const [theme, setThemeState] = useState<ThemeMode>(loadTheme);

  useEffect(() => {
    applyTheme(theme);
    if (theme !== 'auto' || typeof window.matchMedia !== 'function') return;
    const mq = window.matchMedia(DARK_QUERY);
    const onChange = (e: MediaQueryListEvent) => applyTheme('auto', e.matches);
    mq.addEventListener('change', onChange);
    return () => mq.removeEventListener('change', onChange);
  }, [theme]);

  const setTheme = useCallback((m: ThemeMode) => {
    setThemeState(m);
    saveTheme(m);
  }, []);
  const cycleTheme = useCallback(() => {
    setThemeState((cur) => {
      const next = nextTheme(cur);
      saveTheme(next);
      return next;
    });
  }, []);
  return { theme, setTheme, cycleTheme };
}
