import { describe, expect, it } from 'vitest';
import { DOMSerializer, type Node as PMNode } from 'prosemirror-model';
import { EditorState } from 'prosemirror-state';
import { fixTables, TableMap } from 'prosemirror-tables';
import { schema } from '../src/editors/document/schema';
import {
  convertTopNode,
  proseMirrorToUDM,
  udmToProseMirror,
  withDocumentRecords,
  wrapAttrs,
  WRAP_MODES,
} from '../src/editors/document/conversion';
import type { Block, Document, Inline } from '../src/types/document';

// The model's own rule: a key whose value is empty text, false or null is not set.
function compact(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(compact);
  if (value && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) {
      if (v === '' || v === false || v === null || v === undefined) continue;
      out[k] = compact(v);
    }
    return out;
  }
  return value;
}

const load = (blocks: Block[], extra: Partial<Document> = {}) => udmToProseMirror({ blocks, ...extra });
const save = (doc: PMNode) => proseMirrorToUDM(doc);
const through = (blocks: Block[], extra: Partial<Document> = {}) => save(load(blocks, extra));
const treeJson = (json: unknown[]) => schema.nodeFromJSON({ type: 'doc', content: json });

const p = (inline: unknown[], more: Block = {}): Block => ({ inline: inline as Inline[], ...more });
const run = (content: string, more: Record<string, unknown> = {}) => ({ content, ...more });
const PIC = 'data:image/png;base64,iVBORw0KGgo=';

/** Every text position accepts typing, and the tables need no more repair. */
function typeEverywhere(doc: PMNode) {
  doc.check();
  expect(fixTables(EditorState.create({ doc }))).toBeUndefined();
  doc.descendants((node, pos) => {
    if (node.isTextblock && node.type.spec.code !== true) {
      const state = EditorState.create({ doc });
      const next = state.apply(state.tr.insertText('x', pos + 1));
      next.doc.check();
    }
    return true;
  });
}

interface Row {
  name: string;
  blocks: Block[];
  /** The blocks written back, compacted; the input itself when left out. */
  back?: Block[];
  extra?: Partial<Document>;
  tree?: (doc: PMNode) => void;
}

