// Writes a row's cell looks into its element: the n-th look goes to the n-th
// child, made when missing, and children past the last look are removed.
// Each element remembers what was last written to it, so only what differs
// is written again: a row scrolled into view rewrites its cells' texts and
// names in place, and a cell whose look did not change is not touched.
import type { CellLook, StyleProps } from './cellLook';

interface Written {
  id: string;
  className: string;
  style: StyleProps;
  text: string;
  span: StyleProps | null;
}

const written = new WeakMap<Element, Written>();
const NONE: StyleProps = {};

// Properties set through the style declaration, never as text: a value can
// only ever be one property's value.
function writeStyle(el: HTMLElement, before: StyleProps, next: StyleProps): void {
  const s = el.style;
  for (const name in before) if (!(name in next)) s.removeProperty(name);
  for (const name in next) if (before[name] !== next[name]) s.setProperty(name, next[name]);
}

// Called when the text differs from what was written: reading the node's text back would copy it.
function writeText(el: HTMLElement, text: string): void {
  const first = el.firstChild;
  if (first !== null && first === el.lastChild && first.nodeType === 3) first.nodeValue = text;
  else el.textContent = text;
}

/** One cell element brought to the look; `id` is its cell's name in `data-cell`. */
export function writeCell(el: HTMLElement, id: string, look: CellLook): void {
  const before = written.get(el);
  if (before?.id !== id) el.setAttribute('data-cell', id);
  if (before?.className !== look.className) el.className = look.className;
  writeStyle(el, before?.style ?? NONE, look.style);
  if (look.span === null) {
    if (!before || before.span !== null) el.textContent = look.text;
    else if (before.text !== look.text) writeText(el, look.text);
  } else {
    let span = before?.span ? (el.firstChild as HTMLElement | null) : null;
    if (!span) {
      el.textContent = '';
      span = el.appendChild(el.ownerDocument.createElement('span'));
    }
    writeStyle(span, before?.span ?? NONE, look.span);
    if (before?.span == null || before.text !== look.text) writeText(span, look.text);
  }
  written.set(el, { id, className: look.className, style: look.style, text: look.text, span: look.span });
}

/** The row's children brought to the looks, in order. */
export function writeRow(row: HTMLElement, cells: readonly { id: string; look: CellLook }[]): void {
  const doc = row.ownerDocument;
  let el = row.firstElementChild as HTMLElement | null;
  for (const { id, look } of cells) {
    if (!el) el = row.appendChild(doc.createElement('div'));
    writeCell(el, id, look);
    el = el.nextElementSibling as HTMLElement | null;
  }
  while (el) {
    const next = el.nextElementSibling as HTMLElement | null;
    el.remove();
    el = next;
  }
}
