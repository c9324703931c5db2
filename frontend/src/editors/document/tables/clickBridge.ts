// The click bridge: a transparent layer over every table that receives the
// presses of a table in the editable area and does, from document-level
// handlers, what the browser would: caret placement, text and cell-range drags,
// word and cell selection on double and triple presses, shift extension and
// the start of a row drag. A press the bridge handles is stopped in the
// capture phase so no other handler acts on it a second time; presses on a
// border or in the edge bands go through to the border drag and the edge
// selection instead.
import { Selection as PMSelection, TextSelection } from 'prosemirror-state';
import { CellSelection, TableMap, cellAround, inSameTable } from 'prosemirror-tables';
import type { EditorView } from 'prosemirror-view';
import { zoomRatio } from '../editor/zoomRatio';
import { tableAround } from './commands';
import { cellAtPoint, rowsOf } from './dom';
import { bordersNear } from './dragResize';
import { cellPosOfElement, edgeBandAt } from './rowColSelect';
import { PutOff } from '../../../lib/putOff';

declare global {
  interface Window {
    __qmTableBridge?: boolean;
    __qmStartRowDrag?: (view: EditorView, x: number, y: number) => void;
  }
}

const LAYER_CLASS = 'pm-table-clickbridge';
const SYNC_EVERY = 120;
/**
 * The longest a sync waits for a scroll to stop. The layers lie in the
 * scrolled content and move with it; a sync adds and removes layers, which
 * lays the page out again, and the frames of a scroll have no time for that.
 */
const SCROLL_WAIT_MAX = 1000;
const SYNC_AFTER = [400, 1500, 3500, 7000];
const MULTI_PRESS_MS = 500;
const MULTI_PRESS_PX = 5;
const DRAG_PX = 4;

interface Gesture {
  anchor: number | null;
  anchorCell: number | null;
  x: number;
  y: number;
  moved: boolean;
  count: number;
  lastUp: number;
}

/** The DOM caret point under a screen point. */
function caretAt(x: number, y: number): { node: Node; offset: number } | null {
  const d = document as Document & {
    caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
    caretRangeFromPoint?: (x: number, y: number) => Range | null;
  };
  if (d.caretRangeFromPoint) {
    const r = d.caretRangeFromPoint(x, y);
    return r ? { node: r.startContainer, offset: r.startOffset } : null;
  }
  const p = d.caretPositionFromPoint?.(x, y);
  return p ? { node: p.offsetNode, offset: p.offset } : null;
}

/** A selection transaction marked as the pointer's, without scrolling. */
function selectFromPointer(view: EditorView, sel: PMSelection) {
  view.dispatch(view.state.tr.setSelection(sel).setMeta('pointer', true));
}

const focusQuietly = (view: EditorView) => (view.dom as HTMLElement).focus({ preventScroll: true });

/**
 * Whether tables need the receiving layers: WebKitGTK, the host's web view,
 * delivers presses to table cells in an editable area (the window test shows
 * it), so there the handlers below act on the cells' own events; the
 * Chromium-based views lose them and get the layers.
 */
