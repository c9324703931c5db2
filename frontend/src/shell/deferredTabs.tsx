// The dirty marks of the tabs read the whole content of every tab. They
// follow an edit once the frame that shows the edit has been painted: every
// edit of a document tab hands the shell a new document, and reading a long
// one (an accept-all rewrites hundreds of blocks) in the edit's own render held
// that frame back. The marks draw again only when they change, so typing
// costs no frame of its own. Flows that act on dirtiness (close, save, quit)
// read the current records themselves.
import { useEffect, useReducer, useRef, type ReactElement } from 'react';
import { countDocument } from './chromeRules';
import { isWindowDirty, type OpenWindow } from './windows';
import type { Document } from '../types/document';

export interface Tabs {
  readonly windows: OpenWindow[];
  readonly activeId: number | null;
}

/** The same tabs in the same places, the same one active: only content can differ. */
const sameTabs = (a: Tabs, b: Tabs) =>
  a.activeId === b.activeId && a.windows.length === b.windows.length && a.windows.every((w, i) => w.id === b.windows[i].id && w.type === b.windows[i].type);

type Counts = { words: number; chars: number };

/** Whether two dirty sets hold the same tabs. */
export const sameIds = (a: Set<number>, b: Set<number>) => a.size === b.size && [...a].every((id) => b.has(id));

/**
 * Draws `children` with `read` of the tabs. After an edit it keeps the value
 * read before until the frame after the edit has painted, then reads the tabs
 * as they are and draws again only when the value differs; a tab opened,
 * closed or switched to is read at once.
 */
export function DeferredRead<T>({ tabs, read, same, children }: { tabs: Tabs; read: (t: Tabs) => T; same: (a: T, b: T) => boolean; children: (value: T) => ReactElement }) {
  const latest = useRef(tabs);
  latest.current = tabs;
  // The value and the tabs it was read from; a pure function of them, so a render React drops leaves nothing wrong here.
  const shown = useRef<{ from: Tabs; value: T } | null>(null);
  if (!shown.current || !sameTabs(shown.current.from, tabs)) shown.current = { from: tabs, value: read(tabs) };
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  // One catch-up at a time, which reads the tabs as they are when it runs: edits faster than frames never starve it.
  const pending = useRef<{ frame: number; timer?: ReturnType<typeof setTimeout> } | null>(null);
  const readRef = useRef(read);
  readRef.current = read;
  const sameRef = useRef(same);
  sameRef.current = same;
  useEffect(() => {
    if (shown.current?.from === tabs || pending.current) return;
    const p: { frame: number; timer?: ReturnType<typeof setTimeout> } = {
      frame: requestAnimationFrame(() => {
        p.timer = setTimeout(() => {
          pending.current = null;
          const now = latest.current;
          const before = shown.current;
          if (!before || before.from === now) return;
          const value = readRef.current(now);
          const changed = !sameRef.current(value, before.value);
          shown.current = { from: now, value: changed ? value : before.value };
          if (changed) redraw();
        });
      }),
    };
    pending.current = p;
  });
  useEffect(
    () => () => {
      const p = pending.current;
      if (!p) return;
      cancelAnimationFrame(p.frame);
      clearTimeout(p.timer);
    },
    [],
  );
  return children(shown.current.value);
}

/** The ids of the tabs whose content differs from what was last loaded or saved. */
export const tabsDirty = ({ windows }: Tabs): Set<number> => new Set(windows.filter((w) => isWindowDirty(w)).map((w) => w.id));

// Per document: the shell draws the status bar again for much besides a new document.
const countsOf = new WeakMap<Document, Counts>();

/** Words and characters of the active tab's document; null when the active tab holds none. */
export function activeCounts({ windows, activeId }: Tabs): Counts | null {
  const w = windows.find((x) => x.id === activeId);
  if (w?.type !== 'document') return null;
  const doc = w.doc ?? null;
  if (!doc) return countDocument(doc);
  let c = countsOf.get(doc);
  if (!c) countsOf.set(doc, (c = countDocument(doc)));
  return c;
}
