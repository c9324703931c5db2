import { afterEach, describe, expect, it, vi } from 'vitest';
import { colIndex } from '../src/editors/spreadsheet/model/a1';
import { formattedDisplay } from '../src/editors/spreadsheet/format/display';
import { printTableHtml, usedRange, type PrintTableOptions } from '../src/editors/spreadsheet/print/printTable';
import {
  fontSizeOptions, parseMergeAnswer, pictureSize, readCollapsed, readViews, saveView, savePromptText, viewToRestore,
  writeCollapsed, zoomIn, zoomOut,
} from '../src/editors/spreadsheet/ribbon/view';
import { fontStack } from '../src/editors/spreadsheet/fonts';
import { cellColumns } from '../src/editors/spreadsheet/model/columns';
import type { CellMap } from '../src/types/sheet';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('ribbon rules', () => {
  it('steps the zoom by 25 between 50 and 150', () => {
    expect([zoomOut(50), zoomOut(75), zoomIn(150), zoomIn(125), zoomIn(130)]).toEqual([50, 50, 150, 150, 150]);
  });

  it('scales pictures down to 320 on the longer side', () => {
    const cases: [number, number, number, number][] = [[1000, 500, 320, 160], [500, 1000, 160, 320], [100, 50, 100, 50], [0, 0, 200, 150], [641, 333, 320, 166]];
    for (const [w, h, ew, eh] of cases) expect(pictureSize(w, h), `${w}x${h}`).toEqual({ width: ew, height: eh });
  });

  it('lists the named sizes only for Chinese, and adds the current size when missing', () => {
    expect(fontSizeOptions('zh', 'd').slice(1, 3)).toEqual([{ label: '初号 56', value: 56 }, { label: '小初 48', value: 48 }]);
    expect(fontSizeOptions('mixed', 'd').map((o) => o.value)).toEqual(['', 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48]);
    expect(fontSizeOptions('en', 'd', 13).at(-1)).toEqual({ label: '13', value: 13 });
    expect(fontSizeOptions('en', 'd', 12)).toHaveLength(14);
  });

  it('reads merge answers', () => {
    expect(parseMergeAnswer('merge B2:C4 please', colIndex)).toEqual({ r1: 1, c1: 1, r2: 3, c2: 2 });
    expect(parseMergeAnswer('AA10:AB11', colIndex)).toEqual({ r1: 9, c1: 26, r2: 10, c2: 27 });
    expect(parseMergeAnswer('b2:c4', colIndex)).toBeNull();
  });

  it('keeps the collapsed flag and named views in storage, and shrugs off broken storage', () => {
    expect(readCollapsed()).toBe(false);
    writeCollapsed(true);
    expect(localStorage.getItem('qm-ribbon-collapsed')).toBe('1');
    expect(readCollapsed()).toBe(true);
    const view = { zoom: 75, showGrid: false, showHeadings: true, showFormulaBar: true, freezeAt: { r: 1, c: 2 }, viewMode: 'pageLayout' };
    expect(saveView('wide', view)).toEqual(['wide']);
    expect(saveView('tall', { ...view, zoom: 125 })).toEqual(['wide', 'tall']);
    expect(savePromptText(Object.keys(readViews()))).toBe('输入视图名称保存当前视图（已有：wide, tall）：');
    expect(savePromptText([])).toBe('输入视图名称保存当前视图（已有：无）：');
    expect(viewToRestore(readViews().wide)).toEqual(view);
    expect(viewToRestore({ zoom: 75 })).toEqual({ zoom: 75, showGrid: true, showHeadings: true, showFormulaBar: true, freezeAt: null, viewMode: 'normal' });
    localStorage.setItem('qm-xlsx-views', '[1,2');
    expect(readViews()).toEqual({});
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readCollapsed()).toBe(false);
    expect(readViews()).toEqual({});
    expect(() => saveView('x', view)).not.toThrow();
  });
});

