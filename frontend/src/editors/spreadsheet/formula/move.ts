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
    } else if (t.kind === 'rows' && dr !== 0) {
      const r1 = t.abs1 ? t.r1! : t.r1! + dr;
      const r2 = t.abs2 ? t.r2! : t.r2! + dr;
      const text = Math.min(r1, r2) < 0 || Math.max(r1, r2) > MAX_REF_ROW
        ? '#REF!'
        : `${t.prefix ?? ''}${t.abs1 ? '$' : ''}${r1 + 1}:${t.abs2 ? '$' : ''}${r2 + 1}`;
      if (text !== t.text) changed = true;
      out += text;
    } else if (t.kind === 'cols' && dc !== 0) {
      const c1 = t.abs1 ? t.c1! : t.c1! + dc;
      const c2 = t.abs2 ? t.c2! : t.c2! + dc;
      const text = Math.min(c1, c2) < 0 || Math.max(c1, c2) > MAX_REF_COL
        ? '#REF!'
        : `${t.prefix ?? ''}${t.abs1 ? '$' : ''}${colName(c1)}:${t.abs2 ? '$' : ''}${colName(c2)}`;
      if (text !== t.text) changed = true;
      out += text;
    } else out += t.text;
  }
  return changed ? out : formula;
}
