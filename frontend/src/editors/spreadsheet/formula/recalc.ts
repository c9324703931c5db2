// Recalculation by dependencies. Each sheet's map gets a graph of its
// formulas, each compiled once (formulas that read alike from their own
// cells share one compiled tree), and of the cells and ranges they read.
// Formulas are numbered, so the graph, the marks of what is dirty and the
// ordering work on integers and typed arrays instead of text keys. A change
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
//   without one shows "#ERROR" or "#NAME?".
import type { Cell, CellMap } from '../../../types/sheet';
import { cellKey, parseKey } from '../model/a1';
import { formulaText, readCell, valueText } from '../model/cell';
import type { CellWrite } from '../model/writes';
import { ERR_ERROR, ERR_NAME, MAX_RANGE_CELLS, compileParsed, readNumber, resultText, type Compiled, type Outcome, type Reader } from './evaluate';
import { NumberColumns } from './numbers';
import { formulaShape, parseFormula, resolveCol, resolveRow, type Parsed } from './parse';

/** One parsed and compiled formula shape. */
interface Shape {
  parsed: Parsed;
  run: Compiled;
}

interface RangeEntry {
  owner: number;
  r1: number;
  c1: number;
  r2: number;
  c2: number;
}

// Ranges of up to this many rows are filed under every row block they touch.
const BLOCK_SHIFT = 6;
const SMALL_RANGE_ROWS = 256;
// Ranges of up to this many cells are probed cell by cell when finding the formulas in them.
const PROBE_CELLS_UP_TO = 64;

const cellsOf = (e: RangeEntry) => (e.r2 - e.r1 + 1) * (e.c2 - e.c1 + 1);

/** The formulas of one column by row, and sorted by row when a range asks. */
class ColumnFormulas {
  readonly byRow = new Map<number, number>();
  private rows: Int32Array | null = null;
  private ids: Int32Array | null = null;

  set(r: number, id: number): void {
    this.byRow.set(r, id);
    this.rows = this.ids = null;
  }

  delete(r: number): void {
    this.byRow.delete(r);
    this.rows = this.ids = null;
  }

  /** Calls out for each formula whose row is in r1..r2, in row order. */
  each(r1: number, r2: number, out: (id: number) => void): void {
    if (!this.rows) this.sort();
    const rows = this.rows!, ids = this.ids!;
    let lo = 0, hi = rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (rows[mid] < r1) lo = mid + 1;
      else hi = mid;
    }
    for (let i = lo; i < rows.length && rows[i] <= r2; i++) out(ids[i]);
  }

  private sort(): void {
    const rows = new Int32Array(this.byRow.size);
    let i = 0;
    for (const r of this.byRow.keys()) rows[i++] = r;
    rows.sort();
    const ids = new Int32Array(rows.length);
    for (let k = 0; k < rows.length; k++) ids[k] = this.byRow.get(rows[k])!;
    this.rows = rows;
    this.ids = ids;
  }
}

/** The formulas of one sheet and who reads what. */
export class FormulaGraph {
  // Per formula, by number; a removed formula's number is used again.
  readonly keys: string[] = [];
  private readonly rowOf: number[] = [];
  private readonly colOf: number[] = [];
  private readonly texts: string[] = [];
  private readonly shapes: (Shape | null)[] = [];
  private readonly rangesOf: RangeEntry[][] = [];
  // The last number each formula gave and its text: a pass that gives the
  // same number again does not write it out once more (the costly part of
  // evaluating a sum is turning its result into text).
  private readonly lastNumber: number[] = [];
  private readonly lastText: string[] = [];
  private readonly free: number[] = [];
  /** Live formulas. */
  size = 0;

  private readonly columns = new Map<number, ColumnFormulas>();
  /** Column → row → the formulas reading that one cell (one number, or several). */
  private readonly readers = new Map<number, Map<number, number | number[]>>();
  private readonly blocks = new Map<number, RangeEntry[]>();
  private readonly bigRanges = new Set<RangeEntry>();
  readonly numbers = new NumberColumns();

