import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorState, TextSelection } from 'prosemirror-state';
import { schema } from '../src/editors/document/schema';
import { FormatPainter, formatPainterPlugin, PAINTER_CLICK_MS, PAINTER_RELEASE_MS } from '../src/editors/document/commands/painter';

const { nodes, marks } = schema;
const doc = nodes.doc.create(null, [
  nodes.paragraph.create(null, [schema.text('red', [marks.textColor.create({ color: '#ff0000' }), marks.bold.create()]), schema.text(' plain')]),
  nodes.paragraph.create(null, schema.text('second line')),
]);

let state: EditorState;
let painter: FormatPainter;
beforeEach(() => {
  vi.useFakeTimers();
  painter = new FormatPainter(() => state);
  state = EditorState.create({ doc, plugins: [formatPainterPlugin(() => painter)], selection: TextSelection.create(doc, 1, 4) });
});
afterEach(() => {
  painter.destroy();
  vi.useRealTimers();
});

const select = (from: number, to = from) => {
  state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, from, to)));
};
const marksAt = (pos: number) => state.doc.nodeAt(pos)!.marks.map((m) => m.type.name).sort();

describe('format painter', () => {
  it('a click turns it on unlocked after the click delay; a second click turns it off', () => {
    painter.click();
    expect(painter.current).toBeNull();
    vi.advanceTimersByTime(PAINTER_CLICK_MS);
    expect(painter.current?.locked).toBe(false);
    expect([...painter.current!.marks.keys()].sort()).toEqual(['bold', 'textColor']);
    painter.click();
    vi.advanceTimersByTime(PAINTER_CLICK_MS);
    expect(painter.current).toBeNull();
  });

  it('a double click locks it and its clicks do nothing; Escape releases it', () => {
    // A browser reports a double click as click, click, dblclick.
    painter.click();
    painter.click();
    painter.double();
    expect(painter.current?.locked).toBe(true);
    vi.advanceTimersByTime(PAINTER_CLICK_MS * 2);
    expect(painter.current?.locked).toBe(true);
    expect(painter.escape()).toBe(true);
    expect(painter.current).toBeNull();
    expect(painter.escape()).toBe(false);
  });

  it('unlocked, it paints each new selection and switches off after its last application', async () => {
    painter.click();
    vi.advanceTimersByTime(PAINTER_CLICK_MS);
    select(14, 16);
    await Promise.resolve();
    expect(marksAt(14)).toEqual(['bold', 'textColor']);
    vi.advanceTimersByTime(PAINTER_RELEASE_MS - 50);
    select(14, 20);
    await Promise.resolve();
    vi.advanceTimersByTime(PAINTER_RELEASE_MS - 50);
    expect(painter.current).not.toBeNull();
    expect(marksAt(19)).toEqual(['bold', 'textColor']);
    vi.advanceTimersByTime(100);
    expect(painter.current).toBeNull();
    // Off, a new selection is left alone.
    select(4, 10);
    expect(marksAt(5)).toEqual([]);
  });

  it('an empty selection paints its whole block; metadata-only transactions paint nothing', () => {
    painter.double();
    select(16);
    expect(marksAt(14)).toEqual(['bold', 'textColor']);
    expect(marksAt(22)).toEqual(['bold', 'textColor']);
    const before = state.doc;
    state = state.apply(state.tr.setMeta('pagination', true));
    expect(state.doc).toBe(before);
    // Painting where the marks already are dispatches nothing more.
    const tr = state.tr.setSelection(TextSelection.create(state.doc, 15, 18));
    const { transactions } = state.applyTransaction(tr);
    expect(transactions).toHaveLength(1);
  });
});
