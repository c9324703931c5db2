import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { undoDepth } from 'prosemirror-history';
import { TextSelection } from 'prosemirror-state';
import type { Node as PMNode } from 'prosemirror-model';
import { convertTopNode, proseMirrorToUDM } from '../src/editors/document/conversion';
import { DocumentEditorCore } from '../src/editors/document/editor/core';
import { createEmitter } from '../src/editors/document/editor/emission';
import { pageMetrics, DEFAULT_LAYOUT } from '../src/editors/document/paper/geometry';
import { DOCUMENT_RECORD_KEYS } from '../src/editors/document/conversion';
import type { Block, Document } from '../src/types/document';

// jsdom measures nothing; the view's scrolling asks ranges for rectangles.
beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON() {} }) as DOMRect;
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect;
});

const para = (text: string, extra: Block = {}): Block => ({ inline: [{ content: text }], ...extra });

const RECORDS = {
  meta: { title: 'Report', author: 'Ann', subject: 'Survey' },
  header: { text: 'Head', fontSize: 10 },
  footer: { text: 'Foot', align: 'right', color: '1F4E79' },
  protect: { enabled: true, hash: 'a1b2c3d4' },
  // 1134 twips is 75.6 px: a record rebuilt from pixels would read 1140.
  pageSetup: { widthTwips: 16838, heightTwips: 11906, orientation: 'landscape', marginTop: 1134, marginRight: 1417, marginBottom: 1190, marginLeft: 1417, cols: 1 },
  pageNumber: { enabled: true, format: 'Page {n} of {total}', align: 'center' },
  styles: [{ name: 'Quote', type: 'paragraph', props: { indentLeft: 2 } }],
};

const DOC: Document = {
  ...RECORDS,
  blocks: [para('First paragraph'), para('Centred', { align: 'center', id: 'h-1', props: { indentLeft: 2 } }), para('Last')],
  warnings: [{ level: 'warn', stage: 'xml', message: 'kept out' }],
  raw: { x: 1 },
};

const cores: DocumentEditorCore[] = [];
afterEach(() => {
  while (cores.length) cores.pop()!.destroy();
  document.body.innerHTML = '';
});

function mount(doc: Document, onChange: (d: Document) => void = () => {}) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const core = new DocumentEditorCore(host, doc, () => ({ onChange, getMetrics: () => pageMetrics(DEFAULT_LAYOUT, 100) }));
  cores.push(core);
  return core;
}

/** The position inside the textblock holding `text`, at its end (or start). */
function posIn(doc: PMNode, text: string, at: 'start' | 'end' = 'end'): number {
  let found = -1;
  doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isTextblock && node.textContent === text) found = at === 'end' ? pos + 1 + node.content.size : pos + 1;
    return true;
  });
  if (found < 0) throw new Error(`no block "${text}"`);
  return found;
}

function place(core: DocumentEditorCore, pos: number) {
  const { view } = core;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos)));
}

function press(core: DocumentEditorCore, key: string) {
  core.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}

/** An emitter whose idle slices are run by the test, counting its conversions. */
function idleEmitter() {
  const convert = vi.fn(convertTopNode);
  const slices: ((deadline: { timeRemaining(): number }) => void)[] = [];
  const emitter = createEmitter(convert, (run) => {
    slices.push(run);
    return () => {};
  });
  return { convert, slices, emitter };
}

