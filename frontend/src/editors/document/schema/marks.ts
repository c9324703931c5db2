// Mark types, in schema order. Style values are checked before they go into
// an inline style (the mark keeps the raw value for the save); links keep only
// safe targets.
import type { MarkSpec, TagParseRule } from 'prosemirror-model';
import { colorToHex, safeColor, safeFontName, safeHref, safeLength, styleOf } from '../cssValues';

/** Spans the schema renders for its own nodes and tracked changes: the generic style rules leave them alone. */
const OWN_SPANS = ['track-insert', 'track-delete', 'comment-mark', 'footnote-ref', 'qm-math', 'qm-toc-link', 'word-art'];

export const isOwnSpan = (dom: HTMLElement) => OWN_SPANS.some((c) => dom.classList.contains(c));

/**
 * A rule for a `span` carrying one style property; it lets the other span rules
 * run too. The schema's own spans also carry the mark's value as written in
 * `exact` (the engine rewrites the style: "#1F4E79" reads back as an rgb()).
 */
function styledSpan(
  prop: string,
  attrs: (value: string) => Record<string, unknown> | null | false,
  exact?: { data: string; attr: string },
): TagParseRule {
  return {
    tag: 'span',
    consuming: false,
    getAttrs: (dom) => {
      const el = dom as HTMLElement;
      if (isOwnSpan(el)) return false;
      const own = exact ? el.getAttribute(exact.data) : null;
      if (own !== null && exact) return { [exact.attr]: own };
      const v = styleOf(el)[prop];
      return v ? attrs(v) : false;
    },
  };
}

export const WORD_ART_STYLES: Record<string, string> = {
  shadow: 'text-shadow: 2px 2px 4px rgba(0,0,0,0.4)',
  gradient:
    'background: linear-gradient(135deg, #667eea 0%, #764ba2 100%); -webkit-background-clip: text; -webkit-text-fill-color: transparent; background-clip: text',
  glow: 'text-shadow: 0 0 10px rgba(79,70,229,0.6), 0 0 20px rgba(79,70,229,0.4)',
  outline: '-webkit-text-stroke: 2px #4f46e5; -webkit-text-fill-color: transparent',
  '3d': 'text-shadow: 1px 1px 0 #ccc, 2px 2px 0 #bbb, 3px 3px 0 #aaa, 4px 4px 6px rgba(0,0,0,0.3)',
};

const styleSpan = (style: string | null, extra: Record<string, string> = {}) =>
  ['span', style ? { ...extra, style } : extra, 0] as const;

const DATA = {
  size: { data: 'data-font-size', attr: 'size' },
  spacing: { data: 'data-letter-spacing', attr: 'value' },
  font: { data: 'data-font', attr: 'font' },
  color: { data: 'data-color', attr: 'color' },
  highlight: { data: 'data-highlight', attr: 'color' },
};

/** A tracked change: its class, its look and the author. */
function trackMark(cls: string, style: string): MarkSpec {
  return {
    attrs: { author: { default: '', validate: 'string' } },
    parseDOM: [
      {
        tag: `span.${cls}`,
        priority: 60,
        getAttrs: (dom) => ({ author: (dom as HTMLElement).getAttribute('data-author') ?? '' }),
      },
    ],
    toDOM: (m) => ['span', { class: cls, 'data-author': m.attrs.author || null, style }, 0],
  };
}

