// Path texts as they arrive from dialogs, drops, start-up arguments, second
// instances and the recent-files list.

const DRIVE_AFTER_SLASH = /^\/[A-Za-z]:[\\/]/;
const FILE_SCHEME = /^file:(\/{2,}|\\+)/i;

function stripQuotes(s: string): string {
  let out = s;
  if (out.startsWith('"') || out.startsWith("'")) out = out.slice(1);
  if (out.endsWith('"') || out.endsWith("'")) out = out.slice(0, -1);
  return out;
}

function percentDecode(s: string): string {
  try {
    return decodeURIComponent(s);
  } catch {
    return s; // a lone "%" is part of the name
  }
}

/**
 * Trims, removes one quotation mark at each end and turns `file:` URIs into
 * plain paths. A POSIX path keeps its leading "/" (file:///home/a.md →
 * /home/a.md); a drive path loses the slash in front of its letter
 * (file:///C:/a.docx → C:/a.docx). URIs are percent-decoded; plain paths are
 * taken as they are, since "%" is a valid character in a file name.
 */
export function normalizePath(input: string): string {
  let s = stripQuotes(String(input ?? '').trim());
  const m = FILE_SCHEME.exec(s);
  if (m) {
    const rest = s.slice(m[0].length);
    const slashes = m[1].startsWith('/');
    s = percentDecode(rest);
    // "file:///home" and "file://home" both name /home; drives stay bare.
    if (slashes && !/^[A-Za-z]:[\\/]/.test(s)) s = '/' + s;
  }
  if (DRIVE_AFTER_SLASH.test(s)) s = s.slice(1);
  return s.trim();
}

/** A real disk path: a drive letter, a colon and a slash or backslash, or an absolute POSIX path. */
export function isDiskPath(path: string): boolean {
  return /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('/');
}

/** The last segment after "/" or "\" (the whole text when it has none). */
export function lastSegment(path: string): string {
  const i = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return i >= 0 ? path.slice(i + 1) : path;
}

/** The file name without its last extension. */
export function stemOf(path: string): string {
  const name = lastSegment(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** Whether the path ends, in any letter case, with one of the suffixes. */
export function endsWithAny(path: string, suffixes: readonly string[]): boolean {
  const lower = path.toLowerCase();
  return suffixes.some((s) => lower.endsWith(s));
}
