// Where a save of a tab goes. Quick save keeps the tab's path only when the
// host will write exactly that file in the tab's own format; a tab opened
// from a legacy or foreign format (.doc, .rtf, .tsv, .xls, .ppt, .markdown,
// .htm ...) asks for a name with the modern extension instead, so an original
// is never overwritten with a package of another format.
import { endsWithAny, isDiskPath, stemOf } from '../lib/paths';
import type { WindowKind } from '../lib/openroute';

export interface SavePlan {
  /** The host's dialog format ("docx", "pdf", "xlsx", "pptx", "md", "html"). */
  format: string;
  /** The file written without asking, or null when the dialog must ask. */
  target: string | null;
  /** The name the dialog offers (without extension). */
  defaultName: string;
}

const EXT: Record<string, string> = { docx: '.docx', pdf: '.pdf', xlsx: '.xlsx', pptx: '.pptx', md: '.md', html: '.html' };

function kindFormat(kind: WindowKind, path: string, format: string): string | null {
  switch (kind) {
    case 'document':
      return format || (endsWithAny(path, ['.pdf']) ? 'pdf' : 'docx');
    case 'spreadsheet':
      return 'xlsx';
    case 'slide':
      return 'pptx';
    case 'markdown':
      return 'md';
    case 'html':
      return 'html';
    default:
      return null; // pdf and about tabs have nothing to save
  }
}

/**
 * The plan for saving a tab of `kind` at `path`; `format` is the document
 * format asked for ("" for a quick save), `forceDialog` the Save as / Export
 * road. Null when the tab kind is not saved.
 */
export function planSave(
  kind: WindowKind,
  path: string,
  format: string,
  forceDialog: boolean,
  fallbackName: string,
): SavePlan | null {
  const fmt = kindFormat(kind, path, format);
  if (!fmt) return null;
  const ext = EXT[fmt];
  const keep = !forceDialog && isDiskPath(path) && endsWithAny(path, [ext]);
  return { format: fmt, target: keep ? path : null, defaultName: stemOf(path) || fallbackName };
}

/** The dialog's choice with the format's extension, so the page knows the file actually written. */
export function withExtension(chosen: string, format: string): string {
  const ext = EXT[format];
  return ext && !endsWithAny(chosen, [ext]) ? chosen + ext : chosen;
}
