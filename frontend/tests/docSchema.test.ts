import { describe, expect, it } from 'vitest';
import { DOMParser, DOMSerializer, type Node as PMNode } from 'prosemirror-model';
import {
  cellDomStyle,
  formulaMarker,
  paragraphDomStyle,
  PARAGRAPH_DEFAULTS,
  schema,
  TEXT_BOX_SHAPES,
} from '../src/editors/document/schema';

const serializer = DOMSerializer.fromSchema(schema);
const parser = DOMParser.fromSchema(schema);

const json = (type: string, attrs?: Record<string, unknown>, content?: unknown[], extra: Record<string, unknown> = {}) => ({
  type,
  ...(attrs ? { attrs } : {}),
  ...(content ? { content } : {}),
  ...extra,
});
const text = (t: string, marks?: unknown[]) => ({ type: 'text', text: t, ...(marks ? { marks } : {}) });
const para = (content: unknown[] = [], attrs?: Record<string, unknown>) => json('paragraph', attrs, content);
const cell = (attrs: Record<string, unknown>, t = 'x') => json('table_cell', attrs, [para([text(t)])]);

function toHtml(content: PMNode): HTMLDivElement {
  const div = document.createElement('div');
  div.appendChild(serializer.serializeFragment(content.content));
  return div;
}

// What the editor's own copy and paste do: render, then read back with white space kept.
function roundTrip(doc: PMNode): PMNode {
  return parser.parse(toHtml(doc), { preserveWhitespace: true });
}

const parseHtml = (html: string) => {
  const div = document.createElement('div');
  div.innerHTML = html;
  return parser.parse(div);
};

const docOf = (...blocks: unknown[]) => schema.nodeFromJSON(json('doc', undefined, blocks));

const FULL_PARAGRAPH = {
  align: 'center',
  lineHeight: '1.5',
  indent: 2,
  indentLeft: 3,
  indentRight: 1,
  firstLine: 2,
  hanging: 1,
  spaceBefore: 6,
  spaceAfter: 12,
  lineSpacingKind: 'multiple',
  lineSpacingValue: 1.2,
  keepLines: true,
  keepWithNext: true,
  pageBreakBefore: true,
  outlineLevel: 2,
  border: 'all',
  shading: '#ffeeaa',
  columnSpan: 2,
  dropCap: true,
  letterSpacing: '0.5px',
  rtl: true,
  style: 'Quote Block',
  extraProps: { mirrorIndents: true },
};

const TEXT_BOX = {
  bgColor: '#e0f2fe',
  borderColor: '#0369a1',
  width: 240,
  height: 120,
  float: 'right',
  borderW: 2,
  lineStyle: 'dashDot',
  vAlign: 'middle',
  textDirection: 'vertical',
  w: 6,
  h: 3,
  x: 1.5,
  y: 0.5,
  radius: 4,
  rotation: 15,
};

