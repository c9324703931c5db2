// A decoration set moved through a transaction. The library maps a set
// through any step, also through one that moves nothing (new attributes,
// marks): every decoration of the tree is then copied to where it was, and
// the view compares each block's copies with what it drew. Such a set stays.
import { StepMap } from 'prosemirror-transform';
import type { Transaction } from 'prosemirror-state';
import type { DecorationSet } from 'prosemirror-view';

/** Whether no step of the transaction moves any position. */
export const mapsNothing = (tr: Transaction): boolean => tr.mapping.maps.every((m) => m === StepMap.empty);

/** `set` mapped through `tr`, itself when the transaction moves nothing. */
export const mapSet = (set: DecorationSet, tr: Transaction): DecorationSet => (mapsNothing(tr) ? set : set.map(tr.mapping, tr.doc));
