// Recalculation by dependencies. Each sheet gets a graph of its formulas,
// each compiled once (formulas that read alike from their own cells share
// one compiled tree), and of the cells and ranges they read. The sheet is
// read from its cells by column (model/columns), never through text keys:
// formulas are found there, references and ranges read its number arrays,
// and results go back into it. Formulas are numbered, so the graph, the
// marks of what is dirty and the ordering work on integers and typed arrays;
// the order of every formula is kept while no formula comes or goes. A change
// evaluates again only the formulas that read the changed cells, directly or
// through others, in an order where every formula comes after the ones it
// reads; the results equal those of repeated full passes run until nothing
// changes. Formulas that read themselves, directly or through others, show
// "#ERROR" instead of changing without end.
//
// What a cell shows afterwards:
// - a number or text result replaces the value;
// - "#DIV/0!" and "#ERROR" from evaluation replace it too, so a stale number
//   never stays on screen or in the file;
// - a formula the engine cannot read, or one calling a function it lacks,
//   keeps a value the cell already shows (from a file, or pasted); a cell
//   without one shows "#ERROR" or "#NAME?";
// - a result equal to the number the file stored behind the shown text, or
//   to the day count of a date it shows, keeps that text (and the stored
//   number); any other result replaces both.
//
// Once the workbook has been edited (`stale` asked for), a formula whose
// value the engine does not compute (one it cannot read, or that calls a
// function it lacks) is marked `stale`, and so is every formula that reads
// a stale one, directly or through others: their values are not known to be
// current, so they are saved without one. A mark stays until the formula is
// written again.
import type { Cell, CellMap } from '../../../types/sheet';
import { cellKey, parseKey } from '../model/a1';
import { EMPTY_CELL, formulaText, readCell, valueText } from '../model/cell';
import { cellColumns, forgetColumns, type CellColumns } from '../model/columns';
import { STORED_FIELDS, type CellWrite } from '../model/writes';
import {
  ERR_ERROR, ERR_NAME, MAX_RANGE_CELLS, compileParsed, knownFunction, readNumber, resultText, type Compiled, type Outcome, type Reader,
} from './evaluate';
import { formulaShape, parseFormula, resolveCol, resolveRow, type Node, type Parsed } from './parse';
import { dateSerialOf, isDateToken } from '../format/numfmt';

/** One parsed and compiled formula shape. */
interface Shape {
  parsed: Parsed;
  run: Compiled;
  /** The engine computes its value: it reads the formula and knows every function it calls. */
  computed: boolean;
}

/** How a recalculation runs. */
export interface RecalcOptions {
  /** Mark the formulas whose values are not known to be current (the workbook was edited). */
  stale?: boolean;
  /** Evaluate every formula, not only those the changed cells reach (on the graph kept for the sheet, brought up to date). */
  all?: boolean;
}

function callsOnlyKnown(n: Node): boolean {
  switch (n.k) {
    case 'call': return knownFunction(n.name) && n.args.every(callsOnlyKnown);
    case 'neg': return callsOnlyKnown(n.a);
    case 'bin': return callsOnlyKnown(n.a) && callsOnlyKnown(n.b);
    default: return true;
  }
}

const isComputed = (p: Parsed) => !!p.empty || (p.node !== null && callsOnlyKnown(p.node));

// Ranges of up to this many rows are filed under every row block they touch.
const BLOCK_SHIFT = 6;
const SMALL_RANGE_ROWS = 256;
// Ranges of up to this many cells are probed cell by cell when finding the formulas in them.
const PROBE_CELLS_UP_TO = 64;

/**
 * The ranges formulas read: corners and owner by slot in typed arrays (no
 * record per range), a formula's slots chained, and where to find the ranges
 * holding a cell: small ones filed by row block, large ones apart.
 */
class RangeTable {
  r1 = new Int32Array(1024);
  c1 = new Int32Array(1024);
  r2 = new Int32Array(1024);
  c2 = new Int32Array(1024);
  owner = new Int32Array(1024);
  next = new Int32Array(1024);
  private used = 0;
  private freeHead = -1;
  /** Per formula, its first slot (-1: none). */
  private readonly first: number[] = [];
  private readonly blocks: (number[] | undefined)[] = [];
  private readonly big = new Set<number>();

