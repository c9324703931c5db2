// Files handed to the window one after another open in tabs in the order they
// were handed over. The host reads them side by side (each read is asked for
// at once); what the shell does with each answer waits for the ones before,
// so a small file read quickly does not overtake a large one asked for first.

/** The answer of a read, or the reason it failed. */
export type Arrived<T> = { ok: true; value: T } | { ok: false; error: unknown };

/**
 * A queue of opens. `enqueue(read, place)` starts nothing itself: `read` is
 * already under way; `place` gets what it gave once every open enqueued
 * before has been placed (or has failed). A `place` that throws does not hold
 * up the ones after it; its error reaches only its own caller.
 */
export function openQueue() {
  let tail: Promise<void> = Promise.resolve();
  return function enqueue<T>(read: Promise<T>, place: (arrived: Arrived<T>) => Promise<void> | void): Promise<void> {
    const arrived: Promise<Arrived<T>> = read.then(
      (value) => ({ ok: true as const, value }),
      (error: unknown) => ({ ok: false as const, error }),
    );
    const before = tail;
    const mine = before.then(() => arrived).then(place);
    tail = mine.catch(() => undefined);
    return mine;
  };
}
