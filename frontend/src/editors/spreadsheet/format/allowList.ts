// The characters workbook JSON keeps in a custom number-format code. A token
// made only of them is written back as it is; the host reader and writer use
// the same list, so anything the editor produces survives a save.
const ALLOWED = new Set([
  ...'0#.,%-/:+$@"',
  ' ', '\t', '\n', '\f', '\r',
  ...'hmsHMSyYdD',
  '年', '月', '日', '€', '£', '\u00A5', '\uFFE5',
]);

/** The (non-empty) code consists only of allowed characters. */
export function passesAllowList(code: string): boolean {
  if (code === '') return false;
  for (const ch of code) if (!ALLOWED.has(ch)) return false;
  return true;
}
