// The state a tab is saved in is what its editor holds of the file, not the
// file as read: editors normalise what they are given and hand it back. So
// the first hand-back after a file is placed in a tab becomes the tab's saved
// state, unless it may carry a change of the user's.
//
// Only the active tab's editor is on screen. A tab placed while others were
// being placed (files handed over together) gets its editor only when it is
// first shown, which may be long after: the hand-back is awaited from that
// editor, not timed from the placing.
import type { WindowKind } from '../lib/openroute';

/**
 * The document editor hands back only when its content changes, not when
 * shown: a change in this long after it is shown is its own normalising; a
 * later one, even without a trusted input event, is taken as the user's.
 */
export const DOCUMENT_SETTLE_MS = 1500;

interface Pending {
  kind: WindowKind;
  /** When the tab's editor was first on screen, null while it has not been. */
  shownAt: number | null;
}

export function openBaselines() {
  const pending = new Map<number, Pending>();
  return {
    /** A file was placed in tab `id`: its editor's first hand-back is the saved state. */
    placed(id: number, kind: WindowKind) {
      pending.set(id, { kind, shownAt: null });
    },
    /** Tab `id` is the one on screen. */
    shown(id: number, now: number) {
      const p = pending.get(id);
      if (p && p.shownAt === null) p.shownAt = now;
    },
    /**
     * The user acted while tab `id` was on screen: what its editor hands back
     * next may hold the user's change. A tab not yet shown has no editor the
     * user could have reached.
     */
    acted(id: number | null) {
      if (id !== null && pending.get(id)?.shownAt != null) pending.delete(id);
    },
    /** Whether this hand-back of tab `id` is its saved state; only the first one can be. */
    take(id: number, kind: WindowKind, now: number): boolean {
      const p = pending.get(id);
      if (!p || p.kind !== kind) return false;
      pending.delete(id);
      return kind !== 'document' || p.shownAt === null || now - p.shownAt <= DOCUMENT_SETTLE_MS;
    },
    /** Tab `id` was closed. */
    drop(id: number) {
      pending.delete(id);
    },
  };
}

export type OpenBaselines = ReturnType<typeof openBaselines>;