// Every node and mark with attributes other than the defaults. A block's `id`
// is not among them: a pasted copy must not take its original's jump target.
const NODE_CASES: [string, unknown[]][] = [
  ['paragraph with every attribute', [para([text('All set')], FULL_PARAGRAPH)]],
  ['paragraph with the red rule and line height only', [para([text('Rule')], { border: 'redBottom', lineHeight: '28pt' })]],
  ['heading', [json('heading', { level: 3, align: 'right', indentLeft: 2, spaceAfter: 6, lineSpacingKind: 'exact', lineSpacingValue: 18, border: 'top', keepWithNext: true, outlineLevel: 3, style: 'Heading 3', extraProps: { lineHeight: '1.5', indent: 1 } }, [text('Title')])]],
  ['heading of a level without a tag', [json('heading', { level: 7 }, [text('Deep')])]],
  [
    'table with merged, sized and styled cells',
    [
      json('table', { align: 'center', style: 'Sheet1', border: 1.5 }, [
        json('table_row', { height: 40 }, [
          cell({ colspan: 2, colwidth: [100, 120], isHeader: true, align: 'center', vAlign: 'middle', borderW: 1.5, borders: '1010', borderColor: '#ff0000' }, 'Head'),
          cell({ rowspan: 2, colwidth: [90], formula: '=SUM(A1:A2)', borderColor: 'cc0000' }, 'Sum'),
        ]),
        json('table_row', undefined, [cell({ colwidth: [100], vAlign: 'bottom' }, 'a'), cell({ colwidth: [120], align: 'both' }, 'b')]),
      ]),
    ],
  ],
  ['bullet and ordered lists', [json('bullet_list', undefined, [json('list_item', undefined, [para([text('dot')]), json('bullet_list', undefined, [json('list_item', undefined, [para([text('inner')])])])])]), json('ordered_list', { style: 'lower-roman', start: 3 }, [json('list_item', undefined, [para([text('iii')])])])]],
  ['reference and Chinese lists with starts', [json('ordered_list', { style: 'references', start: 4 }, [json('list_item', undefined, [para([text('ref')])])]), json('ordered_list', { style: 'cjk-ideographic', start: 2 }, [json('list_item', undefined, [para([text('二')])])])]],
  ['block quote, code and rule', [json('blockquote', undefined, [para([text('quoted')]), para([text('twice')])]), json('code_block', { language: 'python' }, [text("def f():\n    return  1")]), json('horizontal_rule')]],
  ['page breaks', [json('page_break', { restart: true, startNumber: 3 }), json('page_break')]],
  ['formulas', [json('math', { latex: '\\frac{a}{b}', inline: false, fontSize: '20' }), json('math', { latex: 'x^2', inline: true })]],
  ['floated and inline pictures', [json('image', { src: 'data:image/png;base64,AAAA', alt: 'chart', title: 'Figure 1', width: 200.5, height: 100, float: 'left', wrap: false, wrapMode: 'behind', align: 'right', caption: [{ content: 'cap' }] }), json('image', { src: 'https://example.com/p.png', width: 80, wrapMode: 'inline' }), para([json('inlineImage', { src: 'data:image/gif;base64,R0lG', width: 24, height: 12 })])]],
  ['text box with every attribute', [json('text_box', { ...TEXT_BOX, shape: 'star5' }, [para([text('boxed')])])]],
  ...Object.keys(TEXT_BOX_SHAPES).map((shape): [string, unknown[]] => [`text box shape ${shape}`, [json('text_box', { shape }, [para([text(shape)])])]]),
  ['footnote and its section', [para([text('see'), json('footnote', { num: 3, content: 'The note.' })]), json('footnote_section', undefined, [json('footnote_item', { num: 3 }, [text('The note.')])])]],
  ['contents link, bookmark, comment anchor and line break', [para([json('tocLink', { target: 'h-2', label: 'Intro', page: '3', level: 2 }), json('bookmark', { name: 'here' }), text('a'), json('comment_mark', { id: 'c1', author: 'Ann', text: 'Check this' }), json('hard_break'), text('b')], { style: 'TOC Entry' })]],
  [
    'marks',
    [
      para([
        text('b', [{ type: 'bold' }]),
        text('i', [{ type: 'italic' }, { type: 'underline' }, { type: 'strikethrough' }]),
        text('c', [{ type: 'code' }]),
        text('sup', [{ type: 'superscript' }]),
        text('sub', [{ type: 'subscript' }]),
        text('sized', [{ type: 'fontSize', attrs: { size: '14.7px' } }, { type: 'charSpacing', attrs: { value: '1px' } }]),
        text('font', [{ type: 'fontFamily', attrs: { font: 'Noto Serif CJK SC' } }, { type: 'textColor', attrs: { color: '#1F4E79' } }, { type: 'highlight', attrs: { color: '#ffff00' } }]),
        text('link', [{ type: 'link', attrs: { href: 'https://example.com/a?b=1' } }]),
        text('art', [{ type: 'wordArt', attrs: { style: 'glow' } }]),
        text('ins', [{ type: 'insert_track', attrs: { author: 'Ann' } }]),
        text('del', [{ type: 'delete_track', attrs: { author: 'Bo' } }]),
      ]),
    ],
  ],
];

describe('editor schema: render and read back', () => {
  it.each(NODE_CASES)('%s', (_name, blocks) => {
    const doc = docOf(...blocks);
    doc.check();
    const back = roundTrip(doc);
    expect(back.toJSON()).toEqual(doc.toJSON());
    expect(back.eq(doc)).toBe(true);
  });

  it('renders a formula as its marker text, inline as a span', () => {
    const div = toHtml(docOf(json('math', { latex: 'x^2', inline: true })));
    const el = div.querySelector('.qm-math')!;
    expect(el.tagName).toBe('SPAN');
    expect(el.textContent).toBe(formulaMarker('x^2'));
    expect(formulaMarker('x^2')).toBe('\u27e8formula:x^2\u27e9');
  });

  it.each([
    [{ restart: false, startNumber: 1 }, '— 分页 —', '1'],
    [{ restart: true, startNumber: 3 }, '— 分页并重启页码 (从 3) —', '3'],
    [{ restart: true, startNumber: 0 }, '— 分页并重启页码 (从 1) —', '1'],
  ])('labels the page break %j', (attrs, label, start) => {
    const el = toHtml(docOf(json('page_break', attrs))).querySelector('div.page-break')!;
    expect(el.querySelector('.page-break-label')!.textContent).toBe(label);
    expect(el.getAttribute('data-start')).toBe(start);
  });
});

