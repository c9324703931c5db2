// Where a save of a tab goes. Quick save keeps the tab's path only when the
// host will write exactly that file in the tab's own format; a tab opened
// from a legacy or foreign format (.doc, .rtf, .tsv, .xls, .ppt, .markdown,
// .htm ...) asks for a name with the modern extension instead, so an original
// is never overwritten with a package of another format. A tab whose file
// holds content the writer cannot keep (its `unkept` list) asks too, after the
// page has named what the new file will not have, and never writes the file
// it was opened from.
import { endsWithAny, isDiskPath, stemOf } from '../lib/paths';
import type { WindowKind } from '../lib/openroute';
import type { Warning } from '../types/document';

export interface SavePlan {
  /** The host's dialog format ("docx", "pdf", "xlsx", "pptx", "md", "html"). */
  format: string;
  /** The file written without asking, or null when the dialog must ask. */
  target: string | null;
  /** The name the dialog offers (without extension). */
  defaultName: string;
  /** What the file written will not have; when not empty the page names it before the dialog. */
  unkept: string[];
  /** The opened file when the tab cannot hold all of it: never a target. */
  guarded: string | null;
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
 * road, `unkept` what the tab's file holds that the writer cannot keep. Null
 * when the tab kind is not saved.
 */
export function planSave(
  kind: WindowKind,
  path: string,
  format: string,
  forceDialog: boolean,
  fallbackName: string,
  unkept: readonly string[] = [],
): SavePlan | null {
  const fmt = kindFormat(kind, path, format);
  if (!fmt) return null;
  const ext = EXT[fmt];
  const holdsAll = unkept.length === 0;
  const keep = holdsAll && !forceDialog && isDiskPath(path) && endsWithAny(path, [ext]);
  return {
    format: fmt,
    target: keep ? path : null,
    defaultName: stemOf(path) || fallbackName,
    // A PDF export is a picture of the tab, never a copy of the file.
    unkept: holdsAll || fmt === 'pdf' ? [] : [...unkept],
    guarded: holdsAll ? null : path,
  };
}

/** The dialog's choice with the format's extension, so the page knows the file actually written. */
export function withExtension(chosen: string, format: string): string {
  const ext = EXT[format];
  return ext && !endsWithAny(chosen, [ext]) ? chosen + ext : chosen;
}

// A path with its separators and "." / ".." segments resolved as text; drive
// paths compare in any letter case, as their file system does.
function pathKey(path: string): string {
  const drive = /^[A-Za-z]:[\\/]/.test(path);
  const parts: string[] = [];
  for (const seg of (drive ? path.replace(/\\/g, '/') : path).split('/')) {
    if (seg === '' || seg === '.') continue;
    if (seg === '..' && parts.length > (drive ? 1 : 0)) parts.pop();
    else if (seg !== '..') parts.push(seg);
  }
  const key = (path.startsWith('/') ? '/' : '') + parts.join('/');
  return drive ? key.toLowerCase() : key;
}

/** Whether writing `target` under this plan would go over the file the tab could not hold. */
export function refusesTarget(plan: SavePlan, target: string): boolean {
  return plan.guarded !== null && pathKey(plan.guarded) === pathKey(target);
}

/** A tab's `unkept` list: the texts of the open's warnings that name content a save cannot keep, then `more`, each once. */
export function unkeptOf(warnings: readonly Warning[] | null | undefined, ...more: readonly string[][]): string[] {
  const marked = (Array.isArray(warnings) ? warnings : []).filter((w) => w?.unkept && typeof w.message === 'string' && w.message !== '');
  return [...new Set([...marked.map((w) => w.message), ...more.flat()])];
}
