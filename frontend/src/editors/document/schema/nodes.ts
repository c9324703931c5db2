// Node types, in schema order (the order decides which parse rule wins where
// priorities are equal). Each node renders the DOM the page shows where it has
// no node view of its own, which is also what is copied and printed; its parse
// rules read that DOM back into the same node, and read HTML from elsewhere by
// its style.
import type { AttributeSpec, NodeSpec, TagParseRule } from 'prosemirror-model';
import { pxValue, safeKeyword, safeNumber, styleOf } from '../cssValues';
import { readData, writeData, type AttrValues } from './dataAttrs';
import { paragraphAttrsFromStyle, paragraphDomStyle } from './paragraphDom';
import { cellDomStyle, tableDomStyle } from './tableDom';
import { textBoxAttrsFromStyle, textBoxDomStyle } from './textBoxDom';
import { BLOCK_ID_ATTR } from './renamed';

/** The plain-text form of a formula: "⟨formula:" + LaTeX + "⟩". */
export const FORMULA_OPEN = '⟨formula:';
export const FORMULA_CLOSE = '⟩';
export const formulaMarker = (latex: string) => FORMULA_OPEN + latex + FORMULA_CLOSE;

/** The LaTeX of a marker text (its two ends removed where present). */
export function latexOfMarker(text: string): string {
  let t = text.trim();
  if (t.startsWith(FORMULA_OPEN)) t = t.slice(FORMULA_OPEN.length);
  if (t.endsWith(FORMULA_CLOSE)) t = t.slice(0, -FORMULA_CLOSE.length);
  return t;
}

const attrSpecs = (defaults: AttrValues, validate: Record<string, AttributeSpec['validate']> = {}) => {
  const out: Record<string, AttributeSpec> = {};
  for (const [k, v] of Object.entries(defaults)) out[k] = validate[k] ? { default: v, validate: validate[k] } : { default: v };
  return out;
};

const validateColwidth = (value: unknown) => {
  if (value === null) return;
  if (!Array.isArray(value) || value.some((w) => typeof w !== 'number')) {
    throw new RangeError('colwidth must be null or an array of numbers');
  }
};

const isPlainObject = (value: unknown) => {
  if (value !== null && (typeof value !== 'object' || Array.isArray(value))) throw new RangeError('expected an object or null');
};

/** `props` keys the node has no attribute for: kept as loaded, written back unchanged. */
const EXTRA_PROPS = { extraProps: null as Record<string, unknown> | null };

// The paragraph-format attributes that paragraphs and headings share.
const SHARED_FORMAT: AttrValues = {
  indentLeft: 0,
  indentRight: 0,
  firstLine: 0,
  hanging: 0,
  spaceBefore: 0,
  spaceAfter: 0,
  lineSpacingKind: '',
  lineSpacingValue: 0,
  keepLines: false,
  keepWithNext: false,
  pageBreakBefore: false,
  outlineLevel: 0,
  border: '',
  shading: '',
  letterSpacing: '',
  rtl: false,
};

export const PARAGRAPH_DEFAULTS: AttrValues = {
  align: '',
  lineHeight: '',
  indent: 0,
  ...SHARED_FORMAT,
  columnSpan: 0,
  dropCap: false,
  style: '',
  id: '',
  ...EXTRA_PROPS,
};

export const HEADING_DEFAULTS: AttrValues = {
  level: 1,
  id: '',
  align: '',
  ...SHARED_FORMAT,
  style: '',
  ...EXTRA_PROPS,
};

// The block `id` is not read back from pasted HTML: a pasted copy must not take
// the jump target of its original.
const PARA_DATA = Object.keys(PARAGRAPH_DEFAULTS).filter((k) => !['id', 'style', 'outlineLevel', 'dropCap'].includes(k));
const HEADING_DATA = Object.keys(HEADING_DEFAULTS).filter((k) => !['id', 'style', 'outlineLevel'].includes(k));
const PARA_MARKERS = ['data-style', BLOCK_ID_ATTR, 'data-outline', 'data-dropcap'];

