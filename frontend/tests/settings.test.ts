import { beforeEach, describe, expect, it } from 'vitest';
import {
  loadBgColor, loadLang, loadRecentFiles, loadTheme, loadZoom, readFlag, readJSON, saveRecentFiles, STORAGE_KEYS,
} from '../src/lib/settings';

describe('settings', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    [STORAGE_KEYS.theme, null, loadTheme, 'auto'],
    [STORAGE_KEYS.theme, 'dark', loadTheme, 'dark'],
    [STORAGE_KEYS.theme, 'purple', loadTheme, 'auto'],
    [STORAGE_KEYS.lang, 'mixed', loadLang, 'mixed'],
    [STORAGE_KEYS.lang, 'fr', loadLang, 'en'],
    [STORAGE_KEYS.zoom, null, loadZoom, 100],
    [STORAGE_KEYS.zoom, '20', loadZoom, 50],
    [STORAGE_KEYS.zoom, '400', loadZoom, 300],
    [STORAGE_KEYS.zoom, 'big', loadZoom, 100],
    [STORAGE_KEYS.zoom, '125', loadZoom, 125],
    [STORAGE_KEYS.bgColor, null, loadBgColor, '#ffffff'],
    [STORAGE_KEYS.bgColor, '#fdf6e3', loadBgColor, '#fdf6e3'],
    [STORAGE_KEYS.eyeCare, '1', () => readFlag(STORAGE_KEYS.eyeCare), true],
    [STORAGE_KEYS.eyeCare, 'true', () => readFlag(STORAGE_KEYS.eyeCare), false],
    [STORAGE_KEYS.ribbonCollapsed, null, () => readFlag(STORAGE_KEYS.ribbonCollapsed), false],
  ] as [string, string | null, () => unknown, unknown][])('%s = %j reads %j', (key, stored, read, want) => {
    if (stored !== null) localStorage.setItem(key, stored);
    expect(read()).toEqual(want);
  });

  it('reads recent files guardedly and keeps at most five', () => {
    localStorage.setItem(STORAGE_KEYS.recentFiles, '{broken');
    expect(loadRecentFiles()).toEqual([]);
    localStorage.setItem(STORAGE_KEYS.recentFiles, JSON.stringify([{ name: 'a', path: '/a' }, 7, { name: 1, path: '/b' }, { name: 'c', path: '/c', x: 1 }]));
    expect(loadRecentFiles()).toEqual([{ name: 'a', path: '/a' }, { name: 'c', path: '/c' }]);
    saveRecentFiles(Array.from({ length: 8 }, (_, i) => ({ name: `f${i}`, path: `/f${i}` })));
    expect(loadRecentFiles().map((f) => f.name)).toEqual(['f0', 'f1', 'f2', 'f3', 'f4']);
  });

  it('readJSON falls back on a rejected shape', () => {
    localStorage.setItem('k', '[1]');
    expect(readJSON('k', {}, (v): v is object => !!v && typeof v === 'object' && !Array.isArray(v))).toEqual({});
  });
});
