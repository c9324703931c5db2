// The reference scanner: cuts formula text into tokens that cover it whole
// (joining every token's text gives the formula back), so references can be
// found and rewritten without touching anything else. String literals, sheet
// names and error texts are tokens of their own, so a "A1" inside quotes is
// never taken for a reference. The formula engine's tokenizer reads these
// tokens too.
import { colIndex, colName } from '../model/a1';

/** The largest 0-based row and column a stored reference may name (A1..XFD1048576). */
export const MAX_REF_ROW = 1048575;
export const MAX_REF_COL = 16383;

export type TokenKind =
  | 'space'
  | 'number'
  | 'string'
  | 'ref' // a cell reference: letters then digits, optionally sheet-qualified
  | 'cols' // a whole-column range such as A:C
  | 'rows' // a whole-row range such as 2:5
  | 'func' // a name directly followed by "(" (the bracket is not part of it)
  | 'name' // any other word: TRUE, defined names, letters without digits
  | 'error' // #REF!, #DIV/0!, #N/A ...
  | 'op' // + - * / ^ & = < > % <= >= <>
  | 'lparen'
  | 'rparen'
  | 'comma'
  | 'colon'
  | 'other';

export interface Token {
  kind: TokenKind;
  text: string;
  start: number;
  end: number;
  /** Sheet name of a qualified reference or range, unquoted. */
  sheet?: string;
  /** Text of the qualifier as written, with its "!" ("'My Sheet'!"). */
  prefix?: string;
  /** `ref`: 0-based column and row; `cols`: c1..c2; `rows`: r1..r2. */
  col?: number;
  row?: number;
  colAbs?: boolean;
  rowAbs?: boolean;
  c1?: number;
  c2?: number;
  r1?: number;
  r2?: number;
  abs1?: boolean;
  abs2?: boolean;
  /** `ref`: the column letters and row digits as written. */
  letters?: string;
  digits?: string;
  /** `ref`: whether it lies inside a sheet's bounds (at most XFD1048576). */
  valid?: boolean;
}

const isLetter = (ch: string) => /[A-Za-z]/.test(ch);
const isDigit = (ch: string) => ch >= '0' && ch <= '9';
// Characters of an unquoted sheet name or a defined name (letters of any
// script, digits, "_", ".", "\").
const WORD_CHAR = /[\p{L}\p{N}_.\\]/u;
// ASCII first: the Unicode class is slow, and formulas are read by the hundred thousand.
const isWordChar = (ch: string) => {
  const k = ch.charCodeAt(0);
  if (k < 128) return (k >= 97 && k <= 122) || (k >= 65 && k <= 90) || (k >= 48 && k <= 57) || k === 95 || k === 46 || k === 92;
  return WORD_CHAR.test(ch);
};
const isSpace = (ch: string) => ch === ' ' || (ch.charCodeAt(0) > 32 ? ch.charCodeAt(0) >= 128 && /\s/.test(ch) : /\s/.test(ch));

const CELL_AT = /^(\$?)([A-Za-z]+)(\$?)(\d+)/;
const COLS_AT = /^(\$?)([A-Za-z]{1,3}):(\$?)([A-Za-z]{1,3})/;
const ROWS_AT = /^(\$?)(\d+):(\$?)(\d+)/;
const ERROR_AT = /^#(?:NULL!|DIV\/0!|VALUE!|REF!|NAME\?|NUM!|N\/A|GETTING_DATA|SPILL!|CALC!|ERROR)/i;

/** Whether the character after a reference ends it (no word goes on, no call follows). */
function endsWord(text: string, i: number): boolean {
  if (i >= text.length) return true;
  const ch = text[i];
  return !(isWordChar(ch) || ch === '(' || ch === '!' || ch === '$');
}

// A reference, column range or row range at `i` (after any qualifier).
function scanReference(text: string, i: number): Omit<Token, 'start' | 'text'> & { end: number } | null {
  const rest = text.slice(i);
  let m = COLS_AT.exec(rest);
  if (m && endsWord(text, i + m[0].length)) {
    return { kind: 'cols', end: i + m[0].length, c1: colIndex(m[2]), c2: colIndex(m[4]), abs1: m[1] === '$', abs2: m[3] === '$' };
  }
  m = ROWS_AT.exec(rest);
  if (m && endsWord(text, i + m[0].length)) {
    return { kind: 'rows', end: i + m[0].length, r1: Number(m[2]) - 1, r2: Number(m[4]) - 1, abs1: m[1] === '$', abs2: m[3] === '$' };
  }
  m = CELL_AT.exec(rest);
  if (m && endsWord(text, i + m[0].length)) {
    const col = colIndex(m[2]);
    const row = Number(m[4]) - 1;
    return {
      kind: 'ref', end: i + m[0].length, col, row, colAbs: m[1] === '$', rowAbs: m[3] === '$', letters: m[2], digits: m[4],
      valid: m[2].length <= 3 && col <= MAX_REF_COL && row >= 0 && row <= MAX_REF_ROW,
    };
  }
  return null;
}