export const marks: Record<string, MarkSpec> = {
  bold: { parseDOM: [{ tag: 'strong' }, { tag: 'b' }], toDOM: () => ['strong', 0] },
  italic: { parseDOM: [{ tag: 'em' }, { tag: 'i' }], toDOM: () => ['em', 0] },
  underline: { parseDOM: [{ tag: 'u' }], toDOM: () => ['u', 0] },
  strikethrough: {
    parseDOM: [{ tag: 's' }, { tag: 'strike' }, styledSpan('text-decoration', (v) => (v.includes('line-through') ? null : false))],
    toDOM: () => ['s', 0],
  },
  code: { parseDOM: [{ tag: 'code' }], toDOM: () => ['code', 0] },
  superscript: {
    parseDOM: [{ tag: 'sup' }, styledSpan('vertical-align', (v) => (v === 'super' ? null : false))],
    toDOM: () => ['sup', 0],
  },
  subscript: {
    parseDOM: [{ tag: 'sub' }, styledSpan('vertical-align', (v) => (v === 'sub' ? null : false))],
    toDOM: () => ['sub', 0],
  },
  fontSize: {
    attrs: { size: { validate: 'string' } },
    parseDOM: [styledSpan('font-size', (v) => ({ size: v }), DATA.size)],
    toDOM: (m) => {
      const v = safeLength(m.attrs.size);
      return styleSpan(v ? `font-size: ${v}` : null, { [DATA.size.data]: m.attrs.size });
    },
  },
  charSpacing: {
    attrs: { value: { validate: 'string' } },
    parseDOM: [styledSpan('letter-spacing', (v) => ({ value: v }), DATA.spacing)],
    toDOM: (m) => {
      const v = safeLength(m.attrs.value);
      return styleSpan(v ? `letter-spacing: ${v}` : null, { [DATA.spacing.data]: m.attrs.value });
    },
  },
  fontFamily: {
    attrs: { font: { validate: 'string' } },
    parseDOM: [
      styledSpan('font-family', (v) => {
        const first = v.split(',')[0].replace(/["']/g, '').trim();
        return first ? { font: first } : false;
      }, DATA.font),
    ],
    toDOM: (m) => {
      const f = safeFontName(m.attrs.font);
      return styleSpan(f ? `font-family: "${f}", SimSun, "Microsoft YaHei", sans-serif` : null, { [DATA.font.data]: m.attrs.font });
    },
  },
  textColor: {
    attrs: { color: { validate: 'string' } },
    parseDOM: [styledSpan('color', (v) => ({ color: colorToHex(v) }), DATA.color)],
    toDOM: (m) => {
      const c = safeColor(m.attrs.color);
      return styleSpan(c ? `color: ${c}` : null, { [DATA.color.data]: m.attrs.color });
    },
  },
  highlight: {
    attrs: { color: { default: 'yellow', validate: 'string' } },
    parseDOM: [styledSpan('background-color', (v) => ({ color: colorToHex(v) }), DATA.highlight)],
    toDOM: (m) => {
      const c = safeColor(m.attrs.color);
      return styleSpan(c ? `background-color: ${c}` : null, { [DATA.highlight.data]: m.attrs.color });
    },
  },
  link: {
    attrs: { href: { validate: 'string' } },
    inclusive: false,
    parseDOM: [
      {
        tag: 'a[href]',
        getAttrs: (dom) => {
          const href = safeHref((dom as HTMLElement).getAttribute('href'));
          return href ? { href } : false;
        },
      },
    ],
    toDOM: (m) => {
      const href = safeHref(m.attrs.href);
      return ['a', href ? { href, target: '_blank', rel: 'noopener' } : {}, 0];
    },
  },
  wordArt: {
    attrs: { style: { default: 'shadow', validate: 'string' } },
    parseDOM: [
      {
        tag: 'span.word-art',
        priority: 60,
        getAttrs: (dom) => {
          const cls = [...(dom as HTMLElement).classList].find((c) => c.startsWith('art-'));
          const name = cls ? cls.slice(4) : '';
          return { style: name in WORD_ART_STYLES ? name : 'shadow' };
        },
      },
    ],
    toDOM: (m) => {
      const name = m.attrs.style in WORD_ART_STYLES ? m.attrs.style : 'shadow';
      return ['span', { class: `word-art art-${name}`, style: WORD_ART_STYLES[name] }, 0];
    },
  },
  insert_track: trackMark('track-insert', 'color: #10b981; text-decoration: underline'),
  delete_track: trackMark('track-delete', 'color: #ef4444; text-decoration: line-through'),
};
