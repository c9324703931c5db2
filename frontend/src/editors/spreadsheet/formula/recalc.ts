// Recalculation by dependencies. Each sheet's map gets a graph of its
// formulas (parsed once per formula text) and of the cells and ranges they
// read. A change evaluates again only the formulas that read the changed
// cells, directly or through others, in an order where every formula comes
// after the ones it reads; the results equal those of repeated full passes
// run until nothing changes. Formulas that read themselves, directly or
// through others, show "#ERROR" instead of changing without end.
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
import { ERR_ERROR, ERR_NAME, MAX_RANGE_CELLS, evaluateParsed, resultText, type RangeAt, type ValueAt } from './evaluate';
import { NumberColumns } from './numbers';
import { formulaShape, parseFormula, resolveCol, resolveRow, type Parsed } from './parse';

interface RangeEntry {
  owner: string;
  r1: number;
  c1: number;
  r2: number;
  c2: number;
}

interface FormulaEntry {
  r: number;
  c: number;
  text: string;
  parsed: Parsed;
  ranges: RangeEntry[];
}

// Ranges of up to this many rows are filed under every row block they touch.
const BLOCK_SHIFT = 6;
const SMALL_RANGE_ROWS = 256;
// Ranges of up to this many cells are walked key by key when finding the formulas in them.
const WALK_KEYS_UP_TO = 64;

const POS = 16384;
const cellsOf = (e: RangeEntry) => (e.r2 - e.r1 + 1) * (e.c2 - e.c1 + 1);

/** The formulas of one sheet and who reads what. */
export class FormulaGraph {
  readonly formulas = new Map<string, FormulaEntry>();
  private readonly readers = new Map<string, Set<string>>();
  private readonly blocks = new Map<number, Set<RangeEntry>>();
  private readonly bigRanges = new Set<RangeEntry>();
  /** Formula keys by column. */
  private readonly byCol = new Map<number, Set<string>>();
  /** Formula keys by position (row × 16384 + column), so small ranges are searched without building keys. */
  private readonly byPos = new Map<number, string>();
  private numbers: NumberColumns | null = null;

  constructor(private readonly cells: CellMap) {
    // One walk over the map (the costly part on large sheets): the formulas,
    // and the numbers their ranges will read.
    const numbers = new NumberColumns();
    for (const key in cells) {
      const at = parseKey(key);
      if (!at) continue;
      const cell = readCell(cells, key);
      numbers.set(at.r, at.c, key, valueText(cell));
      const f = cell.formula;
      if (f !== undefined && f !== null && f !== '') this.add(key, at, String(f));
    }
    this.numbers = numbers;
  }

  /** The numbers by column, made when a range is first read. */
  numberColumns(): NumberColumns {
    if (!this.numbers) this.numbers = NumberColumns.of(this.cells);
    return this.numbers;
  }

  /** A cell's shown value changed (by an edit or a result). */
  noteValue(key: string, text: string): void {
    if (!this.numbers) return;
    const p = parseKey(key);
    if (p) this.numbers.set(p.r, p.c, key, text);
  }

  /** Brings one cell's entry up to date with its formula; true when it has one. */
  update(key: string): boolean {
    const text = formulaText(readCell(this.cells, key));
    const old = this.formulas.get(key);
    if (old && old.text === text) return true;
    if (old) this.remove(key, old);
    const at = parseKey(key);
    if (text === '' || !at) return false;
    this.add(key, at, text);
    return true;
  }

