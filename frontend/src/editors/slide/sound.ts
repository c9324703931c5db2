// The animation sounds, synthesised: one oscillator through one gain stage per
// sound, on one audio context made at the first sound and kept for the page.

export interface SoundDef {
  from: number;
  to: number;
  seconds: number;
  wave: OscillatorType;
}

export const SOUNDS: Readonly<Record<string, SoundDef>> = Object.freeze({
  click: { from: 880, to: 440, seconds: 0.08, wave: 'square' },
  laser: { from: 1200, to: 200, seconds: 0.18, wave: 'sawtooth' },
  chime: { from: 660, to: 990, seconds: 0.4, wave: 'sine' },
  applause: { from: 300, to: 120, seconds: 0.3, wave: 'triangle' },
  whoosh: { from: 200, to: 800, seconds: 0.25, wave: 'sine' },
});

type ContextMaker = () => AudioContext;

function defaultMaker(): AudioContext {
  const w = window as unknown as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  if (!Ctor) throw new Error('no audio');
  return new Ctor();
}

let maker: ContextMaker = defaultMaker;
let context: AudioContext | null = null;

/** Replaces how the context is made and forgets the current one (tests). */
export function setAudioContextMaker(make: ContextMaker | null): void {
  maker = make ?? defaultMaker;
  context = null;
}

function audio(): AudioContext {
  if (!context) context = maker();
  return context;
}

/**
 * A context made outside a user gesture may start suspended (the window's
 * web view keeps it so until one): resumed from the show's clicks and keys.
 */
export function resumeAudio(): void {
  try {
    if (context && context.state === 'suspended') void context.resume().catch(() => {});
  } catch {
    // No audio: the show goes on silently.
  }
}

export function playSound(id: string): void {
  if (!id || id === 'none') return;
  const def = SOUNDS[id] ?? SOUNDS.click;
  try {
    const ctx = audio();
    if (ctx.state === 'suspended') void ctx.resume().catch(() => {});
    const t0 = ctx.currentTime;
    const end = t0 + def.seconds;
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = def.wave;
    osc.frequency.setValueAtTime(def.from, t0);
    osc.frequency.exponentialRampToValueAtTime(Math.max(40, def.to), end);
    gain.gain.setValueAtTime(0.001, t0);
    gain.gain.exponentialRampToValueAtTime(0.25, t0 + 0.01);
    gain.gain.exponentialRampToValueAtTime(0.001, end);
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start(t0);
    osc.stop(end + 0.02);
  } catch {
    // No audio output or support: silence.
  }
}
