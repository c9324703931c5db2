import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { useState } from 'react';
import { I18nProvider } from '../src/i18n';
import { DocumentEditor } from '../src/editors/document/DocumentEditor';
import { loadViewPreferences } from '../src/editors/document/editor/preferences';
import { BUILTIN_FONTS, buildFontList, FONT_CAP } from '../src/editors/document/editor/fonts';
import type { Document } from '../src/types/document';
import { mountEchoing } from './docEditorMount';

beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON() {} }) as DOMRect;
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect;
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

const DOC: Document = { meta: { title: 'T' }, blocks: [{ inline: [{ content: 'Hello' }] }] };

/** The editor as the shell mounts it when `shellZoom` is given (it keeps the zoom the editor reports), else on its own. */
function mount(shellZoom?: number) {
  const reported: number[] = [];
  function Shell() {
    const [zoom, setZoom] = useState(shellZoom);
    return (
      <DocumentEditor
        document={DOC}
        zoom={zoom}
        onZoomChange={(z) => {
          reported.push(z);
          if (shellZoom !== undefined) setZoom(z);
        }}
      />
    );
  }
  const r = render(<I18nProvider initialLang="en"><Shell /></I18nProvider>);
  const transform = () => (r.getByTestId('zoom-wrapper') as HTMLElement).style.transform;
  return { ...r, reported, transform };
}

const key = (k: string) => act(() => {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: k, ctrlKey: true, bubbles: true, cancelable: true }));
});

describe('zoom', () => {
  it.each([
    ['abc', 100],
    ['150', 150],
    ['999', 300],
    ['10', 50],
    [null, 100],
  ])('stored %s gives %i', (stored, zoom) => {
    if (stored !== null) localStorage.setItem('quillmere_zoom', stored);
    const { transform } = mount();
    expect(window.__docZoom).toBe(zoom / 100);
    expect(transform()).toBe(zoom === 100 ? '' : `scale(${zoom / 100})`);
  });

  it('Ctrl+"=" thirty times reaches 300 and stores every step; Ctrl+"0" gives 100', () => {
    const writes: string[] = [];
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, k: string, v: string) {
      if (k === 'quillmere_zoom') writes.push(v);
      setItem.call(this, k, v);
    });
    const { reported, transform } = mount(100);
    for (let i = 0; i < 30; i++) key('=');
    expect(reported.slice(0, 20)).toEqual(Array.from({ length: 20 }, (_, i) => 110 + i * 10));
    expect(reported.at(-1)).toBe(300);
    expect(writes).toEqual(reported.map(String));
    expect(transform()).toBe('scale(3)');
    key('-');
    expect(reported.at(-1)).toBe(290);
    key('0');
    expect(reported.at(-1)).toBe(100);
    expect(localStorage.getItem('quillmere_zoom')).toBe('100');
    expect(transform()).toBe('');
  });

  it('a storage that throws gives the defaults and the editor still works', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(loadViewPreferences()).toEqual({
      bgColor: '#ffffff', eyeCare: false, showRuler: false, showGridlines: false, showNav: false, showMarks: false, ribbonCollapsed: false,
    });
    const { reported, transform, getByTestId } = mount();
    expect(transform()).toBe('');
    key('=');
    expect(reported).toEqual([110]);
    expect(transform()).toBe('scale(1.1)');
    expect(getByTestId('document-host').querySelector('.ProseMirror')?.textContent).toBe('Hello');
  });
});

