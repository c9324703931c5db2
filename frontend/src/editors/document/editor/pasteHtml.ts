// Clipboard HTML as the editor reads it: parsed into a detached document (no
// script runs and no picture loads there), cleaned with DOMPurify in that
// document, then read by the schema's parser. Pasted markup never enters the
// live page, where an <img onerror> would run beside the bound host object.
import createDOMPurify, { type Config, type DOMPurify } from 'dompurify';
import { DOMParser as SchemaParser, Fragment, Slice, type Schema } from 'prosemirror-model';

const FORBID_TAGS = ['script', 'noscript', 'iframe', 'frame', 'frameset', 'object', 'embed', 'style', 'link', 'meta',
  'base', 'form', 'input', 'button', 'textarea', 'select', 'option', 'template', 'svg', 'math'];

// Links keep http, https, mailto, fragment and relative targets; pictures may
// also carry data: addresses (DOMPurify allows those on pictures only). The
// schema's link rule checks targets once more.
const SAFE_URI = /^(?:(?:https?|mailto):|[^:/?#]*(?:[/?#]|$))/i;

const CONFIG: Config = {
  IN_PLACE: true,
  USE_PROFILES: { html: true },
  FORBID_TAGS,
  FORBID_ATTR: ['srcdoc', 'formaction', 'action', 'srcset', 'ping'],
  ALLOWED_URI_REGEXP: SAFE_URI,
  // The editor's own copies carry their formatting in data attributes.
  ALLOW_DATA_ATTR: true,
};

// An instance of its own: hooks other parts of the page add to the shared one do not apply here.
let purifier: DOMPurify | null = null;
const purify = () => (purifier ??= createDOMPurify(window));

/** The cleaned body of an inert document parsed from the HTML. */
export function cleanHtml(html: string): HTMLElement {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  purify().sanitize(doc.body, CONFIG);
  return doc.body;
}

/** Pasted HTML cleaned, as markup for ProseMirror's own clipboard parser. */
export function cleanPastedHtml(html: string): string {
  return cleanHtml(html).innerHTML;
}

/** Clipboard HTML as a slice of the schema. */
export function htmlSlice(schema: Schema, html: string): Slice {
  return SchemaParser.fromSchema(schema).parseSlice(cleanHtml(html));
}

/** Plain text as a slice: each line a paragraph of its text, nothing read as markup. */
export function plainTextSlice(schema: Schema, text: string): Slice {
  const paragraphs = text
    .split(/\r\n|\r|\n/)
    .map((line) => schema.nodes.paragraph.create(null, line ? schema.text(line) : null));
  return new Slice(Fragment.from(paragraphs), 1, 1);
}
