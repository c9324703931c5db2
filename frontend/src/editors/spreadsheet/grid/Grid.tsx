// The grid: only the rows and columns in view (plus a margin) are elements.
// The scroll area holds one sizer as large as the whole grid; the heading
// row, the frozen rows, and the row-heading column with the frozen columns
// are sticky bands inside it, so the browser scrolls everything natively and
// the bands stay in place without any script running on scroll. Pointer
// positions map to cells through the column widths and row heights.
//
// The grid subscribes to the store itself, so an edit redraws the grid and
// not the editor around it. What is drawn after a change never reads the
// layout back: the scroll offsets are kept from the scroll events, the size
// from a ResizeObserver, so the browser lays the change out once, in its frame.
import {
  memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type CSSProperties,
  type ReactNode, type PointerEvent as ReactPointerEvent,
} from 'react';
import { flushSync } from 'react-dom';
import type { Cell } from '../../../types/sheet';
import { cellKey, parseKey } from '../model/a1';
import { readCell } from '../model/cell';
import { plainDisplay, type DisplayText } from '../model/display';
import { DEFAULT_COL_WIDTH, DEFAULT_ROW_HEIGHT, HEADING_HEIGHT, ROW_HEADING_WIDTH } from '../model/grid';
import { unionLines } from '../model/hiddenLines';
import { AxisLayout } from '../model/layout';
import { allAreas, areaRect, cellSelection, holds, isSelected, selectionName, type Rect } from '../model/selection';
import type { WorkbookStore } from '../model/store';
import { CELL_FONT } from '../fonts';
import { RowView } from './RowView';
import { CellEditor } from './CellEditor';
import { GridLines } from './GridLines';
import { ColHead, HEAD_STYLE, RowHead } from './Heads';
import { assignSlots } from './slots';
import {
  cellBox, contentHeight, contentWidth, frozenHeight, frozenWidth, hitTest, keepOrWiden, revealScroll, visibleSpans,
  type GridGeometry, type Span, type Viewport,
} from './geometry';

const FILL_TITLE = '拖拽填充（数字自动累加，Ctrl 纯复制）';
const LIST_BUTTON_TITLE = '双击或输入编辑';
const PREVIEW_COLOR = '#3b82f6';
const HEAD_TINT_AREA = 'rgba(59,130,246,0.30)';
const HEAD_TINT_ACTIVE = 'rgba(59,130,246,0.14)';
const ROW_MARGIN = { near: 2, far: 6 };
const COL_MARGIN = { near: 1, far: 4 };
const NARROW_HEADING = 40;

export interface GridTexts {
  resizeCol: string;
  imageSelected: string;
}

export interface GridProps {
  store: WorkbookStore;
  texts: GridTexts;
  display?: DisplayText;
  /** Drawn over the cells, scrolling and zooming with them (view-mode guides). */
  overlay?: ReactNode;
  onContextMenu: (x: number, y: number, r: number, c: number) => void;
  /** Keys pressed while the grid itself has focus. */
  onGridKey: (e: React.KeyboardEvent<HTMLDivElement>) => void;
  /** Marks drawn inside column and row headings (sort marks, filter buttons, group toggles). */
  headMarks?: { col?: (c: number) => ReactNode; row?: (r: number) => ReactNode };
  /** Cells tinted as found, asked for at each drawing; `tint` is drawn over those without a fill of their own. */
  found?: () => { keys: ReadonlySet<string>; tint: string } | undefined;
}

type Drag =
  | { kind: 'cells'; r: number; c: number; click: boolean }
  | { kind: 'extra'; r: number; c: number }
  | { kind: 'lines'; axis: 'row' | 'col'; from: number; additive: boolean }
  | { kind: 'fill'; r: number; c: number; copy: boolean; preview: Rect }
  | { kind: 'resize'; c: number; x: number; width: number };

interface Pane {
  id: 'body' | 'band' | 'bandLeft' | 'rowBlock';
  rows: number[];
  cols: number[];
  /** Content position of the pane's top-left. */
  ox: number;
  oy: number;
}

const range = (s: Span) => {
  const out: number[] = [];
  for (let i = s.first; i <= s.last; i++) out.push(i);
  return out;
};

