import { afterEach, describe, expect, it } from 'vitest';
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { CellSelection, TableMap, tableEditing } from 'prosemirror-tables';
import type { Node as PMNode } from 'prosemirror-model';
import { udmToProseMirror } from '../src/editors/document/conversion';

// A 3 × 3 table whose first cell is merged across two columns, with widths.
const TABLE = {
  blocks: [
    {
      rows: [
        [{ colSpan: 2, inline: [{ content: 'A' }] }, { inline: [{ content: 'B' }] }],
        [{ inline: [{ content: 'c' }] }, { inline: [{ content: 'd' }] }, { inline: [{ content: 'e' }] }],
        [{ inline: [{ content: 'f' }] }, { inline: [{ content: 'g' }] }, { inline: [{ content: 'h' }] }],
      ],
      width: [100, 120, 90],
    },
  ],
};

const views: EditorView[] = [];
afterEach(() => {
  while (views.length) views.pop()!.destroy();
});

function mount(doc: PMNode) {
  const place = document.createElement('div');
  document.body.appendChild(place);
  const view = new EditorView(place, { state: EditorState.create({ doc, plugins: [tableEditing()] }) });
  views.push(view);
  return view;
}

/** The document positions of the table's cells, row by row. */
function cellPositions(doc: PMNode): number[][] {
  const rows: number[][] = [];
  const table = doc.firstChild!;
  let rowPos = 1;
  table.forEach((row) => {
    const cells: number[] = [];
    let pos = rowPos + 1;
    row.forEach((cell) => {
      cells.push(pos);
      pos += cell.nodeSize;
    });
    rows.push(cells);
    rowPos += row.nodeSize;
  });
  return rows;
}

function expectSound(view: EditorView) {
  view.state.doc.check();
  view.state.doc.descendants((n) => {
    if (n.type.name === 'table') expect(TableMap.get(n).problems).toBeFalsy();
    return true;
  });
}

// jsdom has no ClipboardEvent; the view only needs an event to hand to the paste handlers.
const pasteEvent = () => new Event('paste') as ClipboardEvent;

const TWO_BY_TWO =
  '<table><tbody><tr><td style="width: 80px">1</td><td style="width: 60px">2</td></tr><tr><td>3</td><td>4</td></tr></tbody></table>';

describe('cell selections over a merged cell with widths', () => {
  it('copies a selection that cuts through the merged cell and pastes it back', () => {
    const view = mount(udmToProseMirror(TABLE));
    const cells = cellPositions(view.state.doc);
    // From B (third column) to d (second column): the rectangle takes half of A.
    view.dispatch(view.state.tr.setSelection(CellSelection.create(view.state.doc, cells[0][1], cells[1][1])));
    const slice = view.state.selection.content();
    const { dom, text } = view.serializeForClipboard(slice);
    // The cut part of A comes as an empty cell with the width of the column it keeps.
    expect(text.replace(/\s+/g, ' ').trim()).toBe('B d e');
    expect([...dom.querySelectorAll('td')].map((td) => td.getAttribute('data-colwidth'))).toEqual(['252', '189', '252', '189']);

    const target = cellPositions(view.state.doc)[2][0];
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, target + 2)));
    expect(() => view.pasteHTML(dom.innerHTML, pasteEvent())).not.toThrow();
    expectSound(view);
  });

  it.each([
    ['a cursor in the merged cell', (view: EditorView) => TextSelection.create(view.state.doc, cellPositions(view.state.doc)[0][0] + 2), /^12B3 4 ?egh$|1.*2.*3.*4/],
    // A cell selection takes as many pasted cells as it covers: one row of two columns.
    ['the merged cell selected', (view: EditorView) => CellSelection.create(view.state.doc, cellPositions(view.state.doc)[0][0]), /^12B/],
    ['a cursor in the last cell (the table grows)', (view: EditorView) => TextSelection.create(view.state.doc, cellPositions(view.state.doc)[2][2] + 2), /1.*2.*3.*4/],
  ])('pastes 2 × 2 cells into %s', (_name, select, content) => {
    const view = mount(udmToProseMirror(TABLE));
    view.dispatch(view.state.tr.setSelection(select(view)));
    expect(() => view.pasteHTML(TWO_BY_TWO, pasteEvent())).not.toThrow();
    expectSound(view);
    expect(view.state.doc.textContent).toMatch(content);
  });
});