describe('emission', () => {
  it.each([
    ['a keystroke', (core: DocumentEditorCore) => core.view.dispatch(core.view.state.tr.insertText('x', posIn(core.view.state.doc, 'Last')))],
    ['emitDoc', (core: DocumentEditorCore) => core.emitDoc()],
  ])('after %s carries every document-level record as loaded, and no warnings or raw', (_name, act) => {
    const emitted: Document[] = [];
    const core = mount(DOC, (d) => emitted.push(d));
    act(core);
    expect(emitted).toHaveLength(1);
    const out = emitted[0];
    for (const key of DOCUMENT_RECORD_KEYS) expect(out[key], key).toEqual(DOC[key]);
    expect(out).not.toHaveProperty('warnings');
    expect(out).not.toHaveProperty('raw');
    expect(out.blocks).toHaveLength(3);
  });

  it('emits nothing for selection changes; a new page-number record given to emitDoc is emitted', () => {
    const emitted: Document[] = [];
    const core = mount(DOC, (d) => emitted.push(d));
    place(core, 2);
    expect(emitted).toHaveLength(0);
    const pn = { enabled: true, format: '{n}' };
    core.emitDoc(pn);
    expect(emitted[0].pageNumber).toEqual(pn);
    expect(emitted[0].pageSetup).toEqual(RECORDS.pageSetup);
  });

  it('reads the footnote and comment lists again only when the tree changes', () => {
    const host = document.createElement('div');
    document.body.appendChild(host);
    const lists: unknown[] = [];
    const core = new DocumentEditorCore(host, DOC, () => ({ getMetrics: () => pageMetrics(DEFAULT_LAYOUT, 100), onReviewLists: (l) => lists.push(l) }));
    cores.push(core);
    const initial = lists.length;
    place(core, 2);
    core.view.dispatch(core.view.state.tr.setMeta('forcePaginate', true));
    expect(lists).toHaveLength(initial);
    core.view.dispatch(core.view.state.tr.insertText('x'));
    expect(lists).toHaveLength(initial + 1);
  });

  it('the echo keeps selection and undo depth; another document rebuilds the tree with undo depth 0', () => {
    let last: Document | null = null;
    const core = mount(DOC, (d) => (last = d));
    const at = posIn(core.view.state.doc, 'First paragraph');
    place(core, at);
    core.view.dispatch(core.view.state.tr.insertText('!'));
    core.view.dispatch(core.view.state.tr.insertText('?'));
    const depth = undoDepth(core.view.state);
    const selection = core.view.state.selection;
    const tree = core.view.state.doc;
    expect(depth).toBeGreaterThan(0);

    expect(core.setDocument(last!)).toBe('echo');
    expect(core.view.state.doc).toBe(tree);
    expect(core.view.state.selection.eq(selection)).toBe(true);
    expect(undoDepth(core.view.state)).toBe(depth);

    const other: Document = { ...DOC, blocks: [para('Another document')] };
    expect(core.setDocument(other)).toBe('replaced');
    expect(core.view.state.doc.textContent).toBe('Another document');
    expect(undoDepth(core.view.state)).toBe(0);
    // The same object again is now the editor's own document.
    expect(core.setDocument(other)).toBe('echo');
  });

  it('converts only the top-level nodes an edit replaced', () => {
    const convert = vi.fn(convertTopNode);
    const emitter = createEmitter(convert);
    const blocks = Array.from({ length: 300 }, (_, i) => para(`Block ${i}`));
    const core = mount({ blocks });
    emitter.convert(core.view.state.doc);
    expect(convert).toHaveBeenCalledTimes(300);
    convert.mockClear();
    core.view.dispatch(core.view.state.tr.insertText('x', posIn(core.view.state.doc, 'Block 150')));
    const out = emitter.convert(core.view.state.doc);
    expect(convert).toHaveBeenCalledTimes(1);
    expect(out.blocks[150].inline).toEqual([{ content: 'Block 150x' }]);
    expect(out.blocks).toHaveLength(300);
  });

  it('gives what a whole conversion gives after edits that add, join and delete blocks', () => {
    const emitter = createEmitter();
    const core = mount({ blocks: Array.from({ length: 40 }, (_, i) => para(`Block ${i}`)) });
    const whole = () => proseMirrorToUDM(core.view.state.doc);
    expect(emitter.convert(core.view.state.doc)).toEqual(whole());
    const doc = () => core.view.state.doc;
    const edits: (() => void)[] = [
      // Enter in block 10, Backspace joining block 21 to 20, blocks 30 to 33 deleted, a typed letter in the last block.
      () => core.view.dispatch(core.view.state.tr.split(posIn(doc(), 'Block 10', 'start') + 3)),
      () => core.view.dispatch(core.view.state.tr.join(posIn(doc(), 'Block 21', 'start') - 1)),
      () => core.view.dispatch(core.view.state.tr.delete(posIn(doc(), 'Block 30', 'start') - 1, posIn(doc(), 'Block 33') + 1)),
      () => core.view.dispatch(core.view.state.tr.insertText('x', posIn(doc(), 'Block 39'))),
    ];
    for (const edit of edits) {
      edit();
      expect(emitter.convert(doc())).toEqual(whole());
    }
  });

  it('primed in idle slices, the first emission converts only the blocks edited since, and equals a full conversion', () => {
    const { convert, slices, emitter } = idleEmitter();
    const core = mount({ blocks: Array.from({ length: 300 }, (_, i) => para(`Block ${i}`)) });
    emitter.prime(() => core.view.state.doc);
    // Each idle slice has time for 100 blocks.
    const slice = () => {
      let left = 100;
      slices.shift()!({ timeRemaining: () => (left-- > 0 ? 5 : 0) });
    };
    slice();
    expect(convert).toHaveBeenCalledTimes(100);
    // Edits between slices: one block already primed, one not yet.
    core.view.dispatch(core.view.state.tr.insertText('x', posIn(core.view.state.doc, 'Block 50')));
    core.view.dispatch(core.view.state.tr.insertText('y', posIn(core.view.state.doc, 'Block 250')));
    while (slices.length) slice();
    expect(convert).toHaveBeenCalledTimes(300);
    convert.mockClear();
    const out = emitter.convert(core.view.state.doc);
    expect(convert).toHaveBeenCalledTimes(1);
    expect(out).toEqual(proseMirrorToUDM(core.view.state.doc));
  });
});