  constructor(private readonly cells: CellMap) {
    // One walk over the map (the costly part on large sheets): the formulas,
    // and the numbers their references read.
    // The formulas are filed after the walk, which then stays light.
    const numbers = this.numbers;
    const keys: string[] = [];
    const rows: number[] = [];
    const cols: number[] = [];
    const texts: string[] = [];
    for (const key in cells) {
      const at = parseKey(key);
      if (!at) continue;
      const cell = readCell(cells, key);
      numbers.set(at.r, at.c, key, valueText(cell));
      const f = cell.formula;
      if (f !== undefined && f !== null && f !== '') {
        keys.push(key);
        rows.push(at.r);
        cols.push(at.c);
        texts.push(String(f));
      }
    }
    for (let i = 0; i < keys.length; i++) this.add(keys[i], rows[i], cols[i], texts[i]);
  }

  /** Calls out with every live formula's number. */
  eachFormula(out: (id: number) => void): void {
    for (let id = 0; id < this.keys.length; id++) if (this.shapes[id] !== null) out(id);
  }

  /** Capacity for per-formula marks. */
  get capacity(): number {
    return this.keys.length;
  }

  formulaAt(r: number, c: number): number {
    const id = this.columns.get(c)?.byRow.get(r);
    return id === undefined ? -1 : id;
  }

  /** A cell's shown value changed (by an edit or a result); true when it reads as a number. */
  noteValue(key: string, r: number, c: number, text: string): boolean {
    return this.numbers.set(r, c, key, text);
  }

  /** Brings one cell's entry up to date with its formula; its number, or -1 when it has none. */
  update(key: string, r: number, c: number): number {
    const text = formulaText(readCell(this.cells, key));
    const old = this.formulaAt(r, c);
    if (old >= 0 && this.texts[old] === text) return old;
    if (old >= 0) this.remove(old);
    if (text === '') return -1;
    return this.add(key, r, c, text);
  }

  private add(key: string, r: number, c: number, text: string): number {
    const shape = sharedShape(text, r, c);
    const id = this.free.length > 0 ? this.free.pop()! : this.keys.length;
    this.keys[id] = key;
    this.rowOf[id] = r;
    this.colOf[id] = c;
    this.texts[id] = text;
    this.shapes[id] = shape;
    this.lastNumber[id] = NaN;
    this.lastText[id] = '';
    this.size++;
    let col = this.columns.get(c);
    if (!col) this.columns.set(c, (col = new ColumnFormulas()));
    col.set(r, id);
    const parsed = shape.parsed;
    for (const p of parsed.cells) this.addReader(resolveRow(p, r), resolveCol(p, c), id);
    let ranges: RangeEntry[] = NO_RANGES;
    for (const [a, b] of parsed.ranges) {
      const ra = resolveRow(a, r), ca = resolveCol(a, c), rb = resolveRow(b, r), cb = resolveCol(b, c);
      const e: RangeEntry = { owner: id, r1: Math.min(ra, rb), c1: Math.min(ca, cb), r2: Math.max(ra, rb), c2: Math.max(ca, cb) };
      // A range past the cap reads nothing, so it depends on nothing.
      if (cellsOf(e) > MAX_RANGE_CELLS) continue;
      if (ranges === NO_RANGES) ranges = [];
      ranges.push(e);
      if (e.r2 - e.r1 < SMALL_RANGE_ROWS) {
        for (let k = e.r1 >> BLOCK_SHIFT; k <= e.r2 >> BLOCK_SHIFT; k++) {
          const list = this.blocks.get(k);
          if (list) list.push(e);
          else this.blocks.set(k, [e]);
        }
      } else this.bigRanges.add(e);
    }
    this.rangesOf[id] = ranges;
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
    for (const e of this.rangesOf[id]) {
      if (e.r2 - e.r1 < SMALL_RANGE_ROWS) {
        for (let k = e.r1 >> BLOCK_SHIFT; k <= e.r2 >> BLOCK_SHIFT; k++) {
          const list = this.blocks.get(k);
          const i = list ? list.indexOf(e) : -1;
          if (i >= 0) list!.splice(i, 1);
        }
      } else this.bigRanges.delete(e);
    }
    this.columns.get(c)?.delete(r);
    this.shapes[id] = null;
    this.rangesOf[id] = NO_RANGES;
    this.texts[id] = '';
    this.size--;
    this.free.push(id);
  }