describe('preferences', () => {
  it.each([
    ['1', true],
    ['0', false],
    ['true', false],
    ['yes', false],
    ['', false],
    [' 1', false],
  ])('a stored %j reads as %s', (text, on) => {
    for (const key of ['quillmere_eye_care', 'quillmere_show_ruler', 'quillmere_show_gridlines', 'quillmere_show_nav', 'quillmere_show_marks', 'qm-ribbon-collapsed']) {
      localStorage.setItem(key, text);
    }
    const p = loadViewPreferences();
    expect([p.eyeCare, p.showRuler, p.showGridlines, p.showNav, p.showMarks, p.ribbonCollapsed]).toEqual(Array(6).fill(on));
  });

  it('the host and the paper carry the classes of the stored switches', () => {
    localStorage.setItem('quillmere_eye_care', '1');
    localStorage.setItem('quillmere_show_gridlines', '1');
    localStorage.setItem('quillmere_bg_color', '#c7edcc');
    const { getByTestId, container } = mount();
    const host = getByTestId('document-host');
    expect(host.classList.contains('eye-care-mode')).toBe(true);
    expect(host.classList.contains('show-gridlines')).toBe(true);
    expect(host.classList.contains('show-marks')).toBe(false);
    expect(container.querySelector('.ProseMirror')).not.toBeNull();
  });
});

describe('font list', () => {
  it('is Default, the built-in names in order, then system names sorted, unique without regard to case', () => {
    const list = buildFontList('Default', ['Zeta Sans', 'arial', 'Alpha Serif', 'SIMSUN']);
    expect(list[0]).toEqual({ label: 'Default', value: '' });
    expect(list.slice(1, 24).map((e) => e.value)).toEqual([...BUILTIN_FONTS]);
    expect(list.slice(24).map((e) => e.value)).toEqual(['Alpha Serif', 'Zeta Sans']);
  });

  it('keeps the built-in names under a flood of system fonts and adds a font in use that is not listed', () => {
    const many = Array.from({ length: 600 }, (_, i) => `Font ${String(i).padStart(3, '0')}`);
    const list = buildFontList('Default', many, 'Unlisted Face');
    expect(list.slice(1, 24).map((e) => e.value)).toEqual([...BUILTIN_FONTS]);
    expect(list).toHaveLength(1 + FONT_CAP + 1);
    expect(list.at(-1)).toEqual({ label: 'Unlisted Face', value: 'Unlisted Face' });
    expect(buildFontList('Default', [], 'arial').some((e) => e.value === 'arial')).toBe(false);
  });
});

describe('the shell handing back what the editor emitted', () => {
  it('leaves the tree alone, the navigation pane follows the tree, and an earlier document given again is loaded', () => {
    localStorage.setItem('quillmere_show_nav', '1');
    const first: Document = { meta: { title: 'T' }, blocks: [{ level: 1, inline: [{ content: 'Intro' }] }, { inline: [{ content: 'Body' }] }] };
    const { handle, emitted, give, ...r } = mountEchoing(first);
    const items = () => r.queryAllByTestId('doc-nav-item').map((e) => e.textContent);
    expect(items()).toEqual(['Intro']);
    const view = handle.current!.view!;
    act(() => view.dispatch(view.state.tr.insertText('duction', 1 + 'Intro'.length)));
    expect(emitted).toHaveLength(1);
    expect(handle.current!.view!.state.doc.firstChild!.textContent).toBe('Introduction');
    expect(items()).toEqual(['Introduction']);
    // The echo kept the undo history: one undo takes the typing back.
    act(() => handle.current!.exec('undo'));
    expect(handle.current!.view!.state.doc.firstChild!.textContent).toBe('Intro');
    act(() => view.dispatch(view.state.tr.insertText('!', 1 + 'Intro'.length)));
    give(first);
    expect(handle.current!.view!.state.doc.firstChild!.textContent).toBe('Intro');
    expect(items()).toEqual(['Intro']);
    // A heading before it: every row after it shows the next heading's text.
    const v = handle.current!.view!;
    act(() => v.dispatch(v.state.tr.insert(0, v.state.schema.nodes.heading.create({ level: 1 }, v.state.schema.text('Preface')))));
    expect(items()).toEqual(['Preface', 'Intro']);
    act(() => v.dispatch(v.state.tr.insertText('s', 1 + 'Preface'.length)));
    expect(items()).toEqual(['Prefaces', 'Intro']);
    act(() => v.dispatch(v.state.tr.delete(0, v.state.doc.firstChild!.nodeSize)));
    expect(items()).toEqual(['Intro']);
  });
});
