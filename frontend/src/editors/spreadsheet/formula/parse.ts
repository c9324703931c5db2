// The formula engine's reader: the reference scanner's tokens turned into
// the engine's own (numbers, references, function names, brackets, commas,
// colons and the five arithmetic operators), then a tree. Anything the engine
// does not understand (comparisons, "&", "%", quotes, sheet-qualified or
// row-less references, columns past XFD, words, tokens left after the
// expression) makes the formula unreadable: the engine then does not guess.
import { colIndex } from '../model/a1';
import { MAX_REF_COL, MAX_REF_ROW, scanFormula } from './refs';

/**
 * A reference as the engine holds it: a "$"-marked row or column as its
 * index, any other as the distance from the formula's own cell. Formulas
 * filled down a column then read alike and share one parsed tree.
 */
export interface RefPos {
  r: number;
  c: number;
  ar: boolean;
  ac: boolean;
}

export const resolveRow = (p: RefPos, r0: number) => (p.ar ? p.r : r0 + p.r);
export const resolveCol = (p: RefPos, c0: number) => (p.ac ? p.c : c0 + p.c);

export type EngineToken =
  | { t: 'num'; v: number }
  | { t: 'ref'; p: RefPos }
  | { t: 'func'; name: string }
  | { t: '(' | ')' | ',' | ':' | '+' | '-' | '*' | '/' | '^' };

/** Column letters read in base 26 with A = 1 (so "A" is 1, "AA" is 27). */
export const colToNum = (letters: string): number => colIndex(letters) + 1;