function useViewportSize(el: React.RefObject<HTMLDivElement | null>) {
  const [size, setSize] = useState({ width: 1200, height: 800 });
  useLayoutEffect(() => {
    const node = el.current;
    if (!node) return;
    const read = () => {
      if (node.clientWidth > 0 && node.clientHeight > 0) setSize({ width: node.clientWidth, height: node.clientHeight });
    };
    read();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(read);
    ro.observe(node);
    return () => ro.disconnect();
  }, [el]);
  return size;
}

function GridView({ store, texts, display = plainDisplay, overlay, onContextMenu, onGridKey, headMarks, found }: GridProps) {
  const version = useSyncExternalStore(store.subscribe, store.getVersion);
  const scroller = useRef<HTMLDivElement>(null);
  const size = useViewportSize(scroller);
  const sheet = store.sheet;
  const z = store.zoom / 100;
  const hh = store.showHeadings ? HEADING_HEIGHT : 0;
  const hw = store.showHeadings ? ROW_HEADING_WIDTH : 0;
  const fr = store.frozen ? Math.min(store.frozen.r, store.rows) : 0;
  const fc = store.frozen ? Math.min(store.frozen.c, store.cols) : 0;

  // Hidden rows: those the file hides and those the filter and the groups hide; hidden columns: the file's.
  const rowAxis = useMemo(
    () => new AxisLayout(store.rows, DEFAULT_ROW_HEIGHT, sheet.rowHeights, unionLines(sheet.fileHiddenRows, store.hiddenRows)),
    [store.rows, sheet.rowHeights, store.hiddenRows, sheet.fileHiddenRows],
  );
  const colAxis = useMemo(
    () => new AxisLayout(store.cols, DEFAULT_COL_WIDTH, sheet.colWidths, unionLines(sheet.fileHiddenCols, null)),
    [store.cols, sheet.colWidths, sheet.fileHiddenCols],
  );
  const g: GridGeometry = useMemo(() => ({ rowAxis, colAxis, hh, hw, fr, fc, z }), [rowAxis, colAxis, hh, hw, fr, fc, z]);
  const gRef = useRef(g);
  gRef.current = g;

  // The scroll offsets as last read: on each scroll event, on each press and
  // when the grid scrolls itself. Drawing uses these, never the element.
  const scrolled = useRef<{ left: number; top: number } | null>(null);
  const readScroll = useCallback(() => {
    const el = scroller.current;
    const at = { left: el?.scrollLeft ?? 0, top: el?.scrollTop ?? 0 };
    scrolled.current = at;
    return at;
  }, []);
  const viewport = useCallback((): Viewport => {
    const at = scrolled.current ?? readScroll();
    return { left: at.left, top: at.top, width: size.width, height: size.height };
  }, [size, readScroll]);

  // ---- the rows and columns drawn ------------------------------------------

  const [spans, setSpans] = useState<{ rows: Span; cols: Span } | null>(null);
  const updateSpans = useCallback(() => {
    const geo = gRef.current;
    const v = visibleSpans(geo, viewport());
    setSpans((cur) => {
      const rows = keepOrWiden(cur?.rows ?? null, v.rows, ROW_MARGIN.near, ROW_MARGIN.far, geo.rowAxis.count);
      const cols = keepOrWiden(cur?.cols ?? null, v.cols, COL_MARGIN.near, COL_MARGIN.far, geo.colAxis.count);
      return cur && cur.rows === rows && cur.cols === cols ? cur : { rows, cols };
    });
  }, [viewport]);
  // A new layout (size, zoom, freeze, sheet) works the drawn spans out afresh.
  useLayoutEffect(() => {
    setSpans(null);
    updateSpans();
  }, [g, size, updateSpans, store.activeId]);

  // ---- keeping the active cell in view -----------------------------------------

  const reveal = store.reveal;
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || reveal.nonce === 0) return;
    const { r, c } = reveal;
    const m = readCell(store.cells, cellKey(r, c)).mergeRange;
    const box = cellBox(g, r, c, m?.rowSpan ?? 1, m?.colSpan ?? 1);
    const v = viewport();
    const to = revealScroll(g, v, r, c, box);
    if (Math.abs(to.left - v.left) >= 1 || Math.abs(to.top - v.top) >= 1) {
      if (Math.abs(to.left - v.left) >= 1) el.scrollLeft = to.left;
      if (Math.abs(to.top - v.top) >= 1) el.scrollTop = to.top;
      readScroll();
    }
    updateSpans();
  }, [reveal.nonce]); // eslint-disable-line react-hooks/exhaustive-deps

  // The grid takes focus at mount.
  useEffect(() => {
    scroller.current?.focus({ preventScroll: true });
  }, []);

  // ---- pointer -------------------------------------------------------------------

  const drag = useRef<Drag | null>(null);
  const [fillPreview, setFillPreview] = useState<Rect | null>(null);

  // Pointer events read the element: its layout is settled when they arrive.
  const pointAt = (clientX: number, clientY: number) => {
    const el = scroller.current!;
    const rect = el.getBoundingClientRect();
    const at = readScroll();
    return hitTest(gRef.current, { ...at, width: size.width, height: size.height }, clientX - rect.left, clientY - rect.top);
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const el = scroller.current!;
    const box = el.getBoundingClientRect();
    // Presses on the scroll bars scroll; they select nothing.
    if (e.clientX - box.left >= el.clientWidth || e.clientY - box.top >= el.clientHeight) return;
    const hit = pointAt(e.clientX, e.clientY);
    const ctrl = e.ctrlKey || e.metaKey;
    const s = store;
    if (s.pickRef?.(hit.r, hit.c, 'start', e.shiftKey)) {
      e.preventDefault();
      drag.current = null;
      pickActive.current = true;
      return;
    }
    if (hit.zone === 'cell') {
      const { r, c } = s.anchorOf(hit.r, hit.c);
      if (s.edit && (s.edit.r !== r || s.edit.c !== c)) s.commitEdit();
      if (ctrl) {
        s.commitSelection(cellSelection(r, c), true);
        drag.current = { kind: 'extra', r, c };
      } else if (e.shiftKey) {
        s.extendTo(r, c);
        drag.current = null;
      } else {
        s.selectImage(null);
        s.selectCell(r, c);
        drag.current = { kind: 'cells', r, c, click: true };
      }
    } else if (hit.zone === 'colHead' || hit.zone === 'rowHead') {
      if (s.edit) s.commitEdit();
      const axis = hit.zone === 'rowHead' ? 'row' : 'col';
      const i = axis === 'row' ? hit.r : hit.c;
      s.pressHeading(axis, i, ctrl ? 'ctrl' : e.shiftKey ? 'shift' : 'plain');
      drag.current = e.shiftKey && !ctrl ? null : { kind: 'lines', axis, from: i, additive: ctrl };
    } else {
      if (s.edit) s.commitEdit();
      s.selectAll();
      drag.current = null;
    }
  };

  const pickActive = useRef(false);

  // Moves and releases anywhere on the page belong to the drag.
  useEffect(() => {
    const onMove = (e: PointerEvent) => {
      const d = drag.current;
      const s = store;
      if (pickActive.current) {
        const hit = pointAt(e.clientX, e.clientY);
        s.pickRef?.(hit.r, hit.c, 'move', e.shiftKey);
        return;
      }
      if (!d) return;
      if (d.kind === 'resize') {
        s.setColWidth(d.c, d.width + (e.clientX - d.x) / gRef.current.z);
        return;
      }
      const hit = pointAt(e.clientX, e.clientY);
      const { r, c } = hit;
      switch (d.kind) {
        case 'cells':
          if (r !== d.r || c !== d.c) d.click = false;
          if (!d.click) s.selectRange(s.active.r, s.active.c, r, c);
          break;
        case 'extra':
          s.replaceNewestExtra({ r1: d.r, c1: d.c, r2: r, c2: c, mode: 'cell' });
          break;
        case 'lines':
          s.dragHeading(d.axis, d.from, d.axis === 'row' ? r : c, d.additive);
          break;
        case 'fill': {
          const m = s.mainRect();
          const dr = r - d.r;
          const dc = c - d.c;
          let p: Rect;
          if (Math.abs(dc) >= Math.abs(dr) && dc !== 0) p = { r1: m.r1, r2: m.r2, c1: Math.min(d.c, c), c2: Math.max(d.c, c) };
          else if (dr !== 0) p = { r1: Math.min(d.r, r), r2: Math.max(d.r, r), c1: m.c1, c2: m.c2 };
          else p = { r1: d.r, r2: d.r, c1: d.c, c2: d.c };
          d.preview = p;
          setFillPreview(p);
          break;
        }
      }
    };
    const onUp = (e: PointerEvent) => {
      const s = store;
      if (pickActive.current) {
        pickActive.current = false;
        const hit = pointAt(e.clientX, e.clientY);
        s.pickRef?.(hit.r, hit.c, 'end', e.shiftKey);
        return;
      }
      const d = drag.current;
      drag.current = null;
      if (!d) return;
      if (d.kind === 'fill') {
        setFillPreview(null);
        s.fillFromHandle(d.preview, d.copy);
      } else if (d.kind === 'cells' && d.click && !s.edit) {
        // A plain click edits the cell with its text selected, so typing replaces it.
        s.startEdit(d.r, d.c, undefined, true);
      }
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
  }); // eslint-disable-line react-hooks/exhaustive-deps

  const onDoubleClick = (e: React.MouseEvent) => {
    const hit = pointAt(e.clientX, e.clientY);
    if (hit.zone !== 'cell' || store.pickRef?.(hit.r, hit.c, 'probe', false)) return;
    const { r, c } = store.anchorOf(hit.r, hit.c);
    store.startEdit(r, c);
  };

  const onContext = (e: React.MouseEvent) => {
    e.preventDefault();
    const hit = pointAt(e.clientX, e.clientY);
    if (hit.zone !== 'cell') return;
    const { r, c } = store.anchorOf(hit.r, hit.c);
    if (!isSelected(store.sel, r, c)) store.selectCell(r, c);
    onContextMenu(e.clientX, e.clientY, r, c);
  };

  const startFill = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    const { r, c } = store.active;
    drag.current = { kind: 'fill', r, c, copy: e.ctrlKey || e.metaKey, preview: { r1: r, c1: c, r2: r, c2: c } };
  };

  // Stable, so the memoised column headings keep their props across draws.
  const startResize = useCallback((e: ReactPointerEvent, c: number) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    drag.current = { kind: 'resize', c, x: e.clientX, width: store.colWidth(c) };
  }, [store]);

  // ---- what is drawn -------------------------------------------------------------

  void version;
  const foundNow = found?.();
  const cells = store.cells;
  const sel = store.sel;
  const multi = store.isMultiSelection();
  const active = store.active;
  const edit = store.edit;
  const FH = frozenHeight(g);
  const FW = frozenWidth(g);
  const W = contentWidth(g);
  const H = contentHeight(g);
  const vh = size.height / z;
  const vw = size.width / z;

  const visibleRows = (list: number[]) => list.filter((r) => !rowAxis.isHidden(r));
  const rowsDrawn = spans ? visibleRows(range({ first: Math.max(fr, spans.rows.first), last: Math.min(store.rows - 1, spans.rows.last) })) : [];
  // Kept while the drawn columns stay, so rows drawing exactly these columns share one list (see drawCells).
  const colSpan = spans?.cols;
  const colsDrawn = useMemo(
    () => (colSpan
      ? range({ first: Math.max(fc, colSpan.first), last: Math.min(store.cols - 1, colSpan.last) }).filter((c) => !colAxis.isHidden(c))
      : []),
    [colSpan, fc, store.cols, colAxis],
  );
  const frozenRows = visibleRows(range({ first: 0, last: fr - 1 }).filter((r) => rowAxis.offset(r) < vh));
  const frozenCols = useMemo(
    () => range({ first: 0, last: fc - 1 }).filter((c) => colAxis.offset(c) < vw && !colAxis.isHidden(c)),
    [fc, colAxis, vw],
  );

  const panes: Pane[] = [{ id: 'body', rows: rowsDrawn, cols: colsDrawn, ox: 0, oy: 0 }];
  if (fr > 0) panes.push({ id: 'band', rows: frozenRows, cols: colsDrawn, ox: 0, oy: hh });
  if (fr > 0 && fc > 0) panes.push({ id: 'bandLeft', rows: frozenRows, cols: frozenCols, ox: 0, oy: hh });
  if (fc > 0) panes.push({ id: 'rowBlock', rows: rowsDrawn, cols: frozenCols, ox: 0, oy: hh + FH });
  const paneOf = (r: number, c: number): Pane['id'] =>
    r < fr ? (c < fc ? 'bandLeft' : 'band') : c < fc ? 'rowBlock' : 'body';

  const spanOf = (cell: Cell) => ({ rowSpan: cell.mergeRange?.rowSpan ?? 1, colSpan: cell.mergeRange?.colSpan ?? 1 });
  // Only rows crossing a selection of several cells have tinted cells, so moving one cell redraws no other row.
  const selRects = multi ? allAreas(sel).map((a) => areaRect(a, store.rows, store.cols)) : [];
  const tintsRow = (r: number) => selRects.some((x) => r >= x.r1 && r <= x.r2);

  // Cells go into one element per row: each row is painted and cached on its
  // own, and rows that did not change are not redrawn at all. Row elements
  // are kept by slot: a row scrolled into view takes the element of one that
  // left, so scrolling rewrites cells in place instead of building rows.
  const rowCols = useRef(new Map<string, { key: string; cols: number[] }>());
  const slots = useRef(new Map<Pane['id'] | 'heads', Map<number, number>>());
  const drawCells = (pane: Pane): ReactNode[] => {
    const rowSet = new Set(pane.rows);
    const colSet = new Set(pane.cols);
    const seenAnchors = new Set<string>();
    const cellAt = store.cellReader();
    // Rows in the order first met; most draw exactly the pane's columns. A
    // row that leaves out cells covered by a merge, or holds an anchor found
    // from a covered cell, gets a list of its own.
    const order: number[] = [];
    const odd = new Map<number, { skip: Set<number> | null; add: number[] }>();
    const met = new Set<number>();
    const meet = (r: number) => {
      if (!met.has(r)) {
        met.add(r);
        order.push(r);
      }
    };
    const oddOf = (r: number) => {
      let o = odd.get(r);
      if (!o) odd.set(r, (o = { skip: null, add: [] }));
      return o;
    };
    for (const r of pane.rows) {
      meet(r);
      for (const c of pane.cols) {
        const h = cellAt(r, c).hiddenBy;
        if (typeof h !== 'string') continue;
        const p = parseKey(h);
        if (!p || !readCell(cells, h).mergeRange) continue;
        const o = oddOf(r);
        (o.skip ??= new Set()).add(c);
        // Drawn by its anchor, also when the anchor itself is out of view or
        // lies in a frozen pane: an area across the frozen edge is drawn
        // whole here too, beneath the frozen pane, so its part out here
        // shows and scrolls while the frozen pane keeps its own part.
        if (!seenAnchors.has(h) && !(rowSet.has(p.r) && colSet.has(p.c))) {
          seenAnchors.add(h);
          meet(p.r);
          oddOf(p.r).add.push(p.c);
        }
      }
    }
    const cache = rowCols.current;
    const slotOf = assignSlots(slots.current.get(pane.id) ?? new Map(), order);
    slots.current.set(pane.id, slotOf);
    const out: { slot: number; node: ReactNode }[] = [];
    for (const r of order) {
      const o = odd.get(r);
      let drawn: readonly number[] = pane.cols;
      if (o) {
        const list = (rowSet.has(r) ? pane.cols.filter((c) => !o.skip?.has(c)) : []).concat(o.add);
        // An anchor found from a covered cell joins its row out of order.
        list.sort((a, b) => a - b);
        const id = `${pane.id}:${r}`;
        const key = list.join(',');
        let hit = cache.get(id);
        if (!hit || hit.key !== key) cache.set(id, (hit = { key, cols: list }));
        drawn = hit.cols;
      }
      const slot = slotOf.get(r)!;
      out.push({ slot, node: (
        <RowView
          key={`slot-${slot}`}
          r={r}
          cols={drawn}
          g={g}
          cells={cells}
          stamp={store.rowStamp(r)}
          sel={tintsRow(r) ? sel : null}
          activeC={active.r === r ? active.c : -1}
          ox={pane.ox}
          oy={pane.oy}
          showGrid={store.showGrid}
          display={display}
        />
      ) });
    }
    if (cache.size > 4000) cache.clear();
    // In slot order, so a reused element stays where it is among the others.
    out.sort((a, b) => a.slot - b.slot);
    // The column lines of a scrolling pane run through all its rows, so scrolling down leaves them in place.
    const scrolls = pane.id === 'body' || pane.id === 'rowBlock';
    const lines = store.showGrid && pane.rows.length > 0 && pane.cols.length > 0 ? (
      <GridLines
        key="lines"
        g={g}
        rows={pane.rows}
        c1={pane.cols[0]}
        c2={pane.cols[pane.cols.length - 1]}
        down={scrolls ? { first: fr, last: store.rows - 1 } : { first: pane.rows[0], last: pane.rows[pane.rows.length - 1] }}
        ox={pane.ox}
        oy={pane.oy}
      />
    ) : null;
    return [lines, ...out.map((o) => o.node)];
  };

  // Outlines of the selected areas, the active cell and the fill preview, in content coordinates.
  const boxOfRect = (rect: Rect) => {
    const a = cellBox(g, rect.r1, rect.c1);
    const b = cellBox(g, rect.r2, rect.c2);
    return { x: a.x, y: a.y, w: b.x + b.w - a.x, h: b.y + b.h - a.y };
  };
  const withMerges = (rect: Rect): Rect => {
    // A merged cell on an area's edge counts by its whole extent.
    let out = { ...rect };
    if ((out.r2 - out.r1 + 1) * (out.c2 - out.c1 + 1) > 40000) return out;
    for (let pass = 0; pass < 3; pass++) {
      let grown = false;
      const visit = (r: number, c: number) => {
        const a = store.anchorOf(r, c);
        const m = readCell(cells, cellKey(a.r, a.c)).mergeRange;
        if (!m) return;
        const next = { r1: Math.min(out.r1, a.r), c1: Math.min(out.c1, a.c), r2: Math.max(out.r2, a.r + m.rowSpan - 1), c2: Math.max(out.c2, a.c + m.colSpan - 1) };
        if (next.r1 !== out.r1 || next.c1 !== out.c1 || next.r2 !== out.r2 || next.c2 !== out.c2) {
          out = next;
          grown = true;
        }
      };
      for (let r = out.r1; r <= out.r2; r++) { visit(r, out.c1); visit(r, out.c2); }
      for (let c = out.c1; c <= out.c2; c++) { visit(out.r1, c); visit(out.r2, c); }
      if (!grown) break;
    }
    return out;
  };
  const areaBoxes = allAreas(sel).map((a) => boxOfRect(withMerges(areaRect(a, store.rows, store.cols))));
  const activeCell = readCell(cells, cellKey(active.r, active.c));
  const activeSpan = spanOf(activeCell);
  const activeBox = cellBox(g, active.r, active.c, activeSpan.rowSpan, activeSpan.colSpan);
  const main = store.mainRect();
  const handleShown =
    !edit && active.r + activeSpan.rowSpan - 1 >= main.r2 && active.c + activeSpan.colSpan - 1 >= main.c2 &&
    active.r <= main.r2 && active.c <= main.c2;
  const listButton = !edit && typeof activeCell.valid === 'string' && activeCell.valid.trim() !== '';

  const overlays = (pane: Pane): ReactNode[] => {
    const at = (b: { x: number; y: number; w: number; h: number }) => ({ left: b.x - pane.ox, top: b.y - pane.oy, width: b.w, height: b.h });
    const out: ReactNode[] = areaBoxes.map((b, i) => (
      <div key={`area-${i}`} data-testid="area-outline" className="pointer-events-none absolute" style={{ ...at(b), border: '2px solid var(--color-primary)', boxSizing: 'border-box', zIndex: 6 }} />
    ));
    if (foundNow && foundNow.keys.size > 0) {
      const rows = new Set(pane.rows);
      const cols = new Set(pane.cols);
      for (const key of foundNow.keys) {
        const p = parseKey(key);
        if (!p || !rows.has(p.r) || !cols.has(p.c) || readCell(cells, key).bg) continue;
        const m = readCell(cells, key).mergeRange;
        out.push(<div key={`found-${key}`} data-testid="found-tint" data-cell={key} className="pointer-events-none absolute" style={{ ...at(cellBox(g, p.r, p.c, m?.rowSpan ?? 1, m?.colSpan ?? 1)), background: foundNow.tint, zIndex: 5 }} />);
      }
    }
    if (multi) {
      out.push(<div key="active" data-testid="active-outline" className="pointer-events-none absolute" style={{ ...at(activeBox), border: '1px solid var(--color-primary)', boxSizing: 'border-box', zIndex: 7 }} />);
    }
    if (fillPreview) {
      out.push(<div key="preview" data-testid="fill-preview" className="pointer-events-none absolute" style={{ ...at(boxOfRect(fillPreview)), border: `2px solid ${PREVIEW_COLOR}`, boxSizing: 'border-box', zIndex: 8 }} />);
    }
    if (paneOf(active.r, active.c) === pane.id) {
      const b = at(activeBox);
      if (handleShown) {
        out.push(
          <div
            key="fill"
            data-testid="fill-handle"
            title={FILL_TITLE}
            onPointerDown={startFill}
            className="absolute"
            style={{ left: b.left + b.width - 4, top: b.top + b.height - 4, width: 7, height: 7, boxSizing: 'border-box', background: 'var(--color-primary)', border: '1px solid #fff', cursor: 'crosshair', zIndex: 9 }}
          />,
        );
      }
      if (listButton) {
        out.push(
          <button
            key="list"
            type="button"
            data-testid="list-button"
            title={LIST_BUTTON_TITLE}
            className="absolute flex items-center justify-center text-[10px]"
            style={{ left: b.left + b.width - 18, top: b.top + 2, width: 16, height: Math.max(12, b.height - 4), color: '#475569', background: '#f1f5f9', border: '1px solid #cbd5e1', borderRadius: 2, zIndex: 9 }}
            onPointerDown={(e) => {
              e.stopPropagation();
              e.preventDefault();
              store.startEdit(active.r, active.c);
            }}
          >
            ▾
          </button>,
        );
      }
    }
    if (edit && paneOf(edit.r, edit.c) === pane.id) {
      const ec = readCell(cells, cellKey(edit.r, edit.c));
      const sp = spanOf(ec);
      const b = cellBox(g, edit.r, edit.c, sp.rowSpan, sp.colSpan);
      out.push(
        <CellEditor
          key="editor"
          cell={ec}
          buf={edit.buf}
          selectAll={edit.selectAll}
          nonce={store.editNonce}
          box={{ x: b.x - pane.ox, y: b.y - pane.oy, w: b.w, h: b.h }}
          onChange={(v) => store.setEditBuffer(v)}
          onCommit={(move) => {
            // The committed cells are drawn before the focus moves, so the
            // browser works the styles out once for both (blurring the live
            // text box first and removing it after measured slower).
            flushSync(() => store.commitEdit(move));
            scroller.current?.focus({ preventScroll: true });
          }}
          onCancel={() => {
            store.cancelEdit();
            scroller.current?.focus({ preventScroll: true });
          }}
        />,
      );
    }
    return out;
  };

  // Headings.
  const colTint = (c: number) =>
    allAreas(sel).some((a) => a.mode === 'col' && holds(a, 0, c)) ? HEAD_TINT_AREA : c === active.c ? HEAD_TINT_ACTIVE : undefined;
  const rowTint = (r: number) =>
    allAreas(sel).some((a) => a.mode === 'row' && holds(a, r, 0)) ? HEAD_TINT_AREA : r === active.r ? HEAD_TINT_ACTIVE : undefined;
  const colHead = (c: number) => (
    <ColHead
      key={`ch-${c}`}
      c={c}
      x={hw + colAxis.offset(c)}
      w={colAxis.size(c)}
      h={hh}
      tint={colTint(c)}
      marks={headMarks?.col?.(c)}
      gripTitle={texts.resizeCol}
      onGrip={startResize}
    />
  );
  // Narrow windows draw the row headings slimmer; offsets still count the full width.
  const narrow = typeof window !== 'undefined' && window.innerWidth < 640;
  const rowHead = (r: number, oy: number, key: string | number = r) => (
    <RowHead
      key={`rh-${key}`}
      r={r}
      top={hh + rowAxis.offset(r) - oy}
      w={narrow ? NARROW_HEADING : hw}
      h={rowAxis.size(r)}
      tint={rowTint(r)}
      marks={headMarks?.row?.(r)}
    />
  );

  // The scrolling rows' headings are kept by slot like the rows themselves.
  const scrolledHeads = () => {
    const slotOf = assignSlots(slots.current.get('heads') ?? new Map(), rowsDrawn);
    slots.current.set('heads', slotOf);
    return rowsDrawn.map((r) => ({ r, slot: slotOf.get(r)! })).sort((a, b) => a.slot - b.slot).map(({ r, slot }) => rowHead(r, hh + FH, `s${slot}`));
  };

  const images = sheet.images;
  const pictures = images.map((img, i) => {
    const x = hw + colAxis.offset(img.col) + 2;
    const y = hh + rowAxis.offset(img.row) + 2;
    const chosen = store.selectedImage === i;
    return (
      <img
        key={`img-${i}`}
        src={img.src}
        alt=""
        draggable={false}
        data-testid="sheet-image"
        data-selected={chosen}
        title={chosen ? texts.imageSelected : undefined}
        onPointerDown={(e) => {
          e.stopPropagation();
          if (store.edit) store.commitEdit();
          store.selectImage(i);
          scroller.current?.focus({ preventScroll: true });
        }}
        style={{
          position: 'absolute', left: x, top: y, width: img.width || undefined, height: img.height || undefined, maxWidth: 'none', zIndex: 10,
          outline: chosen ? '2px solid var(--color-primary)' : undefined, cursor: 'pointer',
        }}
      />
    );
  });

  const paneBy = (id: Pane['id']) => panes.find((p) => p.id === id)!;
  const body = paneBy('body');

  return (
    <div
      ref={scroller}
      tabIndex={0}
      data-testid="sheet-grid"
      data-active={`${active.r}-${active.c}`}
      data-selection={selectionName(areaRect(sel.main, store.rows, store.cols))}
      data-extras={sel.extras.length}
      data-rows={store.rows}
      data-cols={store.cols}
      className="relative h-full w-full overflow-auto outline-none"
      style={{ background: '#ffffff', willChange: 'scroll-position', fontFamily: CELL_FONT }}
      onPointerDown={onPointerDown}
      onDoubleClick={onDoubleClick}
      onContextMenu={onContext}
      onScroll={() => {
        readScroll();
        updateSpans();
      }}
      onKeyDown={(e) => {
        if (e.target === e.currentTarget) onGridKey(e);
      }}
    >
      <div data-testid="sheet-sizer" style={{ position: 'relative', width: W, height: H, zoom: z } as CSSProperties}>
        {hh > 0 && (
          <div data-testid="col-heads" style={{ position: 'sticky', top: 0, height: hh, width: W, zIndex: 40 }}>
            <div style={{ position: 'sticky', left: 0, width: hw + FW, height: hh, zIndex: 2, background: 'var(--color-bg-alt)' }}>
              {hw > 0 && <div data-testid="corner" style={{ ...HEAD_STYLE, left: 0, top: 0, width: hw, height: hh }} />}
              {frozenCols.map(colHead)}
            </div>
            {colsDrawn.map(colHead)}
          </div>
        )}
        {fr > 0 && (
          <div data-testid="frozen-rows" style={{ position: 'sticky', top: hh, height: FH, width: W, zIndex: 30, overflow: 'clip', background: '#fff' }}>
            <div data-testid="frozen-corner" style={{ position: 'sticky', left: 0, width: hw + FW, height: FH, zIndex: 2, overflow: 'clip', background: '#fff' }}>
              {hw > 0 && frozenRows.map((r) => rowHead(r, hh))}
              {fc > 0 && drawCells(paneBy('bandLeft'))}
              {fc > 0 && overlays(paneBy('bandLeft'))}
            </div>
            {drawCells(paneBy('band'))}
            {overlays(paneBy('band'))}
          </div>
        )}
        {(hw > 0 || fc > 0) && (
          <div data-testid="row-heads" style={{ position: 'sticky', left: 0, width: hw + FW, height: Math.max(0, H - hh - FH), zIndex: 20, overflow: 'clip', background: '#fff' }}>
            {hw > 0 && scrolledHeads()}
            {fc > 0 && drawCells(paneBy('rowBlock'))}
            {fc > 0 && overlays(paneBy('rowBlock'))}
          </div>
        )}
        {/* Fixed in size, so a change among its rows is laid out from here and moves nothing around it.
            It covers the whole grid: WebKit repaints a stacking context by its own box when a positioned
            child (the edit box, the fill handle) goes, in place of the layers inside it, so with an empty
            box the cells changed in that frame (the results of the edit just committed) stayed unpainted. */}
        <div data-testid="sheet-body" style={{ position: 'absolute', left: 0, top: 0, width: W, height: H, zIndex: 0, contain: 'layout size style' }}>
          {drawCells(body)}
          {overlays(body)}
          {pictures}
        </div>
        {overlay}
      </div>
    </div>
  );
}

export const Grid = memo(GridView);
