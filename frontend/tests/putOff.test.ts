import { describe, expect, it } from 'vitest';
import { PutOff } from '../src/lib/putOff';

describe('PutOff', () => {
  it('waits while events keep coming, lets the work through after the longest wait, and starts over once quiet', () => {
    const p = new PutOff(100, 500);
    // [event last at, now, waits]
    const steps: [number, number, boolean][] = [
      [-Infinity, 0, false],
      [0, 50, true],
      [200, 250, true],
      [500, 549, true],
      // 500 ms after the wait began: through, although events go on.
      [500, 550, false],
      [600, 650, true],
      [600, 700, false],
      // Quiet reset the wait: a new one may last 500 ms again.
      [800, 810, true],
      [1200, 1300, false],
    ];
    for (const [lastAt, now, waits] of steps) expect([lastAt, now, p.waits(lastAt, now)]).toEqual([lastAt, now, waits]);
  });
});
