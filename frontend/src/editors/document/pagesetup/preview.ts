// The print preview's copy of the page content: the live content cloned and
// stripped of editing decorations and of what pagination did to move blocks.
import { DOMSerializer, type Node as PMNode } from 'prosemirror-model';
import { drawTabFree } from '../pagination/tabFree';
import { STANDIN_CLASS } from '../pagination/window';

const MOVED = ['pg-brk', 'pg-brk-row', 'pg-brk-table', 'pg-brk-cell'];
const DROP_CLASSES = ['ProseMirror-selectednode', 'selectedCell', 'qm-image-selected', 'qm-math-selected', 'spell-error', 'spelling-error', 'show-handles', 'ProseMirror-focused'];
const DELETE = '.pm-table-handle, .qm-image-handle, .column-resize-handle, .pm-table-clickbridge, .pm-table-clickproxy, .pg-linebreak';

/** Blocks standing in for far content hold no text: the copy gets them drawn from their nodes. */
function renderStandIns(content: HTMLElement, clone: HTMLElement) {
  const live = content.children;
  const copies = Array.from(clone.children);
  for (let i = 0; i < live.length && i < copies.length; i++) {
    if (!live[i].classList.contains(STANDIN_CLASS)) continue;
    const node = (live[i] as unknown as { pmViewDesc?: { node?: PMNode } }).pmViewDesc?.node;
    if (!node) continue;
    try {
      const copy = DOMSerializer.fromSchema(node.type.schema).serializeNode(node) as HTMLElement;
      drawTabFree(copy, node);
      copies[i].replaceWith(copy);
    } catch {
      /* the block stays empty in the preview */
    }
  }
}

const transparentBorder = (v: string) => /transparent|rgba\([^)]*,\s*0\)/.test(v);

/** A cleaned copy of the editor's content element. */
export function previewClone(content: HTMLElement): HTMLElement {
  const clone = content.cloneNode(true) as HTMLElement;
  renderStandIns(content, clone);
  clone.querySelectorAll(DELETE).forEach((e) => e.remove());
  const all = [clone, ...Array.from(clone.querySelectorAll<HTMLElement>('*'))];
  for (const el of all) {
    for (const c of DROP_CLASSES) el.classList.remove(c);
    const moved = MOVED.some((c) => el.classList.contains(c)) || Array.from(el.classList).some((c) => c.startsWith('pg-'));
    if (moved) {
      for (const c of Array.from(el.classList)) if (c.startsWith('pg-')) el.classList.remove(c);
      const s = el.style;
      s.marginTop = '';
      s.marginBottom = '';
      s.transform = '';
      if (s.position === 'relative') s.position = '';
      s.top = '';
      s.removeProperty('--pg-mt');
      s.removeProperty('--pg-mb');
      for (const side of ['borderTopColor', 'borderBottomColor', 'borderLeftColor', 'borderRightColor'] as const) {
        if (transparentBorder(s[side])) s[side] = '';
      }
      if (transparentBorder(s.borderColor)) s.borderColor = '';
    }
    if (el.classList.contains('tableWrapper')) {
      el.style.marginBottom = '';
      el.style.transform = '';
    }
    if (!el.getAttribute('class')) el.removeAttribute('class');
  }
  clone.setAttribute('contenteditable', 'false');
  clone.style.padding = '0';
  clone.style.background = 'none';
  return clone;
}

/** The preview's scale for a paper's content width in mm against the page width in px. */
export function previewScale(paperWidthMm: number | undefined, marginsMm: { left: number; right: number }, pageWidthPx: number): number {
  const contentMm = Math.max(50, paperWidthMm === undefined ? 210 : paperWidthMm - marginsMm.left - marginsMm.right);
  return Math.min(1, (contentMm * 1.5) / pageWidthPx);
}