// A sheet qualifier at `i`: 'quoted name'! or name!; gives its end and the name.
function scanQualifier(text: string, i: number): { end: number; sheet: string } | null {
  if (text[i] === "'") {
    let j = i + 1;
    let name = '';
    while (j < text.length) {
      if (text[j] === "'") {
        if (text[j + 1] === "'") { name += "'"; j += 2; continue; }
        break;
      }
      name += text[j++];
    }
    if (j < text.length && text[j + 1] === '!') return { end: j + 2, sheet: name };
    return null;
  }
  let j = i;
  while (j < text.length && isWordChar(text[j])) j++;
  if (j > i && text[j] === '!') return { end: j + 1, sheet: text.slice(i, j) };
  return null;
}

/** Cuts a formula into tokens that together hold every character of it. */
export function scanFormula(text: string): Token[] {
  const out: Token[] = [];
  let i = 0;
  const push = (kind: TokenKind, end: number, extra: Partial<Token> = {}) => {
    out.push({ kind, text: text.slice(i, end), start: i, end, ...extra });
    i = end;
  };
  while (i < text.length) {
    const ch = text[i];
    if (isSpace(ch)) {
      let j = i + 1;
      while (j < text.length && isSpace(text[j])) j++;
      push('space', j);
      continue;
    }
    if (ch === '"') {
      let j = i + 1;
      while (j < text.length) {
        if (text[j] === '"') {
          if (text[j + 1] === '"') { j += 2; continue; }
          j++;
          break;
        }
        j++;
      }
      push('string', Math.min(j, text.length));
      continue;
    }
    if (ch === '#') {
      const m = ERROR_AT.exec(text.slice(i));
      if (m) { push('error', i + m[0].length); continue; }
      push('other', i + 1);
      continue;
    }
    // A qualified reference: Sheet2!A1, 'My sheet'!B2:C3, Data!A:A.
    if (ch === "'" || isWordChar(ch)) {
      const q = scanQualifier(text, i);
      if (q) {
        const ref = scanReference(text, q.end);
        if (ref) {
          const { end, ...fields } = ref;
          push(ref.kind, end, { ...fields, sheet: q.sheet, prefix: text.slice(i, q.end) });
          continue;
        }
        // A qualified name (Sheet1!Total) stays one word.
        let j = q.end;
        while (j < text.length && isWordChar(text[j])) j++;
        push('name', j);
        continue;
      }
    }
    if (ch === '$' || isLetter(ch) || isDigit(ch)) {
      const ref = scanReference(text, i);
      if (ref) {
        const { end, ...fields } = ref;
        push(ref.kind, end, fields);
        continue;
      }
    }
    if (isDigit(ch) || (ch === '.' && isDigit(text[i + 1] ?? ''))) {
      let j = i;
      while (j < text.length && (isDigit(text[j]) || text[j] === '.')) j++;
      // An exponent belongs to the number, so 1E3 holds no reference E3.
      const exp = /^[eE][+-]?\d+/.exec(text.slice(j));
      if (exp) j += exp[0].length;
      push('number', j);
      continue;
    }
    if (isWordChar(ch)) {
      let j = i;
      while (j < text.length && isWordChar(text[j])) j++;
      push(text[j] === '(' ? 'func' : 'name', j);
      continue;
    }
    if (ch === '(') { push('lparen', i + 1); continue; }
    if (ch === ')') { push('rparen', i + 1); continue; }
    if (ch === ',') { push('comma', i + 1); continue; }
    if (ch === ':') { push('colon', i + 1); continue; }
    if (ch === '<' && (text[i + 1] === '=' || text[i + 1] === '>')) { push('op', i + 2); continue; }
    if (ch === '>' && text[i + 1] === '=') { push('op', i + 2); continue; }
    if ('+-*/^&=<>%'.includes(ch)) { push('op', i + 1); continue; }
    push('other', i + 1);
  }
  return out;
}

// ---- shifting references for inserted and deleted rows and columns ----------

/** Rows or columns inserted (count > 0) or deleted (count < 0) at a 0-based index. */
export interface AxisChange {
  axis: 'row' | 'col';
  at: number;
  count: number;
}