/** Whether an element carries the data attributes that the schema's own renderer writes. */
const hasOwnData = (dom: HTMLElement, names: readonly string[]) => {
  const own = new Set([...PARA_MARKERS, ...names.map((n) => `data-${n.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`)]);
  return dom.getAttributeNames().some((n) => own.has(n));
};

function blockDomAttrs(a: AttrValues, style: string): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  if (style) out.style = style;
  if (a.style) out['data-style'] = String(a.style);
  if (a.id) out[BLOCK_ID_ATTR] = String(a.id);
  const classes: string[] = [];
  if (a.pageBreakBefore) classes.push('pm-break-before');
  if (a.outlineLevel) out['data-outline'] = String(a.outlineLevel);
  if (a.dropCap) {
    out['data-dropcap'] = '1';
    classes.push('pm-dropcap');
  }
  if (classes.length) out.class = classes.join(' ');
  return out;
}

function readBlockMarkers(dom: HTMLElement): AttrValues {
  const out: AttrValues = {};
  const style = dom.getAttribute('data-style');
  if (style) out.style = style;
  const outline = Number(dom.getAttribute('data-outline'));
  if (Number.isInteger(outline) && outline > 0) out.outlineLevel = outline;
  if (dom.getAttribute('data-dropcap') === '1') out.dropCap = true;
  if (dom.classList.contains('pm-break-before')) out.pageBreakBefore = true;
  return out;
}

const CELL_DEFAULTS: AttrValues = {
  colspan: 1,
  rowspan: 1,
  colwidth: null,
  align: '',
  vAlign: '',
  isHeader: false,
  borderW: 0,
  borders: '',
  borderColor: '',
  formula: '',
};
const CELL_DATA = ['align', 'borderW', 'borders', 'borderColor', 'formula'];

function cellAttrsFromDom(dom: HTMLElement): AttrValues {
  const span = (name: string) => {
    const n = Number(dom.getAttribute(name));
    return Number.isInteger(n) && n > 0 ? n : 1;
  };
  const colspan = span('colspan');
  const base: AttrValues = { colspan, rowspan: span('rowspan'), isHeader: dom.tagName === 'TH' };
  const listed = dom.getAttribute('data-colwidth');
  const widths = listed ? listed.split(',').map((w) => Number(w)) : null;
  const st = styleOf(dom);
  if (widths && widths.length === colspan && widths.every((w) => Number.isFinite(w))) base.colwidth = widths;
  else {
    const w = Math.round(pxValue(st.width) ?? 0);
    base.colwidth = w > 0 ? Array.from({ length: colspan }, (_, i) => Math.round(((i + 1) * w) / colspan) - Math.round((i * w) / colspan)) : null;
  }
  // The schema's own cells say their vertical alignment exactly; their style always says one.
  if (dom.hasAttribute('data-v-align')) {
    return { ...base, vAlign: dom.getAttribute('data-v-align') ?? '', ...readData(dom, CELL_DEFAULTS, CELL_DATA) };
  }
  if (st['text-align']) base.align = st['text-align'];
  if (st['vertical-align'] && st['vertical-align'] !== 'baseline') base.vAlign = st['vertical-align'];
  const bw = /^(\d+(?:\.\d+)?)pt$/i.exec(st['border-top-width'] ?? '');
  if (bw) base.borderW = Number(bw[1]);
  const sides = ['top', 'right', 'bottom', 'left'];
  if (sides.some((s) => st[`border-${s}`] !== undefined)) {
    base.borders = sides.map((s) => (st[`border-${s}`] && !/none|hidden/i.test(st[`border-${s}`]) ? '1' : '0')).join('');
  }
  return base;
}

const IMAGE_DEFAULTS: AttrValues = {
  src: '',
  alt: '',
  title: '',
  width: 0,
  height: 0,
  float: '',
  wrap: true,
  wrapMode: '',
  align: '',
  caption: null,
};

