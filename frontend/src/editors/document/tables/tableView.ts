// The node view of a table: a wrapper holding the table with fixed column
// widths once every column has one, and the handle that selects the whole table.
import type { Node as PMNode } from 'prosemirror-model';
import { CellSelection } from 'prosemirror-tables';
import type { EditorView, NodeView, ViewMutationRecord } from 'prosemirror-view';
import { gridColumnWidths } from './grid';

const HIDE_DELAY = 180;
const CORNER_REACH = 26;
const MOVE_ICON =
  '<svg width="12" height="12" viewBox="0 0 12 12" fill="currentColor" aria-hidden="true">' +
  '<path d="M6 0 8 2.5H4zM6 12 4 9.5h4zM0 6l2.5-2v4zM12 6 9.5 8V4z"/><rect x="4.5" y="4.5" width="3" height="3"/></svg>';

// Parsed once: a document of hundreds of tables clones it instead of parsing markup per table.
let moveIcon: DocumentFragment | null = null;
function moveIconCopy(): DocumentFragment {
  if (!moveIcon) {
    const t = document.createElement('template');
    t.innerHTML = MOVE_ICON;
    moveIcon = t.content;
  }
  return document.importNode(moveIcon, true);
}

/** The table's style: margins by alignment, and a fixed layout and width when every column has a width. */
export function tableStyle(align: string, widths: (number | null)[]): string {
  let s = 'border-collapse: collapse; margin: 8px 0';
  if (align === 'center') s += '; margin-left: auto; margin-right: auto';
  else if (align === 'right') s += '; margin-left: auto';
  else if (align === 'left') s += '; margin-right: auto';
  if (widths.length && widths.every((w) => w !== null && w > 0)) {
    s += `; table-layout: fixed; width: ${Math.round(widths.reduce<number>((a, w) => a + (w ?? 0), 0))}px`;
  }
  return s;
}

export class DocTableView implements NodeView {
  readonly dom: HTMLDivElement;
  readonly contentDOM: HTMLTableSectionElement;
  private readonly table: HTMLTableElement;
  private readonly colgroup: HTMLTableColElement;
  private readonly handle: HTMLDivElement;
  private hideTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly onDocMove = (e: MouseEvent) => this.trackPointer(e);

  constructor(
    private node: PMNode,
    private readonly view: EditorView,
    private readonly getPos: () => number | undefined,
  ) {
    this.dom = document.createElement('div');
    this.dom.className = 'tableWrapper';
    this.table = this.dom.appendChild(document.createElement('table'));
    this.colgroup = this.table.appendChild(document.createElement('colgroup'));
    this.contentDOM = this.table.appendChild(document.createElement('tbody'));
    this.handle = this.dom.appendChild(document.createElement('div'));
    this.handle.className = 'pm-table-handle';
    this.handle.contentEditable = 'false';
    this.handle.title = '点击全选表格';
    this.handle.appendChild(moveIconCopy());
    const show = () => this.show();
    const hide = () => this.scheduleHide();
    this.dom.addEventListener('mouseenter', show);
    this.dom.addEventListener('mouseleave', hide);
    this.handle.addEventListener('mouseenter', show);
    this.handle.addEventListener('mouseleave', hide);
    this.handle.addEventListener('mousedown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      this.selectAll();
    });
    document.addEventListener('mousemove', this.onDocMove);
    this.render();
  }

  private render() {
    const widths = gridColumnWidths(this.node);
    const fixed = widths.length > 0 && widths.every((w) => w !== null && w > 0);
    this.table.className = 'pm-table';
    this.table.setAttribute('style', tableStyle(this.node.attrs.align, widths));
    this.table.setAttribute('data-align', this.node.attrs.align || 'left');
    if (!fixed) {
      this.colgroup.replaceChildren();
      return;
    }
    while (this.colgroup.children.length > widths.length) this.colgroup.lastChild!.remove();
    while (this.colgroup.children.length < widths.length) this.colgroup.appendChild(document.createElement('col'));
    widths.forEach((w, i) => (this.colgroup.children[i] as HTMLElement).setAttribute('style', `width: ${Math.round(w ?? 0)}px`));
  }

  private show() {
    if (this.hideTimer) clearTimeout(this.hideTimer);
    this.hideTimer = null;
    this.handle.classList.add('pm-shown');
  }

  private scheduleHide() {
    if (this.hideTimer) return;
    this.hideTimer = setTimeout(() => {
      this.hideTimer = null;
      this.handle.classList.remove('pm-shown');
    }, HIDE_DELAY);
  }

  // The bridge's layer lies over the table, so hovering is followed from the document.
  private trackPointer(e: MouseEvent) {
    const r = this.table.getBoundingClientRect();
    const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
    const nearCorner = Math.abs(e.clientX - r.left) <= CORNER_REACH && Math.abs(e.clientY - r.top) <= CORNER_REACH;
    if (inside || nearCorner) this.show();
    else if (this.handle.classList.contains('pm-shown')) this.scheduleHide();
  }

  private selectAll() {
    const pos = this.getPos();
    if (pos === undefined || this.node.childCount === 0) return;
    const { doc } = this.view.state;
    const last = this.node.lastChild!;
    const firstCell = pos + 2;
    let lastRow = pos + 1;
    for (let i = 0; i < this.node.childCount - 1; i++) lastRow += this.node.child(i).nodeSize;
    const lastCell = lastRow + 1 + last.content.size - last.lastChild!.nodeSize;
    this.view.dispatch(this.view.state.tr.setSelection(CellSelection.create(doc, firstCell, lastCell)).scrollIntoView());
    this.view.focus();
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    this.render();
    return true;
  }

  ignoreMutation(record: ViewMutationRecord): boolean {
    if (record.type === 'selection') return false;
    const target = record.target as Node;
    return target === this.table || target === this.colgroup || this.colgroup.contains(target) || this.handle.contains(target) || target === this.dom;
  }

  stopEvent(e: Event): boolean {
    return this.handle.contains(e.target as Node);
  }

  destroy() {
    document.removeEventListener('mousemove', this.onDocMove);
    if (this.hideTimer) clearTimeout(this.hideTimer);
  }
}
