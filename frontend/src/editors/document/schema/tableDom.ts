// The look of tables and cells. Both the cell renderer and the pagination
// engine rebuild a cell's look from its attributes, never from the DOM.
import type { Node as PMNode } from 'prosemirror-model';
import { cssAlign, safeKeyword } from '../cssValues';
import type { AttrValues } from './dataAttrs';

/** `colwidth` is one width in px per covered column (null: automatic). */
export type ColWidth = number[] | null;

/** The sum of a cell's column widths, 0 when none is known. */
export function colwidthSum(colwidth: unknown): number {
  if (!Array.isArray(colwidth)) return 0;
  return colwidth.reduce((s: number, w) => s + (typeof w === 'number' && w > 0 ? w : 0), 0);
}

/** Whether every covered column of the cell has a width. */
export function colwidthComplete(colwidth: unknown, colspan: number): boolean {
  return (
    Array.isArray(colwidth) &&
    colwidth.length >= Math.max(1, colspan) &&
    colwidth.slice(0, Math.max(1, colspan)).every((w) => typeof w === 'number' && w > 0)
  );
}

function cellStyleFromAttrs(a: AttrValues): string {
  const borders = typeof a.borders === 'string' ? a.borders : '';
  const drawn = (i: number) => (borders.length === 4 ? borders[i] === '1' : true);
  const raw = typeof a.borderColor === 'string' ? a.borderColor.trim() : '';
  const color = /^#?[0-9a-f]{3,8}$/i.test(raw) ? `#${raw.replace(/^#/, '')}` : '#cbd5e1';
  const bw = typeof a.borderW === 'number' && a.borderW > 0 ? `${a.borderW}pt` : '1px';
  const line = `${bw} solid ${color}`;
  const s = ['top', 'right', 'bottom', 'left'].map((side, i) => `border-${side}: ${drawn(i) ? line : 'none'}`);
  s.push('padding: 6px 10px');
  s.push(`vertical-align: ${safeKeyword(a.vAlign) || 'top'}`);
  const align = a.align ? cssAlign(a.align) : null;
  if (align) s.push(`text-align: ${align}`);
  const w = colwidthSum(a.colwidth);
  if (w > 0) s.push(`width: ${Math.round(w)}px`);
  return s.join('; ');
}

/** The inline CSS of a `table_cell` node. */
export function cellDomStyle(cell: PMNode | { attrs: AttrValues }): string {
  return cellStyleFromAttrs(cell.attrs as AttrValues);
}

/** The inline CSS of a `table` node: margins by alignment, a fixed width when the first row's widths are all known. */
export function tableDomStyle(table: PMNode): string {
  const s = ['border-collapse: collapse', 'margin: 8px 0'];
  const align = table.attrs.align;
  if (align === 'center') s.push('margin-left: auto', 'margin-right: auto');
  else if (align === 'right') s.push('margin-left: auto');
  else if (align === 'left') s.push('margin-right: auto');
  const first = table.firstChild;
  if (first && first.childCount > 0) {
    let sum = 0;
    let fixed = true;
    first.forEach((cell) => {
      if (!colwidthComplete(cell.attrs.colwidth, cell.attrs.colspan)) fixed = false;
      sum += colwidthSum(cell.attrs.colwidth);
    });
    if (fixed && sum > 0) s.push('table-layout: fixed', `width: ${Math.round(sum)}px`);
  }
  return s.join('; ');
}