const ROWS: Row[] = [
  { name: 'an empty block is a page break', blocks: [{}], back: [{ startNumber: 1 }], tree: (d) => expect(d.firstChild!.type.name).toBe('page_break') },
  {
    name: 'a plain page break as the host writes it',
    blocks: [{ restart: false }],
    back: [{ startNumber: 1 }],
    tree: (d) => expect(d.firstChild!.attrs).toEqual({ restart: false, startNumber: 1 }),
  },
  {
    name: 'a restarting page break',
    blocks: [{ restart: true, startNumber: 3 }],
    tree: (d) => expect(d.firstChild!.attrs).toEqual({ restart: true, startNumber: 3 }),
  },
  {
    name: 'a picture 200 px wide without caption',
    blocks: [{ src: PIC, width: 200 }],
    back: [{ src: PIC, width: 200, height: 0 }],
    tree: (d) => expect(d.firstChild!.attrs).toMatchObject({ src: PIC, width: 200, float: '', wrapMode: '' }),
  },
  {
    name: 'a bold hyperlink keeps both marks',
    blocks: [p([{ url: 'https://example.com/', text: [run('go', { bold: true })] }])],
    tree: (d) => expect(d.firstChild!.firstChild!.marks.map((m) => m.type.name)).toEqual(['bold', 'link']),
  },
  ...[
    [5, '6.7px'],
    [8, '10.7px'],
    [10.5, '14px'],
    [11, '14.7px'],
    [12, '16px'],
    [14, '18.7px'],
    [20, '26.7px'],
    [26, '34.7px'],
    [7.5, '10px'],
  ].map(([pt, px]): Row => ({
    name: `a run of ${pt} pt shows at ${px} and saves as ${pt}`,
    blocks: [p([run('sized', { fontSize: pt })])],
    tree: (d) => expect(d.firstChild!.firstChild!.marks[0].attrs.size).toBe(px),
  })),
  {
    name: 'a font size that is not a number gives no mark; a legacy size is kept as given',
    blocks: [p([run('a', { fontSize: 'big' }), run('b', { size: '15px' })])],
    back: [p([run('a'), run('b', { fontSize: 11.5 })])],
  },
  {
    name: 'table widths [1, 1, 2] load as 163, 163, 325 px',
    blocks: [{ rows: [[p([run('a')]), p([run('b')]), p([run('c')])].map((b) => ({ blocks: [b] }))], width: [1, 1, 2] }],
    back: [{ rows: [['a', 'b', 'c'].map((t) => ({ blocks: [p([run(t)])], colSpan: 1, rowSpan: 1 }))], width: [163, 163, 325] }],
    tree: (d) => {
      const widths: unknown[] = [];
      d.firstChild!.firstChild!.forEach((c) => widths.push(c.attrs.colwidth));
      expect(widths).toEqual([[163], [163], [325]]);
    },
  },
  {
    name: 'a cell without blocks or inlines holds one empty paragraph',
    blocks: [{ rows: [[{}]] }],
    back: [{ rows: [[{ blocks: [{ inline: [] }], colSpan: 1, rowSpan: 1 }]] }],
    tree: (d) => expect(d.firstChild!.firstChild!.firstChild!.firstChild!.type.name).toBe('paragraph'),
  },
  {
    name: 'a cell of inlines, a row height, the table border and kept keys',
    blocks: [{ rows: [[{ inline: [run('x')], formula: '=A1+1', vAlign: 'middle' }]], rowHeights: [20.4], border: 1.5, style: 'Sheet1', align: 'right' }],
    back: [{ rows: [[{ blocks: [p([run('x')])], colSpan: 1, rowSpan: 1, vAlign: 'middle', borderW: 1.5, formula: '=A1+1' }]], rowHeights: [20], align: 'right', style: 'Sheet1', border: 1.5 }],
  },
  {
    name: 'a rowspan skips its slots when finding the columns below',
    blocks: [
      {
        rows: [
          [{ rowSpan: 2, inline: [run('tall')] }, { inline: [run('b')] }, { inline: [run('c')] }],
          [{ inline: [run('e')] }, { inline: [run('f')] }],
        ],
        width: [100, 200, 300],
      },
    ],
    tree: (d) => {
      const row2: unknown[] = [];
      d.firstChild!.child(1).forEach((c) => row2.push(c.attrs.colwidth));
      expect(row2).toEqual([[217], [325]]);
    },
    back: [
      {
        rows: [
          [{ blocks: [p([run('tall')])], colSpan: 1, rowSpan: 2 }, { blocks: [p([run('b')])], colSpan: 1, rowSpan: 1 }, { blocks: [p([run('c')])], colSpan: 1, rowSpan: 1 }],
          [{ blocks: [p([run('e')])], colSpan: 1, rowSpan: 1 }, { blocks: [p([run('f')])], colSpan: 1, rowSpan: 1 }],
        ],
        width: [108, 217, 325],
      },
    ],
  },
  {
    name: 'a comment anchor with its comment, and one naming no comment',
    blocks: [p([run('noted', { commentId: 'c1' }), run('', { commentId: 'zz' })])],
    extra: { comments: [{ id: 'c1', author: 'Ann', content: 'Why?' }] },
    back: [p([run('noted'), run('', { commentId: 'c1' }), run('', { commentId: 'zz' })])],
    tree: (d) => {
      const anchors: unknown[] = [];
      d.descendants((n) => void (n.type.name === 'comment_mark' && anchors.push(n.attrs)));
      expect(anchors).toEqual([
        { id: 'c1', author: 'Ann', text: 'Why?' },
        { id: 'zz', author: 'User', text: '' },
      ]);
    },
  },
  {
    name: 'a tracked deletion, and a run with track but no type',
    blocks: [p([{ type: 'track', track: 'delete', author: 'Bo', content: 'gone', bold: true }, { track: 'insert', content: 'plain' }])],
    back: [p([{ type: 'track', track: 'delete', author: 'Bo', content: 'gone', bold: true }, run('plain')])],
  },
  {
    name: 'a block of an unknown type, and a raw block',
    blocks: [{ type: 'chart', inline: [run('x')] }, { kind: 'slide', data: {} }],
    back: [p([run('[unsupported block]')]), p([])],
  },
  {
    name: 'a line break in loaded text is a hard break and goes back as its own run',
    blocks: [p([run('one\ntwo', { bold: true })])],
    back: [p([run('one', { bold: true }), run('\n', { bold: true }), run('two', { bold: true })])],
    tree: (d) => expect(d.firstChild!.child(1).type.name).toBe('hard_break'),
  },
  ...WRAP_MODES.filter((m) => m !== 'inline').map(
    (mode): Row => ({
      name: `a picture wrapped ${mode}`,
      blocks: [{ src: PIC, width: 40, height: 20, float: mode }],
      tree: (d) => expect(d.firstChild!.attrs).toMatchObject(wrapAttrs(mode)),
    }),
  ),
  {
    name: 'a picture with caption and alignment keeps both',
    blocks: [{ src: PIC, width: 40, height: 20, caption: [run('Figure 1')], align: 'right', alt: 'chart' }],
  },
  { name: 'a formula of 20 pt', blocks: [{ formula: 'x^2', fontSize: 20 }], tree: (d) => expect(d.firstChild!.attrs.fontSize).toBe('26.7') },
  { name: 'an inline formula', blocks: [{ formula: 'y', inline: true }] },
  {
    name: 'an ordered list starting at 3 with a style',
    blocks: [{ items: [[p([run('three')])], [p([run('four')])]], ordered: true, start: 3, style: 'lower-roman' }],
    tree: (d) => expect(d.firstChild!.attrs).toEqual({ style: 'lower-roman', start: 3 }),
  },
  {
    name: 'a 6 × 3 cm text box with its kept geometry',
    blocks: [{ type: 'textbox', w: 6, h: 3, x: 1, y: 2, radius: 5, rotation: 30, shape: 'roundRect', inline: [p([run('boxed')])] }],
    back: [{ type: 'textbox', inline: [p([run('boxed')])], bgColor: '#fef3c7', borderColor: '#f59e0b', shape: 'roundRect', width: 0, borderW: 1, lineStyle: 'solid', w: 6, h: 3, x: 1, y: 2, radius: 5, rotation: 30 }],
  },
  {
    name: 'a javascript: link loads as its text alone',
    blocks: [p([{ url: 'javascript:alert(1)', text: [run('click', { italic: true })] }])],
    back: [p([run('click', { italic: true })])],
  },
  { name: 'character spacing', blocks: [p([run('wide', { letterSpacing: '2px' })])], tree: (d) => expect(d.firstChild!.firstChild!.marks[0].type.name).toBe('charSpacing') },
  { name: 'a code block keeps its language', blocks: [{ code: 'print(1)\nprint(2)', language: 'python' }] },
  {
    name: 'props keys without an attribute, and a heading\u2019s line height and indent',
    blocks: [
      p([run('x')], { style: 'Normal', align: 'both', props: { indentLeft: 2, spaceAfter: 6, mirrorIndents: true, tabs: [720] } }),
      { level: 2, inline: [run('h')], props: { indentLeft: 2, lineHeight: '1.5', indent: 1, keepWithNext: true } },
    ],
    tree: (d) => {
      expect(d.child(1).attrs.indentLeft).toBe(2);
      const div = document.createElement('div');
      div.appendChild(DOMSerializer.fromSchema(schema).serializeNode(d.child(1)));
      expect(div.querySelector('h2')!.getAttribute('style')).toContain('margin-left: 2em');
    },
  },
  {
    name: 'older documents give paragraph keys at the top level',
    blocks: [p([run('x')], { spaceBefore: 12, firstLine: 2 })],
    back: [p([run('x')], { props: { firstLine: 2, spaceBefore: 12 } })],
  },
  {
    name: 'a footnote and its section',
    blocks: [p([run('see'), { type: 'footnote', num: 1, content: 'Note.' }]), { type: 'footnote_section', items: [{ num: 1, inline: [run('Note.')] }] }],
  },
  { name: 'a bookmark travels as a raw inline', blocks: [p([run('a'), { kind: 'bookmark', data: { name: 'here' } }])] },
  { name: 'an inline picture', blocks: [p([{ src: PIC, width: 24, height: 12 }])] },
  // The shapes the .docx reader gives for what a save must keep.
  {
    name: 'lists nested three deep, with an item of several blocks',
    blocks: [
      {
        items: [
          [
            p([run('one')], { style: 'ListParagraph' }),
            {
              items: [
                [p([run('one.a')]), { items: [[p([run('deep')])]], ordered: false }],
                [p([run('one.b')]), p([run('more of one.b')], { style: 'ListParagraph' })],
              ],
              ordered: true,
              start: 2,
            },
            p([run('back at one')]),
            { formula: 'x^2', inline: true },
            p([{ src: PIC, width: 24, height: 12 }], { align: 'center' }),
          ],
          [p([run('two')])],
        ],
        ordered: true,
        start: 3,
      },
    ],
    tree: (d) => {
      const outer = d.firstChild!;
      expect(outer.type.name).toBe('ordered_list');
      expect(outer.firstChild!.child(1).type.name).toBe('ordered_list');
      expect(outer.firstChild!.child(1).firstChild!.child(1).type.name).toBe('bullet_list');
    },
  },
  {
    name: 'cells of several paragraphs, a formula and a nested table',
    blocks: [
      {
        rows: [
          [
            { blocks: [p([run('Simple')]), p([run('Multiparagraph')])], colSpan: 1, rowSpan: 1 },
            { blocks: [{ formula: 'x^{2}+1', inline: true }], colSpan: 1, rowSpan: 1 },
            { blocks: [p([run('outer')]), { rows: [[{ blocks: [p([run('in')])], colSpan: 1, rowSpan: 1 }]] }], colSpan: 1, rowSpan: 1 },
          ],
        ],
      },
    ],
  },
  {
    name: 'links to an address, a mail box and a place stay links; a file link and other targets are text',
    blocks: [
      p([
        { url: 'https://example.com/a', text: [run('site')] },
        { url: 'mailto:team@example.com', text: [run('mail')] },
        { url: '#Results', text: [run('results', { bold: true })] },
        { url: 'file:///tmp/x.txt', text: [run('file')] },
        run('\tend'),
      ]),
    ],
    back: [
      p([
        { url: 'https://example.com/a', text: [run('site')] },
        { url: 'mailto:team@example.com', text: [run('mail')] },
        { url: '#Results', text: [run('results', { bold: true })] },
        run('file\tend'),
      ]),
    ],
  },
];

