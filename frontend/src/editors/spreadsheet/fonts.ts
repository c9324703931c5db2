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

// Latin text in cells draws in a Latin face ahead of the page's CJK faces:
// the CJK face the page puts first on this platform is several times slower
// to lay out and to print per character, and its Latin letters are no better.
export const LATIN_FACES = "'Segoe UI', 'Liberation Sans'";

// Faces with the widths of common office families, where they are installed,
// so texts fill their columns as in the program that wrote the file.
const SAME_WIDTHS: Record<string, string> = {
  calibri: "'Carlito'",
  cambria: "'Caladea'",
  arial: "'Liberation Sans'",
  helvetica: "'Liberation Sans'",
  'times new roman': "'Liberation Serif'",
  'courier new': "'Liberation Mono'",
};
const SERIF = /serif|roman|times|cambria|georgia|garamond|book|palatino|宋|明|楷|仿宋|song|ming|kai/i;
const MONO = /mono|courier|consol|console|code/i;

/**
 * A family name from a file as one CSS name: quoted, so that no character of
 * it can end the declaration or add another (it is written into style text),
 * and without control characters, which would end a CSS string.
 */
function cssName(family: string): string {
  // eslint-disable-next-line no-control-regex
  return `"${family.replace(/[\u0000-\u001f\u007f]/g, '').replace(/["\\]/g, '\\$&')}"`;
}

/**
 * The CSS font stack that draws a stored family name: the ribbon's families
 * by their stacks; any other family first, then a face of its width where
 * known, a Latin face of its kind, and the page's own faces for the rest.
 */
export function fontStack(family: string): string {
  const listed = FONT_STACKS[family];
  if (listed) return listed;
  const same = SAME_WIDTHS[family.trim().toLowerCase()];
  const kind = MONO.test(family)
    ? "'Liberation Mono', monospace"
    : SERIF.test(family) && !/sans/i.test(family)
      ? "'Liberation Serif', var(--font-ui, serif)"
      : `${LATIN_FACES}, var(--font-ui, sans-serif)`;
  return `${cssName(family)}, ${same ? `${same}, ` : ''}${kind}`;
}

/** The cells' default family: the Latin faces, then the page's own stack. */
export const CELL_FONT = `${LATIN_FACES}, var(--font-ui, sans-serif)`;