  firstOf(owner: number): number {
    return this.first[owner] ?? -1;
  }

  cells(s: number): number {
    return (this.r2[s] - this.r1[s] + 1) * (this.c2[s] - this.c1[s] + 1);
  }

  private isSmall(s: number): boolean {
    return this.r2[s] - this.r1[s] < SMALL_RANGE_ROWS;
  }

  /** A new formula starts with no ranges. */
  start(owner: number): void {
    this.first[owner] = -1;
  }

  add(owner: number, r1: number, c1: number, r2: number, c2: number): void {
    let s = this.freeHead;
    if (s >= 0) this.freeHead = this.next[s];
    else {
      if (this.used === this.r1.length) this.grow();
      s = this.used++;
    }
    this.r1[s] = r1;
    this.c1[s] = c1;
    this.r2[s] = r2;
    this.c2[s] = c2;
    this.owner[s] = owner;
    this.next[s] = this.first[owner] ?? -1;
    this.first[owner] = s;
    if (this.isSmall(s)) {
      for (let k = r1 >> BLOCK_SHIFT; k <= r2 >> BLOCK_SHIFT; k++) {
        const list = this.blocks[k];
        if (list) list.push(s);
        else this.blocks[k] = [s];
      }
    } else this.big.add(s);
  }

  /** Drops every range of the formula. */
  removeAll(owner: number): void {
    for (let s = this.firstOf(owner); s >= 0; ) {
      const after = this.next[s];
      if (this.isSmall(s)) {
        for (let k = this.r1[s] >> BLOCK_SHIFT; k <= this.r2[s] >> BLOCK_SHIFT; k++) {
          const list = this.blocks[k];
          const i = list ? list.indexOf(s) : -1;
          if (i >= 0) list!.splice(i, 1);
        }
      } else this.big.delete(s);
      this.owner[s] = -1;
      this.next[s] = this.freeHead;
      this.freeHead = s;
      s = after;
    }
    this.first[owner] = -1;
  }

  /** Calls out with the owner of every range holding the cell. */
  ownersAt(r: number, c: number, out: (id: number) => void): void {
    const { r1, c1, r2, c2, owner } = this;
    const block = this.blocks[r >> BLOCK_SHIFT];
    if (block) for (const s of block) if (r >= r1[s] && r <= r2[s] && c >= c1[s] && c <= c2[s]) out(owner[s]);
    for (const s of this.big) if (r >= r1[s] && r <= r2[s] && c >= c1[s] && c <= c2[s]) out(owner[s]);
  }

  private grow(): void {
    const n = this.r1.length * 2;
    const grown = (a: Int32Array) => {
      const b = new Int32Array(n);
      b.set(a);
      return b;
    };
    this.r1 = grown(this.r1);
    this.c1 = grown(this.c1);
    this.r2 = grown(this.r2);
    this.c2 = grown(this.c2);
    this.owner = grown(this.owner);
    this.next = grown(this.next);
  }
}

const AT_SHIFT = 6;
const AT_SIZE = 1 << AT_SHIFT;
const AT_MASK = AT_SIZE - 1;

/** Which formula sits in which cell: per column, blocks of rows holding formula numbers (-1: none). */
class FormulaCells {
  private readonly cols: Array<Array<Int32Array | undefined> | undefined> = [];
  private readonly counts: number[] = [];

  at(r: number, c: number): number {
    const b = this.cols[c]?.[r >> AT_SHIFT];
    return b ? b[r & AT_MASK] : -1;
  }

  set(r: number, c: number, id: number): void {
    let col = this.cols[c];
    if (!col) {
      this.cols[c] = col = [];
      this.counts[c] = 0;
    }
    let b = col[r >> AT_SHIFT];
    if (!b) {
      if (id < 0) return;
      col[r >> AT_SHIFT] = b = new Int32Array(AT_SIZE).fill(-1);
    }
    const had = b[r & AT_MASK];
    if (had < 0 && id >= 0) this.counts[c]++;
    else if (had >= 0 && id < 0) this.counts[c]--;
    b[r & AT_MASK] = id;
  }