describe('model → editor tree → model', () => {
  it.each(ROWS.map((r) => [r.name, r] as const))('%s', (_name, row) => {
    const doc = load(row.blocks, row.extra);
    typeEverywhere(doc);
    row.tree?.(doc);
    expect(compact(save(doc).blocks)).toEqual(compact(row.back ?? row.blocks));
  });
});

describe('editor tree → model', () => {
  const para = (t: string) => ({ type: 'paragraph', content: [{ type: 'text', text: t }] });
  const cell = (attrs: Record<string, unknown>, t = 'x') => ({ type: 'table_cell', attrs, content: [para(t)] });

  it('writes a contents entry as the label, a tab and the page', () => {
    const doc = treeJson([{ type: 'paragraph', attrs: { style: 'TOC Entry' }, content: [{ type: 'tocLink', attrs: { target: 'h1', label: 'Intro', page: '3' } }, { type: 'tocLink', attrs: { label: 'Later' } }] }]);
    expect(save(doc).blocks[0].inline).toEqual([{ content: 'Intro\t3' }, { content: 'Later' }]);
  });

  it('writes every child of a block quote', () => {
    const doc = treeJson([{ type: 'blockquote', content: [{ ...para('one'), attrs: { align: 'center' } }, para('two'), { type: 'code_block', content: [{ type: 'text', text: 'x' }] }] }]);
    expect(compact(save(doc).blocks)).toEqual([
      { inline: [{ content: 'one' }], style: 'quote', align: 'center' },
      { inline: [{ content: 'two' }], style: 'quote' },
      { code: 'x' },
    ]);
  });

  it('writes a first-row cell of two columns 300 px wide as two widths of 150', () => {
    const doc = treeJson([{ type: 'table', content: [{ type: 'table_row', content: [cell({ colspan: 2, colwidth: [150, 150] })] }, { type: 'table_row', content: [cell({ colwidth: [150] }), cell({ colwidth: [150] })] }] }]);
    expect(save(doc).blocks[0].width).toEqual([150, 150]);
  });

  it('writes no widths when a first-row cell has none', () => {
    const doc = treeJson([{ type: 'table', content: [{ type: 'table_row', content: [cell({ colwidth: [150] }), cell({})] }] }]);
    expect(save(doc).blocks[0]).not.toHaveProperty('width');
  });

  it('writes a picture wrap mode chosen in the editor, and an inline choice as no float', () => {
    for (const mode of WRAP_MODES) {
      const doc = treeJson([{ type: 'image', attrs: { src: PIC, ...wrapAttrs(mode) } }]);
      expect(save(doc).blocks[0].float).toBe(mode === 'inline' ? '' : mode);
    }
  });

  it('writes a text box resized in the editor with its new size in centimetres', () => {
    const doc = treeJson([{ type: 'text_box', attrs: { width: 227, height: 113, w: 6, h: 3 }, content: [para('x')] }]);
    expect(save(doc).blocks[0]).toMatchObject({ width: 227, w: 6.006, h: 2.99 });
  });

  it('writes a horizontal rule as a paragraph with a bottom border', () => {
    expect(save(treeJson([{ type: 'horizontal_rule' }])).blocks).toEqual([{ inline: [], style: '', align: '', props: { border: 'bottom' } }]);
  });

  it('lists the comments in document order and carries the document records', () => {
    const doc = treeJson([
      { type: 'paragraph', content: [{ type: 'comment_mark', attrs: { id: 2, author: '', text: 'B' } }] },
      { type: 'paragraph', content: [{ type: 'comment_mark', attrs: { id: 'a', author: 'Ann', text: 'A' } }] },
    ]);
    const out = proseMirrorToUDM(doc, { pageNumber: { enabled: true, format: '{n}' } });
    expect(out.meta).toEqual({ title: 'Untitled' });
    expect(out.comments).toEqual([
      { id: '2', author: 'User', content: 'B' },
      { id: 'a', author: 'Ann', content: 'A' },
    ]);
    expect(out.pageNumber).toEqual({ enabled: true, format: '{n}' });
    expect(convertTopNode(doc.child(1)).comments).toEqual([{ id: 'a', author: 'Ann', content: 'A' }]);
    const current: Document = { meta: { title: 'T', author: 'A' }, blocks: [], pageSetup: { widthTwips: 11906 }, header: { text: 'H' }, warnings: [] };
    const emitted = withDocumentRecords(out, current);
    expect(emitted.meta).toBe(current.meta);
    expect(emitted.pageSetup).toBe(current.pageSetup);
    expect(emitted.header).toBe(current.header);
    expect(emitted).not.toHaveProperty('warnings');
    expect(emitted.blocks).toBe(out.blocks);
  });

  it('keeps a document without blocks editable', () => {
    const doc = udmToProseMirror({ blocks: [] });
    expect(doc.childCount).toBe(1);
    expect(doc.firstChild!.type.name).toBe('paragraph');
    expect(udmToProseMirror({ blocks: [], pageNumber: { enabled: true } }).attrs.pageNumber).toEqual({ enabled: true });
  });
});

