import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { udmToProseMirror } from '../src/editors/document/conversion';
import { copySelection, pasteClipboard } from '../src/editors/document/editor/clipboard';
import { runCommand } from '../src/editors/document/commands/exec';
import type { Document } from '../src/types/document';

const DOC: Document = { blocks: [{ inline: [{ content: 'Keep these words' }] }] };

const views: EditorView[] = [];
const w = window as unknown as Record<string, unknown>;
afterEach(() => {
  while (views.length) views.pop()!.destroy();
  delete w.host;
  delete w.ClipboardItem;
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

/** A view over DOC with "these" selected (the web view's own selection left empty). */
function mount() {
  const place = document.createElement('div');
  document.body.appendChild(place);
  const view = new EditorView(place, { state: EditorState.create({ doc: udmToProseMirror(DOC) }) });
  views.push(view);
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 6, 11)));
  window.getSelection()?.removeAllRanges();
  return view;
}

type Clip = { write?: (items: unknown[]) => Promise<void>; writeText?: (t: string) => Promise<void>; readText?: () => Promise<string> };

/** The bound host (absent when `app` is null) and the web view's asynchronous clipboard. */
function environment(app: Record<string, unknown> | null, clip: Clip | undefined, runtime: Record<string, unknown> = {}) {
  if (app) w.host = { App: app, runtime };
  else if (Object.keys(runtime).length) w.host = { runtime };
  vi.stubGlobal('navigator', { ...navigator, clipboard: clip });
  if (clip?.write) {
    w.ClipboardItem = class {
      constructor(readonly data: Record<string, Blob>) {}
    };
  }
}

const ok = () => vi.fn(() => Promise.resolve());
const refused = () => vi.fn(() => Promise.reject(new Error('refused')));

describe('cut', () => {
  it.each([
    ['the host writes', () => ({ app: { SetClipboardHtml: ok() }, clip: undefined }), true],
    ['the host refuses', () => ({ app: { SetClipboardHtml: refused() }, clip: { write: ok(), writeText: ok() } }), false],
    ['no host; the web view writes HTML and text', () => ({ app: null, clip: { write: ok() } }), true],
    ['no host; the web view writes text only', () => ({ app: null, clip: { writeText: ok() } }), true],
    ['no host; the web view refuses', () => ({ app: null, clip: { write: refused(), writeText: ok() } }), false],
    ['no host and no clipboard', () => ({ app: null, clip: undefined }), false],
  ])('%s: the selection goes only once the clipboard holds it', async (_name, setup, written) => {
    const { app, clip } = setup();
    environment(app, clip);
    const view = mount();
    expect(await copySelection(view, true)).toBe(written);
    expect(view.state.doc.textContent).toBe(written ? 'Keep  words' : 'Keep these words');
    if (app) expect(app.SetClipboardHtml).toHaveBeenCalledWith('', 'these');
  });

  it('the web view is given both HTML and text', async () => {
    const clip = { write: vi.fn((_items: unknown[]) => Promise.resolve()) };
    environment(null, clip);
    await copySelection(mount(), false);
    const [item] = clip.write.mock.calls[0][0] as { data: Record<string, Blob> }[];
    expect(Object.keys(item.data).sort()).toEqual(['text/html', 'text/plain']);
    expect(await item.data['text/plain'].text()).toBe('these');
  });

  it('a refused cut reports once and keeps the text; an empty selection reports nothing', async () => {
    environment({ SetClipboardHtml: refused() }, undefined);
    const view = mount();
    const onClipboardFailed = vi.fn();
    runCommand(view, 'cut', { onClipboardFailed });
    await vi.waitFor(() => expect(onClipboardFailed).toHaveBeenCalledTimes(1));
    expect(view.state.doc.textContent).toBe('Keep these words');
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3)));
    runCommand(view, 'cut', { onClipboardFailed });
    await new Promise((r) => setTimeout(r, 20));
    expect(onClipboardFailed).toHaveBeenCalledTimes(1);
  });
});

describe('paste', () => {
  const FAIL = 'the host call fails';
  const blocks = (view: EditorView) => {
    const out: { type: string; text: string; marks: string[] }[] = [];
    view.state.doc.forEach((n) => {
      const marks = new Set<string>();
      n.descendants((c) => c.marks.forEach((m) => marks.add(m.type.name)));
      out.push({ type: n.type.name, text: n.textContent, marks: [...marks] });
    });
    return out;
  };

  it.each([
    ['HTML comes in formatted', '<b>x</b>', 'x', [{ type: 'paragraph', text: 'Keep x words', marks: ['bold'] }]],
    [
      'an answer equal to the clipboard text goes in as text, lines as paragraphs',
      'a < b\nc',
      'a < b\nc',
      [
        { type: 'paragraph', text: 'Keep a < b', marks: [] },
        { type: 'paragraph', text: 'c words', marks: [] },
      ],
    ],
    ['line ends that differ only in CR still mean text', 'a<b\r\nc', 'a<b\nc', [
      { type: 'paragraph', text: 'Keep a<b', marks: [] },
      { type: 'paragraph', text: 'c words', marks: [] },
    ]],
    ['a failing host falls back to the text', FAIL, 'plain', [{ type: 'paragraph', text: 'Keep plain words', marks: [] }]],
    ['an empty clipboard changes nothing', '', '', [{ type: 'paragraph', text: 'Keep these words', marks: [] }]],
  ] as const)('%s', async (_name, answer, text, want) => {
    const get = () => (answer === FAIL ? Promise.reject(new Error('gone')) : Promise.resolve(answer));
    environment({ GetClipboardHtml: get }, undefined, { ClipboardGetText: () => Promise.resolve(text) });
    const view = mount();
    await pasteClipboard(view);
    expect(blocks(view)).toEqual(want);
  });

  it('a runtime whose text read throws leaves the document as it was', async () => {
    environment({ GetClipboardHtml: () => Promise.resolve('') }, undefined, {
      ClipboardGetText: () => Promise.reject(new Error('no clipboard')),
    });
    const view = mount();
    await pasteClipboard(view);
    expect(view.state.doc.textContent).toBe('Keep these words');
  });
});