  /** Formulas in the column. */
  countIn(c: number): number {
    return this.counts[c] ?? 0;
  }

  /** Calls out for each formula of the column whose row is in r1..r2, in row order. */
  each(c: number, r1: number, r2: number, out: (id: number) => void): void {
    const col = this.cols[c];
    if (!col || this.counts[c] === 0) return;
    for (let r = r1; r <= r2; ) {
      const k = r >> AT_SHIFT;
      const end = Math.min(r2, (k << AT_SHIFT) + AT_MASK);
      const b = col[k];
      if (!b) {
        r = end + 1;
        continue;
      }
      for (; r <= end; r++) {
        const id = b[r & AT_MASK];
        if (id >= 0) out(id);
      }
    }
  }
}

/** The dirty formulas in evaluation order, and those on a cycle. */
interface Order {
  ids: Int32Array;
  cyclic: Uint8Array | null;
}

/** The formulas of one sheet and who reads what. */
export class FormulaGraph {
  // Per formula, by number; a removed formula's number is used again.
  private readonly rowOf: number[] = [];
  private readonly colOf: number[] = [];
  private readonly texts: string[] = [];
  private readonly shapes: (Shape | null)[] = [];
  // The last number each formula gave and its text: a pass that gives the
  // same number again does not write it out once more (the costly part of
  // evaluating a sum is turning its result into text).
  private readonly lastNumber: number[] = [];
  private readonly lastText: string[] = [];
  private readonly free: number[] = [];
  /** Live formulas. */
  size = 0;

  private readonly at = new FormulaCells();
  /** Column → row → the formulas reading that one cell (one number, or several). */
  private readonly readers = new Map<number, Map<number, number | number[]>>();
  private readonly ranges = new RangeTable();
  // Every formula in evaluation order, kept while no formula comes or goes.
  private everyOrder: Order | null = null;

  constructor(readonly columns: CellColumns) {
    // The sheet's formulas, found in its columns without a text key.
    columns.each((r, c, cell) => {
      const f = cell.formula;
      if (f !== undefined && f !== null && f !== '') this.add(r, c, String(f));
    });
  }

  /** Capacity for per-formula marks. */
  get capacity(): number {
    return this.rowOf.length;
  }

  formulaAt(r: number, c: number): number {
    return this.at.at(r, c);
  }

  /** Brings one cell's entry up to date with its formula; its number, or -1 when it has none. */
  update(r: number, c: number): number {
    const text = formulaText(this.columns.get(r, c));
    const old = this.formulaAt(r, c);
    if (old >= 0 && this.texts[old] === text) return old;
    if (old >= 0) this.remove(old);
    if (text === '') return -1;
    return this.add(r, c, text);
  }

  private add(r: number, c: number, text: string): number {
    const shape = sharedShape(text, r, c);
    const id = this.free.length > 0 ? this.free.pop()! : this.rowOf.length;
    this.rowOf[id] = r;
    this.colOf[id] = c;
    this.texts[id] = text;
    this.shapes[id] = shape;
    this.lastNumber[id] = NaN;
    this.lastText[id] = '';
    this.size++;
    this.everyOrder = null;
    this.at.set(r, c, id);
    const parsed = shape.parsed;
    for (const p of parsed.cells) this.addReader(resolveRow(p, r), resolveCol(p, c), id);
    this.ranges.start(id);
    for (const [a, b] of parsed.ranges) {
      const ra = resolveRow(a, r), ca = resolveCol(a, c), rb = resolveRow(b, r), cb = resolveCol(b, c);
      const r1 = Math.min(ra, rb), c1 = Math.min(ca, cb), r2 = Math.max(ra, rb), c2 = Math.max(ca, cb);
      // A range past the cap reads nothing, so it depends on nothing.
      if ((r2 - r1 + 1) * (c2 - c1 + 1) > MAX_RANGE_CELLS) continue;
      this.ranges.add(id, r1, c1, r2, c2);
    }
    return id;
  }

