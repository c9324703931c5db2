// A part of the editor that draws from a few of the store's fields
// subscribes to just those: it reads them into a short list after every
// change and draws again only when an entry differs. An edit then redraws
// the grid and what shows the edited cell, not the ribbon and every bar.
import { useCallback, useRef, useSyncExternalStore } from 'react';

/** Lists with the same entries (by identity) in the same order. */
export function sameEntries(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

/**
 * The entries `read` returns, kept as the same list while they stay the
 * same, so the component draws again only when one changed. `read` may use
 * the component's own props and state: it is the latest one at each change.
 */
export function useStoreSlice<T extends readonly unknown[]>(subscribe: (fn: () => void) => () => void, read: () => T): T {
  const last = useRef<T | null>(null);
  const reader = useRef(read);
  reader.current = read;
  const get = useCallback((): T => {
    const next = reader.current();
    const prev = last.current;
    if (prev && sameEntries(prev, next)) return prev;
    last.current = next;
    return next;
  }, []);
  return useSyncExternalStore(subscribe, get);
}
