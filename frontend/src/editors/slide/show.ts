// The slideshow's rules as pure functions: which animations take part, the
// step and slide a click, key or timer tick leads to (hidden slides are
// passed over), and what each shape shows at a step.
import type { AnimItem, Slide } from './model';

export interface ShowPosition {
  /** The shown slide's position. */
  slide: number;
  /** How many of its animations have been triggered. */
  step: number;
}

export interface ShowStep {
  /** Null when the step ends the show. */
  next: ShowPosition | null;
  /** The sound of the animation just triggered, if any. */
  sound?: string;
}

export interface SequenceItem extends AnimItem {
  shape: number;
}

const SHAPE_TARGET = /^shape_(\d+)$/;

/** The slide's animations that take part in the show: those on a shape, in order. */
export function showSequence(slide: Slide | undefined): SequenceItem[] {
  if (!slide) return [];
  const out: SequenceItem[] = [];
  for (const a of slide.animations) {
    const m = SHAPE_TARGET.exec(a.target);
    if (m) out.push({ ...a, shape: Number(m[1]) });
  }
  return out;
}

/** The next slide after `from` that the show presents (hidden slides are passed over), or -1. */
export function nextShown(slides: readonly Pick<Slide, 'hidden'>[], from: number): number {
  for (let i = from + 1; i < slides.length; i++) if (!slides[i].hidden) return i;
  return -1;
}

/** The slide before `from` that the show presents, or -1. */
export function prevShown(slides: readonly Pick<Slide, 'hidden'>[], from: number): number {
  for (let i = Math.min(from, slides.length) - 1; i >= 0; i--) if (!slides[i].hidden) return i;
  return -1;
}

/** Where the show starts from the start: the first slide it presents (the first one when all are hidden). */
export function firstShown(slides: readonly Pick<Slide, 'hidden'>[]): number {
  return Math.max(0, nextShown(slides, -1));
}

/** The last slide the show presents (the last one when all are hidden). */
export function lastShown(slides: readonly Pick<Slide, 'hidden'>[]): number {
  const i = prevShown(slides, slides.length);
  return i >= 0 ? i : Math.max(0, slides.length - 1);
}

export function nextPresent(slides: readonly Slide[], at: ShowPosition): ShowStep {
  const seq = showSequence(slides[at.slide]);
  if (at.step < seq.length) return { next: { slide: at.slide, step: at.step + 1 }, sound: seq[at.step].sound };
  const next = nextShown(slides, at.slide);
  if (next >= 0) return { next: { slide: next, step: 0 } };
  return { next: null };
}

export function prevPresent(slides: readonly Slide[], at: ShowPosition): ShowPosition {
  if (at.step > 0) return { slide: at.slide, step: 0 };
  const prev = prevShown(slides, at.slide);
  if (prev >= 0) return { slide: prev, step: 0 };
  return at;
}

export type ShowKeyAction = 'next' | 'prev' | 'first' | 'last' | 'end';

const SHOW_KEYS: Record<string, ShowKeyAction> = {
  ArrowRight: 'next', ArrowDown: 'next', PageDown: 'next', Enter: 'next', ' ': 'next', Spacebar: 'next',
  ArrowLeft: 'prev', ArrowUp: 'prev', PageUp: 'prev',
  Home: 'first', End: 'last', Escape: 'end',
};

/** What a key does during the show; null for the keys it ignores. */
export function showKeyAction(key: string): ShowKeyAction | null {
  return Object.prototype.hasOwnProperty.call(SHOW_KEYS, key) ? SHOW_KEYS[key] : null;
}

/** The autoplay interval in milliseconds: at least one second. */
export function autoPlayMs(seconds: number): number {
  return Math.max(1, Number.isFinite(seconds) ? seconds : 1) * 1000;
}

export function transitionClass(transition: string | undefined): string {
  return transition ? `sl-trans-${transition}` : 'sl-trans-none';
}

export function animClass(a: Pick<AnimItem, 'effect' | 'category'>): string {
  return a.category === 'exit' ? `sl-anim-exit-${a.effect}` : `sl-anim-${a.effect}`;
}

export interface ShapeShowState {
  /** Drawn at all: false once exited, except while the exit plays. */
  drawn: boolean;
  /** Revealed: every entrance on it triggered (or none); else drawn transparent. */
  revealed: boolean;
  /** The class of its animation just triggered, if it is this shape's. */
  animClass?: string;
}

/** What the shape at `index` shows when `step` animations of `seq` have been triggered. */
export function shapeShowState(seq: readonly SequenceItem[], index: number, step: number): ShapeShowState {
  let revealed = true;
  let exited = false;
  for (let p = 0; p < seq.length; p++) {
    const a = seq[p];
    if (a.shape !== index) continue;
    if (a.category === 'entrance' && p >= step) revealed = false;
    if (a.category === 'exit' && p < step) exited = true;
  }
  const just = step > 0 ? seq[step - 1] : undefined;
  const mine = just && just.shape === index ? just : undefined;
  const exitPlaying = !!mine && mine.category === 'exit';
  return { drawn: !exited || exitPlaying, revealed, animClass: mine ? animClass(mine) : undefined };
}
