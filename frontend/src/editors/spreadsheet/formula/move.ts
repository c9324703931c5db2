// Moving a formula as a copy moves it: relative references follow the
// distance, "$"-marked rows and columns stay. A reference pushed off the
// sheet becomes "#REF!".
import { colName } from '../model/a1';
import { MAX_REF_COL, MAX_REF_ROW, scanFormula } from './refs';

export function moveFormula(formula: string, dr: number, dc = 0): string {
  if (!formula || (dr === 0 && dc === 0)) return formula;
  let out = '';
  let changed = false;
  for (const t of scanFormula(formula)) {
    if (t.kind === 'ref' && t.valid) {
      const r = t.rowAbs ? t.row! : t.row! + dr;
      const c = t.colAbs ? t.col! : t.col! + dc;
      const text = r < 0 || c < 0 || r > MAX_REF_ROW || c > MAX_REF_COL
        ? '#REF!'
        : `${t.prefix ?? ''}${t.colAbs ? '$' : ''}${colName(c)}${t.rowAbs ? '$' : ''}${r + 1}`;
      if (text !== t.text) changed = true;
      out += text;
    } else if ((t.kind === 'rows' && dr !== 0) || (t.kind === 'cols' && dc !== 0)) {
      const rows = t.kind === 'rows';
      const d = rows ? dr : dc;
      const a = t.abs1 ? (rows ? t.r1! : t.c1!) : (rows ? t.r1! : t.c1!) + d;
      const b = t.abs2 ? (rows ? t.r2! : t.c2!) : (rows ? t.r2! : t.c2!) + d;
      const name = (i: number) => (rows ? String(i + 1) : colName(i));
      const text = Math.min(a, b) < 0 || Math.max(a, b) > (rows ? MAX_REF_ROW : MAX_REF_COL)
        ? '#REF!'
        : `${t.prefix ?? ''}${t.abs1 ? '$' : ''}${name(a)}:${t.abs2 ? '$' : ''}${name(b)}`;
      if (text !== t.text) changed = true;
      out += text;
    } else out += t.text;
  }
  return changed ? out : formula;
}
