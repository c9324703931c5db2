// Work that waits while something keeps happening (a scroll), but not for ever:
// a scroll that goes on lets it through now and then.

export class PutOff {
  /** Since when the work has been waiting; null while it is not. */
  private since: number | null = null;

  /** Waits while the last event is under `quietMs` old, at most `maxMs` in a row. */
  constructor(
    private readonly quietMs: number,
    private readonly maxMs: number,
  ) {}

  /** Whether the work waits now, given when the event last happened. */
  waits(lastAt: number, now = performance.now()): boolean {
    if (now - lastAt < this.quietMs) {
      this.since ??= now;
      if (now - this.since < this.maxMs) return true;
    }
    this.since = null;
    return false;
  }
}
