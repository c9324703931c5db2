// The font and size menus' entries.
import { CN_FONT_SIZES } from '../../../lib/fontSizes';
import type { Lang } from '../../../lib/settings';

export const BUILTIN_FONTS = [
  '宋体', '黑体', '楷体', '仿宋', '微软雅黑', '等线', 'SimSun', 'SimHei', 'KaiTi', 'FangSong', 'Microsoft YaHei',
  'Microsoft JhengHei', 'Arial', 'Times New Roman', 'Calibri', 'Cambria', 'Georgia', 'Verdana', 'Tahoma',
  'Trebuchet MS', 'Courier New', 'Consolas', 'Lucida Console',
] as const;

/** At most this many names follow the default entry. */
export const FONT_CAP = 400;

export interface MenuEntry {
  label: string;
  value: string;
  title?: string;
}

/**
 * "Default" (value empty), the built-in names in their order, then the system
 * names sorted; unique without regard to case (the first spelling wins), capped.
 * A font in use at the cursor that is not listed comes last.
 */
export function buildFontList(defaultLabel: string, systemFonts: readonly string[] = [], activeFont = ''): MenuEntry[] {
  const seen = new Set<string>();
  const names: string[] = [];
  const add = (name: string) => {
    const key = name.toLowerCase();
    if (!name || seen.has(key)) return;
    seen.add(key);
    names.push(name);
  };
  BUILTIN_FONTS.forEach(add);
  [...systemFonts].sort((a, b) => a.localeCompare(b)).forEach(add);
  const out: MenuEntry[] = [{ label: defaultLabel, value: '' }, ...names.slice(0, FONT_CAP).map((n) => ({ label: n, value: n }))];
  if (activeFont && !out.some((e) => e.value.toLowerCase() === activeFont.toLowerCase())) out.push({ label: activeFont, value: activeFont });
  return out;
}

interface LocalFontData {
  family: string;
}
type QueryLocalFonts = () => Promise<LocalFontData[]>;

/** The distinct installed font families where the web view lists them; empty when it cannot. */
export async function querySystemFonts(): Promise<string[]> {
  try {
    const query = (window as unknown as { queryLocalFonts?: QueryLocalFonts }).queryLocalFonts;
    if (typeof query !== 'function') return [];
    const fonts = await query.call(window);
    return [...new Set(fonts.map((f) => f.family).filter((f): f is string => typeof f === 'string' && f !== ''))];
  } catch {
    return [];
  }
}

const LATIN_SIZES = [12, 15, 18, 24, 32];

/** The size menu: Chinese named sizes in Chinese, else five px sizes. Values are px texts. */
export function fontSizeEntries(lang: Lang): MenuEntry[] {
  if (lang === 'zh') {
    return CN_FONT_SIZES.map((s) => ({ label: s.name, value: `${s.px}px`, title: `${s.name}（${s.pt}pt / ${s.px}px）` }));
  }
  return LATIN_SIZES.map((n) => ({ label: String(n), value: `${n}px` }));
}
