import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Mark, Node as PMNode } from 'prosemirror-model';
import { EditorState, TextSelection } from 'prosemirror-state';
import { schema } from '../src/editors/document/schema';
import { DocumentEditorCore } from '../src/editors/document/editor/core';
import { pageMetrics, DEFAULT_LAYOUT } from '../src/editors/document/paper/geometry';
import { applyStyleTr, formatFromSelection, updateStyleEverywhereTr } from '../src/editors/document/styles/apply';
import { allStyles, outlineLevelFromName, resolveStyle, styleDefToFormat, styleDesc, type StyleDef } from '../src/editors/document/styles/format';
import { applyStyle, createStyleFromSelection, styleDefsOf, updateStyleEverywhere } from '../src/editors/document/styles/operations';
import { editedFormat } from '../src/editors/document/styles/StyleGallery';
import type { Block, Document } from '../src/types/document';

beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON() {} }) as DOMRect;
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect;
});

const { nodes, marks } = schema;
const text = (s: string, ...m: Mark[]) => schema.text(s, m);
const p = (content: string | PMNode[], attrs: Record<string, unknown> = {}) =>
  nodes.paragraph.create(attrs, typeof content === 'string' ? [text(content)] : content);
const docOf = (...blocks: PMNode[]) => nodes.doc.create(null, blocks);
const tableOf = (cell: PMNode) => nodes.table.create(null, [nodes.table_row.create(null, [nodes.table_cell.create(null, [cell])])]);
const stateAt = (doc: PMNode, from: number, to = from) => EditorState.create({ doc, selection: TextSelection.create(doc, from, to) });
const marksOf = (node: PMNode) =>
  node.marks.map((m) => `${m.type.name}${m.attrs.size ?? m.attrs.color ?? m.attrs.font ?? ''}`).sort();

describe('applying a style', () => {
  it('"Heading 2" on an indented paragraph: a level-2 heading, 20 px bold "#1f2937", no indent', () => {
    const doc = docOf(p([text('Title', marks.italic.create())], { indentLeft: 2, indent: 1, spaceAfter: 6, id: 'p-1', align: 'right' }));
    const s = stateAt(doc, 2);
    const next = s.apply(applyStyleTr(s, 'Heading 2', resolveStyle([], 'Heading 2'))!);
    const h = next.doc.child(0);
    expect(h.type.name).toBe('heading');
    expect(h.attrs).toMatchObject({ level: 2, style: 'Heading 2', align: 'right', id: 'p-1', indentLeft: 0, spaceAfter: 0 });
    expect(marksOf(h.child(0))).toEqual(['bold', 'fontSize20px', 'italic', 'textColor#1f2937']);
  });

  it('a paragraph style takes flags off when false and sets the alignment', () => {
    const doc = docOf(nodes.heading.create({ level: 1, style: 'Heading 1' }, [text('x', marks.bold.create(), marks.fontSize.create({ size: '24px' }))]));
    const s = stateAt(doc, 1);
    const next = s.apply(applyStyleTr(s, 'Plain', { bold: false, align: 'center', fontFamily: 'Arial' })!);
    const b = next.doc.child(0);
    expect(b.type.name).toBe('paragraph');
    expect(b.attrs).toMatchObject({ style: 'Plain', align: 'center' });
    expect(marksOf(b.child(0))).toEqual(['fontFamilyArial', 'fontSize24px']);
  });

  it('does nothing inside a table cell', () => {
    const doc = docOf(p('before'), tableOf(p('cell')));
    const inCell = 8 + 4;
    expect(doc.textBetween(inCell, inCell + 2)).toBe('ce');
    expect(applyStyleTr(stateAt(doc, inCell), 'Heading 1', resolveStyle([], 'Heading 1'))).toBeNull();
  });

  it('updateStyleEverywhere reaches every use at any depth, keeping the other attributes', () => {
    const doc = docOf(p('top', { style: 'Note', indentLeft: 3 }), tableOf(p('deep', { style: 'Note' })), p('other', { style: 'Normal' }));
    const s = stateAt(doc, 1);
    const next = s.apply(updateStyleEverywhereTr(s, 'Note', { color: '#ff0000', align: 'center', italic: true })!);
    const uses: PMNode[] = [];
    next.doc.descendants((n) => {
      if (n.isTextblock) uses.push(n);
      return true;
    });
    expect(uses.map((n) => [n.textContent, n.attrs.align, n.attrs.indentLeft, marksOf(n.child(0)).join()])).toEqual([
      ['top', 'center', 3, 'italic,textColor#ff0000'],
      ['deep', 'center', 0, 'italic,textColor#ff0000'],
      ['other', '', 0, ''],
    ]);
    expect(updateStyleEverywhereTr(s, 'Unused', { bold: true })).toBeNull();
  });

  it('a new style reads the cursor\'s formatting; a trailing number is its outline level', () => {
    const doc = docOf(p([text('x', marks.bold.create(), marks.textColor.create({ color: '#00ff00' }), marks.fontSize.create({ size: '18px' }))], { align: 'center' }));
    expect(formatFromSelection(stateAt(doc, 1), 'My Heading 3')).toEqual({ bold: true, fontSize: '18px', color: '#00ff00', align: 'center', outlineLevel: 3 });
  });

  it.each([
    ['My Heading 2', 2],
    ['Heading 9 ', 9],
    ['Heading 10', undefined],
    ['Heading 0', undefined],
    ['Plain', undefined],
  ])('outlineLevelFromName(%j) = %j', (name, want) => {
    expect(outlineLevelFromName(name)).toBe(want);
  });
});