describe('paragraph style', () => {
  it.each([
    [
      'every declaration, in order',
      { ...FULL_PARAGRAPH, lineSpacingKind: 'exact', lineSpacingValue: 18 },
      'text-align: center; line-height: 18pt; margin-left: 3em; margin-right: 1em; text-indent: 2em; text-indent: -1em; margin-left: 1em; margin-top: 6pt; margin-bottom: 12pt; background-color: #ffeeaa; border-top: 1px solid #ccc; border-right: 1px solid #ccc; border-bottom: 1px solid #ccc; border-left: 3px solid #4f46e5; padding: 4px; letter-spacing: 0.5px; direction: rtl; break-after: avoid; break-inside: avoid; break-before: page',
    ],
    ['line height from the toolbar when no spacing kind', { lineHeight: '1.5' }, 'line-height: 1.5'],
    ['multiple of 0 is single', { lineSpacingKind: 'multiple' }, 'line-height: 1'],
    ['indent steps of two characters', { indent: 2 }, 'margin-left: 4em'],
    ['red rule', { border: 'redBottom' }, 'border-bottom: 2px solid #d40000; padding-bottom: 2px'],
    ['left side only', { border: 'left' }, 'border-left: 3px solid #4f46e5; padding: 4px'],
    ['justified .docx values', { align: 'both' }, 'text-align: justify'],
    ['distributed', { align: 'distribute' }, 'text-align: justify'],
    ['hostile values are left out', { shading: 'red; background:url(https://x.test/a)', letterSpacing: '1px;color:red', lineHeight: 'expression(1)', align: 'left;x:y' }, ''],
  ])('%s', (_name, attrs, style) => {
    expect(paragraphDomStyle({ ...PARAGRAPH_DEFAULTS, ...attrs })).toBe(style);
  });

  it('renders a heading without line-height fallback, indent steps or borders', () => {
    expect(paragraphDomStyle({ lineHeight: '2', indent: 3, indentLeft: 2, border: 'all', align: 'center' }, true)).toBe(
      'text-align: center; margin-left: 2em',
    );
  });

  it('writes the data attributes and classes of a paragraph', () => {
    const p = toHtml(docOf(para([text('x')], { style: 'Normal', id: 'p-1', pageBreakBefore: true, outlineLevel: 2, dropCap: true }))).querySelector('p')!;
    expect(p.getAttribute('data-style')).toBe('Normal');
    expect(p.getAttribute('data-block-id')).toBe('p-1');
    expect(p.getAttribute('data-outline')).toBe('2');
    expect(p.getAttribute('data-dropcap')).toBe('1');
    expect(p.className).toBe('pm-break-before pm-dropcap');
  });
});

