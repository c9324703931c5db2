// Runs of consecutive stand-ins: which members group, and the run box's
// height and the members' places inside it on the 1/64 px layout grid.
import { describe, expect, it } from 'vitest';
import { groupRuns, memberBox, RUN_CAP, type RunMember } from '../src/editors/document/pagination/runs';

const m = (h: number, over: Partial<RunMember> = {}): RunMember => ({ h, hd: h, mt: 8, mb: 8, breakBefore: false, breakAfter: false, ...over });
const brk = (h: number) => m(h, { breakBefore: true });
const tbl = (h: number) => m(h, { breakAfter: true });

describe('groupRuns', () => {
  const cases: { name: string; items: (RunMember | null)[]; runs: [number, number][] }[] = [
    { name: 'consecutive stand-ins form one run', items: [m(10), m(10), m(10)], runs: [[0, 2]] },
    { name: 'a rendered block ends a run; a lone stand-in is no run', items: [m(10), m(10), null, m(10), null, m(10), m(10)], runs: [[0, 1], [5, 6]] },
    { name: 'a block break starts a new run', items: [m(10), m(10), brk(10), m(10), brk(10), brk(10), m(10)], runs: [[0, 1], [2, 3], [5, 6]] },
    { name: 'a table break ends its run', items: [m(10), tbl(10), m(10), m(10), tbl(10), tbl(10), m(10)], runs: [[0, 1], [2, 4]] },
    { name: 'a block with both breaks stands alone', items: [m(10), m(10, { breakBefore: true, breakAfter: true }), m(10), m(10)], runs: [[2, 3]] },
    { name: 'a break after a table break starts at once', items: [m(10), tbl(10), brk(10), m(10)], runs: [[0, 1], [2, 3]] },
    { name: 'nothing stands in', items: [null, null], runs: [] },
  ];
  it.each(cases)('$name', ({ items, runs }) => {
    expect(groupRuns(items).map((r) => [r.from, r.to])).toEqual(runs);
  });

  it('caps a run box: the member that would pass the cap starts the next run', () => {
    const tall = RUN_CAP / 4;
    // Four members fit only without the margins between them.
    const runs = groupRuns([m(tall, { mt: 0, mb: 0 }), m(tall), m(tall), m(tall), m(tall), m(tall)]);
    expect(runs.map((r) => [r.from, r.to])).toEqual([[0, 2], [3, 5]]);
    for (const r of runs) expect(r.hd / 64).toBeLessThanOrEqual(RUN_CAP);
    // Exactly at the cap still fits.
    expect(groupRuns([m(RUN_CAP / 2, { mb: 0 }), m(RUN_CAP / 2, { mt: 0 })]).map((r) => r.hd / 64)).toEqual([RUN_CAP]);
  });

  it('sums heights and collapsed margins on the layout grid, as shown and while measuring', () => {
    // Heights and margins as read (off the grid); the stand-ins write each rounded to 1/64 px.
    const items = [m(10.003, { hd: 40.003, mb: 6.5 }), m(20.01, { mt: 6.5, mb: 3 }), m(30.2, { mt: 12.1, hd: 50.2 })];
    const [run] = groupRuns(items);
    const g = (v: number) => Math.round(v * 64);
    expect(run.h).toBe(g(10.003) + g(6.5) + g(20.01) + g(12.1) + g(30.2));
    expect(run.hd).toBe(g(40.003) + g(6.5) + g(20.01) + g(12.1) + g(50.2));
    expect(Number.isInteger(run.h) && Number.isInteger(run.hd)).toBe(true);
    // Each member's own box: the run's top plus what lies before it.
    expect(memberBox(run, items[0], 0, false)).toEqual({ top: 0, height: g(40.003) / 64 });
    expect(memberBox(run, items[1], 1, false)).toEqual({ top: (g(40.003) + g(6.5)) / 64, height: g(20.01) / 64 });
    expect(memberBox(run, items[2], 2, true)).toEqual({ top: (g(10.003) + g(6.5) + g(20.01) + g(12.1)) / 64, height: g(30.2) / 64 });
    // The last member's bottom is the run's bottom.
    const last = memberBox(run, items[2], 2, false);
    expect(last.top + last.height).toBe(run.hd / 64);
  });
});