export function layersNeeded(ua = navigator.userAgent): boolean {
  return !(/AppleWebKit/.test(ua) && !/Chrome|Chromium|Edg\//.test(ua));
}

export function createTableClickBridge(getView: () => EditorView | null, useLayers = layersNeeded()): () => void {
  if (window.__qmTableBridge) return () => {};
  window.__qmTableBridge = true;
  const layers = new Map<Element, HTMLDivElement>();
  let gesture: Gesture | null = null;
  let syncTimer: ReturnType<typeof setTimeout> | null = null;
  let destroyed = false;
  const timers: ReturnType<typeof setTimeout>[] = [];

  const zoom = () => zoomRatio();

  const withLayersOff = <T>(fn: () => T): T => {
    const saved = [...layers.values()].map((l) => [l, l.style.pointerEvents] as const);
    saved.forEach(([l]) => (l.style.pointerEvents = 'none'));
    try {
      return fn();
    } finally {
      saved.forEach(([l, v]) => (l.style.pointerEvents = v));
    }
  };

  const syncNow = () => {
    const view = getView();
    if (destroyed || !view) return;
    const host = view.dom.parentElement;
    if (!host) return;
    const z = zoom();
    const wrappers = new Set(Array.from(view.dom.querySelectorAll('.tableWrapper')));
    // Every box is read before any layer changes: a read after a change would lay the page out again.
    const hostRect = useLayers ? host.getBoundingClientRect() : null;
    const boxes = new Map<Element, { r: DOMRect; bottom: number }>();
    if (hostRect) {
      for (const w of wrappers) {
        const r = w.getBoundingClientRect();
        // A table breaking across pages draws its later rows translated below
        // its own box: the layer reaches down to its last row, so presses there
        // are received too.
        const rows = r.width < 2 || r.height < 2 ? undefined : w.querySelector('table')?.rows;
        boxes.set(w, { r, bottom: rows?.length ? Math.max(r.bottom, rows[rows.length - 1].getBoundingClientRect().bottom) : r.bottom });
      }
    }
    for (const [w, layer] of layers) {
      if (!wrappers.has(w) || !w.isConnected) {
        layer.remove();
        layers.delete(w);
      }
    }
    if (!hostRect) return;
    for (const [w, { r, bottom }] of boxes) {
      let layer = layers.get(w);
      if (!layer) {
        layer = document.createElement('div');
        layer.className = LAYER_CLASS;
        host.appendChild(layer);
        layers.set(w, layer);
      }
      if (r.width < 2 || r.height < 2) {
        layer.style.display = 'none';
        continue;
      }
      Object.assign(layer.style, {
        display: 'block',
        left: `${(r.left - hostRect.left) / z}px`,
        top: `${(r.top - hostRect.top) / z}px`,
        width: `${r.width / z}px`,
        height: `${(bottom - r.top) / z}px`,
      });
    }
  };

  const channel = typeof MessageChannel === 'function' ? new MessageChannel() : null;
  if (channel) channel.port1.onmessage = syncNow;
  let lastScrollAt = -Infinity;
  const scrollPutOff = new PutOff(SYNC_EVERY, SCROLL_WAIT_MAX);
  const runSync = () => {
    syncTimer = null;
    if (destroyed) return;
    if (scrollPutOff.waits(lastScrollAt)) {
      syncTimer = setTimeout(runSync, SYNC_EVERY);
      return;
    }
    if (channel) channel.port2.postMessage(0);
    else syncNow();
  };
  const requestSync = () => {
    if (syncTimer || destroyed) return;
    syncTimer = setTimeout(runSync, SYNC_EVERY);
  };
  const onScroll = () => {
    lastScrollAt = performance.now();
    requestSync();
  };

  /** Whether a point over a cell lies on a border or in an edge band, where presses belong to the drags. */
  const passesThrough = (cell: HTMLTableCellElement, x: number, y: number) => {
    const table = cell.closest('table') as HTMLTableElement | null;
    if (!table) return false;
    const b = bordersNear(table, x, y, zoom());
    return b.col >= 0 || b.row > 0 || edgeBandAt(cell, x, y) !== null;
  };

  const resolveCell = (view: EditorView, pos: number | null) => {
    if (pos === null || pos < 0 || pos > view.state.doc.content.size) return null;
    const $p = view.state.doc.resolve(pos);
    return $p.nodeAfter?.type.spec.tableRole === 'cell' ? $p : null;
  };

  /** The document position of a DOM caret point inside a table cell of the editor, or null. */
  const docPos = (view: EditorView, caret: { node: Node; offset: number } | null) => {
    if (!caret) return null;
    const container = caret.node.nodeType === Node.TEXT_NODE ? caret.node.parentElement : (caret.node as Element);
    const cell = container?.closest?.('td, th');
    if (!cell || !view.dom.contains(cell)) return null;
    try {
      return view.posAtDOM(caret.node, caret.offset);
    } catch {
      return null;
    }
  };

  const onDown = (e: MouseEvent) => {
    const view = getView();
    if (!view || e.button !== 0) return;
    const cell = cellAtPoint(view, e.clientX, e.clientY);
    if (!cell) return;
    const sel = view.state.selection;
    if (sel instanceof CellSelection) {
      const at = tableAround(sel.$anchorCell);
      const table = cell.closest('table') as HTMLTableElement;
      const rowIndex = rowsOf(table).indexOf(cell.parentElement as HTMLTableRowElement);
      if (at && rowIndex >= 0 && view.nodeDOM(at.pos) === table.parentElement) {
        const map = TableMap.get(at.table);
        const a = map.findCell(sel.$anchorCell.pos - at.start);
        const h = map.findCell(sel.$headCell.pos - at.start);
        if (rowIndex >= Math.min(a.top, h.top) && rowIndex < Math.max(a.bottom, h.bottom)) {
          e.preventDefault();
          e.stopPropagation();
          try {
            window.__qmStartRowDrag?.(view, e.clientX, e.clientY);
          } catch {
            /* a failed row drag changes nothing */
          }
          return;
        }
      }
    }
    if (passesThrough(cell, e.clientX, e.clientY)) {
      // Landed on a layer: hand the press to the cell, where the drags listen.
      if ((e.target as Element | null)?.classList?.contains(LAYER_CLASS)) {
        e.preventDefault();
        e.stopPropagation();
        cell.dispatchEvent(
          new MouseEvent('mousedown', {
            bubbles: true,
            cancelable: true,
            clientX: e.clientX,
            clientY: e.clientY,
            screenX: e.screenX,
            screenY: e.screenY,
            button: e.button,
            buttons: e.buttons,
            detail: e.detail,
            shiftKey: e.shiftKey,
            ctrlKey: e.ctrlKey,
            altKey: e.altKey,
            metaKey: e.metaKey,
            view: window,
          }),
        );
      }
      gesture = null;
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    const now = Date.now();
    if (
      gesture &&
      now - gesture.lastUp < MULTI_PRESS_MS &&
      Math.abs(e.clientX - gesture.x) < MULTI_PRESS_PX &&
      Math.abs(e.clientY - gesture.y) < MULTI_PRESS_PX
    ) {
      gesture.count++;
    } else gesture = { anchor: null, anchorCell: null, x: e.clientX, y: e.clientY, moved: false, count: 1, lastUp: 0 };
    const g = gesture;
    g.moved = false;
    const caret = withLayersOff(() => caretAt(e.clientX, e.clientY));
    const anchor = docPos(view, caret);
    g.anchor = anchor;
    const { doc } = view.state;
    let $cell = anchor !== null ? cellAround(doc.resolve(anchor)) : null;
    let firstText: Text | null = null;
    if (!$cell) {
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      firstText = walker.nextNode() as Text | null;
      if (firstText) {
        try {
          $cell = cellAround(doc.resolve(view.posAtDOM(firstText, 0)));
        } catch {
          $cell = null;
        }
      }
      if (!$cell) $cell = cellPosOfElement(view, cell);
    }
    g.anchorCell = $cell ? $cell.pos : null;

    if (e.shiftKey && $cell) {
      try {
        const $from = sel instanceof CellSelection ? sel.$anchorCell : cellAround(sel.$anchor);
        if ($from && (sel instanceof CellSelection || $from.pos !== $cell.pos) && inSameTable($from, $cell)) {
          selectFromPointer(view, new CellSelection($from, $cell));
          focusQuietly(view);
          return;
        }
      } catch {
        /* falls back to a plain press */
      }
    }
    if (g.count >= 3 && $cell) {
      try {
        focusQuietly(view);
        selectFromPointer(view, new CellSelection($cell));
        return;
      } catch {
        try {
          const range = document.createRange();
          range.selectNodeContents(cell);
          const from = view.posAtDOM(range.startContainer, range.startOffset);
          const to = view.posAtDOM(range.endContainer, range.endOffset);
          selectFromPointer(view, TextSelection.create(view.state.doc, from, to));
          focusQuietly(view);
          return;
        } catch {
          /* falls back to a plain press */
        }
      }
    }
    if (g.count === 2 && caret && caret.node.nodeType === Node.TEXT_NODE && anchor !== null) {
      const word = wordAround(caret.node as Text, caret.offset);
      if (word && word[0] < word[1]) {
        try {
          const from = view.posAtDOM(caret.node, word[0]);
          const to = view.posAtDOM(caret.node, word[1]);
          focusQuietly(view);
          selectFromPointer(view, TextSelection.create(view.state.doc, from, to));
          window.getSelection()?.setBaseAndExtent(caret.node, word[0], caret.node, word[1]);
          return;
        } catch {
          /* falls back to a plain press */
        }
      }
    }
    // A single press: focus first, or the browser moves the caret to the end of the editable area.
    focusQuietly(view);
    if (anchor !== null) {
      const $pos = view.state.doc.resolve(Math.min(anchor, view.state.doc.content.size));
      selectFromPointer(view, PMSelection.near($pos, 1));
      if (caret) window.getSelection()?.collapse(caret.node, caret.offset);
    } else if (firstText) {
      try {
        const pos = view.posAtDOM(firstText, 0);
        selectFromPointer(view, TextSelection.create(view.state.doc, pos));
        window.getSelection()?.collapse(firstText, 0);
        g.anchor = pos;
      } catch {
        /* a cell without text gets no caret */
      }
    }
  };

  const onMove = (e: MouseEvent) => {
    const view = getView();
    if (!view) return;
    const g = gesture;
    if (!g || (g.anchor === null && g.anchorCell === null) || !(e.buttons & 1)) {
      if (!g || !(e.buttons & 1)) updatePassThrough(view, e);
      return;
    }
    if (!g.moved && Math.abs(e.clientX - g.x) < DRAG_PX && Math.abs(e.clientY - g.y) < DRAG_PX) return;
    g.moved = true;
    e.stopPropagation();
    try {
      const caret = withLayersOff(() => caretAt(e.clientX, e.clientY));
      const head = docPos(view, caret);
      if (g.anchorCell !== null) {
        const $anchorCell = resolveCell(view, g.anchorCell);
        if (!$anchorCell) return;
        let $head = head !== null ? cellAround(view.state.doc.resolve(head)) : null;
        if (!$head) {
          const el = cellAtPoint(view, e.clientX, e.clientY);
          $head = el ? cellPosOfElement(view, el) : null;
        }
        if (!$head) return;
        if ($head.pos !== $anchorCell.pos) {
          if (inSameTable($anchorCell, $head)) {
            const next = new CellSelection($anchorCell, $head);
            if (!next.eq(view.state.selection)) selectFromPointer(view, next);
          }
          return;
        }
      }
      if (g.anchor !== null && head !== null && head !== g.anchor) {
        const next = TextSelection.create(view.state.doc, g.anchor, head);
        if (!next.eq(view.state.selection)) selectFromPointer(view, next);
      }
    } catch {
      /* the selection stays as it is */
    }
  };

  // Near a border or in an edge band the layer lets the pointer through, so the
  // border cursor shows and the next press reaches the cell.
  const updatePassThrough = (view: EditorView, e: MouseEvent) => {
    if (!layers.size) return;
    const cell = withLayersOff(() => cellAtPoint(view, e.clientX, e.clientY));
    const through = !!cell && passesThrough(cell, e.clientX, e.clientY);
    for (const layer of layers.values()) layer.style.pointerEvents = through ? 'none' : 'auto';
  };

  const onUp = (e: MouseEvent) => {
    if (!gesture) return;
    gesture.lastUp = Date.now();
    if (gesture.anchor !== null || gesture.anchorCell !== null) e.preventDefault();
    gesture.anchor = null;
    gesture.anchorCell = null;
    gesture.moved = false;
  };

  const onClick = (e: MouseEvent) => {
    if (gesture && gesture.lastUp && Date.now() - gesture.lastUp < MULTI_PRESS_MS) e.preventDefault();
  };

  document.addEventListener('mousedown', onDown, true);
  document.addEventListener('mousemove', onMove, true);
  document.addEventListener('mouseup', onUp, true);
  document.addEventListener('click', onClick, true);
  window.addEventListener('resize', requestSync);
  const view0 = getView();
  const observer = new MutationObserver(requestSync);
  if (view0) observer.observe(view0.dom, { childList: true, subtree: true });
  const scroller = view0?.dom.closest('.overflow-auto');
  scroller?.addEventListener('scroll', onScroll, { passive: true });
  for (const ms of SYNC_AFTER) timers.push(setTimeout(requestSync, ms));
  requestSync();

  return () => {
    destroyed = true;
    window.__qmTableBridge = false;
    observer.disconnect();
    document.removeEventListener('mousedown', onDown, true);
    document.removeEventListener('mousemove', onMove, true);
    document.removeEventListener('mouseup', onUp, true);
    document.removeEventListener('click', onClick, true);
    window.removeEventListener('resize', requestSync);
    scroller?.removeEventListener('scroll', onScroll);
    timers.forEach(clearTimeout);
    if (syncTimer) clearTimeout(syncTimer);
    if (channel) channel.port1.close();
    for (const layer of layers.values()) layer.remove();
    layers.clear();
  };
}

/** The word around an offset of a text node, as [start, end] offsets, measured by the browser's word motion. */
function wordAround(node: Text, offset: number): [number, number] | null {
  const sel = window.getSelection() as (Selection & { modify?: (a: string, d: string, g: string) => void }) | null;
  if (!sel || typeof sel.modify !== 'function') return null;
  const measure = (dir: 'backward' | 'forward') => {
    sel.collapse(node, offset);
    sel.modify!('extend', dir, 'word');
    return sel.focusNode === node ? sel.focusOffset : dir === 'backward' ? 0 : node.length;
  };
  const back = measure('backward');
  const fwd = measure('forward');
  // Forward word motion takes the following space too; the word ends before it.
  let end = Math.max(fwd, offset);
  while (end > offset && /\s/.test(node.data[end - 1])) end--;
  return [Math.min(back, offset), end];
}