describe('the printed table', () => {
  const cells: CellMap = {
    '0-0': { value: 'Name', bold: true },
    '0-1': { value: '1234.5', fmt: 'currency' },
    '1-0': { value: 'M', mergeRange: { rowSpan: 2, colSpan: 2 } },
    '1-1': { hiddenBy: '1-0' }, '2-0': { hiddenBy: '1-0' }, '2-1': { hiddenBy: '1-0' },
    '4-3': { value: '<b>&' },
    '9-9': { bg: '#ff0000' },
  };

  it('covers every row and column with content or a merge', () => {
    expect(usedRange(cells)).toEqual({ rows: 5, cols: 4 });
    expect(usedRange({})).toEqual({ rows: 0, cols: 0 });
    expect(usedRange({ '0-0': { value: 'a', mergeRange: { rowSpan: 3, colSpan: 5 } } })).toEqual({ rows: 3, cols: 5 });
  });

  it('holds formatted values, merges and escaped text', () => {
    const html = printTableHtml(cells, { display: formattedDisplay, colWidth: () => 80, gridlines: false });
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const rows = [...doc.querySelectorAll('tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));
    expect(rows).toEqual([
      ['Name', '¥1,234.50', '', ''],
      ['M', '', ''],
      ['', ''],
      ['', '', '', ''],
      ['', '', '', '<b>&'],
    ]);
    const merged = doc.querySelectorAll('tr')[1].querySelector('td')!;
    expect([merged.rowSpan, merged.colSpan, merged.style.textAlign]).toEqual([2, 2, 'center']);
    expect(doc.querySelector('td')!.style.fontWeight).toBe('700');
    expect(printTableHtml({}, { display: formattedDisplay, colWidth: () => 80, gridlines: true })).toBe('');
  });

  // Texts 6 px wide per character: up to 11 characters fit an 80 px column
  // (both paddings and a pixel spare). Spaces at their em fractions of 12 px.
  const SPACE_PX: Record<string, number> = { '\u2003': 12, '\u2002': 6, '\u2004': 4, '\u2005': 3, '\u2006': 2, '\u2009': 2.4, '\u200a': 1 };
  const sixPx = (t: string) => [...t].reduce((w, ch) => w + (SPACE_PX[ch] ?? 6), 0);
  const printed = (cellsIn: CellMap, o: { widths?: number[]; gridlines?: boolean } = {}) => {
    const html = printTableHtml(cellsIn, {
      display: formattedDisplay, colWidth: (c) => o.widths?.[c] ?? 80, gridlines: o.gridlines ?? false, textWidth: sixPx,
    });
    // Per printed row: its table cells, or the one line it prints as (an
    // element of its own, inside a copy of its block of lines).
    const out: HTMLElement[][] = [];
    for (const row of new DOMParser().parseFromString(html, 'text/html').querySelectorAll<HTMLElement>('[data-row],[data-rows]')) {
      if (row.tagName === 'TR') {
        out.push([...row.querySelectorAll('td')]);
        continue;
      }
      const [from, to] = row.dataset.rows!.split('-').map(Number);
      const texts = row.textContent!.split('\n');
      expect([from, texts.length]).toEqual([out.length + 1, to - from + 1]);
      for (const text of texts) {
        const line = row.ownerDocument.createElement('div');
        line.textContent = text;
        (row.cloneNode(false) as HTMLElement).append(line);
        out.push([line]);
      }
    }
    return out;
  };
  /** Each text of a row printed as one, with the x it starts at (spaces measured as above). */
  const placed = (td: HTMLElement) => {
    const out: [string, number][] = [];
    let x = 0;
    for (const m of td.textContent!.matchAll(/([\u2002-\u200a]*)([^\u2002-\u200a]+)/g)) {
      x += sixPx(m[1]);
      out.push([m[2], x]);
      x += sixPx(m[2]);
    }
    return out;
  };
  const near = (got: [string, number][], want: [string, number][]) => {
    expect(got.map(([t]) => t)).toEqual(want.map(([t]) => t));
    got.forEach(([, x], i) => expect(Math.abs(x - want[i][1])).toBeLessThanOrEqual(0.75));
  };

  it('prints a row of plain cells as one text, each starting where its column does', () => {
    const plain: CellMap = {
      '0-0': { value: '1234.5', fmt: 'currency' }, '0-2': { value: 'a<b' },
      '1-1': { value: 'x' },
      '2-0': { value: 'thirteen char' }, '2-1': { value: 'y' }, '2-3': { value: 'far' },
      '3-0': { value: 'bold', bold: true }, '3-2': { value: 'z' },
      '4-0': { value: 'tab\there' }, '4-2': { value: 'w' },
      '5-0': { value: 'big', bold: true, fontSize: 20 }, '5-3': { value: 'also', bold: true, fontSize: 20 },
      '6-0': { value: 'filled' }, '6-1': { bg: '#ff0000' },
      '7-0': { value: 'under', under: true }, '7-1': { value: 'q' },
    };
    const rows = printed(plain, { widths: [80, 100, 80, 80] });
    expect(rows.map((tds) => tds.length)).toEqual([1, 1, 1, 4, 4, 1, 4, 4]);
    // Lines sit in a block as wide as the table's columns, the cells' padding
    // at their sides, each line as tall as a row with both paddings.
    const block = rows[0][0].parentElement!;
    expect([block.style.width, block.style.paddingLeft, block.style.paddingRight]).toEqual(['346px', '4px', '4px']);
    expect(block.getAttribute('style')).toContain('line-height:calc(1.5em + 4px)');
    expect(rows[3][0].tagName).toBe('TD');
    near(placed(rows[0][0]), [['¥1,234.50', 0], ['a<b', 186]]);
    // No spaces after the last text.
    near(placed(rows[1][0]), [['x', 86]]);
    expect(rows[1][0].textContent!.endsWith('x')).toBe(true);
    // A text too wide for its column widens it, as far as the text and both paddings.
    near(placed(rows[2][0]), [['thirteen char', 0], ['y', 86], ['far', 266]]);
    // Mixed looks, a tab in a text, a fill or an underline: cell by cell.
    expect(rows[3][0].style.fontWeight).toBe('700');
    expect(rows[4][0].textContent).toBe('tab\there');
    expect(rows[6][1].style.background).toContain('255');
    expect(rows[7][0].style.textDecoration).toBe('underline');
    // One look for every text: the row's block carries it.
    expect([rows[5][0].parentElement!.style.fontWeight, rows[5][0].parentElement!.style.fontSize]).toEqual(['700', '20px']);
    expect(rows[1][0].parentElement!.style.fontWeight).toBe('');
    near(placed(rows[5][0]), [['big', 0], ['also', 266]]);
  });

  it('keeps every row of a long sheet, in order, in blocks of at most 40 rows of one look', () => {
    const long: CellMap = {};
    for (let r = 0; r < 100; r++) long[`${r}-0`] = { value: `r${r}`, bold: r === 49 };
    long['69-0'].bg = '#00ff00';
    const html = printTableHtml(long, { display: formattedDisplay, colWidth: () => 80, gridlines: false, textWidth: sixPx });
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const blocks = [...doc.querySelectorAll<HTMLElement>('[data-row],[data-rows]')];
    expect(blocks.map((b) => b.dataset.rows ?? `row ${b.dataset.row}`)).toEqual(['1-40', '41-49', '50-50', '51-69', 'row 70', '71-100']);
    expect(blocks.map((b) => b.style.fontWeight)).toEqual(['', '', '700', '', '', '']);
    const texts = blocks.flatMap((b) => (b.tagName === 'TR' ? [b.querySelector('td')!.textContent] : b.textContent!.split('\n')));
    expect(texts).toEqual(Array.from({ length: 100 }, (_, r) => `r${r}`));
  });

  it('lays the columns out at their widths, each widened to its widest text', () => {
    const wide: CellMap = {
      '0-0': { value: 'thirteen char', bold: true }, '0-1': { value: 'b' },
      '1-0': { value: 'twelve chars' }, '1-2': { value: 'fifteen letters' },
      '2-1': { value: 'a merged text too wide', mergeRange: { rowSpan: 1, colSpan: 2 } }, '2-2': { hiddenBy: '2-1' },
      '3-1': { value: 'a wrapped text too wide', wrap: true },
    };
    const layout = (o: Partial<PrintTableOptions>) => {
      const html = printTableHtml(wide, { display: formattedDisplay, colWidth: (c) => [80, 100, 60][c], gridlines: true, textWidth: sixPx, ...o });
      const doc = new DOMParser().parseFromString(html, 'text/html');
      return [doc.querySelector('table')!.style.width, [...doc.querySelectorAll('col')].map((c) => c.style.width)];
    };
    // Merged and wrapped texts leave the widths alone.
    expect(layout({})).toEqual(['284px', ['86px', '100px', '98px']]);
    // Unmeasured texts: no table width, so the browser sizes the columns by their texts.
    expect(layout({ textWidth: () => Infinity })).toEqual(['', ['80px', '100px', '60px']]);
  });

  it('prints the same from the sheet\'s kept columns as from its map, a stored plain value as its text', () => {
    const mixed: CellMap = {
      ...cells,
      '5-0': { value: 'x', color: '#ff0000', fontSize: 11, fontFamily: 'Calibri' }, '5-1': { value: 'y', color: '#ff0000', fontSize: 11, fontFamily: 'Calibri' },
      '5-2': { value: 'z', color: '#00ff00', fontSize: 11, fontFamily: 'Calibri' }, '6-0': { value: 'x', color: '#ff0000', fontSize: 11, fontFamily: 'Calibri' },
      '6-1': { value: 'tall', fontSize: 20 }, '7-2': { value: 'w', wrap: true }, '7-3': { value: '2.5', fmt: 'int' },
      '8-1': 'plain' as unknown as CellMap[string], '8-2': null as unknown as CellMap[string],
    };
    for (const gridlines of [false, true]) {
      for (const textWidth of [sixPx, undefined]) {
        const o = { display: formattedDisplay, colWidth: (c: number) => 60 + 10 * c, gridlines, textWidth };
        const fromMap = printTableHtml(structuredClone(mixed), o);
        const byColumns = structuredClone(mixed);
        cellColumns(byColumns);
        expect(printTableHtml(byColumns, o), `gridlines ${gridlines}, measured ${!!textWidth}`).toBe(fromMap);
        expect(usedRange(byColumns)).toEqual({ rows: 9, cols: 4 });
        const doc = new DOMParser().parseFromString(fromMap, 'text/html');
        expect(doc.body.textContent).toContain('plain');
        // Texts of two colours, or of two sizes, in one row: cell by cell, each its own colour.
        if (!gridlines && textWidth) {
          expect([...doc.querySelectorAll<HTMLElement>('tr[data-row="6"] td')].map((td) => td.style.color)).toEqual(['rgb(255, 0, 0)', 'rgb(255, 0, 0)', 'rgb(0, 255, 0)', '']);
          expect(doc.querySelector('tr[data-row="7"]')).not.toBeNull();
        }
      }
    }
  });

  it('prints cell by cell with gridlines, through merged areas, and when texts cannot be measured', () => {
    const plain: CellMap = { '0-0': { value: 'a' }, '0-1': { value: 'b' }, '3-0': { value: 'c' } };
    expect(printed(plain, { gridlines: true }).map((tds) => tds.length)).toEqual([2, 2, 2, 2]);
    const unmeasured = printTableHtml(plain, { display: formattedDisplay, colWidth: () => 80, gridlines: false, textWidth: () => Infinity });
    expect(new DOMParser().parseFromString(unmeasured, 'text/html').querySelectorAll('td').length).toBe(8);
    const merged: CellMap = {
      '0-0': { value: 'M', mergeRange: { rowSpan: 2, colSpan: 1 } }, '0-1': { value: 'b' },
      '1-1': { value: 'under' }, '2-1': { value: 'after' },
    };
    // The row the merged area reaches down into keeps its cells; the row below it is one text again.
    const rows = printed(merged);
    expect(rows.map((tds) => tds.length)).toEqual([2, 1, 1]);
    expect(rows[1][0].textContent).toBe('under');
    near(placed(rows[2][0]), [['after', 80]]);
  });
});

describe('cell font stacks', () => {
  it('draws a family from a file in its own face, then one of its widths and kind, before the page faces', () => {
    const cases: [string, string][] = [
      ['Arial', 'Arial, "Liberation Sans", Helvetica, sans-serif'],
      ['Calibri', `"Calibri", 'Carlito', 'Segoe UI', 'Liberation Sans', var(--font-ui, sans-serif)`],
      ['Cambria', `"Cambria", 'Caladea', 'Liberation Serif', var(--font-ui, serif)`],
      ['Courier New', `"Courier New", 'Liberation Mono', 'Liberation Mono', monospace`],
      ['Noto Sans', `"Noto Sans", 'Segoe UI', 'Liberation Sans', var(--font-ui, sans-serif)`],
      ['Georgia', `"Georgia", 'Liberation Serif', var(--font-ui, serif)`],
    ];
    for (const [family, stack] of cases) expect(fontStack(family), family).toBe(stack);
  });

  it('keeps a family name from a file one name, in the grid and in the printed text', () => {
    const hostile = 'Arial;background-image:url(https://example.test/x.png)';
    const quoted = 'a"b\\c\u0007d';
    for (const family of [hostile, quoted]) {
      const el = document.createElement('span');
      el.style.setProperty('font-family', fontStack(family));
      expect(el.style.getPropertyValue('background-image'), family).toBe('');
      expect(el.style.fontFamily.startsWith('"'), family).toBe(true);
    }
    const html = printTableHtml({ '0-0': { value: 'x', fontFamily: hostile } } as CellMap, { display: formattedDisplay, colWidth: () => 80, gridlines: false });
    const printedCells = new DOMParser().parseFromString(html, 'text/html').querySelectorAll<HTMLElement>('[style]');
    expect(printedCells.length).toBeGreaterThan(0);
    for (const el of printedCells) expect(el.style.backgroundImage).toBe('');
    expect(html).toContain('Arial;background-image');
  });
});
