// The formula engine's reader: the reference scanner's tokens turned into
// the engine's own (numbers, references, function names, brackets, commas,
// colons and the five arithmetic operators), then a tree. Anything the engine
// does not understand (comparisons, "&", "%", quotes, sheet-qualified or
// row-less references, columns past XFD, words, tokens left after the
// expression) makes the formula unreadable: the engine then does not guess.
import { colIndex } from '../model/a1';
import { scanFormula } from './refs';

export type EngineToken =
  | { t: 'num'; v: number }
  | { t: 'ref'; r: number; c: number }
  | { t: 'func'; name: string }
  | { t: '(' | ')' | ',' | ':' | '+' | '-' | '*' | '/' | '^' };

/** Column letters read in base 26 with A = 1 (so "A" is 1, "AA" is 27). */
export const colToNum = (letters: string): number => colIndex(letters) + 1;

const NUMBER_LEAD = /^(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/;

/** The engine's tokens, or null when the text holds anything the engine cannot read. */
export function tokenize(text: string): EngineToken[] | null {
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
        out.push({ t: 'ref', r: tok.row!, c: tok.col! });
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
  | { k: 'ref'; r: number; c: number }
  | { k: 'range'; r1: number; c1: number; r2: number; c2: number }
  | { k: 'neg'; a: Node }
  | { k: 'bin'; op: '+' | '-' | '*' | '/' | '^'; a: Node; b: Node }
  | { k: 'call'; name: string; args: Node[] };

/** A parsed formula: the tree, or null when it cannot be evaluated; and what it reads. */
export interface Parsed {
  node: Node | null;
  /** Nothing after the "=": the result is the empty text. */
  empty?: boolean;
  /** Single cells read, as [row, column]. */
  cells: Array<[number, number]>;
  /** Rectangles read, normalised. */
  ranges: Array<{ r1: number; c1: number; r2: number; c2: number }>;
}

class Unreadable extends Error {}

/** The formula text without one leading "=" and surrounding spaces. */
export function formulaBody(text: string): string {
  const t = text.trim();
  return t.startsWith('=') ? t.slice(1).trim() : t;
}

/** Parses a formula (with or without its "="); an empty one gives a null tree with nothing read. */
export function parseFormula(text: string): Parsed {
  const parsed: Parsed = { node: null, cells: [], ranges: [] };
  const body = formulaBody(text);
  if (body === '') return { ...parsed, empty: true };
  const toks = tokenize(body);
  if (!toks) return parsed;
  let i = 0;
  const peek = () => toks[i];
  const fail = (): never => { throw new Unreadable(); };
  const expect = (t: string) => { if (toks[i]?.t !== t) fail(); i++; };

  const refOrRange = (): Node => {
    const a = toks[i++] as { t: 'ref'; r: number; c: number };
    if (peek()?.t !== ':') {
      parsed.cells.push([a.r, a.c]);
      return { k: 'ref', r: a.r, c: a.c };
    }
    i++;
    const b = toks[i];
    if (b?.t !== 'ref') fail();
    i++;
    const bb = b as { r: number; c: number };
    const range = { r1: Math.min(a.r, bb.r), c1: Math.min(a.c, bb.c), r2: Math.max(a.r, bb.r), c2: Math.max(a.c, bb.c) };
    parsed.ranges.push(range);
    return { k: 'range', ...range };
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