  private add(key: string, at: { r: number; c: number }, text: string): void {
    const parsed = sharedParse(text, at.r, at.c);
    const entry: FormulaEntry = { r: at.r, c: at.c, text, parsed, ranges: [] };
    let col = this.byCol.get(at.c);
    if (!col) this.byCol.set(at.c, (col = new Set()));
    col.add(key);
    this.byPos.set(at.r * POS + at.c, key);
    for (const p of parsed.cells) {
      const k = cellKey(resolveRow(p, at.r), resolveCol(p, at.c));
      let set = this.readers.get(k);
      if (!set) this.readers.set(k, (set = new Set()));
      set.add(key);
    }
    for (const [a, b] of parsed.ranges) {
      const ra = resolveRow(a, at.r), ca = resolveCol(a, at.c), rb = resolveRow(b, at.r), cb = resolveCol(b, at.c);
      const e: RangeEntry = { owner: key, r1: Math.min(ra, rb), c1: Math.min(ca, cb), r2: Math.max(ra, rb), c2: Math.max(ca, cb) };
      // A range past the cap reads nothing, so it depends on nothing.
      if (cellsOf(e) > MAX_RANGE_CELLS) continue;
      entry.ranges.push(e);
      if (e.r2 - e.r1 < SMALL_RANGE_ROWS) {
        for (let b = e.r1 >> BLOCK_SHIFT; b <= e.r2 >> BLOCK_SHIFT; b++) {
          let set = this.blocks.get(b);
          if (!set) this.blocks.set(b, (set = new Set()));
          set.add(e);
        }
      } else this.bigRanges.add(e);
    }
    this.formulas.set(key, entry);
  }

  private remove(key: string, old: FormulaEntry): void {
    for (const p of old.parsed.cells) this.readers.get(cellKey(resolveRow(p, old.r), resolveCol(p, old.c)))?.delete(key);
    for (const e of old.ranges) {
      if (e.r2 - e.r1 < SMALL_RANGE_ROWS) {
        for (let b = e.r1 >> BLOCK_SHIFT; b <= e.r2 >> BLOCK_SHIFT; b++) this.blocks.get(b)?.delete(e);
      } else this.bigRanges.delete(e);
    }
    this.byCol.get(old.c)?.delete(key);
    this.byPos.delete(old.r * POS + old.c);
    this.formulas.delete(key);
  }

  /** The formulas that read the cell. */
  readersOf(key: string, out: (formula: string) => void): void {
    const direct = this.readers.get(key);
    if (direct) for (const f of direct) out(f);
    const p = parseKey(key);
    if (!p) return;
    const inside = (e: RangeEntry) => p.r >= e.r1 && p.r <= e.r2 && p.c >= e.c1 && p.c <= e.c2;
    const block = this.blocks.get(p.r >> BLOCK_SHIFT);
    if (block) for (const e of block) if (inside(e)) out(e.owner);
    for (const e of this.bigRanges) if (inside(e)) out(e.owner);
  }

  /** The formulas among `dirty` that the formula reads. */
  readsAmong(key: string, dirty: Set<string>, out: (formula: string) => void): void {
    const f = this.formulas.get(key);
    if (!f) return;
    for (const p of f.parsed.cells) {
      const k = cellKey(resolveRow(p, f.r), resolveCol(p, f.c));
      if (dirty.has(k)) out(k);
    }
    for (const e of f.ranges) {
      if (cellsOf(e) <= WALK_KEYS_UP_TO) {
        for (let r = e.r1; r <= e.r2; r++) {
          for (let c = e.c1; c <= e.c2; c++) {
            const k = this.byPos.get(r * POS + c);
            if (k !== undefined && dirty.has(k)) out(k);
          }
        }
        continue;
      }
      const inside = (k: string) => {
        const g = this.formulas.get(k)!;
        return g.r >= e.r1 && g.r <= e.r2 && g.c >= e.c1 && g.c <= e.c2;
      };
      // Whichever is shorter: the changed formulas, or the formulas in the range's columns.
      const columns: Set<string>[] = [];
      let inColumns = 0;
      for (const [c, keys] of this.byCol) {
        if (c < e.c1 || c > e.c2) continue;
        columns.push(keys);
        inColumns += keys.size;
      }
      if (dirty.size <= inColumns) {
        for (const k of dirty) if (inside(k)) out(k);
      } else {
        for (const keys of columns) for (const k of keys) if (dirty.has(k) && inside(k)) out(k);
      }
    }
  }
}

