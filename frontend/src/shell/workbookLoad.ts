// A workbook read in pieces: the first gives the sheets and their first
// rows, the tab shows them, and the rest come into the same cell maps while
// the page goes on. The host makes each next piece while the page puts the
// one before into the maps.
import { CompactCells, compactHead, type CompactPiece } from '../lib/compactWorkbook';
import { cellsArrived } from '../lib/sheetDigest';
import type { CellMap, SheetData, SheetLoad } from '../types/sheet';

// A read that no editor starts (its tab is not shown) still comes in after this.
const START_ANYWAY_MS = 1500;

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class WorkbookLoad implements SheetLoad {
  done = false;
  failed: string | null = null;
  onCell: SheetLoad['onCell'] = null;
  private readonly cells: CompactCells;
  private readonly maps: CellMap[];
  private readonly listeners = new Set<() => void>();
  private readonly finished: Promise<void>;
  private resolve: () => void = () => {};
  private started = false;
  private stopped = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** `more(next)` gives the piece that `next` asks for. */
  constructor(maps: CellMap[], first: CompactPiece, private readonly more: (next: string) => Promise<unknown>) {
    this.maps = maps;
    this.cells = new CompactCells(maps);
    this.finished = new Promise((r) => (this.resolve = r));
    this.cells.add(first);
    if (typeof first.next === 'string' && first.next !== '') {
      this.next = first.next;
      this.timer = setTimeout(() => this.start(), START_ANYWAY_MS);
    } else this.end(null);
  }

  private next = '';

  rowsIn(cells: object): number {
    return this.done ? Infinity : this.cells.rowsIn(cells);
  }

  whenDone(): Promise<void> {
    return this.finished;
  }

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  start(): void {
    if (this.started || this.done) return;
    this.started = true;
    if (this.timer) clearTimeout(this.timer);
    void this.run();
  }

  /** Asks for no more pieces (the tab is gone); ends as a failed read. */
  stop(): void {
    this.stopped = true;
    if (this.timer) clearTimeout(this.timer);
    if (!this.started) this.end('stopped');
  }

  private async run(): Promise<void> {
    let pending = this.more(this.next);
    for (;;) {
      let piece: unknown;
      try {
        piece = await pending;
      } catch (e) {
        return this.end(errText(e) || 'the read failed');
      }
      if (this.stopped) return this.end('stopped');
      if (!piece || typeof piece !== 'object' || Array.isArray(piece)) return this.end('the read gave no piece');
      const p = piece as CompactPiece;
      const next = typeof p.next === 'string' ? p.next : '';
      if (next !== '') pending = this.more(next);
      this.cells.add(p, this.onCell);
      for (const m of this.maps) cellsArrived(m);
      if (next === '') {
        this.cells.finish();
        return this.end(null);
      }
      this.tell();
    }
  }

  private end(failed: string | null): void {
    if (this.done) return;
    this.done = true;
    this.failed = failed;
    this.tell();
    this.resolve();
  }

  private tell(): void {
    for (const fn of [...this.listeners]) fn();
  }
}

/** The sheets and the rest of a workbook read in pieces, with the load of the pieces still to come. */
export function workbookOfPieces(first: CompactPiece, more: (next: string) => Promise<unknown>): {
  sheets: SheetData[];
  rest: Record<string, unknown>;
  load: WorkbookLoad;
} {
  const { sheets, rest } = compactHead(first);
  const load = new WorkbookLoad(sheets.map((s) => s.cells as CellMap), first, more);
  return { sheets, rest, load };
}
