// Named styles: the built-in set, a style's format as the gallery and the
// commands see it, and the document's own definitions. The definitions are
// kept whole (type, parent and every props key, known or not); the gallery's
// edits are merged into their props, so a definition read from a file is
// written back as it came plus what the user changed.
import { outlineLevelFromName } from './outline';

export { outlineLevelFromName };

export interface StyleFormat {
  fontSize?: string;
  bold?: boolean;
  italic?: boolean;
  color?: string;
  fontFamily?: string;
  align?: string;
  lineHeight?: string;
  outlineLevel?: number;
}

export interface AppStyle {
  name: string;
  type: 'paragraph' | 'character';
  builtin: boolean;
  format: StyleFormat;
  /** The name a file's style list shows, when it differs from the name the paragraphs use. */
  label?: string;
}

/** One definition of the document's `styles`. */
export interface StyleDef {
  name: string;
  type: string;
  parent?: string;
  props?: Record<string, unknown>;
  [key: string]: unknown;
}

const builtin = (name: string, format: StyleFormat): AppStyle => ({ name, type: 'paragraph', builtin: true, format });
const HEADING_COLOR = '#1f2937';

export const BUILTIN_STYLES: readonly AppStyle[] = [
  builtin('Normal', { fontSize: '15px' }),
  builtin('Title', { fontSize: '32px', bold: true, align: 'center', color: '#111111' }),
  builtin('Heading 1', { fontSize: '24px', bold: true, outlineLevel: 1, color: HEADING_COLOR }),
  builtin('Heading 2', { fontSize: '20px', bold: true, outlineLevel: 2, color: HEADING_COLOR }),
  builtin('Heading 3', { fontSize: '17px', bold: true, outlineLevel: 3, color: HEADING_COLOR }),
  builtin('Heading 4', { fontSize: '15px', bold: true, outlineLevel: 4, color: HEADING_COLOR }),
  builtin('Quote', { italic: true, color: '#555555' }),
  builtin('List Paragraph', { fontSize: '15px' }),
  builtin('Caption', { fontSize: '12px', italic: true, color: '#666666' }),
];

export const BUILTIN_STYLE_MAP: ReadonlyMap<string, AppStyle> = new Map(BUILTIN_STYLES.map((s) => [s.name, s]));

const TEXT_FIELDS = ['fontSize', 'color', 'fontFamily', 'align', 'lineHeight'] as const;
const FLAG_FIELDS = ['bold', 'italic'] as const;
/** Every field of a format, in the order the gallery's editor builds them. */
export const FORMAT_FIELDS = [...TEXT_FIELDS, ...FLAG_FIELDS, 'outlineLevel'] as const;

/** A definition's format: each field taken from `props` only when it has the right type. */
export function styleDefToFormat(def: StyleDef): StyleFormat {
  const props = def.props && typeof def.props === 'object' ? def.props : {};
  const out: StyleFormat = {};
  for (const k of TEXT_FIELDS) if (typeof props[k] === 'string') out[k] = props[k] as string;
  for (const k of FLAG_FIELDS) if (typeof props[k] === 'boolean') out[k] = props[k] as boolean;
  if (typeof props.outlineLevel === 'number') out.outlineLevel = props.outlineLevel;
  return out;
}

/** The document's definitions: the well-formed entries of its `styles`. */
export function readStyleDefs(styles: unknown): StyleDef[] {
  if (!Array.isArray(styles)) return [];
  return styles.filter((s): s is StyleDef => !!s && typeof s === 'object' && typeof (s as StyleDef).name === 'string' && !!(s as StyleDef).name);
}

/** The definition of a name, or none. */
const defOf = (defs: readonly StyleDef[], name: string) => defs.find((d) => d.name === name);

/** The format a name stands for: the document's definition, else the built-in one, else nothing. */
export function resolveStyle(defs: readonly StyleDef[], name: string): StyleFormat {
  const def = defOf(defs, name);
  if (def) return styleDefToFormat(def);
  return { ...(BUILTIN_STYLE_MAP.get(name)?.format ?? {}) };
}

/** The gallery's list: the built-in styles (with their definitions' formats), then the document's other definitions in order. */
export function allStyles(defs: readonly StyleDef[]): AppStyle[] {
  const out = BUILTIN_STYLES.map((s) => {
    const def = defOf(defs, s.name);
    return def ? { ...s, format: styleDefToFormat(def) } : s;
  });
  for (const d of defs) {
    if (BUILTIN_STYLE_MAP.has(d.name) || out.some((s) => s.name === d.name)) continue;
    const label = typeof d.props?.displayName === 'string' && d.props.displayName ? d.props.displayName : undefined;
    out.push({ name: d.name, type: d.type === 'character' ? 'character' : 'paragraph', builtin: false, format: styleDefToFormat(d), ...(label ? { label } : {}) });
  }
  return out;
}

/**
 * The definitions with a name's format set: an existing definition keeps its
 * type, parent and every other props key, and the format's fields replace
 * those named in `fields` (one named there but absent from the format is
 * removed); a new name is appended as a paragraph style with the whole format.
 */
export function withStyleFormat(
  defs: readonly StyleDef[],
  name: string,
  format: StyleFormat,
  fields: readonly (keyof StyleFormat)[] = FORMAT_FIELDS,
): StyleDef[] {
  const merge = (props: Record<string, unknown> | undefined, keys: readonly (keyof StyleFormat)[]) => {
    const next: Record<string, unknown> = { ...(props ?? {}) };
    for (const k of keys) {
      if (format[k] === undefined) delete next[k];
      else next[k] = format[k];
    }
    return next;
  };
  const at = defs.findIndex((d) => d.name === name);
  if (at < 0) return [...defs, { name, type: 'paragraph', props: merge(undefined, FORMAT_FIELDS) }];
  const out = defs.slice();
  out[at] = { ...defs[at], props: merge(defs[at].props, fields) };
  return out;
}

/** The gallery's one-line description of a format. */
export function styleDesc(format: StyleFormat, t: (key: string) => string): string {
  const parts: string[] = [];
  if (format.fontSize) parts.push(format.fontSize);
  if (format.bold) parts.push(t('doc.bold'));
  if (format.italic) parts.push(t('doc.italic'));
  if (format.color) parts.push(format.color);
  if (format.align) parts.push(format.align);
  return parts.join(' · ');
}
