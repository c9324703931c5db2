// The font family list of the ribbon, and how the grid draws each family.
export const FONT_FAMILIES = ['微软雅黑', '宋体', '黑体', '楷体', 'Arial', 'Times New Roman', 'Consolas'] as const;

// The families are stored as chosen; these stacks draw them with the fonts at hand.
const FONT_STACKS: Record<string, string> = {
  微软雅黑: '"Microsoft YaHei", "Noto Sans CJK SC", "Noto Sans SC", sans-serif',
  宋体: 'SimSun, "Noto Serif CJK SC", "Noto Serif SC", serif',
  黑体: 'SimHei, "Noto Sans CJK SC", "Noto Sans SC", sans-serif',
  楷体: 'KaiTi, "AR PL UKai CN", "Noto Serif CJK SC", serif',
  Arial: 'Arial, "Liberation Sans", Helvetica, sans-serif',
  'Times New Roman': '"Times New Roman", "Liberation Serif", Times, serif',
  Consolas: 'Consolas, "DejaVu Sans Mono", "Liberation Mono", monospace',
};

/** The CSS font stack that draws a stored family name. */
export function fontStack(family: string): string {
  return FONT_STACKS[family] ?? family;
}

// Latin text in cells draws in a Latin face ahead of the page's CJK faces:
// the CJK face the page puts first on this platform is several times slower
// to lay out and to print per character, and its Latin letters are no better.
export const LATIN_FACES = "'Segoe UI', 'Liberation Sans'";

/** The cells' default family: the Latin faces, then the page's own stack. */
export const CELL_FONT = `${LATIN_FACES}, var(--font-ui, sans-serif)`;