const NUMBER_LEAD = /^(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/;

/** The engine's tokens (references relative to the cell r0, c0), or null when the text holds anything the engine cannot read. */
export function tokenize(text: string, r0 = 0, c0 = 0): EngineToken[] | null {
  const out: EngineToken[] = [];
  for (const tok of scanFormula(text)) {
    switch (tok.kind) {
      case 'space':
        break;
      case 'number': {
        // The longest leading part that reads as a number: 1.2.3 is 1.2.
        const m = NUMBER_LEAD.exec(tok.text);
        if (!m) return null;
        out.push({ t: 'num', v: Number(m[0]) });
        break;
      }
      case 'ref':
        if (tok.sheet !== undefined || !tok.valid) return null;
        out.push({
          t: 'ref',
          p: { r: tok.rowAbs ? tok.row! : tok.row! - r0, c: tok.colAbs ? tok.col! : tok.col! - c0, ar: !!tok.rowAbs, ac: !!tok.colAbs },
        });
        break;
      case 'func':
        out.push({ t: 'func', name: tok.text.toUpperCase() });
        break;
      case 'lparen': out.push({ t: '(' }); break;
      case 'rparen': out.push({ t: ')' }); break;
      case 'comma': out.push({ t: ',' }); break;
      case 'colon': out.push({ t: ':' }); break;
      case 'op':
        if (tok.text.length === 1 && '+-*/^'.includes(tok.text)) {
          out.push({ t: tok.text as '+' | '-' | '*' | '/' | '^' });
          break;
        }
        return null;
      default:
        // Strings, error literals, words, whole rows or columns, "!", "$" alone, ...
        return null;
    }
  }
  return out;
}

export type Node =
  | { k: 'num'; v: number }
  | { k: 'ref'; p: RefPos }
  | { k: 'range'; a: RefPos; b: RefPos }
  | { k: 'neg'; a: Node }
  | { k: 'bin'; op: '+' | '-' | '*' | '/' | '^'; a: Node; b: Node }
  | { k: 'call'; name: string; args: Node[] };

/** A parsed formula: the tree, or null when it cannot be evaluated; and what it reads. */
export interface Parsed {
  node: Node | null;
  /** Nothing after the "=": the result is the empty text. */
  empty?: boolean;
  /** Single cells read. */
  cells: RefPos[];
  /** Rectangles read, by two corners. */
  ranges: Array<[RefPos, RefPos]>;
}

class Unreadable extends Error {}

/** The formula text without one leading "=" and surrounding spaces. */
export function formulaBody(text: string): string {
  const t = text.trim();
  return t.startsWith('=') ? t.slice(1).trim() : t;
}

/**
 * A key equal for formulas that read alike from their own cells (=A1+B1 in
 * C1 and =A2+B2 in C2), so they can share one parsed tree.
 */
export function formulaShape(text: string, r0: number, c0: number): string {
  // A formula filled down from the one asked about just before shares its key.
  if (last.roles !== null && c0 === last.c0 && r0 === last.r0 + 1 && filledDown(last.text, last.roles, text)) {
    last.text = text;
    last.r0 = r0;
    return last.key;
  }
  last.roles = null;
  const key = quickShape(text, r0, c0) ?? scannedShape(text, r0, c0);
  last.text = text;
  last.r0 = r0;
  last.c0 = c0;
  last.key = key;
  return key;
}

// The text last asked about, its key, and its digit runs' roles when the
// quick way found them (null otherwise).
const last: { text: string; r0: number; c0: number; key: string; roles: RunRole[] | null } = { text: '', r0: -2, c0: -1, key: '', roles: null };

const isDigit = (k: number) => k >= 48 && k <= 57;

/**
 * Whether `text`, one row below `prev` (whose digit runs have the roles
 * given), reads as `prev` filled down: every character but the digits the
 * same, each relative reference row one more (and still within the sheet),
 * every other run of digits as written. Compared in place, so the common
 * filled-down column gets its key without building texts.
 */
function filledDown(prev: string, roles: readonly RunRole[], text: string): boolean {
  let i = 0;
  let j = 0;
  let n = 0;
  const pl = prev.length;
  const tl = text.length;
  while (i < pl && j < tl) {
    const a = prev.charCodeAt(i);
    const b = text.charCodeAt(j);
    if (!isDigit(a) || !isDigit(b)) {
      if (a !== b) return false;
      i++;
      j++;
      continue;
    }
    let ie = i;
    while (ie < pl && isDigit(prev.charCodeAt(ie))) ie++;
    let je = j;
    while (je < tl && isDigit(text.charCodeAt(je))) je++;
    const role = roles[n++];
    if (role === undefined) return false;
    if (role.ref && role.valid && !role.rowAbs) {
      if (ie - i > 7 || je - j > 7) return false;
      let u = 0;
      for (let k = i; k < ie; k++) u = u * 10 + prev.charCodeAt(k) - 48;
      let v = 0;
      for (let k = j; k < je; k++) v = v * 10 + text.charCodeAt(k) - 48;
      if (v !== u + 1 || v - 1 > MAX_REF_ROW) return false;
    } else {
      if (ie - i !== je - j) return false;
      for (let k = 0; k < ie - i; k++) if (prev.charCodeAt(i + k) !== text.charCodeAt(j + k)) return false;
    }
    i = ie;
    j = je;
  }
  return i === pl && j === tl && n === roles.length;
}

function scannedShape(text: string, r0: number, c0: number): string {
  let out = '';
  for (const t of scanFormula(text)) {
    if (t.kind === 'ref' && t.valid && t.sheet === undefined) {
      out += `\u0001${t.rowAbs ? '$' + t.row : t.row! - r0},${t.colAbs ? '$' + t.col : t.col! - c0}\u0001`;
    } else out += t.text;
  }
  return out;
}

// Scanning every formula is the costly part of reading a large sheet, so
// formulas are first grouped by their text with each run of digits blanked
// out: where the text holds no quote, "#" or "!", the scanner cuts such texts
// at the same places into the same kinds of tokens, whatever the digits say
// (only whether a reference's row is within the sheet depends on them, and
// that is checked). One scan per group tells which runs are reference rows;
// the key is then the group's text with those rows and columns made relative
// and every other run kept as written.
interface RunRole {
  /** The run is a reference's row digits. */
  ref: boolean;
  rowAbs: boolean;
  colAbs: boolean;
  col: number;
  lettersOk: boolean;
  valid: boolean;
}

const TEMPLATES_KEPT = 20_000;
const templates = new Map<string, RunRole[] | null>();
const runStarts: number[] = [];
const runEnds: number[] = [];

function quickShape(text: string, r0: number, c0: number): string | null {
  let skeleton = '';
  let from = 0;
  let runs = 0;
  for (let i = 0; i < text.length; i++) {
    const k = text.charCodeAt(i);
    if (k === 34 || k === 35 || k === 39 || k === 33 || k < 3) return null; // " # ' ! and the marks used here
    if (k >= 48 && k <= 57) {
      let j = i + 1;
      while (j < text.length && text.charCodeAt(j) >= 48 && text.charCodeAt(j) <= 57) j++;
      skeleton += text.slice(from, i) + '\u0000';
      runStarts[runs] = i;
      runEnds[runs] = j;
      runs++;
      from = j;
      i = j - 1;
    }
  }
  skeleton += text.slice(from);
  let roles = templates.get(skeleton);
  if (roles === undefined) {
    roles = runRoles(text, runs);
    if (templates.size >= TEMPLATES_KEPT) templates.clear();
    templates.set(skeleton, roles);
  }
  if (roles === null || roles.length !== runs) return null;
  last.roles = roles;
  let key = '\u0002' + skeleton;
  for (let n = 0; n < runs; n++) {
    const role = roles[n];
    const digits = text.slice(runStarts[n], runEnds[n]);
    if (!role.ref) {
      key += '\u0001' + digits;
      continue;
    }
    const row = Number(digits) - 1;
    if ((role.lettersOk && row >= 0 && row <= MAX_REF_ROW) !== role.valid) {
      last.roles = null;
      return null;
    }
    key += role.valid
      ? `\u0001${role.rowAbs ? '$' + row : row - r0},${role.colAbs ? '$' + role.col : role.col - c0}`
      : '\u0001' + digits;
  }
  return key;
}

/** What each digit run of the text is, from one scan; null when the runs cannot be told apart. */
function runRoles(text: string, runs: number): RunRole[] | null {
  const roles: RunRole[] = [];
  let n = 0;
  for (const t of scanFormula(text)) {
    for (let i = t.start; i < t.end && n < runs; ) {
      if (runStarts[n] >= t.end) break;
      if (runStarts[n] < t.start) return null;
      if (runEnds[n] > t.end) return null;
      const isRow = t.kind === 'ref' && t.sheet === undefined && runEnds[n] === t.end;
      roles.push(isRow
        ? { ref: true, rowAbs: !!t.rowAbs, colAbs: !!t.colAbs, col: t.col!, lettersOk: t.letters!.length <= 3 && t.col! <= MAX_REF_COL, valid: !!t.valid }
        : { ref: false, rowAbs: false, colAbs: false, col: 0, lettersOk: false, valid: false });
      i = runEnds[n];
      n++;
    }
  }
  return n === runs ? roles : null;
}

/** Parses a formula (with or without its "=") of the cell r0, c0; an empty one gives a null tree with nothing read. */
export function parseFormula(text: string, r0 = 0, c0 = 0): Parsed {
  const parsed: Parsed = { node: null, cells: [], ranges: [] };
  const body = formulaBody(text);
  if (body === '') return { ...parsed, empty: true };
  const toks = tokenize(body, r0, c0);
  if (!toks) return parsed;
  let i = 0;
  const peek = () => toks[i];
  const fail = (): never => { throw new Unreadable(); };
  const expect = (t: string) => { if (toks[i]?.t !== t) fail(); i++; };

  const refOrRange = (): Node => {
    const a = (toks[i++] as { t: 'ref'; p: RefPos }).p;
    if (peek()?.t !== ':') {
      parsed.cells.push(a);
      return { k: 'ref', p: a };
    }
    i++;
    const b = toks[i];
    if (b?.t !== 'ref') fail();
    i++;
    const bp = (b as { t: 'ref'; p: RefPos }).p;
    parsed.ranges.push([a, bp]);
    return { k: 'range', a, b: bp };
  };

  const atom = (): Node => {
    const tok = peek();
    if (!tok) return fail();
    switch (tok.t) {
      case 'num': i++; return { k: 'num', v: tok.v };
      case 'ref': return refOrRange();
      case 'func': {
        i++;
        expect('(');
        const args: Node[] = [];
        if (peek()?.t !== ')') {
          for (;;) {
            args.push(argument());
            if (peek()?.t === ',') { i++; continue; }
            break;
          }
        }
        expect(')');
        return { k: 'call', name: tok.name, args };
      }
      case '(': {
        i++;
        const e = expression();
        expect(')');
        return e;
      }
      case '-': i++; return { k: 'neg', a: atom() };
      case '+': i++; return atom();
      default: return fail();
    }
  };

  // An argument is any expression, so ROUND(A1*2, 1) reads as it does elsewhere.
  const argument = (): Node => expression();

  const power = (): Node => {
    let n = atom();
    while (peek()?.t === '^') { i++; n = { k: 'bin', op: '^', a: n, b: atom() }; }
    return n;
  };
  const term = (): Node => {
    let n = power();
    for (let t = peek()?.t; t === '*' || t === '/'; t = peek()?.t) { i++; n = { k: 'bin', op: t, a: n, b: power() }; }
    return n;
  };
  const expression = (): Node => {
    let n = term();
    for (let t = peek()?.t; t === '+' || t === '-'; t = peek()?.t) { i++; n = { k: 'bin', op: t, a: n, b: term() }; }
    return n;
  };

  try {
    const node = expression();
    if (i !== toks.length) return { node: null, cells: [], ranges: [] };
    parsed.node = node;
    return parsed;
  } catch (e) {
    if (e instanceof Unreadable) return { node: null, cells: [], ranges: [] };
    throw e;
  }
}