describe('hostile models load as valid trees', () => {
  const styles = (doc: PMNode) => {
    const div = document.createElement('div');
    div.appendChild(DOMSerializer.fromSchema(schema).serializeFragment(doc.content));
    return [...div.querySelectorAll('[style]')].map((e) => e.getAttribute('style')).join('\n');
  };

  it.each([
    ['a list item starting with a table', [{ items: [[{ rows: [[{ inline: [run('t')] }]] }, p([run('after')])]], ordered: false }]],
    ['an empty list item and a list without items', [{ items: [[]], ordered: true }, { items: [], ordered: false }]],
    ['an empty text box', [{ type: 'textbox', inline: [] }]],
    ['a table without rows, and one whose rows have no cells', [{ rows: [] }, { rows: [[], [{ inline: [run('x')] }], null] }]],
    [
      'overlapping spans with widths',
      [
        {
          rows: [
            [{ rowSpan: 3, colSpan: 2, inline: [run('a')] }, { inline: [run('b')] }],
            [{ colSpan: 3, inline: [run('c')] }],
            [{}, {}, {}, {}],
          ],
          width: [100, 50, 80, 20],
        },
      ],
    ],
    ['blocks that are not objects', [42 as unknown as Block, 'text' as unknown as Block, null as unknown as Block, p([run('ok')])]],
  ])('%s', (_name, blocks) => {
    const doc = load(blocks as Block[]);
    typeEverywhere(doc);
    doc.descendants((n) => {
      if (n.type.name === 'table') expect(TableMap.get(n).problems).toBeFalsy();
      if (n.type.name === 'list_item') expect(n.firstChild!.type.name).toBe('paragraph');
      return true;
    });
    expect(save(doc).blocks.length).toBeGreaterThan(0);
  });

  it('loads a deeply nested document without overflowing', () => {
    let block: Block = p([run('deep')]);
    for (let i = 0; i < 500; i++) block = { items: [[block]], ordered: false };
    const doc = load([block]);
    typeEverywhere(doc);
  });

  it('keeps hostile style values out of every inline style but saves them back', () => {
    const bad = 'red; background:url(https://x.test/t)';
    const blocks: Block[] = [
      p([run('x', { color: bad, highlight: bad, font: `A"; background:url(https://x.test/f); "`, letterSpacing: `1px; background:url(https://x.test/l)` })], {
        props: { shading: bad, letterSpacing: bad, lineHeight: bad },
        align: 'center; background:url(https://x.test/a)',
      }),
      { type: 'textbox', bgColor: bad, borderColor: bad, inline: [p([run('y')])] },
      { rows: [[{ inline: [run('z')], borderColor: bad, borders: '1111', vAlign: bad }]] },
    ];
    const doc = load(blocks);
    typeEverywhere(doc);
    expect(styles(doc)).not.toMatch(/url\(|background:|background-image/);
    const back = save(doc).blocks;
    expect((back[0].inline as Inline[])[0]).toMatchObject({ color: bad, highlight: bad });
    expect((back[0].props as Record<string, unknown>).shading).toBe(bad);
    expect(back[1]).toMatchObject({ bgColor: bad, borderColor: bad });
  });
});