  private addReader(r: number, c: number, id: number): void {
    let col = this.readers.get(c);
    if (!col) this.readers.set(c, (col = new Map()));
    const had = col.get(r);
    if (had === undefined) col.set(r, id);
    else if (typeof had === 'number') col.set(r, had === id ? id : [had, id]);
    else if (!had.includes(id)) had.push(id);
  }

  private removeReader(r: number, c: number, id: number): void {
    const col = this.readers.get(c);
    const had = col?.get(r);
    if (had === undefined) return;
    if (typeof had === 'number') {
      if (had === id) col!.delete(r);
      return;
    }
    const i = had.indexOf(id);
    if (i >= 0) had.splice(i, 1);
    if (had.length === 0) col!.delete(r);
  }

  private remove(id: number): void {
    const r = this.rowOf[id], c = this.colOf[id];
    const parsed = this.shapes[id]!.parsed;
    for (const p of parsed.cells) this.removeReader(resolveRow(p, r), resolveCol(p, c), id);
    this.ranges.removeAll(id);
    this.at.set(r, c, -1);
    this.shapes[id] = null;
    this.texts[id] = '';
    this.size--;
    this.everyOrder = null;
    this.free.push(id);
  }

  /** The formulas that read the cell. */
  readersOf(r: number, c: number, out: (id: number) => void): void {
    const direct = this.readers.get(c)?.get(r);
    if (typeof direct === 'number') out(direct);
    else if (direct) for (const id of direct) out(id);
    this.ranges.ownersAt(r, c, out);
  }

  /** The formulas marked in `dirty` (of which there are `dirtyList`) that the formula reads. */
  readsAmong(id: number, dirty: Uint8Array, dirtyList: Int32Array, dirtyCount: number, out: (id: number) => void): void {
    const r0 = this.rowOf[id], c0 = this.colOf[id];
    for (const p of this.shapes[id]!.parsed.cells) {
      const k = this.formulaAt(resolveRow(p, r0), resolveCol(p, c0));
      if (k >= 0 && dirty[k]) out(k);
    }
    const t = this.ranges;
    for (let s = t.firstOf(id); s >= 0; s = t.next[s]) {
      const er1 = t.r1[s], ec1 = t.c1[s], er2 = t.r2[s], ec2 = t.c2[s];
      if (t.cells(s) <= PROBE_CELLS_UP_TO) {
        for (let c = ec1; c <= ec2; c++) {
          if (this.at.countIn(c) === 0) continue;
          for (let r = er1; r <= er2; r++) {
            const k = this.at.at(r, c);
            if (k >= 0 && dirty[k]) out(k);
          }
        }
        continue;
      }
      // Whichever is shorter: the changed formulas, or the range's cells in columns holding formulas.
      let inColumns = 0;
      for (let c = ec1; c <= ec2 && inColumns <= dirtyCount; c++) if (this.at.countIn(c) > 0) inColumns += er2 - er1 + 1;
      if (dirtyCount < inColumns) {
        for (let i = 0; i < dirtyCount; i++) {
          const k = dirtyList[i];
          const r = this.rowOf[k], c = this.colOf[k];
          if (r >= er1 && r <= er2 && c >= ec1 && c <= ec2) out(k);
        }
      } else {
        for (let c = ec1; c <= ec2; c++) {
          this.at.each(c, er1, er2, (k) => {
            if (dirty[k]) out(k);
          });
        }
      }
    }
  }

  private marks: { index: Int32Array; low: Int32Array; onStack: Uint8Array; dirty: Uint8Array } | null = null;

  /** Arrays by formula number for one walk, each entry back at -1 or 0 when the walk is done. */
  scratch(): { index: Int32Array; low: Int32Array; onStack: Uint8Array; dirty: Uint8Array } {
    const cap = this.capacity;
    let m = this.marks;
    if (!m || m.index.length < cap) {
      const n = Math.max(cap, (m?.index.length ?? 0) * 2, 64);
      m = { index: new Int32Array(n).fill(-1), low: new Int32Array(n), onStack: new Uint8Array(n), dirty: new Uint8Array(n) };
      this.marks = m;
    }
    return m;
  }

