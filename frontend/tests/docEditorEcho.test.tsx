import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup } from '@testing-library/react';
import { TextSelection } from 'prosemirror-state';
import { mountEchoing } from './docEditorMount';
import type { Document } from '../src/types/document';

// How often the frame's heaviest parts are drawn.
const drawn = vi.hoisted(() => ({ ribbon: 0, pages: 0 }));
vi.mock('../src/editors/document/ribbon/Ribbon', async (importOriginal) => {
  const real = await importOriginal<typeof import('../src/editors/document/ribbon/Ribbon')>();
  return {
    ...real,
    Ribbon: (props: Parameters<typeof real.Ribbon>[0]) => {
      drawn.ribbon++;
      return real.Ribbon(props);
    },
  };
});
vi.mock('../src/editors/document/paper/PageContainer', async (importOriginal) => {
  const real = await importOriginal<typeof import('../src/editors/document/paper/PageContainer')>();
  return {
    ...real,
    PageContainer: (props: Parameters<typeof real.PageContainer>[0]) => {
      drawn.pages++;
      return real.PageContainer(props);
    },
  };
});

beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON() {} }) as DOMRect;
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect;
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const DOC: Document = {
  meta: { title: 'T' },
  blocks: [{ inline: [{ content: 'Hello' }] }, { inline: [{ content: 'World' }] }],
  header: { text: 'Head' },
  styles: [{ name: 'Quote', type: 'paragraph', props: { indentLeft: 2 } }],
};

describe('the echoed document', () => {
  it('draws neither the ribbon nor the pages again, while a document from outside still reaches the editor', () => {
    const ed = mountEchoing(DOC);
    act(() => ed.view().dispatch(ed.view().state.tr.setSelection(TextSelection.create(ed.view().state.doc, 1 + 'Hello'.length))));
    ed.type('!');
    const before = { ...drawn };
    for (const ch of 'abcdefghij') ed.type(ch);
    expect(ed.emitted).toHaveLength(11);
    expect(ed.view().state.doc.firstChild!.textContent).toBe('Hello!abcdefghij');
    expect(drawn).toEqual(before);

    // A document that really changes from outside is loaded and drawn.
    ed.give({ ...DOC, blocks: [{ inline: [{ content: 'Other' }] }] });
    expect(ed.view().state.doc.textContent).toBe('Other');
    expect(drawn.ribbon).toBeGreaterThan(before.ribbon);
    expect(drawn.pages).toBeGreaterThan(before.pages);
  });
});