/** The new index of a single row or column, or null when it was deleted. */
export function shiftIndex(i: number, at: number, count: number): number | null {
  if (count >= 0) return i >= at ? i + count : i;
  const n = -count;
  if (i < at) return i;
  if (i < at + n) return null;
  return i - n;
}

/** The new ends of a span lo..hi, keeping what survives a deletion; null when all of it goes. */
export function shiftSpan(lo: number, hi: number, at: number, count: number): [number, number] | null {
  if (lo > hi) [lo, hi] = [hi, lo];
  if (count >= 0) return [lo >= at ? lo + count : lo, hi >= at ? hi + count : hi];
  const n = -count;
  const last = at + n - 1;
  if (lo >= at && hi <= last) return null;
  const nlo = lo < at ? lo : lo <= last ? at : lo - n;
  const nhi = hi < at ? hi : hi <= last ? at - 1 : hi - n;
  return [nlo, nhi];
}

const REF_ERROR = '#REF!';
const rowText = (r: number, abs: boolean | undefined) => `${abs ? '$' : ''}${r + 1}`;
const colText = (c: number, abs: boolean | undefined) => `${abs ? '$' : ''}${colName(c)}`;
const cellText = (t: Token, r: number, c: number) => colText(c, t.colAbs) + rowText(r, t.rowAbs);

/**
 * Rewrites the references of a formula for rows or columns inserted or
 * deleted on one sheet. `pointsAtChangedSheet` tells, for a reference's sheet
 * qualifier (undefined when it has none), whether it names the changed
 * sheet. References at or after the index move by the count, with or
 * without "$"; a reference into deleted rows or columns becomes "#REF!", and
 * a range loses its deleted part. Everything else stays as written.
 */
export function shiftFormula(
  formula: string,
  change: AxisChange,
  pointsAtChangedSheet: (sheet: string | undefined) => boolean,
): string {
  if (!formula || change.count === 0) return formula;
  const tokens = scanFormula(formula);
  const max = change.axis === 'row' ? MAX_REF_ROW : MAX_REF_COL;
  const { at, count } = change;
  const one = (i: number) => {
    const v = shiftIndex(i, at, count);
    return v === null || v > max ? null : v;
  };
  const span = (lo: number, hi: number) => {
    const v = shiftSpan(lo, hi, at, count);
    return v === null || v[1] > max ? null : v;
  };
  let out = '';
  let changed = false;
  for (let k = 0; k < tokens.length; k++) {
    const t = tokens[k];
    const applies = (t.kind === 'ref' || t.kind === 'cols' || t.kind === 'rows') && pointsAtChangedSheet(t.sheet);
    if (!applies) {
      out += t.text;
      continue;
    }
    const prefix = t.prefix ?? '';
    let text: string | null = t.text;
    if (t.kind === 'ref') {
      if (!t.valid) { out += t.text; continue; }
      // A cell range: ref ":" ref, the second without a qualifier of its own.
      const t2 = tokens[k + 2];
      if (tokens[k + 1]?.kind === 'colon' && t2?.kind === 'ref' && t2.valid && !t2.prefix) {
        k += 2;
        const rows: [number, number] = [t.row!, t2.row!];
        const cols: [number, number] = [t.col!, t2.col!];
        const axisEnds = change.axis === 'row' ? rows : cols;
        const swapped = axisEnds[0] > axisEnds[1];
        const s = span(axisEnds[0], axisEnds[1]);
        if (!s) text = null;
        else {
          const [a, b] = swapped ? [s[1], s[0]] : s;
          if (change.axis === 'row') { rows[0] = a; rows[1] = b; } else { cols[0] = a; cols[1] = b; }
          text = prefix + cellText(t, rows[0], cols[0]) + ':' + cellText(t2, rows[1], cols[1]);
        }
        const before = t.text + tokens[k - 1].text + t2.text;
        if (text !== before) changed = true;
        out += text ?? REF_ERROR;
        continue;
      }
      const moved = change.axis === 'row' ? one(t.row!) : one(t.col!);
      text = moved === null ? null
        : prefix + (change.axis === 'row' ? cellText(t, moved, t.col!) : cellText(t, t.row!, moved));
    } else if (t.kind === 'cols') {
      if (change.axis === 'col') {
        const s = span(t.c1!, t.c2!);
        text = s ? prefix + colText(s[0], t.abs1) + ':' + colText(s[1], t.abs2) : null;
      }
    } else if (change.axis === 'row') {
      const s = span(t.r1!, t.r2!);
      text = s ? prefix + rowText(s[0], t.abs1) + ':' + rowText(s[1], t.abs2) : null;
    }
    if (text !== t.text) changed = true;
    out += text ?? REF_ERROR;
  }
  return changed ? out : formula;
}
