/** The outline level a style name implies: a trailing 1-9 ("My Heading 2" gives 2), else none. */
export function outlineLevelFromName(name: string): number | undefined {
  const m = /(\d+)\s*$/.exec(name);
  if (!m) return undefined;
  const n = Number(m[1]);
  return n >= 1 && n <= 9 ? n : undefined;
}
