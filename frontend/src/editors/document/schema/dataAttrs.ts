// The rendered DOM shows a node's look through its inline style, which cannot
// always be read back exactly (an indent step and a left indent both become a
// margin, a kept model key has no look at all). Such attributes also travel as
// data-* attributes, so that copying and pasting inside the editor gives back
// the same node; HTML from elsewhere is read from its style alone.

export type AttrValues = Record<string, unknown>;

const kebab = (name: string) => `data-${name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a == null || b == null || typeof a !== 'object' || typeof b !== 'object') return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** data-* attributes for the listed attributes whose value differs from the default. */
export function writeData(attrs: AttrValues, defaults: AttrValues, names: readonly string[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const name of names) {
    const v = attrs[name];
    if (v === undefined || sameValue(v, defaults[name])) continue;
    out[kebab(name)] = typeof v === 'string' ? v : JSON.stringify(v);
  }
  return out;
}

/** The listed attributes found as data-* on the element, typed after their defaults. */
export function readData(dom: HTMLElement, defaults: AttrValues, names: readonly string[]): AttrValues {
  const out: AttrValues = {};
  for (const name of names) {
    const raw = dom.getAttribute(kebab(name));
    if (raw == null) continue;
    const d = defaults[name];
    if (typeof d === 'string') out[name] = raw;
    else if (typeof d === 'number') {
      const n = Number(raw);
      if (raw.trim() !== '' && Number.isFinite(n)) out[name] = n;
    } else if (typeof d === 'boolean') out[name] = raw === 'true';
    else {
      try {
        out[name] = JSON.parse(raw);
      } catch {
        /* not ours: keep the default */
      }
    }
  }
  return out;
}