  /** Every live formula in evaluation order, worked out once while the formulas stay the same. */
  orderOfAll(): Order {
    if (this.everyOrder) return this.everyOrder;
    const dirty = new Uint8Array(this.capacity);
    const list = new Int32Array(this.size);
    let n = 0;
    for (let id = 0; id < this.shapes.length; id++) {
      if (this.shapes[id] === null) continue;
      dirty[id] = 1;
      list[n++] = id;
    }
    this.everyOrder = order(this, dirty, list, n);
    return this.everyOrder;
  }

  row(id: number): number {
    return this.rowOf[id];
  }

  col(id: number): number {
    return this.colOf[id];
  }

  run(id: number, x: Reader): Outcome {
    return this.shapes[id]!.run(this.rowOf[id], this.colOf[id], x);
  }

  /** The engine computes the formula's value (see `Shape.computed`). */
  computed(id: number): boolean {
    return this.shapes[id]!.computed;
  }

  /** Whether the formula reads a cell that `marked` holds, one of its own cells or any formula in its ranges. */
  readsMarked(id: number, marked: (r: number, c: number) => boolean): boolean {
    const r0 = this.rowOf[id], c0 = this.colOf[id];
    for (const p of this.shapes[id]!.parsed.cells) if (marked(resolveRow(p, r0), resolveCol(p, c0))) return true;
    const t = this.ranges;
    let found = false;
    for (let s = t.firstOf(id); s >= 0 && !found; s = t.next[s]) {
      for (let c = t.c1[s]; c <= t.c2[s] && !found; c++) {
        this.at.each(c, t.r1[s], t.r2[s], (k) => {
          if (!found && marked(this.rowOf[k], this.colOf[k])) found = true;
        });
      }
    }
    return found;
  }

  /** A number result as the text a cell shows. */
  numberText(id: number, n: number): string {
    if (this.lastNumber[id] === n) return this.lastText[id];
    const text = resultText(n);
    this.lastNumber[id] = n;
    this.lastText[id] = text;
    return text;
  }
}

/**
 * The dirty formulas in evaluation order (every one after those it reads),
 * with the ones on a cycle (a group of several that read each other, or one
 * that reads itself) marked. Tarjan's algorithm on numbers, without
 * recursion, so long chains cannot overflow.
 */
function order(graph: FormulaGraph, dirty: Uint8Array, dirtyList: Int32Array, dirtyCount: number): Order {
  const cap = graph.capacity;
  // Marks by formula number, kept by the graph between calls (an edit then
  // costs what it touches, not the sheet's size) and left as found.
  const { index, low, onStack } = graph.scratch();
  const stack = new Int32Array(dirtyCount);
  let sp = 0;
  const ids = new Int32Array(dirtyCount);
  let emitted = 0;
  let cyclic: Uint8Array | null = null;
  // The frames of the walk: a formula and where its successors sit in `edges`.
  const frameNode = new Int32Array(dirtyCount);
  const frameNext = new Int32Array(dirtyCount);
  const frameEnd = new Int32Array(dirtyCount);
  let fp = 0;
  let edges = new Int32Array(Math.max(16, dirtyCount));
  let ep = 0;
  let counter = 0;
  let selfLoop = -1;
  const selfLoops = new Set<number>();
  const push = (k: number) => {
    if (ep === edges.length) {
      const grown = new Int32Array(edges.length * 2);
      grown.set(edges);
      edges = grown;
    }
    if (k === selfLoop) selfLoops.add(k);
    edges[ep++] = k;
  };
  const enter = (k: number) => {
    index[k] = low[k] = counter++;
    stack[sp++] = k;
    onStack[k] = 1;
    frameNode[fp] = k;
    frameNext[fp] = ep;
    selfLoop = k;
    graph.readsAmong(k, dirty, dirtyList, dirtyCount, push);
    frameEnd[fp] = ep;
    fp++;
  };
  for (let d = 0; d < dirtyCount; d++) {
    const root = dirtyList[d];
    if (index[root] >= 0) continue;
    enter(root);
    while (fp > 0) {
      const f = fp - 1;
      const k = frameNode[f];
      if (frameNext[f] < frameEnd[f]) {
        const w = edges[frameNext[f]++];
        if (index[w] < 0) enter(w);
        else if (onStack[w] && index[w] < low[k]) low[k] = index[w];
        continue;
      }
      fp--;
      // The frame's successors are used up: drop them from the edge stack
      // (they were pushed right after its parent's).
      ep = f > 0 ? frameEnd[f - 1] : 0;
      if (fp > 0) {
        const parent = frameNode[fp - 1];
        if (low[k] < low[parent]) low[parent] = low[k];
      }
      if (low[k] === index[k]) {
        let w: number;
        const first = emitted;
        do {
          w = stack[--sp];
          onStack[w] = 0;
          ids[emitted++] = w;
        } while (w !== k);
        if (emitted - first > 1 || selfLoops.has(k)) {
          cyclic ??= new Uint8Array(cap);
          for (let i = first; i < emitted; i++) cyclic[ids[i]] = 1;
        }
      }
    }
  }
  for (let i = 0; i < emitted; i++) index[ids[i]] = -1;
  return { ids, cyclic };
}