/**
 * Groups of formulas in evaluation order (every group after the ones it
 * reads); a group of more than one, or one that reads itself, is a cycle.
 * Tarjan's algorithm, without recursion, so long chains cannot overflow.
 */
function orderGroups(graph: FormulaGraph, dirty: Set<string>): Array<{ keys: string[]; cyclic: boolean }> {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const onStack = new Set<string>();
  const stack: string[] = [];
  const groups: Array<{ keys: string[]; cyclic: boolean }> = [];
  const selfLoop = new Set<string>();
  let counter = 0;
  for (const root of dirty) {
    if (index.has(root)) continue;
    const work: Array<{ key: string; next: string[]; i: number }> = [];
    const enter = (key: string) => {
      index.set(key, counter);
      low.set(key, counter);
      counter++;
      stack.push(key);
      onStack.add(key);
      const next: string[] = [];
      graph.readsAmong(key, dirty, (k) => {
        if (k === key) selfLoop.add(key);
        next.push(k);
      });
      work.push({ key, next, i: 0 });
    };
    enter(root);
    while (work.length > 0) {
      const top = work[work.length - 1];
      if (top.i < top.next.length) {
        const w = top.next[top.i++];
        if (!index.has(w)) enter(w);
        else if (onStack.has(w)) low.set(top.key, Math.min(low.get(top.key)!, index.get(w)!));
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1].key;
        low.set(parent, Math.min(low.get(parent)!, low.get(top.key)!));
      }
      if (low.get(top.key) === index.get(top.key)) {
        const keys: string[] = [];
        let k: string;
        do {
          k = stack.pop()!;
          onStack.delete(k);
          keys.push(k);
        } while (k !== top.key);
        groups.push({ keys, cyclic: keys.length > 1 || selfLoop.has(top.key) });
      }
    }
  }
  return groups;
}

// Parsed trees by shape: formulas filled down or across share one.
const SHAPES_KEPT = 50_000;
const shapes = new Map<string, Parsed>();

function sharedParse(text: string, r0: number, c0: number): Parsed {
  const shape = formulaShape(text, r0, c0);
  let p = shapes.get(shape);
  if (!p) {
    if (shapes.size >= SHAPES_KEPT) shapes.clear();
    p = parseFormula(text, r0, c0);
    shapes.set(shape, p);
  }
  return p;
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
function shownText(cell: Cell, result: { kind: 'value'; value: number | string } | { kind: 'unreadable' }): string | undefined {
  const current = valueText(cell);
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
  const graph = graphFor(cells, changed === null);
  const dirty = new Set<string>();
  if (changed === null) {
    for (const k of graph.formulas.keys()) dirty.add(k);
  } else {
    const queue: string[] = [];
    for (const key of changed) {
      if (graph.update(key)) dirty.add(key);
      graph.noteValue(key, valueText(readCell(cells, key)));
      queue.push(key);
    }
    while (queue.length > 0) {
      graph.readersOf(queue.pop()!, (f) => {
        if (!dirty.has(f)) {
          dirty.add(f);
          queue.push(f);
        }
      });
    }
  }
  if (dirty.size === 0) return [];

  const fresh = new Map<string, string>();
  const at: ValueAt = (r, c) => {
    const k = cellKey(r, c);
    const v = fresh.get(k);
    return v !== undefined ? v : valueText(readCell(cells, k));
  };
  let numbers: NumberColumns | null = null;
  const fast: RangeAt = (r1, c1, r2, c2) => (numbers ??= graph.numberColumns()).range(r1, c1, r2, c2);
  const writes: CellWrite[] = [];
  try {
    for (const group of orderGroups(graph, dirty)) {
      for (const key of group.keys) {
        const cell = readCell(cells, key);
        const entry = graph.formulas.get(key)!;
        const text = group.cyclic ? ERR_ERROR : shownText(cell, evaluateParsed(entry.parsed, at, fast, entry.r, entry.c));
        if (text === undefined) continue;
        fresh.set(key, text);
        if (text !== valueText(cell)) {
          writes.push([key, { ...cell, value: text }]);
          graph.noteValue(key, text);
        }
      }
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
