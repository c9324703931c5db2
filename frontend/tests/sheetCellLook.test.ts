import { describe, expect, it } from 'vitest';
import type { Cell } from '../src/types/sheet';
import { cellLook, type CellLookInput } from '../src/editors/spreadsheet/grid/cellLook';
import { writeRow } from '../src/editors/spreadsheet/grid/cellDom';

const input = (cell: Cell, more: Partial<CellLookInput> = {}): CellLookInput => ({
  gap: 0, w: 100, h: 24, rowHeight: 24, cell, text: String(cell.value ?? ''), tinted: false, anchor: false, showGrid: true, ...more,
});

describe('the look of a drawn cell', () => {
  it.each<[string, CellLookInput, Record<string, string>]>([
    ['a plain number', input({ value: '12' }), { width: '100px' }],
    ['after undrawn columns, taller than its row', input({ value: 'a' }, { gap: 40, h: 48 }), { width: '100px', 'margin-left': '40px', height: '48px', 'line-height': '47px' }],
    ['filled, with the lines shown', input({ value: 'a', bg: '#fde68a' }), { width: '100px', 'background-color': '#fde68a', 'background-clip': 'padding-box' }],
    ['a merged anchor', input({ value: 'm' }, { anchor: true }), { width: '100px', 'background-color': '#ffffff', 'background-clip': 'padding-box', 'text-align': 'center' }],
    ['bold, italic, struck, sized, coloured', input({ value: 'a', bold: true, italic: true, strike: true, fontSize: 20, color: '#dc2626' }),
      { width: '100px', color: '#dc2626', 'font-weight': '700', 'font-style': 'italic', 'text-decoration': 'line-through', 'font-size': '20px' }],
    ['its own border, lines off', input({ value: 'a', border: 'medium' }, { showGrid: false }),
      { width: '100px', 'background-color': '#ffffff', 'line-height': '20px', border: '2px solid transparent' }],
    ['wrapping, aligned right', input({ value: 'a b', wrap: true, align: 'right' }), { width: '100px', 'white-space': 'pre-wrap', 'text-align': 'right', 'justify-content': 'flex-end' }],
  ])('%s', (_, given, style) => {
    expect(cellLook(given).style).toEqual(style);
  });

  it('puts the text of a flex cell in a span, and no span when it is empty', () => {
    const top = cellLook(input({ value: 'top', valign: 'top' }));
    expect(top.className).toContain(' flex items-center');
    expect(top.style['align-items']).toBe('flex-start');
    expect(top.span).toEqual({ 'min-width': '0', 'max-height': '100%', 'line-height': 'normal' });
    expect(cellLook(input({ value: '', valign: 'top' })).span).toBeNull();
    expect(cellLook(input({ value: 'a b', wrap: true })).span).toEqual({
      'min-width': '0', 'max-height': '100%', overflow: 'hidden', 'line-height': '1.3', 'word-break': 'break-word',
    });
  });
});

describe('writing a row of cells', () => {
  const looks = (texts: Array<[string, Cell]>) => texts.map(([id, cell]) => ({ id, look: cellLook(input(cell)) }));

  it('makes, reuses and removes cell elements in order', () => {
    const row = document.createElement('div');
    writeRow(row, looks([['0-0', { value: 'a' }], ['0-1', { value: 'b', valign: 'top' }], ['0-2', { value: 'c' }]]));
    const [a, b, c] = [...row.children] as HTMLElement[];
    expect([a, b, c].map((e) => e.dataset.cell)).toEqual(['0-0', '0-1', '0-2']);
    expect(b.innerHTML).toBe('<span style="min-width: 0px; max-height: 100%; line-height: normal;">b</span>');
    expect(a.style.width).toBe('100px');

    // The next row scrolls in: the same elements, rewritten; the flex cell's span goes.
    const text = a.firstChild;
    writeRow(row, looks([['5-0', { value: 'x', bold: true }], ['5-1', { value: 'y' }]]));
    expect(row.children).toHaveLength(2);
    expect(row.children[0]).toBe(a);
    expect(a.firstChild).toBe(text);
    expect([a.dataset.cell, a.textContent, a.style.fontWeight]).toEqual(['5-0', 'x', '700']);
    expect(b.innerHTML).toBe('y');
    expect(b.className).not.toContain(' flex items-center');

    // Properties no longer in the look are taken off.
    writeRow(row, looks([['5-0', { value: '' }]]));
    expect([a.style.fontWeight, a.textContent, row.children.length]).toEqual(['', '', 1]);
  });

  it('keeps a font family from the file one property, whatever it holds', () => {
    const row = document.createElement('div');
    writeRow(row, looks([['0-0', { value: 'a', fontFamily: 'x; background: red' }]]));
    const el = row.firstElementChild as HTMLElement;
    expect(el.style.background).toBe('');
    expect(el.style.backgroundColor).toBe('');
  });
});
