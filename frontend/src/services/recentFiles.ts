// The last five real disk paths that were opened or saved.
import { loadRecentFiles, saveRecentFiles, type RecentFile } from '../lib/settings';
import { isDiskPath, lastSegment } from '../lib/paths';

export type { RecentFile } from '../lib/settings';
export { loadRecentFiles } from '../lib/settings';

/** Puts the path in front of the list (once); uploads and pseudo paths are not recorded. */
export function recordRecentFile(target: string): RecentFile[] | null {
  if (!target || !isDiskPath(target)) return null;
  try {
    const list = loadRecentFiles().filter((e) => e.path !== target);
    const next = [{ name: lastSegment(target), path: target }, ...list].slice(0, 5);
    saveRecentFiles(next);
    return next;
  } catch {
    return null;
  }
}