describe('cellDomStyle', () => {
  const style = (attrs: Record<string, unknown>) => cellDomStyle(schema.nodes.table_cell.create(attrs, schema.nodes.paragraph.create()));
  const all = (line: string) => ['top', 'right', 'bottom', 'left'].map((s) => `border-${s}: ${line}`).join('; ');

  it.each([
    ['defaults', {}, `${all('1px solid #cbd5e1')}; padding: 6px 10px; vertical-align: top`],
    [
      'sides, colour from the .docx reader and width in points',
      { borders: '1010', borderColor: 'ff0000', borderW: 1.5 },
      'border-top: 1.5pt solid #ff0000; border-right: none; border-bottom: 1.5pt solid #ff0000; border-left: none; padding: 6px 10px; vertical-align: top',
    ],
    ['a short colour with its hash', { borderColor: ' #abc ' }, `${all('1px solid #abc')}; padding: 6px 10px; vertical-align: top`],
    ['a named colour falls back', { borderColor: 'red' }, `${all('1px solid #cbd5e1')}; padding: 6px 10px; vertical-align: top`],
    ['a hostile colour falls back', { borderColor: '000; background:url(https://x.test/)' }, `${all('1px solid #cbd5e1')}; padding: 6px 10px; vertical-align: top`],
    ['borders not of four characters draw all sides', { borders: '10' }, `${all('1px solid #cbd5e1')}; padding: 6px 10px; vertical-align: top`],
    [
      'alignment and the sum of the column widths',
      { vAlign: 'middle', align: 'both', colspan: 2, colwidth: [100, 50.4] },
      `${all('1px solid #cbd5e1')}; padding: 6px 10px; vertical-align: middle; text-align: justify; width: 150px`,
    ],
    ['no width without column widths', { colwidth: [0] }, `${all('1px solid #cbd5e1')}; padding: 6px 10px; vertical-align: top`],
    ['a hostile vertical alignment gives top', { vAlign: 'top; background:url(x)' }, `${all('1px solid #cbd5e1')}; padding: 6px 10px; vertical-align: top`],
  ])('%s', (_name, attrs, expected) => {
    expect(style(attrs)).toBe(expected);
  });

  it('fixes the table width to the first row when every width is known', () => {
    const table = (w: (number[] | null)[]) =>
      toHtml(docOf(json('table', undefined, [json('table_row', undefined, w.map((colwidth) => cell({ colwidth, colspan: colwidth?.length ?? 1 })))])))
        .querySelector('table')!
        .getAttribute('style');
    expect(table([[100, 50], [80]])).toContain('table-layout: fixed; width: 230px');
    expect(table([[100], null])).not.toContain('table-layout');
  });
});

describe('parse rules', () => {
  const first = (html: string) => parseHtml(html).firstChild!;

  it('reads a paragraph of formula marker text as a formula', () => {
    const node = first('<p>⟨formula:x^2+1⟩</p>');
    expect(node.type.name).toBe('math');
    expect(node.attrs.latex).toBe('x^2+1');
  });

  it('reads a footnote reference as a footnote, not as superscript', () => {
    const p = first('<p>a<sup class="footnote-ref" title="Note" data-footnote-num="2" style="vertical-align: super">2</sup></p>');
    const fn = p.child(1);
    expect(fn.type.name).toBe('footnote');
    expect(fn.attrs).toEqual({ content: 'Note', num: 2 });
    expect(fn.marks).toEqual([]);
  });

  it.each([
    ['track-insert', 'insert_track', 'color: #10b981; text-decoration: underline'],
    ['track-delete', 'delete_track', 'color: #ef4444; text-decoration: line-through'],
  ])('reads a %s span as its tracked change only', (cls, mark, style) => {
    const t = first(`<p><span class="${cls}" data-author="Ann" style="${style}">x</span></p>`).firstChild!;
    expect(t.marks.map((m) => m.type.name)).toEqual([mark]);
    expect(t.marks[0].attrs.author).toBe('Ann');
  });

  it('reads a footnote section without the look of its element', () => {
    const section = first(
      '<div class="footnote-section" style="font-size: 0.8em; color: #666"><div class="footnote-item" style="margin: 2px 0"><sup class="footnote-num" style="color: #4f46e5">4.</sup><span class="footnote-body">The note</span></div></div>',
    );
    expect(section.type.name).toBe('footnote_section');
    const item = section.firstChild!;
    expect(item.attrs.num).toBe(4);
    expect(item.textContent).toBe('The note');
    expect(item.firstChild!.marks).toEqual([]);
  });

  it('reads an inline picture before the block picture rule, and a comment dot without its size', () => {
    const p = first('<p>x<img class="qm-inline-image" src="data:image/png;base64,AA" style="width: 20px; height: 10px"><span class="comment-mark" data-comment-id="7" data-author="Al" data-text="Hm" style="font-size: 0.7em"></span></p>');
    expect(p.child(1).type.name).toBe('inlineImage');
    expect(p.child(1).attrs).toEqual({ src: 'data:image/png;base64,AA', width: 20, height: 10 });
    expect(p.child(2).type.name).toBe('comment_mark');
    expect(p.child(2).attrs).toEqual({ id: '7', author: 'Al', text: 'Hm' });
    expect(p.child(2).marks).toEqual([]);
  });

  it('takes every style of one span from elsewhere', () => {
    const t = first('<p><span style="font-size: 18px; color: rgb(31, 78, 121); font-family: \'Liberation Serif\', serif; background-color: #ff0">x</span></p>').firstChild!;
    expect(Object.fromEntries(t.marks.map((m) => [m.type.name, m.attrs]))).toEqual({
      fontSize: { size: '18px' },
      fontFamily: { font: 'Liberation Serif' },
      textColor: { color: '#1f4e79' },
      highlight: { color: '#ff0' },
    });
  });

  it.each(['javascript:alert(1)', 'java\tscript:alert(1)', 'data:text/html,x', 'file:///etc/passwd', 'page.html', ' JAVASCRIPT:x'])(
    'pastes a %j link as its text alone',
    (href) => {
      const t = first(`<p><a href="${href}">go</a></p>`).firstChild!;
      expect(t.text).toBe('go');
      expect(t.marks).toEqual([]);
    },
  );

  it.each(['https://a.test/x', 'http://a.test', 'mailto:a@b.test', '#h-1', 'HTTPS://A.TEST'])('keeps a %j link', (href) => {
    expect(first(`<p><a href="${href}">go</a></p>`).firstChild!.marks[0].attrs.href).toBe(href);
  });

  it.each([
    ['margin-left: 64px; text-indent: -32px', { indentLeft: 2, hanging: 1, indent: 0 }],
    ['margin-left: 4em; text-indent: 2em; margin-right: 1.5em', { indentLeft: 4, indent: 2, firstLine: 2, indentRight: 1.5 }],
    ['margin-left: 1em', { indentLeft: 1, indent: 1 }],
    ['text-indent: 48px; margin-top: 6.8pt; margin-bottom: 12pt', { firstLine: 2, spaceBefore: 6, spaceAfter: 12 }],
    ['border-bottom: 2px solid #d40000', { border: 'redBottom' }],
    ['border-top: 1px solid #ccc; border-left: 3px solid blue', { border: 'top left' }],
  ])('reads a pasted paragraph style %j in characters', (style, expected) => {
    expect(first(`<p style="${style}">x</p>`).attrs).toMatchObject(expected);
  });

  it('reads a text box and a picture from elsewhere by their style', () => {
    const doc = parseHtml(
      '<div class="text-box" style="background-color: #fff; border: 2px dotted rgb(1, 2, 3); width: 200px; float: left"><p>t</p></div><img src="a.png" style="float: right; width: 120.7px; height: 60px">',
    );
    expect(doc.child(0).attrs).toMatchObject({ bgColor: '#fff', borderColor: '#010203', borderW: 2, lineStyle: 'dot', width: 200, float: 'left', shape: 'rect' });
    expect(doc.child(1).attrs).toMatchObject({ src: 'a.png', float: 'right', width: 120, height: 60, wrap: true });
  });

  it('reads a pasted heading by its level only and a table centred by its margins', () => {
    const doc = parseHtml('<h2 style="text-align: center; margin-left: 2em">T</h2><table style="margin-left: auto; margin-right: auto"><tr><td style="width: 120px; vertical-align: baseline">x</td></tr></table>');
    expect(doc.child(0).attrs).toMatchObject({ level: 2, align: '', indentLeft: 0 });
    expect(doc.child(1).attrs.align).toBe('center');
    expect(doc.child(1).firstChild!.firstChild!.attrs).toMatchObject({ colwidth: [120], vAlign: '' });
  });
});

