// The order of the page's start-up lines. "FRONTEND_RENDERED_OK" falls due
// 2000 ms after the first render call, but on a slow machine that moment can
// come before the first render is committed or before a start-up file that is
// already being opened has been reported; the line then waits for them, so
// the host's log always reads in the order the page started.
import { reportToHost } from '../lib/hostReport';

export interface StartupLog {
  /** The rendered line falls due `ms` from now (the entry's first render call). */
  renderedAfter(ms: number): void;
  /** The first render is committed and its mount effects have run. */
  committed(): void;
  /** A start-up file step begins; the returned function ends it (calls after the first do nothing). */
  stepBegins(): () => void;
}

export function createStartupLog(report: (text: string) => void): StartupLog {
  let due = false;
  let committed = false;
  let steps = 0;
  let sent = false;
  const flush = () => {
    if (sent || !due || !committed || steps > 0) return;
    sent = true;
    report('FRONTEND_RENDERED_OK');
  };
  return {
    renderedAfter(ms) {
      setTimeout(() => {
        due = true;
        flush();
      }, ms);
    },
    committed() {
      committed = true;
      flush();
    },
    stepBegins() {
      steps++;
      let ended = false;
      return () => {
        if (ended) return;
        ended = true;
        steps--;
        flush();
      };
    },
  };
}

export const startupLog = createStartupLog(reportToHost);
