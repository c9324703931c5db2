// The formula engine's reader: the reference scanner's tokens turned into
// the engine's own (numbers, references, function names, brackets, commas,
// colons and the five arithmetic operators), then a tree. Anything the engine
// does not understand (comparisons, "&", "%", quotes, sheet-qualified or
// row-less references, columns past XFD, words, tokens left after the
// expression) makes the formula unreadable: the engine then does not guess.
import { colIndex } from '../model/a1';
import { scanFormula } from './refs';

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
  let out = '';
  for (const t of scanFormula(text)) {
    if (t.kind === 'ref' && t.valid && t.sheet === undefined) {
      out += `\u0001${t.rowAbs ? '$' + t.row : t.row! - r0},${t.colAbs ? '$' + t.col : t.col! - c0}\u0001`;
    } else out += t.text;
  }
  return out;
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
