// The characters workbook JSON keeps in a custom number-format code. A token
// made only of them is written back as it is; the host reader and writer use
// the same list, so anything the editor produces survives a save.
const ALLOWED = new Set([
  ...'0#.,%-/:+$@"',
  ' ', '\t', '\n', '\f', '\r',
  ...'hmsHMSyYdD',
  '年', '月', '日', '€', '£', '\u00A5', '\uFFE5',
]);

function allowedChars(code: string): boolean {
  for (const ch of code) if (!ALLOWED.has(ch)) return false;
  return true;
}

/**
 * The (non-empty) code consists only of allowed characters, but for a leading
 * quoted text: the currency symbol shown before the number ("US$", "CHF "),
 * whatever its characters, when something follows it.
 */
export function passesAllowList(code: string): boolean {
  if (code === '') return false;
  if (allowedChars(code)) return true;
  if (code[0] !== '"') return false;
  const close = code.indexOf('"', 1);
  return close > 0 && close + 1 < code.length && allowedChars(code.slice(close + 1));
}