describe('emission of renamed blocks', () => {
  it('new heading ids after a keystroke convert no block and give what a whole conversion gives', () => {
    const convert = vi.fn(convertTopNode);
    const emitter = createEmitter(convert);
    const blocks: Block[] = [];
    for (let i = 0; i < 30; i++) blocks.push({ level: 1 + (i % 2), inline: [{ content: `Heading ${i}` }] }, para(`Body ${i}`, { id: i === 3 ? 'p-3' : undefined, props: { indentLeft: 1 } }));
    blocks.push({ items: [[para('Item')]], ordered: false });
    const core = mount({ blocks });
    emitter.convert(core.view.state.doc);
    core.view.dispatch(core.view.state.tr.insertText('x', posIn(core.view.state.doc, 'Body 20')));
    emitter.convert(core.view.state.doc);
    convert.mockClear();
    // Every heading and one paragraph renamed, in one step over blocks the last edit kept by index.
    const tr = core.view.state.tr;
    core.view.state.doc.forEach((node, pos, i) => {
      if (node.type.name === 'heading' || i === 7) tr.setNodeMarkup(pos, undefined, { ...node.attrs, id: `n-${i}` });
    });
    core.view.dispatch(tr);
    const out = emitter.convert(core.view.state.doc);
    expect(convert).not.toHaveBeenCalled();
    expect(out).toEqual(proseMirrorToUDM(core.view.state.doc));
    expect(out.blocks[2].id).toBe('n-2');
    expect(out.blocks[7].id).toBe('n-7');
    // Another attribute changed with the id: converted again.
    const h = core.view.state.doc.child(0);
    core.view.dispatch(core.view.state.tr.setNodeMarkup(0, undefined, { ...h.attrs, id: 'n-x', align: 'center' }));
    expect(emitter.convert(core.view.state.doc)).toEqual(proseMirrorToUDM(core.view.state.doc));
    expect(convert).toHaveBeenCalledTimes(1);
  });

  it('primed on a newly loaded tree, new heading ids convert no block and give what a whole conversion gives', () => {
    const { convert, slices, emitter } = idleEmitter();
    // The tree emitted before belongs to the document the load replaced.
    emitter.convert(mount({ blocks: [para('Earlier document')] }).view.state.doc);
    const core = mount({ blocks: Array.from({ length: 40 }, (_, i) => (i % 4 ? para(`Body ${i}`) : { level: 1, inline: [{ content: `Heading ${i}` }] })) });
    emitter.prime(() => core.view.state.doc);
    while (slices.length) slices.shift()!({ timeRemaining: () => 5 });
    convert.mockClear();
    const tr = core.view.state.tr;
    core.view.state.doc.forEach((node, pos, i) => {
      if (node.type.name === 'heading') tr.setNodeMarkup(pos, undefined, { ...node.attrs, id: `n-${i}` });
    });
    core.view.dispatch(tr);
    expect(emitter.convert(core.view.state.doc)).toEqual(proseMirrorToUDM(core.view.state.doc));
    expect(convert).not.toHaveBeenCalled();
  });
});