describe('formats and the gallery list', () => {
  it('takes a definition\'s fields only with the right type', () => {
    expect(styleDefToFormat({ name: 'X', type: 'paragraph', props: { fontSize: 18, bold: 'yes', italic: true, outlineLevel: 2, color: '#123456', spaceAfter: 6 } })).toEqual({
      italic: true,
      outlineLevel: 2,
      color: '#123456',
    });
  });

  it('lists the built-in styles first, with their definitions, then the others in order', () => {
    const defs: StyleDef[] = [{ name: 'Zeta', type: 'paragraph' }, { name: 'Normal', type: 'paragraph', props: { fontSize: '18px' } }, { name: 'Emph', type: 'character', props: { italic: true } }];
    const list = allStyles(defs);
    expect(list.map((s) => s.name).slice(0, 9)).toEqual(['Normal', 'Title', 'Heading 1', 'Heading 2', 'Heading 3', 'Heading 4', 'Quote', 'List Paragraph', 'Caption']);
    expect(list[0].format).toEqual({ fontSize: '18px' });
    expect(list.slice(9).map((s) => [s.name, s.type, s.builtin])).toEqual([['Zeta', 'paragraph', false], ['Emph', 'character', false]]);
    expect(styleDesc(resolveStyle([], 'Title'), (k) => k)).toBe('32px · doc.bold · #111111 · center');
  });

  it('a file\'s style is listed under the name its style list shows and applied under its id', () => {
    const defs: StyleDef[] = [{ name: 'FancyBody', type: 'paragraph', parent: 'Normal', props: { displayName: 'Fancy Body', fontSize: '17.3px', bold: true, next: 'Normal' } }];
    const row = allStyles(defs).at(-1)!;
    expect(row).toEqual({ name: 'FancyBody', label: 'Fancy Body', type: 'paragraph', builtin: false, format: { fontSize: '17.3px', bold: true } });
    expect(resolveStyle(defs, 'FancyBody')).toEqual({ fontSize: '17.3px', bold: true });
  });

  it('the style editor replaces the fields it shows and keeps the others', () => {
    expect(editedFormat({ fontSize: '24px', bold: true, outlineLevel: 1, fontFamily: 'Arial' }, { size: '', bold: false, italic: true, color: '#000000', align: 'left' })).toEqual({
      bold: false,
      italic: true,
      color: '#000000',
      align: 'left',
      outlineLevel: 1,
      fontFamily: 'Arial',
    });
  });
});

