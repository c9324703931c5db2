import { useEffect, useState } from 'react';
import { recalcSheet, reevaluateAll } from '../../src/editors/spreadsheet/formula/recalc';
import { cellColumns } from '../../src/editors/spreadsheet/model/columns';
import { formulaWorkbook } from '../lib/formulaWorkbook';

// ?demo=formula-engine&rows=N times the formula engine alone on the formula
// benchmark's sheet: the sheet's cells by column from its map (the one walk
// over the map that loading makes, which also sizes the grid), a full
// recalculation (the graph built from the columns, every formula compiled,
// ordered and evaluated), every formula evaluated again on the graph kept
// (best of five), then one input edit. The figures go to window.__engine.
declare global {
  interface Window {
    __engine?: { columns: number; full: number; again: number; edit: number; sum: string };
  }
}

export default function FormulaEngineDemo() {
  const [text, setText] = useState('running');
  useEffect(() => {
    const rows = Number(new URLSearchParams(location.search).get('rows') ?? '100000');
    const cells = formulaWorkbook(rows);
    const put = (writes: ReturnType<typeof recalcSheet>) => {
      for (const [k, c] of writes) if (c) cells[k] = c;
    };
    let t = performance.now();
    cellColumns(cells);
    const columns = performance.now() - t;
    t = performance.now();
    put(recalcSheet(cells, null));
    const full = performance.now() - t;
    let again = Infinity;
    for (let i = 0; i < 5; i++) {
      t = performance.now();
      put(reevaluateAll(cells));
      again = Math.min(again, performance.now() - t);
    }
    cells['7-2'] = { value: '1000' };
    t = performance.now();
    put(recalcSheet(cells, ['7-2']));
    const edit = performance.now() - t;
    window.__engine = { columns, full, again, edit, sum: cells[`${rows}-5`]?.value ?? '' };
    setText(JSON.stringify(window.__engine));
  }, []);
  return <pre data-testid="engine-figures">{text}</pre>;
}
