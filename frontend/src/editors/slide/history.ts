// The undo history: whole slide lists, past and future, without a depth
// limit. Only the slide list is kept; the active slide, selection, deck size,
// master and zoom are not part of it.
import type { Slide } from './model';

/** Keystrokes closer together than this form one undo step. */
export const TYPING_GAP_MS = 800;

export interface HistoryState {
  slides: Slide[];
  past: Slide[][];
  future: Slide[][];
  /** When typing last set the timer (ms); 0 after any other step. */
  typingAt: number;
}

export function emptyHistory(): Pick<HistoryState, 'past' | 'future' | 'typingAt'> {
  return { past: [], future: [], typingAt: 0 };
}

/** Pushes the list of this moment, before the change about to be made. */
export function recordHistory<S extends HistoryState>(st: S): S {
  return { ...st, past: [...st.past, st.slides], future: [], typingAt: 0 };
}

/** A step only when the last keystroke is more than the typing gap ago. */
export function recordTextHistory<S extends HistoryState>(st: S, now: number): S {
  const next = now - st.typingAt > TYPING_GAP_MS ? recordHistory(st) : st;
  return { ...next, typingAt: now };
}

export function undo<S extends HistoryState>(st: S): S {
  if (st.past.length === 0) return st;
  const slides = st.past[st.past.length - 1];
  return { ...st, slides, past: st.past.slice(0, -1), future: [st.slides, ...st.future] };
}

export function redo<S extends HistoryState>(st: S): S {
  if (st.future.length === 0) return st;
  const [slides, ...future] = st.future;
  return { ...st, slides, future, past: [...st.past, st.slides] };
}