// Parsed and compiled trees by shape: formulas filled down or across share one.
const SHAPES_KEPT = 50_000;
const shapeCache = new Map<string, Shape>();

function sharedShape(text: string, r0: number, c0: number): Shape {
  const key = formulaShape(text, r0, c0);
  let s = shapeCache.get(key);
  if (!s) {
    if (shapeCache.size >= SHAPES_KEPT) shapeCache.clear();
    const parsed = parseFormula(text, r0, c0);
    s = { parsed, run: compileParsed(parsed), computed: isComputed(parsed) };
    shapeCache.set(key, s);
  }
  return s;
}

const graphs = new WeakMap<CellMap, FormulaGraph>();

/** The graph kept for a map (over its kept columns), built afresh on request. */
function graphFor(cells: CellMap, fresh: boolean): FormulaGraph {
  const columns = cellColumns(cells);
  let g = graphs.get(cells);
  if (!g || fresh || g.columns !== columns) {
    g = new FormulaGraph(columns);
    graphs.set(cells, g);
  }
  return g;
}

/** What a cell shows for a result, by the rules above; undefined keeps its value. */
function shownText(current: string, result: Outcome): string | undefined {
  if (result.kind === 'unreadable') return current.trim() !== '' ? undefined : ERR_ERROR;
  const text = resultText(result.value);
  if (text === ERR_NAME && current.trim() !== '') return undefined;
  return text;
}

/**
 * Recalculates after the given cells changed (null: the whole sheet, with
 * its graph built afresh). The sheet is read from its cells by column
 * (model/columns), which the map's writers keep in step; the changed cells
 * are read from the map again. Returns the writes of the values that
 * change, which the caller puts into the map (the columns already hold them).
 */
export function recalcSheet(cells: CellMap, changed: readonly string[] | null, opts: RecalcOptions = {}): CellWrite[] {
  return recalcWith(graphFor(cells, changed === null), cells, changed, !!opts.stale, !!opts.all);
}

/**
 * Every formula of the sheet evaluated again on the graph kept for it (built
 * first when there is none): what a second full pass costs once the sheet's
 * formulas are compiled and ordered.
 */
export function reevaluateAll(cells: CellMap): CellWrite[] {
  return recalcWith(graphFor(cells, false), cells, null, false, true);
}

// Numbers alike to the 15 significant digits a workbook keeps: a sum added
// in another order than the file's program added it is still its result.
const digits15 = (n: number) => Number(n.toPrecision(15));

/** The result is the number the file stored behind the cell's shown text, or the day count of its date. */
function isStoredResult(cell: Cell, n: number): boolean {
  let stored: number | null = null;
  if (cell.storedType === 'n' && typeof cell.stored === 'string') stored = readNumber(cell.stored.trim());
  else if (cell.storedType === undefined && cell.fmt && isDateToken(cell.fmt)) stored = dateSerialOf(valueText(cell));
  return stored !== null && digits15(stored) === digits15(n);
}