// The inline styles of every element (data attributes may carry the raw value: they are never styles).
const styles = (div: HTMLElement) => [...div.querySelectorAll('[style]')].map((e) => e.getAttribute('style') ?? '').join('\n');

describe('hostile values', () => {
  it.each([
    ['textColor', { color: 'red; background:url(https://x.test/t)' }],
    ['highlight', { color: 'yellow;background-image:url(https://x.test/t)' }],
    ['fontFamily', { font: 'Arial"; background:url(https://x.test/t); x:"' }],
    ['charSpacing', { value: '1px; background:url(https://x.test/t)' }],
    ['fontSize', { size: '12px; background:url(https://x.test/t)' }],
  ])('%s keeps its value but writes no style from it', (mark, attrs) => {
    const doc = docOf(para([text('x', [{ type: mark, attrs }])]));
    expect(styles(toHtml(doc))).not.toMatch(/url\(|background/);
    expect(doc.firstChild!.firstChild!.marks[0].attrs).toEqual(attrs);
  });

  it('writes no hostile text-box or paragraph colour', () => {
    const doc = docOf(
      json('text_box', { bgColor: 'red; background:url(https://x.test/b)', borderColor: '#000;background:url(https://x.test/c)' }, [para([text('x')], { shading: 'url(https://x.test/d)' })]),
    );
    expect(styles(toHtml(doc))).not.toContain('url(');
    expect(toHtml(doc).querySelector('.text-box')!.getAttribute('style')).toContain('border: 1px solid');
  });
});
