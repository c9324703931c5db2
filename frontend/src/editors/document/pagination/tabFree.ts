// Top-level blocks without a tab character are laid out with `tab-size: 0`.
// WebKit measures text whose white space is preserved (the editor's
// `break-spaces`) without its cache of word widths whenever a tab could take
// room on the line, which made the first layout of a long document several
// times slower than Chromium's. A tab size changes nothing in text without
// tabs, so those blocks keep every line, width and space as they were.
import type { Node as PMNode } from 'prosemirror-model';

/** The class of a top-level block without tabs (see pagination.css): drawn on the editor's blocks, the copies measured and the print preview. */
export const TAB_FREE_CLASS = 'qm-no-tabs';

const known = new WeakMap<PMNode, boolean>();

const hasTab = (s: unknown) => typeof s === 'string' && s.includes('\t');

/** Whether nothing in `node` draws a tab: its text, and the texts its atoms draw from their attributes (a table of contents' labels). */
export function tabFree(node: PMNode): boolean {
  let free = known.get(node);
  if (free === undefined) {
    free = true;
    node.descendants((child) => {
      if (!free) return false;
      if (child.isText ? hasTab(child.text) : Object.values(child.attrs).some(hasTab)) free = false;
      return free;
    });
    known.set(node, free);
  }
  return free;
}

/** Draws the class on a top-level block's element as `node` asks. */
export function drawTabFree(el: HTMLElement, node: PMNode): void {
  const free = tabFree(node);
  if (el.classList.contains(TAB_FREE_CLASS) !== free) el.classList.toggle(TAB_FREE_CLASS, free);
}