function recalcWith(graph: FormulaGraph, cells: CellMap, changed: readonly string[] | null, markStale: boolean, all = false): CellWrite[] {
  const columns = graph.columns;
  const writes: CellWrite[] = [];
  // Formulas this pass found reading a stale one (by number); and the ones
  // written anew, which look at what they read themselves.
  let staleIn: Set<number> | null = null;
  let written: Set<number> | null = null;
  const isMarked = (r: number, c: number) => !!columns.get(r, c)?.stale;
  try {
    let plan: Order | null = null;
    if (changed !== null) {
      const seeds: Array<{ r: number; c: number }> = [];
      const edited: number[] = [];
      for (const key of changed) {
        const at = parseKey(key);
        if (!at) continue;
        const v = (cells as Record<string, unknown>)[key];
        if (v === undefined || v === null) columns.set(at.r, at.c, undefined);
        else if (columns.get(at.r, at.c) !== v) columns.set(at.r, at.c, readCell(cells, key));
        const id = graph.update(at.r, at.c);
        seeds.push(at);
        if (id >= 0) edited.push(id);
      }
      if (markStale) written = new Set(edited);
      if (!all) {
        const marks = graph.scratch().dirty;
        const found: number[] = [];
        const mark = (id: number) => {
          if (marks[id]) return;
          marks[id] = 1;
          found.push(id);
        };
        for (const id of edited) mark(id);
        for (const at of seeds) graph.readersOf(at.r, at.c, mark);
        for (let i = 0; i < found.length; i++) graph.readersOf(graph.row(found[i]), graph.col(found[i]), mark);
        if (found.length === 0) return writes;
        try {
          plan = order(graph, marks, Int32Array.from(found), found.length);
        } finally {
          for (const id of found) marks[id] = 0;
        }
      }
    }
    plan ??= graph.orderOfAll();

    // Results go into the columns as they come, so formulas after them read them.
    const reader: Reader = {
      value: (r, c) => {
        const n = columns.num(r, c);
        if (n === n) return n;
        const raw = valueText(columns.get(r, c));
        return raw.trim() === '' ? 0 : raw;
      },
      range: (r1, c1, r2, c2) => columns.range(r1, c1, r2, c2),
      sum: (r1, c1, r2, c2) => columns.firstError(r1, c1, r2, c2) ?? columns.sum(r1, c1, r2, c2),
    };
    const { ids, cyclic } = plan;
    if (markStale) staleIn = new Set();
    for (let i = 0; i < ids.length; i++) {
      const id = ids[i];
      const r = graph.row(id), c = graph.col(id);
      const cell: Cell = columns.get(r, c) ?? EMPTY_CELL;
      const current = valueText(cell);
      let text: string | undefined;
      let num: number | undefined;
      if (cyclic && cyclic[id]) text = ERR_ERROR;
      else {
        const out = graph.run(id, reader);
        if (out.kind === 'value' && typeof out.value === 'number') {
          text = graph.numberText(id, out.value);
          // As its text reads back: -0 shows as 0.
          num = out.value === 0 ? 0 : out.value;
          // The file's own text for the number it stored stays.
          if (text !== current && isStoredResult(cell, num)) text = current;
        } else text = shownText(current, out);
      }
      let stale = false;
      if (staleIn) {
        stale = !!cell.stale || staleIn.has(id) || !graph.computed(id) || (written !== null && written.has(id) && graph.readsMarked(id, isMarked));
        // Those who read it come later in the order (all of them are in this pass).
        if (stale) graph.readersOf(r, c, (k) => staleIn!.add(k));
      }
      const valueChanges = text !== undefined && text !== current;
      if (!valueChanges && (!stale || cell.stale)) continue;
      const next: Cell = { ...cell };
      if (valueChanges) {
        next.value = text!;
        for (const k of STORED_FIELDS) delete next[k];
      }
      if (stale) next.stale = true;
      columns.set(r, c, next, valueChanges ? num : undefined);
      writes.push([cellKey(r, c), next]);
    }
  } catch (e) {
    // The graph and the columns may now disagree with the map: the next change builds both afresh.
    graphs.delete(cells);
    forgetColumns(cells);
    throw e;
  }
  return writes;
}

/** Refresh: every formula of the sheet evaluated again. */
export const recalcAll = (cells: CellMap): CellWrite[] => recalcSheet(cells, null);