describe('keys', () => {
  const attrsOf = (core: DocumentEditorCore, index: number) => core.view.state.doc.child(index).attrs;

  it.each([
    // [where the cursor is, texts after Enter, attributes of the two blocks]
    ['end', ['Centred', ''], [{ id: 'h-1' }, { id: '' }]],
    ['middle', ['Cen', 'tred'], [{ id: 'h-1' }, { id: '' }]],
    ['start', ['', 'Centred'], [{ id: '' }, { id: 'h-1' }]],
  ] as const)('Enter at the %s of a centred paragraph with indentLeft 2 and id "h-1"', (where, texts, ids) => {
    const core = mount(DOC);
    const start = posIn(core.view.state.doc, 'Centred', 'start');
    place(core, where === 'end' ? start + 7 : where === 'middle' ? start + 3 : start);
    press(core, 'Enter');
    const doc = core.view.state.doc;
    expect([doc.child(1).textContent, doc.child(2).textContent]).toEqual(texts);
    for (const [i, want] of ids.entries()) {
      const a = attrsOf(core, 1 + i);
      expect(a.align).toBe('center');
      expect(a.indentLeft).toBe(2);
      expect(a.id).toBe(want.id);
    }
  });

  it('Enter at the end of a heading gives a plain paragraph without the id', () => {
    const core = mount({ blocks: [{ level: 1, id: 'top', inline: [{ content: 'Title' }] }] });
    place(core, posIn(core.view.state.doc, 'Title'));
    press(core, 'Enter');
    expect(core.view.state.doc.child(1).type.name).toBe('paragraph');
    expect(core.view.state.doc.child(1).attrs.id).toBe('');
    expect(core.view.state.doc.child(0).attrs.id).toBe('top');
  });

  it('Escape in the last cell of a final table puts the cursor in a paragraph after it', () => {
    const cell = (t: string) => ({ inline: [{ content: t }] });
    const core = mount({ blocks: [para('Before'), { rows: [[cell('a'), cell('b')], [cell('c'), cell('d')]] }] });
    place(core, posIn(core.view.state.doc, 'd'));
    press(core, 'Escape');
    const { doc, selection } = core.view.state;
    expect(doc.lastChild!.type.name).toBe('paragraph');
    expect(selection.$from.parent).toBe(doc.lastChild);
    expect(selection.$from.depth).toBe(1);
  });

  it('Escape after a table with a paragraph after it moves there; outside a table it is not handled', () => {
    const cell = (t: string) => ({ inline: [{ content: t }] });
    const core = mount({ blocks: [{ rows: [[cell('a')]] }, para('After')] });
    place(core, posIn(core.view.state.doc, 'a'));
    press(core, 'Escape');
    expect(core.view.state.selection.$from.parent.textContent).toBe('After');
    expect(core.view.state.doc.childCount).toBe(2);
    const ev = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    core.view.dom.dispatchEvent(ev);
    expect(ev.defaultPrevented).toBe(false);
  });
});
