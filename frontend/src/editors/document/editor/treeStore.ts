// The editor's current tree for the parts of the frame drawn from it (the
// navigation pane, line numbers). The frame itself is not drawn again per
// edit; these parts subscribe and draw again only when the tree changed.
import { useSyncExternalStore } from 'react';
import type { Node as PMNode } from 'prosemirror-model';

export class TreeStore {
  private doc: PMNode | null = null;
  private listeners = new Set<() => void>();

  readonly subscribe = (fn: () => void) => {
    this.listeners.add(fn);
    return () => {
      this.listeners.delete(fn);
    };
  };

  readonly get = () => this.doc;

  set(doc: PMNode) {
    if (doc === this.doc) return;
    this.doc = doc;
    for (const fn of [...this.listeners]) fn();
  }
}

/** The tree as it stands, drawn again when it changes. */
export function useTree(store: TreeStore): PMNode | null {
  return useSyncExternalStore(store.subscribe, store.get);
}
