import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { EditorState, NodeSelection, TextSelection, type EditorState as State } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { schema } from '../src/editors/document/schema';
import { typeAtCaret } from '../src/editors/document/editor/typing';
import { editorInputRules } from '../src/editors/document/editor/inputRules';
import { trackChangesProps } from '../src/editors/document/review';

beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON() {} }) as DOMRect;
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect;
  Element.prototype.scrollIntoView = () => {};
});

const { nodes, marks } = schema;
const views: EditorView[] = [];
afterEach(() => {
  for (const v of views.splice(0)) {
    v.dom.remove();
    v.destroy();
  }
});

function viewOf(state: State, recording = false) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const view = new EditorView(host, { state, handleKeyPress: typeAtCaret, ...trackChangesProps(() => recording) });
  views.push(view);
  return view;
}

/** A keypress as the view receives it; whether the page's default (the browser's own typing) was prevented. */
function press(view: EditorView, ch: string, init: KeyboardEventInit = {}) {
  const event = new KeyboardEvent('keypress', { key: ch, charCode: ch.charCodeAt(0), bubbles: true, cancelable: true, ...init });
  view.dom.dispatchEvent(event);
  return event.defaultPrevented;
}

const docOf = (...texts: string[]) => nodes.doc.create(null, texts.map((t) => nodes.paragraph.create(null, t ? [schema.text(t)] : [])));

describe('a character typed at the caret', () => {
  it('is inserted by the editor with the marks at the caret, the caret after it', () => {
    const doc = nodes.doc.create(null, [nodes.paragraph.create(null, [schema.text('ab', [marks.bold.create()]), schema.text('cd')])]);
    const view = viewOf(EditorState.create({ doc, selection: TextSelection.create(doc, 3), plugins: [editorInputRules(schema)] }));
    expect(press(view, 'x')).toBe(true);
    expect(view.state.doc.textContent).toBe('abxcd');
    expect(view.state.doc.rangeHasMark(3, 4, marks.bold)).toBe(true);
    expect(view.state.selection.from).toBe(4);
    expect(view.dom.textContent).toBe('abxcd');
  });

  it('runs the input rules and the change recording', () => {
    const doc = docOf('');
    const view = viewOf(EditorState.create({ doc, selection: TextSelection.create(doc, 1), plugins: [editorInputRules(schema)] }));
    press(view, '#');
    press(view, ' ');
    expect(view.state.doc.firstChild?.type.name).toBe('heading');

    const doc2 = docOf('cat');
    const rec = viewOf(EditorState.create({ doc: doc2, selection: TextSelection.create(doc2, 4) }), true);
    press(rec, 's');
    expect(rec.state.doc.textContent).toBe('cats');
    expect(rec.state.doc.rangeHasMark(4, 5, marks.insert_track)).toBe(true);
    expect(rec.state.doc.rangeHasMark(1, 4, marks.insert_track)).toBe(false);
  });

  it.each<[string, (s: State) => State | null, KeyboardEventInit]>([
    ['a composition', () => null, { isComposing: true }],
    ['Ctrl held', () => null, { ctrlKey: true }],
    ['Alt held', () => null, { altKey: true }],
    ['a control character', () => null, { charCode: 13, key: 'Enter' }],
    ['a selected range', (s) => s.apply(s.tr.setSelection(TextSelection.create(s.doc, 1, 3))), {}],
  ])('is left to the browser and the view with %s', (_name, change, init) => {
    const doc = docOf('abc');
    let state = EditorState.create({ doc, selection: TextSelection.create(doc, 2) });
    state = change(state) ?? state;
    const view = viewOf(state);
    expect(typeAtCaret(view, new KeyboardEvent('keypress', { key: 'x', charCode: 120, ...init }))).toBe(false);
    expect(view.state.doc.textContent).toBe('abc');
  });

  it('leaves a selected picture to the view, which types over it', () => {
    const doc = nodes.doc.create(null, [nodes.paragraph.create(null, [schema.text('a'), nodes.image.create({ src: 'x.png' }), schema.text('b')])]);
    const view = viewOf(EditorState.create({ doc, selection: NodeSelection.create(doc, 2) }));
    expect(typeAtCaret(view, new KeyboardEvent('keypress', { key: 'x', charCode: 120 }))).toBe(false);
  });
});