describe('the document\'s style definitions through the editor', () => {
  const cores: DocumentEditorCore[] = [];
  afterEach(() => {
    while (cores.length) cores.pop()!.destroy();
    document.body.innerHTML = '';
  });
  const para = (t: string, extra: Block = {}): Block => ({ inline: [{ content: t }], ...extra });
  function mount(doc: Document) {
    const emitted: Document[] = [];
    const host = document.createElement('div');
    document.body.appendChild(host);
    const core = new DocumentEditorCore(host, doc, () => ({
      onChange: (d) => {
        emitted.push(d);
        // The shell feeds every document back.
        core.setDocument(d);
      },
      getMetrics: () => pageMetrics(DEFAULT_LAYOUT, 100),
    }));
    cores.push(core);
    return { core, emitted };
  }
  const EMPH: StyleDef = { name: 'Emph', type: 'character', props: { italic: true, color: '#aa0000' } };
  const NOTE: StyleDef = { name: 'Note', type: 'paragraph', parent: 'Normal', props: { spaceAfter: 6, keepLines: true, fontSize: '13px' } };

  it('"Normal" at 18 px shows so in the gallery and is emitted back unchanged', () => {
    const { core, emitted } = mount({ meta: { title: '' }, blocks: [para('a')], styles: [{ name: 'Normal', type: 'paragraph', props: { fontSize: '18px' } }] });
    expect(allStyles(styleDefsOf(core))[0]).toMatchObject({ name: 'Normal', format: { fontSize: '18px' } });
    core.view.dispatch(core.view.state.tr.insertText('b', 1));
    expect(emitted.at(-1)!.styles).toEqual([{ name: 'Normal', type: 'paragraph', props: { fontSize: '18px' } }]);
  });

  it('a character style and one with a parent come back unchanged after an edit; the edit merges into props', () => {
    const { core, emitted } = mount({ meta: { title: '' }, blocks: [para('a', { style: 'Note' }), para('b')], styles: [EMPH, NOTE] });
    updateStyleEverywhere(core, 'Note', editedFormat(resolveStyle(styleDefsOf(core), 'Note'), { size: '14px', bold: true, italic: false, color: '#112233', align: 'center' }));
    const styles = emitted.at(-1)!.styles as StyleDef[];
    expect(styles[0]).toEqual(EMPH);
    expect(styles[1]).toEqual({
      name: 'Note',
      type: 'paragraph',
      parent: 'Normal',
      props: { spaceAfter: 6, keepLines: true, fontSize: '14px', bold: true, italic: false, color: '#112233', align: 'center' },
    });
    // The block using it changed in the same emission.
    expect(emitted.at(-1)!.blocks[0]).toMatchObject({ align: 'center', style: 'Note' });
    // A style no block uses is still stored, as a document-level change.
    const before = emitted.length;
    updateStyleEverywhere(core, 'Heading 1', editedFormat(resolveStyle(styleDefsOf(core), 'Heading 1'), { size: '', bold: true, italic: false, color: '#000000', align: 'left' }));
    expect(emitted.length).toBe(before + 1);
    expect((emitted.at(-1)!.styles as StyleDef[])[2]).toEqual({
      name: 'Heading 1',
      type: 'paragraph',
      props: { color: '#000000', bold: true, italic: false, align: 'left', outlineLevel: 1 },
    });
  });

  it('a new style is stored as a paragraph style and applied; a cancelled prompt creates nothing', () => {
    const { core, emitted } = mount({ meta: { title: '' }, blocks: [para('a')] });
    expect(createStyleFromSelection(core, () => null)).toBeNull();
    expect(createStyleFromSelection(core, () => '  ')).toBeNull();
    expect(emitted).toHaveLength(0);
    core.view.dispatch(core.view.state.tr.setSelection(TextSelection.create(core.view.state.doc, 1)));
    expect(createStyleFromSelection(core, () => 'Section 2')).toBe('Section 2');
    const last = emitted.at(-1)!;
    expect(last.styles).toEqual([{ name: 'Section 2', type: 'paragraph', props: { outlineLevel: 2 } }]);
    expect(last.blocks[0]).toMatchObject({ level: 2, style: 'Section 2' });
    expect(applyStyle(core, 'Normal')).toBe(true);
    expect(emitted.at(-1)!.blocks[0]).toMatchObject({ style: 'Normal' });
    expect(emitted.at(-1)!.blocks[0]).not.toHaveProperty('level');
  });

  it('a replaced document\'s definitions replace the old ones', () => {
    const { core, emitted } = mount({ meta: { title: '' }, blocks: [para('a')], styles: [EMPH] });
    updateStyleEverywhere(core, 'Emph', { bold: true }, ['bold']);
    core.setDocument({ meta: { title: '' }, blocks: [para('new')], styles: [NOTE] });
    expect(allStyles(styleDefsOf(core)).slice(9).map((s) => s.name)).toEqual(['Note']);
    core.view.dispatch(core.view.state.tr.insertText('x', 1));
    expect(emitted.at(-1)!.styles).toEqual([NOTE]);
    core.setDocument({ meta: { title: '' }, blocks: [para('none')] });
    core.view.dispatch(core.view.state.tr.insertText('x', 1));
    expect(emitted.at(-1)).not.toHaveProperty('styles');
  });
});
