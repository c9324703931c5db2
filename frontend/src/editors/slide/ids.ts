// Slide ids made later than the mount: the clock in milliseconds, with a
// counter beside it so that two slides made in one millisecond differ.
let last = 0;

export function nextSlideId(now: number = Date.now()): number {
  last = Math.max(Math.floor(now), last + 1);
  return last;
}
