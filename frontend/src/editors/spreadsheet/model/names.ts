// The workbook's defined names as the sheets change under them: a name
// scoped to a sheet follows the sheet's new name, references to a renamed
// sheet in any name's formula follow it too, and a sheet's deletion takes
// its scoped names with it and turns references into it into "#REF!".
import { scanFormula, type Token } from '../formula/refs';

/** A defined name of the workbook: its formula text without "=", and the sheet it is scoped to (none: the workbook). */
export interface DefinedName {
  name: string;
  formula: string;
  sheet?: string;
  hidden?: boolean;
  [key: string]: unknown;
}

const same = (a: string | undefined, b: string) => a !== undefined && a.toLocaleLowerCase() === b.toLocaleLowerCase();

/** A sheet name as a formula writes it: bare when it is one plain word, else in quotes (inner quotes doubled). */
export function sheetPrefix(name: string): string {
  const bare = /^[\p{L}_][\p{L}\p{N}_.]*$/u.test(name) && !/^[A-Za-z]{1,3}\d+$/.test(name) && !/^[Rr]\d*[Cc]\d*$/.test(name);
  return (bare ? name : `'${name.replace(/'/g, "''")}'`) + '!';
}

// The sheet names a qualifier stands for: one, or the two ends of a 3-D span ('Jan:Dec'!).
const qualifierSheets = (sheet: string) => sheet.split(':');

/**
 * The formula with the sheet `from` named `to` wherever it qualifies a
 * reference or a name, also as an end of a 3-D span; `to` null turns each
 * such reference (a range whole) into "#REF!".
 */
export function renameSheetInFormula(formula: string, from: string, to: string | null): string {
  if (!formula) return formula;
  const tokens = scanFormula(formula);
  let out = '';
  let changed = false;
  for (let k = 0; k < tokens.length; k++) {
    const t = tokens[k];
    const q = qualifierOf(t);
    // An unquoted 3-D span reads as a word, a colon and a qualified reference: Jan:Dec!B2.
    const span = q === null && tokens[k + 1]?.kind === 'colon' ? qualifierOf(tokens[k + 2]) : null;
    if (span !== null && (same(t.text, from) || span.sheets.some((s) => same(s, from)))) {
      out += to === null ? '#REF!' : qualified([t.text, ...span.sheets], from, to, span.rest);
      k += 2;
      changed = true;
      continue;
    }
    if (q === null || !q.sheets.some((s) => same(s, from))) {
      out += t.text;
      continue;
    }
    changed = true;
    if (to === null) {
      out += '#REF!';
      // The second corner of a range goes with the first.
      if (tokens[k + 1]?.kind === 'colon' && tokens[k + 2]?.kind === 'ref' && !tokens[k + 2].prefix) k += 2;
      continue;
    }
    out += qualified(q.sheets, from, to, q.rest);
  }
  return changed ? out : formula;
}

interface Qualifier {
  sheets: string[];
  /** The token's text after its qualifier. */
  rest: string;
}

function qualifierOf(t: Token | undefined): Qualifier | null {
  if (!t) return null;
  if (t.sheet !== undefined && t.prefix !== undefined) return { sheets: qualifierSheets(t.sheet), rest: t.text.slice(t.prefix.length) };
  // A qualified name (Sheet1!Total) is one word token.
  if (t.kind === 'name') {
    const m = /^('(?:[^']|'')+'|[^'!]+)!(.+)$/.exec(t.text);
    if (m) {
      const q = m[1].startsWith("'") ? m[1].slice(1, -1).replace(/''/g, "'") : m[1];
      return { sheets: qualifierSheets(q), rest: m[2] };
    }
  }
  return null;
}

const qualified = (sheets: string[], from: string, to: string, rest: string) =>
  sheetPrefix(sheets.map((s) => (same(s, from) ? to : s)).join(':')) + rest;

/** The names after the sheet `from` became `to`: their scope and their formulas follow. */
export function namesAfterRename(names: readonly DefinedName[], from: string, to: string): DefinedName[] {
  return names.map((n) => {
    const formula = typeof n.formula === 'string' ? renameSheetInFormula(n.formula, from, to) : n.formula;
    const sheet = same(n.sheet, from) ? to : n.sheet;
    return formula === n.formula && sheet === n.sheet ? n : { ...n, formula, ...(sheet !== undefined ? { sheet } : {}) };
  });
}

/** The names after the sheet was deleted: those scoped to it go (returned apart), references into it read "#REF!". */
export function namesAfterDelete(names: readonly DefinedName[], sheet: string): { names: DefinedName[]; dropped: DefinedName[] } {
  const dropped: DefinedName[] = [];
  const kept: DefinedName[] = [];
  for (const n of names) {
    if (same(n.sheet, sheet)) {
      dropped.push(n);
      continue;
    }
    const formula = typeof n.formula === 'string' ? renameSheetInFormula(n.formula, sheet, null) : n.formula;
    kept.push(formula === n.formula ? n : { ...n, formula });
  }
  return { names: kept, dropped };
}
