// The picture node view: the picture in a holder laid out by its wrap mode,
// with a corner handle that resizes it.
import type { Node as PMNode } from 'prosemirror-model';
import { NodeSelection } from 'prosemirror-state';
import type { EditorView, NodeView } from 'prosemirror-view';
import { effectiveWrapMode } from '../conversion';
import { safeNumber } from '../cssValues';
import { zoomRatio } from '../editor/zoomRatio';

export const DEFAULT_IMAGE_WIDTH = 300;
export const MIN_IMAGE_WIDTH = 50;
const PAGINATE_DELAY_MS = 120;

export function imageWidth(attrs: Record<string, unknown>): number {
  const w = safeNumber(attrs.width);
  return w !== null && w > 0 ? w : DEFAULT_IMAGE_WIDTH;
}

/** The holder's and the picture's styles for a node's attributes. */
export function imageLayout(attrs: Record<string, unknown>): { holder: Partial<CSSStyleDeclaration>; img: Partial<CSSStyleDeclaration> } {
  const width = imageWidth(attrs);
  const h = safeNumber(attrs.height);
  const img: Partial<CSSStyleDeclaration> = { width: `${width}px`, height: h !== null && h > 0 ? `${h}px` : '', display: 'block' };
  const holder: Partial<CSSStyleDeclaration> = { display: 'block', position: 'relative', float: 'none', clear: '', width: `${width}px`, maxWidth: '100%', height: '' };
  switch (effectiveWrapMode(attrs)) {
    case 'left':
      Object.assign(holder, { float: 'left', margin: '4px 12px 4px 0' });
      break;
    case 'right':
      Object.assign(holder, { float: 'right', margin: '4px 0 4px 12px' });
      break;
    case 'topBottom':
      Object.assign(holder, { clear: 'both', margin: '6px auto' });
      break;
    case 'behind':
    case 'front': {
      const front = effectiveWrapMode(attrs) === 'front';
      Object.assign(holder, { height: '0px', margin: '0 auto' });
      Object.assign(img, { position: 'absolute', top: '0px', left: '50%', transform: 'translateX(-50%)', zIndex: front ? '10' : '0', opacity: front ? '' : '0.85' });
      break;
    }
    default:
      Object.assign(holder, { margin: '4px auto' });
  }
  for (const k of ['position', 'top', 'left', 'transform', 'zIndex', 'opacity'] as const) if (!(k in img)) img[k] = '';
  return { holder, img };
}

export class ImageView implements NodeView {
  dom: HTMLElement;
  private img: HTMLImageElement;
  private handle: HTMLElement;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private endDrag: (() => void) | null = null;

  constructor(
    private node: PMNode,
    private view: EditorView,
    private getPos: () => number | undefined,
  ) {
    this.dom = document.createElement('div');
    this.dom.className = 'qm-image';
    this.img = document.createElement('img');
    this.img.draggable = false;
    this.handle = document.createElement('span');
    this.handle.className = 'qm-image-handle';
    this.handle.setAttribute('data-testid', 'image-resize-handle');
    this.dom.append(this.img, this.handle);
    this.img.addEventListener('dragstart', (e) => e.preventDefault());
    this.img.addEventListener('load', this.onSettled);
    this.img.addEventListener('error', this.onSettled);
    this.dom.addEventListener('click', this.onClick);
    this.handle.addEventListener('mousedown', this.onHandleDown);
    this.apply();
  }

  private apply() {
    const a = this.node.attrs;
    if (this.img.getAttribute('src') !== String(a.src ?? '')) this.img.setAttribute('src', String(a.src ?? ''));
    this.img.alt = String(a.alt ?? '');
    const { holder, img } = imageLayout(a);
    Object.assign(this.dom.style, holder);
    Object.assign(this.img.style, img);
  }

  // A picture without a height of its own changes the layout when it arrives.
  private onSettled = () => {
    const h = safeNumber(this.node.attrs.height);
    if (h !== null && h > 0) return;
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      if (!this.view.isDestroyed) this.view.dispatch(this.view.state.tr.setMeta('forcePaginate', true));
    }, PAGINATE_DELAY_MS);
  };

  private onClick = (e: MouseEvent) => {
    if (e.target === this.handle) return;
    const pos = this.getPos();
    if (pos === undefined) return;
    this.view.dispatch(this.view.state.tr.setSelection(NodeSelection.create(this.view.state.doc, pos)));
    this.view.focus();
  };

  private onHandleDown = (e: MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const startX = e.clientX;
    const startW = imageWidth(this.node.attrs);
    let width = startW;
    const move = (ev: MouseEvent) => {
      width = Math.max(MIN_IMAGE_WIDTH, Math.round(startW + (ev.clientX - startX) / zoomRatio()));
      this.img.style.width = `${width}px`;
      this.dom.style.width = `${width}px`;
    };
    const up = () => {
      this.endDrag?.();
      const pos = this.getPos();
      const current = pos === undefined ? null : this.view.state.doc.nodeAt(pos);
      if (pos === undefined || !current || current.type !== this.node.type) return;
      // Every other attribute as it is now: a wrap change made after the view was built stays.
      this.view.dispatch(this.view.state.tr.setNodeMarkup(pos, undefined, { ...current.attrs, width }));
    };
    window.addEventListener('mousemove', move, true);
    window.addEventListener('mouseup', up, true);
    this.endDrag = () => {
      window.removeEventListener('mousemove', move, true);
      window.removeEventListener('mouseup', up, true);
      this.endDrag = null;
    };
  };

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    this.apply();
    return true;
  }

  selectNode() {
    this.dom.classList.add('qm-image-selected');
  }

  deselectNode() {
    this.dom.classList.remove('qm-image-selected');
  }

  stopEvent(e: Event): boolean {
    return e.target === this.handle;
  }

  ignoreMutation(): boolean {
    return true;
  }

  destroy() {
    this.endDrag?.();
    if (this.timer) clearTimeout(this.timer);
  }
}
