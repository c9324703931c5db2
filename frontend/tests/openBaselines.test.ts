import { describe, expect, it } from 'vitest';
import { DOCUMENT_SETTLE_MS, openBaselines } from '../src/shell/openBaselines';

describe('saved state of an opened tab', () => {
  it('is the first hand-back of an editor that hands back when shown, however long after the placing it is shown', () => {
    const b = openBaselines();
    // Three decks handed over together: only the last one is on screen.
    for (const id of [1, 2, 3]) b.placed(id, 'slide');
    b.shown(3, 0);
    expect(b.take(3, 'slide', 5)).toBe(true);
    b.shown(1, 60_000);
    expect(b.take(1, 'slide', 60_010)).toBe(true);
    expect(b.take(1, 'slide', 60_020)).toBe(false);
    expect(b.take(2, 'slide', 3_600_000)).toBe(true);
    expect(b.take(2, 'slide', 3_600_001)).toBe(false);
  });

  it('is not what a document editor hands back after settling, timed from when it is first shown', () => {
    const b = openBaselines();
    b.placed(1, 'document');
    b.placed(2, 'document');
    b.shown(2, 0);
    expect(b.take(2, 'document', DOCUMENT_SETTLE_MS + 1)).toBe(false);
    b.shown(1, 10_000);
    b.shown(1, 20_000);
    expect(b.take(1, 'document', 10_000 + DOCUMENT_SETTLE_MS)).toBe(true);
  });

  it('is not what follows a user action on the tab on screen; an action elsewhere leaves it', () => {
    const b = openBaselines();
    b.placed(1, 'markdown');
    b.placed(2, 'spreadsheet');
    b.shown(2, 0);
    b.acted(1);
    b.acted(null);
    b.acted(2);
    expect(b.take(2, 'spreadsheet', 1)).toBe(false);
    b.shown(1, 2);
    expect(b.take(1, 'markdown', 3)).toBe(true);
  });

  it('waits for a hand-back of its own kind, starts again when the tab is reopened and ends with the tab', () => {
    const b = openBaselines();
    b.placed(1, 'markdown');
    expect(b.take(1, 'html', 0)).toBe(false);
    expect(b.take(1, 'markdown', 0)).toBe(true);
    b.placed(1, 'markdown');
    expect(b.take(1, 'markdown', 0)).toBe(true);
    b.placed(1, 'markdown');
    b.drop(1);
    expect(b.take(1, 'markdown', 0)).toBe(false);
  });
});
