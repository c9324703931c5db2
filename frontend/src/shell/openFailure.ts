// A file that could not be opened, as the page shows it: the file's name and
// the reason without the path and the steps the host's message names.
import { lastSegment } from '../lib/paths';

export interface OpenFailure {
  /** The file's name (empty when no file was named, such as a failed dialog). */
  name: string;
  path: string;
  reason: string;
}

// The step the host names before its reason: "open xlsx: ", "read file: ",
// "open /a/b.docx: ".
const STEP = /^(?:open|read|stat|parse) (?:[a-z]+|[^\s:]*\/[^\s:]*): /;

/** The plain reason of the host's message `message` about opening `path`. */
export function plainReason(message: string, path: string): string {
  let text = message.trim();
  if (path && text.endsWith(': ' + path)) text = text.slice(0, -(path.length + 2));
  for (;;) {
    const verb = /^(?:open|read|stat) /.exec(text);
    if (path && verb && text.startsWith(path + ': ', verb[0].length)) text = text.slice(verb[0].length + path.length + 2);
    else {
      const m = STEP.exec(text);
      if (!m) break;
      text = text.slice(m[0].length);
    }
  }
  return text.trim() || message.trim();
}

export function openFailure(path: string, error: unknown): OpenFailure {
  const message = error instanceof Error ? error.message : String(error ?? '');
  return { name: path ? lastSegment(path) : '', path, reason: plainReason(message || 'unknown', path) };
}
