import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStartupLog } from '../src/shell/startupLog';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('startup log', () => {
  it.each([
    ['due first, then committed', (l: ReturnType<typeof createStartupLog>) => { vi.advanceTimersByTime(2000); l.committed(); }],
    ['committed first, then due', (l: ReturnType<typeof createStartupLog>) => { l.committed(); vi.advanceTimersByTime(2000); }],
  ])('reports the rendered line once both hold: %s', (_name, run) => {
    const lines: string[] = [];
    const log = createStartupLog((t) => lines.push(t));
    log.renderedAfter(2000);
    vi.advanceTimersByTime(1999);
    expect(lines).toEqual([]);
    run(log);
    log.committed();
    vi.advanceTimersByTime(5000);
    expect(lines).toEqual(['FRONTEND_RENDERED_OK']);
  });

  it('holds the rendered line past its time until a start-up step under way ends', () => {
    const lines: string[] = [];
    const log = createStartupLog((t) => lines.push(t));
    log.renderedAfter(2000);
    log.committed();
    const ended = log.stepBegins();
    vi.advanceTimersByTime(10000);
    expect(lines).toEqual([]);
    lines.push('STARTUP_OPEN_OK: /x.md');
    ended();
    ended();
    expect(lines).toEqual(['STARTUP_OPEN_OK: /x.md', 'FRONTEND_RENDERED_OK']);
  });
});
