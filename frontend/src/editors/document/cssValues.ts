// Checks for values that come from files and end up in inline styles or links.
// A document's colour or font name is outside input: a value such as
// "red; background:url(https://…)" would make the web view fetch from outside,
// so only plain colours, lengths and font names are ever written into a style.
// The node keeps the raw value either way, so a save writes it back unchanged.

const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const BARE_HEX = /^(?:[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNC_COLOR = /^(?:rgba?|hsla?)\(\s*[0-9.,%\s/+-]+\)$/i;
const KEYWORD = /^[a-z][a-z-]*$/i;
const VAR = /^var\(--[a-z0-9-]+(?:,\s*#[0-9a-f]{3,8})?\)$/i;
const LENGTH = /^[+-]?(?:\d+(?:\.\d+)?|\.\d+)(?:px|pt|em|rem|%|cm|mm|in|pc|ex|ch|vw|vh)?$/i;
const NUMBER = /^[+-]?(?:\d+(?:\.\d+)?|\.\d+)$/;
const FONT_NAME = /^[\p{L}\p{M}\p{N} _.&+-]+$/u;

/** The value as a CSS colour, or null when it is not a plain colour ("1F4E79" gains its "#"). */
export function safeColor(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const v = value.trim();
  if (!v || v.length > 64) return null;
  if (HEX.test(v)) return v;
  if (BARE_HEX.test(v)) return `#${v}`;
  if (FUNC_COLOR.test(v) || VAR.test(v) || KEYWORD.test(v)) return v;
  return null;
}

/** A CSS length or number ("0.5px", "1.5", "28pt"), or a plain keyword ("normal"); else null. */
export function safeLength(value: unknown): string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : null;
  if (typeof value !== 'string') return null;
  const v = value.trim();
  if (!v || v.length > 32) return null;
  return LENGTH.test(v) || KEYWORD.test(v) ? v : null;
}

/** A finite number given as a number or as decimal text; else null. */
export function safeNumber(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && NUMBER.test(value.trim())) return Number(value);
  return null;
}

/** A font name made of letters, digits, blanks and a few marks only; else null. */
export function safeFontName(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const v = value.trim();
  return v && v.length <= 100 && FONT_NAME.test(v) ? v : null;
}

/** A plain CSS keyword ("center", "decimal"), else null. */
export function safeKeyword(value: unknown): string | null {
  return typeof value === 'string' && KEYWORD.test(value.trim()) ? value.trim() : null;
}

/** Text alignment as CSS: the .docx values "both" and "distribute" are justified. */
export function cssAlign(value: unknown): string | null {
  const v = safeKeyword(value);
  if (!v) return null;
  return v === 'both' || v === 'distribute' ? 'justify' : v;
}

/**
 * Only http:, https:, mailto: and "#" targets are links; anything else
 * (javascript:, data:, file:, relative paths) gives null and the text stays plain.
 */
export function safeHref(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const v = value.trim();
  if (!v) return null;
  if (v.startsWith('#')) return v;
  // Browsers ignore tabs and line breaks inside a scheme ("java\tscript:").
  const squeezed = v.replace(/[\u0000-\u0020\u007f]/g, '');
  return /^(?:https?|mailto):/i.test(squeezed) ? v : null;
}

/**
 * The declarations of an inline style, property names lower-cased, the last one
 * winning. Read from the attribute text, so values come back as written rather
 * than as the engine's normalised form (which differs between engines).
 */
export function parseStyle(text: string | null | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  if (!text) return out;
  let depth = 0;
  let quote = '';
  let start = 0;
  const decls: string[] = [];
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quote) {
      if (c === '\\') i++;
      else if (c === quote) quote = '';
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '(') depth++;
    else if (c === ')') depth = Math.max(0, depth - 1);
    else if (c === ';' && depth === 0) {
      decls.push(text.slice(start, i));
      start = i + 1;
    }
  }
  decls.push(text.slice(start));
  for (const decl of decls) {
    const colon = decl.indexOf(':');
    if (colon < 0) continue;
    const name = decl.slice(0, colon).trim().toLowerCase();
    const value = decl.slice(colon + 1).replace(/!important\s*$/i, '').trim();
    if (name && value) out[name] = value;
  }
  return out;
}

/** The style declarations of an element, as `parseStyle` reads them. */
export function styleOf(dom: HTMLElement): Record<string, string> {
  return parseStyle(dom.getAttribute('style'));
}

/** "rgb(31, 78, 121)" as "#1f4e79"; any other value unchanged (pasted colours reach the writers as hex). */
export function colorToHex(value: string): string {
  const m = /^rgba?\(\s*(\d{1,3})\s*[, ]\s*(\d{1,3})\s*[, ]\s*(\d{1,3})\s*(?:[,/]\s*([\d.]+%?)\s*)?\)$/i.exec(value.trim());
  if (!m) return value;
  if (m[4] !== undefined && parseFloat(m[4]) === 0) return value;
  const hex = [m[1], m[2], m[3]].map((n) => Math.min(255, Number(n)).toString(16).padStart(2, '0')).join('');
  return `#${hex}`;
}

/** A length in px (or a bare number) as a number; null for other units. */
export function pxValue(value: string | undefined): number | null {
  if (!value) return null;
  const m = /^(-?(?:\d+(?:\.\d+)?|\.\d+))(px)?$/i.exec(value.trim());
  return m ? Number(m[1]) : null;
}

/** A length's number and unit ("2em" → [2, "em"]); null when it is not a length. */
export function lengthParts(value: string | undefined): [number, string] | null {
  if (!value) return null;
  const m = /^(-?(?:\d+(?:\.\d+)?|\.\d+))([a-z%]*)$/i.exec(value.trim());
  return m ? [Number(m[1]), m[2].toLowerCase()] : null;
}