const TEXT_BOX_DEFAULTS: AttrValues = {
  bgColor: '#fef3c7',
  borderColor: '#f59e0b',
  shape: 'rect',
  width: 0,
  float: '',
  borderW: 1,
  lineStyle: 'solid',
  vAlign: '',
  textDirection: '',
  // The editor's height in px (0 = as the content needs), set by a resize.
  height: 0,
  // Model geometry in centimetres, kept as loaded.
  w: 0,
  h: 0,
  x: 0,
  y: 0,
  radius: 0,
  rotation: 0,
};
const TEXT_BOX_DATA = Object.keys(TEXT_BOX_DEFAULTS).filter((k) => k !== 'shape');

const priority = 60;
const rule = (r: TagParseRule): TagParseRule => r;
const el = (dom: unknown) => dom as HTMLElement;

export const nodes: Record<string, NodeSpec> = {
  doc: {
    content: 'block+',
    attrs: { pageNumber: { default: null } },
  },

  paragraph: {
    group: 'block',
    content: 'inline*',
    attrs: attrSpecs(PARAGRAPH_DEFAULTS, { extraProps: isPlainObject }),
    parseDOM: [
      rule({
        tag: 'p',
        getAttrs: (dom) => {
          const e = el(dom);
          if (hasOwnData(e, PARA_DATA)) return { ...readBlockMarkers(e), ...readData(e, PARAGRAPH_DEFAULTS, PARA_DATA) };
          return { ...paragraphAttrsFromStyle(e), columnSpan: 0, dropCap: false };
        },
      }),
    ],
    toDOM: (node) => ['p', { ...blockDomAttrs(node.attrs, paragraphDomStyle(node.attrs)), ...writeData(node.attrs, PARAGRAPH_DEFAULTS, PARA_DATA) }, 0],
  },

  heading: {
    group: 'block',
    content: 'inline*',
    defining: true,
    attrs: attrSpecs(HEADING_DEFAULTS, { level: 'number', extraProps: isPlainObject }),
    parseDOM: [1, 2, 3, 4, 5, 6].map((level) =>
      rule({
        tag: `h${level}`,
        getAttrs: (dom) => {
          const e = el(dom);
          // HTML from elsewhere gives the level alone.
          if (!hasOwnData(e, HEADING_DATA)) return { level };
          return { level, ...readBlockMarkers(e), ...readData(e, HEADING_DEFAULTS, HEADING_DATA) };
        },
      }),
    ),
    toDOM: (node) => {
      const level = Number(node.attrs.level);
      const tagLevel = Number.isFinite(level) ? Math.min(6, Math.max(1, Math.round(level))) : 1;
      const { class: cls, style, 'data-style': ds, 'data-outline': outline } = blockDomAttrs(node.attrs, paragraphDomStyle(node.attrs, true));
      const attrs: Record<string, string | null> = {
        style: style ?? null,
        'data-style': ds ?? null,
        'data-outline': outline ?? null,
        class: cls?.includes('pm-break-before') ? 'pm-break-before' : null,
        ...writeData(node.attrs, HEADING_DEFAULTS, HEADING_DATA),
      };
      return [`h${tagLevel}`, attrs, 0];
    },
  },

  table: {
    group: 'block',
    content: 'table_row+',
    tableRole: 'table',
    isolating: true,
    attrs: attrSpecs({ align: '', style: '', border: 0 }),
    parseDOM: [
      rule({
        tag: 'table',
        getAttrs: (dom) => {
          const e = el(dom);
          const st = styleOf(e);
          const align = e.getAttribute('data-align') ?? (st['margin-left'] === 'auto' && st['margin-right'] === 'auto' ? 'center' : '');
          return { align, ...readData(e, { style: '', border: 0 }, ['style', 'border']) };
        },
      }),
    ],
    toDOM: (node) => [
      'table',
      {
        class: 'pm-table',
        style: tableDomStyle(node),
        'data-align': node.attrs.align || 'left',
        ...writeData(node.attrs, { style: '', border: 0 }, ['style', 'border']),
      },
      ['tbody', 0],
    ],
  },

  table_row: {
    content: 'table_cell+',
    tableRole: 'row',
    attrs: { height: { default: 0 } },
    parseDOM: [rule({ tag: 'tr', getAttrs: (dom) => ({ height: Math.round(pxValue(styleOf(el(dom)).height) ?? 0) }) })],
    toDOM: (node) => ['tr', node.attrs.height > 0 ? { style: `height: ${Math.round(node.attrs.height)}px` } : {}, 0],
  },

  table_cell: {
    content: 'block+',
    tableRole: 'cell',
    isolating: true,
    attrs: attrSpecs(CELL_DEFAULTS, { colwidth: validateColwidth, colspan: 'number', rowspan: 'number' }),
    parseDOM: [rule({ tag: 'td', getAttrs: (dom) => cellAttrsFromDom(el(dom)) }), rule({ tag: 'th', getAttrs: (dom) => cellAttrsFromDom(el(dom)) })],
    toDOM: (node) => {
      const a = node.attrs;
      const attrs: Record<string, string | null> = {
        style: cellDomStyle(node),
        colspan: a.colspan > 1 ? String(a.colspan) : null,
        rowspan: a.rowspan > 1 ? String(a.rowspan) : null,
        'data-colwidth': Array.isArray(a.colwidth) ? a.colwidth.join(',') : null,
        'data-v-align': String(a.vAlign ?? ''),
        ...writeData(a, CELL_DEFAULTS, CELL_DATA),
      };
      return [a.isHeader ? 'th' : 'td', attrs, 0];
    },
  },

  bullet_list: {
    group: 'block',
    content: 'list_item+',
    parseDOM: [{ tag: 'ul' }],
    toDOM: () => ['ul', 0],
  },

  ordered_list: {
    group: 'block',
    content: 'list_item+',
    attrs: { style: { default: '' }, start: { default: 1 } },
    parseDOM: [
      rule({
        tag: 'ol',
        getAttrs: (dom) => {
          const e = el(dom);
          const st = styleOf(e);
          const startAttr = Number(e.getAttribute('data-start') ?? e.getAttribute('start') ?? 1);
          let start = Number.isFinite(startAttr) ? startAttr : 1;
          let style = st['list-style-type'] ?? '';
          if (e.classList.contains('ref-list')) style = 'references';
          else if (e.classList.contains('cn-list')) {
            style = 'cjk-ideographic';
            const reset = /^cn\s+(-?\d+)$/.exec(st['counter-reset'] ?? '');
            if (reset) start = Number(reset[1]) + 1;
          }
          return { style, start };
        },
      }),
    ],
    toDOM: (node) => {
      const { style, start } = node.attrs;
      if (style === 'references') return ['ol', { class: 'ref-list', 'data-start': start !== 1 ? String(start) : null }, 0];
      if (style === 'cjk-ideographic') return ['ol', { class: 'cn-list', style: `counter-reset: cn ${Number(start) - 1}` }, 0];
      const type = style ? safeKeyword(style) : null;
      return ['ol', { start: start !== 1 ? String(start) : null, style: type ? `list-style-type: ${type}` : null }, 0];
    },
  },

  list_item: {
    content: 'paragraph block*',
    defining: true,
    parseDOM: [{ tag: 'li' }],
    toDOM: () => ['li', 0],
  },

  blockquote: {
    group: 'block',
    content: 'block+',
    defining: true,
    parseDOM: [{ tag: 'blockquote' }],
    toDOM: () => ['blockquote', 0],
  },

  code_block: {
    group: 'block',
    content: 'text*',
    marks: '',
    code: true,
    defining: true,
    attrs: { language: { default: '' } },
    parseDOM: [
      rule({
        tag: 'pre',
        preserveWhitespace: 'full',
        getAttrs: (dom) => ({ language: el(dom).getAttribute('data-language') ?? '' }),
      }),
    ],
    toDOM: (node) => ['pre', node.attrs.language ? { 'data-language': node.attrs.language } : {}, ['code', 0]],
  },

  horizontal_rule: {
    group: 'block',
    parseDOM: [{ tag: 'hr' }],
    toDOM: () => ['hr', { style: 'border: none; border-top: 2px solid #e2e8f0; margin: 16px 0' }],
  },

  page_break: {
    group: 'block',
    atom: true,
    attrs: { restart: { default: false }, startNumber: { default: 1 } },
    parseDOM: [
      rule({
        tag: 'div[data-page-break]',
        priority,
        getAttrs: (dom) => {
          const e = el(dom);
          const start = Number(e.getAttribute('data-start'));
          return { restart: e.getAttribute('data-restart') === 'true', startNumber: Number.isFinite(start) && start !== 0 ? start : 1 };
        },
      }),
    ],
    toDOM: (node) => {
      const start = node.attrs.startNumber || 1;
      const label = node.attrs.restart ? `— 分页并重启页码 (从 ${start}) —` : '— 分页 —';
      return [
        'div',
        { class: 'page-break', 'data-page-break': 'true', 'data-restart': String(!!node.attrs.restart), 'data-start': String(start) },
        ['span', { class: 'page-break-label' }, label],
      ];
    },
  },

  math: {
    group: 'block',
    atom: true,
    isolating: true,
    attrs: { latex: { default: '' }, inline: { default: false }, fontSize: { default: '' } },
    parseDOM: [
      ...(['div', 'span'] as const).map((tag) =>
        rule({
          tag: `${tag}.qm-math`,
          priority,
          getAttrs: (dom) => {
            const e = el(dom);
            return {
              latex: e.getAttribute('data-latex') ?? latexOfMarker(e.textContent ?? ''),
              inline: tag === 'span',
              fontSize: e.getAttribute('data-font-size') ?? '',
            };
          },
        }),
      ),
      rule({
        tag: 'p',
        priority,
        getAttrs: (dom) => {
          const text = (el(dom).textContent ?? '').trim();
          return text.startsWith(FORMULA_OPEN) ? { latex: latexOfMarker(text) } : false;
        },
      }),
    ],
    toDOM: (node) => {
      const { latex, inline, fontSize } = node.attrs;
      const size = safeNumber(fontSize);
      return [
        inline ? 'span' : 'div',
        {
          class: 'qm-math',
          'data-latex': latex,
          'data-font-size': fontSize || null,
          style: fontSize && size !== null ? `font-size:${size}px` : null,
        },
        formulaMarker(latex),
      ];
    },
  },

  image: {
    group: 'block',
    draggable: true,
    attrs: attrSpecs(IMAGE_DEFAULTS, { src: 'string' }),
    parseDOM: [
      rule({
        tag: 'img[src]',
        getAttrs: (dom) => {
          const e = el(dom);
          const st = styleOf(e);
          const df = e.getAttribute('data-float');
          const cssFloat = st.float === 'left' || st.float === 'right' ? st.float : '';
          return {
            src: e.getAttribute('src') ?? '',
            alt: e.getAttribute('alt') ?? '',
            title: e.getAttribute('title') ?? '',
            width: Math.trunc(pxValue(st.width) ?? 0),
            height: Math.trunc(pxValue(st.height) ?? 0),
            float: df != null ? (df === 'none' ? '' : df) : cssFloat,
            wrap: e.getAttribute('data-wrap') !== 'false',
            ...readData(e, IMAGE_DEFAULTS, ['width', 'height', 'wrapMode', 'align', 'caption']),
          };
        },
      }),
    ],
    toDOM: (node) => {
      const a = node.attrs;
      const w = safeNumber(a.width);
      const h = safeNumber(a.height);
      // A floated picture keeps its size (copied and printed, it would show at its natural size).
      const style =
        a.float === 'left' ? ['float: left', 'margin: 0 16px 8px 0'] : a.float === 'right' ? ['float: right', 'margin: 0 0 8px 16px'] : ['display: block', 'margin: 0 auto'];
      if (w) style.push(`width: ${w}px`, 'max-width: 100%');
      if (h) style.push(`height: ${h}px`);
      return [
        'img',
        {
          src: a.src,
          alt: a.alt,
          title: a.title,
          style: style.join('; '),
          'data-float': a.float || 'none',
          'data-wrap': String(!!a.wrap),
          ...writeData(a, IMAGE_DEFAULTS, [...(Number.isInteger(a.width) ? [] : ['width']), ...(Number.isInteger(a.height) ? [] : ['height']), 'wrapMode', 'align', 'caption']),
        },
      ];
    },
  },

  inlineImage: {
    group: 'inline',
    inline: true,
    atom: true,
    draggable: true,
    attrs: { src: { default: '' }, width: { default: 0 }, height: { default: 0 } },
    parseDOM: [
      rule({
        tag: 'img.qm-inline-image',
        priority,
        getAttrs: (dom) => {
          const st = styleOf(el(dom));
          return {
            src: el(dom).getAttribute('src') ?? '',
            width: Math.trunc(pxValue(st.width) ?? 0),
            height: Math.trunc(pxValue(st.height) ?? 0),
          };
        },
      }),
    ],
    toDOM: (node) => {
      const s = ['display: block', 'margin: 0 auto', 'max-width: 100%'];
      const w = safeNumber(node.attrs.width);
      const h = safeNumber(node.attrs.height);
      if (w) s.push(`width: ${w}px`);
      if (h) s.push(`height: ${h}px`);
      return ['img', { class: 'qm-inline-image', src: node.attrs.src, style: s.join('; ') }];
    },
  },

  text_box: {
    group: 'block',
    content: 'block+',
    isolating: true,
    attrs: attrSpecs(TEXT_BOX_DEFAULTS),
    parseDOM: [
      rule({
        tag: 'div.text-box',
        priority,
        getAttrs: (dom) => {
          const e = el(dom);
          // The schema's own boxes say every attribute exactly; others are read from their style.
          if (e.hasAttribute('data-shape')) return { shape: e.getAttribute('data-shape') || 'rect', ...readData(e, TEXT_BOX_DEFAULTS, TEXT_BOX_DATA) };
          return textBoxAttrsFromStyle(e);
        },
      }),
    ],
    toDOM: (node) => [
      'div',
      { class: 'text-box', 'data-shape': node.attrs.shape, style: textBoxDomStyle(node.attrs), ...writeData(node.attrs, TEXT_BOX_DEFAULTS, TEXT_BOX_DATA) },
      0,
    ],
  },

  footnote: {
    group: 'inline',
    inline: true,
    atom: true,
    attrs: { content: { default: '' }, num: { default: 1 } },
    parseDOM: [
      rule({
        tag: 'sup.footnote-ref',
        priority,
        getAttrs: (dom) => {
          const n = Number(el(dom).getAttribute('data-footnote-num'));
          return { content: el(dom).getAttribute('title') ?? '', num: Number.isFinite(n) && n !== 0 ? n : 1 };
        },
      }),
    ],
    toDOM: (node) => [
      'sup',
      {
        class: 'footnote-ref',
        title: node.attrs.content,
        'data-footnote-num': String(node.attrs.num),
        style: 'color: #4f46e5; cursor: pointer; font-size: 0.75em; line-height: 0; vertical-align: super',
      },
      String(node.attrs.num),
    ],
  },

  footnote_section: {
    group: 'block',
    content: 'footnote_item+',
    defining: true,
    parseDOM: [{ tag: 'div.footnote-section', priority }],
    toDOM: () => [
      'div',
      { class: 'footnote-section', style: 'border-top: 1px solid #ccc; margin-top: 32px; padding-top: 8px; font-size: 0.8em; color: #666' },
      0,
    ],
  },

  footnote_item: {
    content: 'inline*',
    attrs: { num: { default: 1 } },
    parseDOM: [
      rule({
        tag: 'div.footnote-item',
        priority,
        contentElement: (dom) => (dom as HTMLElement).querySelector('.footnote-body') ?? dom,
        getAttrs: (dom) => {
          const e = el(dom);
          const n = Number(e.getAttribute('data-num') ?? /^(\d+)/.exec(e.querySelector('.footnote-num')?.textContent ?? '')?.[1]);
          return { num: Number.isFinite(n) && n !== 0 ? n : 1 };
        },
      }),
    ],
    toDOM: (node) => [
      'div',
      { class: 'footnote-item', style: 'margin: 2px 0', 'data-num': String(node.attrs.num) },
      ['sup', { class: 'footnote-num', contenteditable: 'false', style: 'color: #4f46e5; margin-right: 4px' }, `${node.attrs.num}.`],
      ['span', { class: 'footnote-body' }, 0],
    ],
  },

  tocLink: {
    group: 'inline',
    inline: true,
    atom: true,
    attrs: { target: { default: '' }, label: { default: '' }, page: { default: '' }, level: { default: 1 } },
    parseDOM: [
      rule({
        tag: 'span.qm-toc-link',
        priority,
        getAttrs: (dom) => {
          const e = el(dom);
          const level = Number(e.getAttribute('data-level'));
          return {
            target: e.getAttribute('data-target') ?? '',
            label: e.querySelector('.qm-toc-text')?.textContent ?? e.textContent ?? '',
            page: e.querySelector('.qm-toc-page')?.textContent ?? '',
            level: e.hasAttribute('data-level') && Number.isFinite(level) ? level : 1,
          };
        },
      }),
    ],
    toDOM: (node) => [
      'span',
      { class: 'qm-toc-link', 'data-target': node.attrs.target, 'data-level': String(node.attrs.level) },
      ['span', { class: 'qm-toc-text' }, String(node.attrs.label)],
      ['span', { class: 'qm-toc-leader' }],
      ['span', { class: 'qm-toc-page' }, String(node.attrs.page)],
    ],
  },

  bookmark: {
    group: 'inline',
    inline: true,
    atom: true,
    attrs: { name: { default: '' } },
    parseDOM: [rule({ tag: 'a.bookmark', priority, getAttrs: (dom) => ({ name: el(dom).getAttribute('name') ?? '' }) })],
    toDOM: (node) => ['a', { class: 'bookmark', name: node.attrs.name, style: 'color: #94a3b8' }, '⚓'],
  },

  comment_mark: {
    group: 'inline',
    inline: true,
    atom: true,
    attrs: { id: { default: '' }, author: { default: '' }, text: { default: '' } },
    parseDOM: [
      rule({
        tag: 'span.comment-mark',
        priority,
        getAttrs: (dom) => {
          const e = el(dom);
          return {
            id: e.getAttribute('data-comment-id') ?? '',
            author: e.getAttribute('data-author') ?? '',
            text: e.getAttribute('data-text') ?? '',
          };
        },
      }),
    ],
    toDOM: (node) => {
      const { id, author, text } = node.attrs;
      return [
        'span',
        {
          class: 'comment-mark',
          'data-comment-id': id,
          'data-author': author,
          'data-text': text,
          title: (author ? `${author}: ` : '') + String(text).slice(0, 60),
          style:
            'background: #fef3c7; border-bottom: 1px dashed #f59e0b; cursor: pointer; display: inline-block; width: 0.72em; height: 0.72em; border-radius: 50%; margin: 0 2px; vertical-align: super; font-size: 0.7em',
        },
      ];
    },
  },

  hard_break: {
    group: 'inline',
    inline: true,
    selectable: false,
    parseDOM: [{ tag: 'br' }],
    toDOM: () => ['br'],
  },

  text: { group: 'inline' },
};