  /** The formulas that read the cell. */
  readersOf(r: number, c: number, out: (id: number) => void): void {
    const direct = this.readers.get(c)?.get(r);
    if (typeof direct === 'number') out(direct);
    else if (direct) for (const id of direct) out(id);
    const inside = (e: RangeEntry) => r >= e.r1 && r <= e.r2 && c >= e.c1 && c <= e.c2;
    const block = this.blocks.get(r >> BLOCK_SHIFT);
    if (block) for (const e of block) if (inside(e)) out(e.owner);
    for (const e of this.bigRanges) if (inside(e)) out(e.owner);
  }

  /** The formulas marked in `dirty` (of which there are `dirtyList`) that the formula reads. */
  readsAmong(id: number, dirty: Uint8Array, dirtyList: Int32Array, dirtyCount: number, out: (id: number) => void): void {
    const r0 = this.rowOf[id], c0 = this.colOf[id];
    for (const p of this.shapes[id]!.parsed.cells) {
      const k = this.formulaAt(resolveRow(p, r0), resolveCol(p, c0));
      if (k >= 0 && dirty[k]) out(k);
    }
    for (const e of this.rangesOf[id]) {
      if (cellsOf(e) <= PROBE_CELLS_UP_TO) {
        for (let c = e.c1; c <= e.c2; c++) {
          const col = this.columns.get(c);
          if (!col) continue;
          for (let r = e.r1; r <= e.r2; r++) {
            const k = col.byRow.get(r);
            if (k !== undefined && dirty[k]) out(k);
          }
        }
        continue;
      }
      // Whichever is shorter: the changed formulas, or the formulas in the range's columns.
      let inColumns = 0;
      for (let c = e.c1; c <= e.c2 && inColumns <= dirtyCount; c++) inColumns += this.columns.get(c)?.byRow.size ?? 0;
      if (dirtyCount < inColumns) {
        for (let i = 0; i < dirtyCount; i++) {
          const k = dirtyList[i];
          const r = this.rowOf[k], c = this.colOf[k];
          if (r >= e.r1 && r <= e.r2 && c >= e.c1 && c <= e.c2) out(k);
        }
      } else {
        for (let c = e.c1; c <= e.c2; c++) {
          this.columns.get(c)?.each(e.r1, e.r2, (k) => {
            if (dirty[k]) out(k);
          });
        }
      }
    }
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

  /** A number result as the text a cell shows. */
  numberText(id: number, n: number): string {
    if (this.lastNumber[id] === n) return this.lastText[id];
    const text = resultText(n);
    this.lastNumber[id] = n;
    this.lastText[id] = text;
    return text;
  }
}

const NO_RANGES: RangeEntry[] = [];

/**
 * The dirty formulas in evaluation order (every one after those it reads),
 * with the ones on a cycle (a group of several that read each other, or one
 * that reads itself) marked. Tarjan's algorithm on numbers, without
 * recursion, so long chains cannot overflow.
 */
function order(graph: FormulaGraph, dirty: Uint8Array, dirtyList: Int32Array, dirtyCount: number): { ids: Int32Array; cyclic: Uint8Array | null } {
  const cap = graph.capacity;
  const index = new Int32Array(cap).fill(-1);
  const low = new Int32Array(cap);
  const onStack = new Uint8Array(cap);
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
    s = { parsed, run: compileParsed(parsed) };
    shapeCache.set(key, s);
  }
  return s;
}

const graphs = new WeakMap<CellMap, FormulaGraph>();

