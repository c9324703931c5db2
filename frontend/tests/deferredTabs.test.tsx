import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { activeCounts, DeferredRead, sameIds, tabsDirty, type Tabs } from '../src/shell/deferredTabs';
import { docFingerprint } from '../src/shell/fingerprint';
import type { OpenWindow } from '../src/shell/windows';
import type { Document } from '../src/types/document';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const docOf = (text: string): Document => ({ meta: { title: 'T' }, blocks: [{ inline: [{ content: text }] }] });
const win = (id: number, doc: Document, saved: Document): OpenWindow =>
  ({ id, type: 'document', path: `/d/${id}.docx`, title: `${id}.docx`, doc, sheetEpoch: 0, slideEpoch: 0, loadEpoch: 0, zoom: 100, spellErrors: [], savedFingerprint: docFingerprint(saved) }) as OpenWindow;

/** The chrome as the shell draws it: the dirty tabs as of the tabs last read, the active tab's counts at once. */
function mount(tabs: Tabs) {
  const drawn: string[] = [];
  let dirty = '';
  let counts = '';
  const chrome = (t: Tabs) => {
    const c = activeCounts(t);
    counts = c ? `${c.words}/${c.chars}` : '-';
    return (
      <DeferredRead tabs={t} read={tabsDirty} same={sameIds}>
        {(ids) => {
          dirty = [...ids].join(',');
          drawn.push(`dirty ${dirty}`);
          return <span />;
        }}
      </DeferredRead>
    );
  };
  const r = render(chrome(tabs));
  return { drawn, shows: () => `${dirty}|${counts}`, give: (t: Tabs) => act(() => r.rerender(chrome(t))) };
}

const afterFrame = () => act(() => vi.advanceTimersByTime(50));

describe('what the chrome reads from the tabs', () => {
  it('follow an edit once its frame is drawn, and a switched tab at once', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const saved = docOf('one');
    const a = win(1, saved, saved);
    const b = win(2, docOf('two words'), docOf('two words'));
    const { drawn, shows, give } = mount({ windows: [a, b], activeId: 1 });
    expect(shows()).toBe('|1/3');

    // An edit: its own render still shows the dirty marks read before.
    const edited = { ...a, doc: docOf('one more') };
    give({ windows: [edited, b], activeId: 1 });
    expect(shows()).toBe('|2/8');
    afterFrame();
    expect(shows()).toBe('1|2/8');

    // Edits faster than frames: the catch-up takes the latest.
    give({ windows: [{ ...a, doc: docOf('one more time') }, b], activeId: 1 });
    give({ windows: [{ ...a, doc: docOf('one') }, b], activeId: 1 });
    afterFrame();
    expect(shows()).toBe('|1/3');

    // A change of the marks is drawn; the same marks are not drawn again.
    give({ windows: [{ ...a, doc: docOf('two') }, b], activeId: 1 });
    drawn.length = 0;
    afterFrame();
    expect(drawn).toEqual(['dirty 1']);
    give({ windows: [{ ...a, doc: docOf('three') }, b], activeId: 1 });
    drawn.length = 0;
    afterFrame();
    expect(drawn).toEqual([]);

    // Another tab, or a tab fewer, shows at once.
    give({ windows: [edited, b], activeId: 2 });
    expect(shows()).toBe('1|2/9');
    give({ windows: [b], activeId: 2 });
    expect(shows()).toBe('|2/9');
  });
});
