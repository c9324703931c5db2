// Consecutive stand-ins lay out as one box. Chromium's layout after each
// keystroke walks every box in the content element; thousands of stand-ins
// (one per far block) cost milliseconds per key even though none of them
// changes. A run of stand-ins is drawn by its first member alone, at the
// exact height the run had box by box; the other members leave the layout.
//
// Every length is taken on Chromium's layout grid (1/64 px), as the stand-ins
// write them, so the run box ends exactly where its last member would.
import { LAYOUT_GRID } from './plan';

/** One stand-in as a run sees it: its box as written (px) and its page-break classes. */
export interface RunMember {
  /** Natural height (while measuring). */
  h: number;
  /** Height as shown: natural plus the line-break widgets' margins. */
  hd: number;
  mt: number;
  mb: number;
  /** Carries a block break (its margin is replaced): it may only start a run. */
  breakBefore: boolean;
  /** A table drawn for a break (its bottom margin is replaced): it may only end a run. */
  breakAfter: boolean;
}

/** A run: members `from`..`to` (inclusive) of the list grouped. */
export interface Run {
  from: number;
  to: number;
  /** Run box height as shown and while measuring, in 1/64 px. */
  hd: number;
  h: number;
  /** Each member's top relative to the run's top, as shown and while measuring, in 1/64 px. */
  offHd: number[];
  offH: number[];
}

/** Layout units per px: the plan's layout grid. */
export const GRID = LAYOUT_GRID;
/** The tallest run box, px: far below Chromium's limit for one box. */
export const RUN_CAP = 65536;

export const units = (v: number) => Math.round(v * GRID);

/** The margin between two members: adjacent margins collapse (all of them are non-negative). */
const between = (a: RunMember, b: RunMember) => Math.max(units(a.mb), units(b.mt));

/**
 * Groups consecutive members into runs of at least two. `null` is a block
 * that does not stand in and ends any run. A member with a break before it
 * starts a new run; one with a table break ends its run; no run box grows
 * past the cap.
 */
export function groupRuns(items: readonly (RunMember | null)[]): Run[] {
  const out: Run[] = [];
  const cap = units(RUN_CAP);
  let cur: Run | null = null;
  const close = () => {
    if (cur && cur.to > cur.from) out.push(cur);
    cur = null;
  };
  for (let i = 0; i < items.length; i++) {
    const m = items[i];
    if (!m) {
      close();
      continue;
    }
    if (cur && !m.breakBefore) {
      const prev = items[i - 1]!;
      const gap = between(prev, m);
      const hd = cur.hd + gap + units(m.hd);
      const h = cur.h + gap + units(m.h);
      if (Math.max(hd, h) <= cap) {
        cur.offHd.push(cur.hd + gap);
        cur.offH.push(cur.h + gap);
        cur.hd = hd;
        cur.h = h;
        cur.to = i;
        if (m.breakAfter) close();
        continue;
      }
    }
    close();
    cur = { from: i, to: i, hd: units(m.hd), h: units(m.h), offHd: [0], offH: [0] };
    if (m.breakAfter) close();
  }
  close();
  return out;
}

/** A member's own box within its run: top and height in px relative to the run's top. */
export function memberBox(run: Run, member: RunMember, k: number, measuring: boolean): { top: number; height: number } {
  return measuring ? { top: run.offH[k] / GRID, height: units(member.h) / GRID } : { top: run.offHd[k] / GRID, height: units(member.hd) / GRID };
}