/** The graph kept for a map, built afresh on request. */
function graphFor(cells: CellMap, fresh: boolean): FormulaGraph {
  let g = graphs.get(cells);
  if (!g || fresh) {
    g = new FormulaGraph(cells);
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
 * its graph built afresh). Returns the writes of the values that change; the
 * map itself is left alone.
 */
export function recalcSheet(cells: CellMap, changed: readonly string[] | null): CellWrite[] {
  return recalcWith(graphFor(cells, changed === null), cells, changed);
}

/**
 * Every formula of the sheet evaluated again on the graph kept for it (built
 * first when there is none): what a second full pass costs once the sheet's
 * formulas are compiled and ordered.
 */
export function reevaluateAll(cells: CellMap): CellWrite[] {
  return recalcWith(graphFor(cells, false), cells, null);
}

function recalcWith(graph: FormulaGraph, cells: CellMap, changed: readonly string[] | null): CellWrite[] {
  let dirty: Uint8Array;
  let dirtyList: Int32Array;
  let dirtyCount = 0;
  if (changed === null) {
    dirty = new Uint8Array(graph.capacity);
    dirtyList = new Int32Array(graph.size);
    graph.eachFormula((id) => {
      dirty[id] = 1;
      dirtyList[dirtyCount++] = id;
    });
  } else {
    const seeds: Array<{ r: number; c: number }> = [];
    const edited: number[] = [];
    for (const key of changed) {
      const at = parseKey(key);
      if (!at) continue;
      const id = graph.update(key, at.r, at.c);
      graph.noteValue(key, at.r, at.c, valueText(readCell(cells, key)));
      seeds.push(at);
      if (id >= 0) edited.push(id);
    }
    const marks = new Uint8Array(graph.capacity);
    const found: number[] = [];
    const mark = (id: number) => {
      if (marks[id]) return;
      marks[id] = 1;
      found.push(id);
    };
    for (const id of edited) mark(id);
    for (const at of seeds) graph.readersOf(at.r, at.c, mark);
    for (let i = 0; i < found.length; i++) graph.readersOf(graph.row(found[i]), graph.col(found[i]), mark);
    dirty = marks;
    dirtyList = Int32Array.from(found);
    dirtyCount = found.length;
  }
  if (dirtyCount === 0) return [];

  // Results that differ from the map, so formulas after them read them: the
  // numbers in the number columns, other texts here.
  const fresh = new Map<string, string>();
  const numbers = graph.numbers;
  const shown = (r: number, c: number) => {
    const k = cellKey(r, c);
    const v = fresh.get(k);
    return v !== undefined ? v : valueText(readCell(cells, k));
  };
  const reader: Reader = {
    value: (r, c) => {
      const n = numbers.get(r, c);
      if (n === n) return n;
      const raw = shown(r, c);
      if (raw.trim() === '') return 0;
      return readNumber(raw) ?? raw;
    },
    range: (r1, c1, r2, c2) => numbers.range(r1, c1, r2, c2),
    sum: (r1, c1, r2, c2) => numbers.firstError(r1, c1, r2, c2) ?? numbers.sum(r1, c1, r2, c2),
  };
  const writes: CellWrite[] = [];
  try {
    const { ids, cyclic } = order(graph, dirty, dirtyList, dirtyCount);
    for (let i = 0; i < ids.length; i++) {
      const id = ids[i];
      const key = graph.keys[id];
      const cell: Cell = readCell(cells, key);
      const current = valueText(cell);
      let text: string | undefined;
      if (cyclic && cyclic[id]) text = ERR_ERROR;
      else {
        const out = graph.run(id, reader);
        text = out.kind === 'value' && typeof out.value === 'number' ? graph.numberText(id, out.value) : shownText(current, out);
      }
      if (text === undefined || text === current) continue;
      writes.push([key, { ...cell, value: text }]);
      // A number is read from the number columns; only other texts need the map beside.
      if (!graph.noteValue(key, graph.row(id), graph.col(id), text)) fresh.set(key, text);
    }
  } catch (e) {
    // The graph may now disagree with the map: the next change builds it afresh.
    graphs.delete(cells);
    throw e;
  }
  return writes;
}

/** Refresh: every formula of the sheet evaluated again. */
export const recalcAll = (cells: CellMap): CellWrite[] => recalcSheet(cells, null);
