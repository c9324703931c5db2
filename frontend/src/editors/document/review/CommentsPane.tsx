// The comments pane beside the pages and the link lines from each anchor to
// its card. Card places and lines are written straight to the DOM once per
// animation frame, so scrolling never re-renders the cards; a scroll frame
// places them from the heights and anchor boxes measured before, as long as
// the anchors have not moved.
import { memo, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { CARD_FALLBACK_HEIGHT, stackCards, type CardInput, type LinkLine } from './cardLayout';
import type { CommentData } from './notes';

export interface CommentsPaneProps {
  comments: readonly CommentData[];
  activeId: string | null;
  editingId: string | null;
  title: string;
  texts: { edit: string; remove: string };
  /** The scroll area the pane and the anchors live in. */
  scrollRef: RefObject<HTMLElement | null>;
  /** The link-line layer, drawn over the scroll area by the page view. */
  svgRef: RefObject<SVGSVGElement | null>;
  /** Anything that moves the anchors (zoom, pages, margins …). */
  layoutKey: unknown;
  onActivate: (c: CommentData) => void;
  onEdit: (c: CommentData | null) => void;
  onSave: (c: CommentData, text: string) => void;
  onDelete: (c: CommentData) => void;
  /** The anchor element of a comment as the editor drew it (saves searching the document). */
  anchorOf?: (c: CommentData) => Element | null;
  /** Subscribes to edits that may move the anchors while the cards stay the same; gives the unsubscribe. */
  onAnchorsMove?: (listener: () => void) => () => void;
}

/** Quiet time after the last edit before the cards are measured again whatever the check found. */
const MOVED_SETTLE_MS = 200;

/** A number that changes only when the key does; a list counts as changed only when an item does. */
function useListKey(key: unknown): number {
  const ref = useRef({ key, gen: 0 });
  const prev = ref.current.key;
  const same = Array.isArray(prev) && Array.isArray(key) ? prev.length === key.length && prev.every((x, i) => Object.is(x, key[i])) : Object.is(prev, key);
  if (!same) ref.current = { key, gen: ref.current.gen + 1 };
  return ref.current.gen;
}

const SVG_NS = 'http://www.w3.org/2000/svg';

// The values each element of the link layer was given last, so a pass writes
// only what changed without reading the DOM back.
const written = new WeakMap<Element, Map<string, string>>();
const setAttrs = (el: Element, attrs: Record<string, string>) => {
  let known = written.get(el);
  if (!known) written.set(el, (known = new Map()));
  for (const k in attrs) {
    const v = attrs[k];
    if (known.get(k) === v) continue;
    el.setAttribute(k, v);
    known.set(k, v);
  }
};

/**
 * Draws the links that cross the visible part of the scroll area (the others
 * cannot be seen), reusing the layer's elements from the previous pass.
 */
function drawLinks(svg: SVGSVGElement, lines: readonly LinkLine[], activeId: string | null, visibleHeight: number) {
  const shown = lines.filter((l) => Math.max(l.y1, l.y2) >= 0 && Math.min(l.y1, l.y2) <= visibleHeight);
  while (svg.childNodes.length > shown.length * 2) svg.lastChild!.remove();
  while (svg.childNodes.length < shown.length * 2) svg.append(document.createElementNS(SVG_NS, 'line'), document.createElementNS(SVG_NS, 'circle'));
  shown.forEach((l, i) => {
    const on = l.id === activeId;
    const line = svg.childNodes[i * 2] as SVGLineElement;
    const dot = svg.childNodes[i * 2 + 1] as SVGCircleElement;
    const color = on ? '#4f46e5' : '#94a3b8';
    const opacity = on ? '0.95' : '0.6';
    setAttrs(line, { x1: String(l.x1), y1: String(l.y1), x2: String(l.x2), y2: String(l.y2), stroke: color, 'stroke-width': on ? '1.6' : '1', 'stroke-dasharray': on ? 'none' : '3 3', opacity, 'data-id': l.id });
    setAttrs(dot, { cx: String(l.x2), cy: String(l.y2), r: on ? '3' : '2.2', fill: color, opacity });
  });
}

/**
 * What a pass measures: each card's height and each anchor's box in the
 * scroll area's content (so scrolling moves nothing in it). Scrolling places
 * the cards from it without reading the document again.
 */
export interface CardGeometry {
  comments: readonly CommentData[];
  /** Each comment's card element (drawn for the same list, so it stays while the list does). */
  cards: (HTMLElement | null)[];
  heights: number[];
  anchors: ({ el: Element; top: number; height: number; right: number } | null)[];
}

const isAnchorOf = (el: Element | null | undefined, id: string, scroll: HTMLElement): el is Element =>
  !!el && el.isConnected && el.classList.contains('comment-mark') && el.getAttribute('data-comment-id') === id && scroll.contains(el);

/**
 * The anchor element of each comment: the one found last time while it is
 * still in the page (an edit redraws only the blocks it changed), else the
 * one the editor gives, else the first in the scroll area.
 */
function anchorElements(scroll: HTMLElement, comments: readonly CommentData[], anchorOf?: (c: CommentData) => Element | null, last?: CardGeometry | null) {
  const before = new Map<string, Element>();
  last?.comments.forEach((c, i) => {
    const a = last.anchors[i];
    if (a) before.set(c.id, a.el);
  });
  const out: (Element | null)[] = [];
  let all: Map<string, Element> | null = null;
  for (const c of comments) {
    let el = before.get(c.id) ?? null;
    if (!isAnchorOf(el, c.id, scroll)) el = anchorOf?.(c) ?? null;
    if (!isAnchorOf(el, c.id, scroll)) {
      if (!all) {
        all = new Map();
        for (const m of scroll.querySelectorAll('.comment-mark[data-comment-id]')) {
          const id = m.getAttribute('data-comment-id');
          if (id && !all.has(id)) all.set(id, m);
        }
      }
      el = all.get(c.id) ?? null;
    }
    out.push(el);
  }
  return out;
}

/** Measure: card heights (64 when a card is missing) and anchor boxes. */
export function measureCards(scroll: HTMLElement, cardsBox: HTMLElement, comments: readonly CommentData[], anchorOf?: (c: CommentData) => Element | null, last?: CardGeometry | null): CardGeometry {
  const cards = new Map<string, HTMLElement>();
  for (const el of cardsBox.children) if (el instanceof HTMLElement && el.dataset.id) cards.set(el.dataset.id, el);
  const els = anchorElements(scroll, comments, anchorOf, last);
  const sRect = scroll.getBoundingClientRect();
  const dy = scroll.scrollTop - sRect.top;
  const dx = scroll.scrollLeft - sRect.left;
  const heights: number[] = [];
  const cardEls: (HTMLElement | null)[] = [];
  const anchors: CardGeometry['anchors'] = [];
  comments.forEach((c, i) => {
    const card = cards.get(c.id);
    cardEls.push(card ?? null);
    heights.push(card ? card.offsetHeight || CARD_FALLBACK_HEIGHT : CARD_FALLBACK_HEIGHT);
    const el = els[i];
    const r = el?.getBoundingClientRect();
    anchors.push(el && r ? { el, top: r.top + dy, height: r.height, right: r.right + dx } : null);
  });
  return { comments, cards: cardEls, heights, anchors };
}

/**
 * Whether the measured anchors still stand where they were: one anchor in
 * view (else the first) is read again. Anything that moved them without a
 * trigger (a late pagination, a picture that loaded) shows there.
 */
export function geometryHolds(scroll: HTMLElement, geo: CardGeometry): boolean {
  const { anchors } = geo;
  const top = scroll.scrollTop;
  const bottom = top + scroll.clientHeight;
  const probe = anchors.find((a) => a && a.top + a.height >= top && a.top <= bottom) ?? anchors.find((a) => a);
  if (!probe) return true;
  if (!probe.el.isConnected) return false;
  const r = probe.el.getBoundingClientRect();
  const sRect = scroll.getBoundingClientRect();
  return Math.abs(r.top + top - sRect.top - probe.top) < 1 && Math.abs(r.right + scroll.scrollLeft - sRect.left - probe.right) < 1;
}

const writtenPlaces = new WeakMap<HTMLElement, { top: number | null; minHeight: number | null }>();
const placed = (el: HTMLElement) => {
  let p = writtenPlaces.get(el);
  if (!p) writtenPlaces.set(el, (p = { top: null, minHeight: null }));
  return p;
};

/** Stack and link from measured geometry; writes only what moved. Returns every link line. */
export function placeCards(scroll: HTMLElement, pane: HTMLElement, cardsBox: HTMLElement, svg: SVGSVGElement | null, geo: CardGeometry, activeId: string | null, visibleHeight = scroll.clientHeight, onlyInView = false): { lines: LinkLine[]; complete: boolean } {
  // Every reading first: one read after the writes below would make the browser lay the page out again.
  const sRect = scroll.getBoundingClientRect();
  const boxRect = cardsBox.getBoundingClientRect();
  const paneRect = pane.getBoundingClientRect();
  const paneLeft = paneRect.left - sRect.left;
  const margin = visibleHeight;
  const band = onlyInView ? { top: paneRect.top - boxRect.top - margin, bottom: paneRect.bottom - boxRect.top + margin } : null;
  const { scrollTop, scrollLeft } = scroll;
  // Anchor boxes from content coordinates to the cards box's.
  const toBox = scrollTop - sRect.top + boxRect.top;
  const inputs: CardInput[] = geo.comments.map((c, i) => {
    const a = geo.anchors[i];
    return { id: c.id, height: geo.heights[i], anchor: a ? { top: a.top - toBox, height: a.height } : null };
  });
  const { places, minHeight } = stackCards(inputs, visibleHeight);
  const box = placed(cardsBox);
  if (box.minHeight !== minHeight) {
    cardsBox.style.minHeight = `${minHeight}px`;
    box.minHeight = minHeight;
  }
  // A transform moves a card without laying the pane out again; the last
  // place written is kept here, as reading the style back costs more. With
  // `band` (the pane's visible part in the cards box) a card that is out of
  // it before and after is left where it is, and reported as not placed.
  let left = false;
  for (let i = 0; i < geo.comments.length; i++) {
    const el = geo.cards[i];
    const p = el && places.get(geo.comments[i].id);
    if (!el || !p) continue;
    const at = placed(el);
    if (at.top === p.top) continue;
    if (band && at.top !== null) {
      const out = (top: number) => top + p.height < band.top || top > band.bottom;
      if (out(at.top) && out(p.top)) {
        left = true;
        continue;
      }
    }
    el.style.transform = `translateY(${p.top}px)`;
    if (at.top === null) el.style.visibility = 'visible';
    at.top = p.top;
  }
  const lines: LinkLine[] = [];
  geo.comments.forEach((c, i) => {
    const a = geo.anchors[i];
    const p = places.get(c.id);
    if (!a || !p) return;
    const y1 = a.top - scrollTop + a.height / 2;
    lines.push({ id: c.id, x1: a.right - scrollLeft, y1, x2: paneLeft - 5, y2: boxRect.top - sRect.top + p.top + p.height / 2 });
  });
  if (svg) drawLinks(svg, lines, activeId, visibleHeight);
  return { lines, complete: !left };
}

/** One whole layout pass: measure, stack, link. Returns every link line. */
export function runCommentsLayout(scroll: HTMLElement, pane: HTMLElement, cardsBox: HTMLElement, svg: SVGSVGElement | null, comments: readonly CommentData[], activeId: string | null, anchorOf?: (c: CommentData) => Element | null): LinkLine[] {
  return placeCards(scroll, pane, cardsBox, svg, measureCards(scroll, cardsBox, comments, anchorOf), activeId).lines;
}

type CardActions = Pick<CommentsPaneProps, 'onActivate' | 'onEdit' | 'onSave' | 'onDelete'>;

// A card draws again only when its comment, its state or a text changes:
// the pane is drawn with the editor frame, which typing redraws now and then.
const CommentCard = memo(function CommentCard(props: { c: CommentData; active: boolean; editing: boolean; edit: string; remove: string; actions: CardActions }) {
  const { c, active, editing } = props;
  const act = props.actions;
  const field = useRef<HTMLTextAreaElement | null>(null);
  const cancelled = useRef(false);
  useEffect(() => {
    if (editing) {
      cancelled.current = false;
      field.current?.focus();
    }
  }, [editing]);
  return (
    <div
      id={`comment-card-${c.id}`}
      data-id={c.id}
      data-testid="comment-card"
      className={`comment-card${active ? ' active' : ''}`}
      style={{ visibility: 'hidden' }}
      onMouseDown={(e) => {
        if ((e.target as HTMLElement).tagName !== 'TEXTAREA') e.preventDefault();
      }}
      onClick={() => act.onActivate(c)}
    >
      <div className="comment-card-head">
        <span className="comment-card-author">{c.author}</span>
        <span className="flex-1" />
        <button type="button" title={props.edit} data-testid="comment-edit" onClick={(e) => {
          e.stopPropagation();
          act.onEdit(c);
        }}>
          ✎
        </button>
        <button type="button" title={props.remove} data-testid="comment-delete" onClick={(e) => {
          e.stopPropagation();
          act.onDelete(c);
        }}>
          ×
        </button>
      </div>
      {editing ? (
        <textarea
          ref={field}
          className="comment-card-field"
          defaultValue={c.text}
          data-testid="comment-field"
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.preventDefault();
              cancelled.current = true;
              act.onEdit(null);
            }
          }}
          onBlur={(e) => {
            if (!cancelled.current) act.onSave(c, e.target.value);
          }}
        />
      ) : (
        <div className="comment-card-text">{c.text}</div>
      )}
    </div>
  );
});

export function CommentsPane(props: CommentsPaneProps) {
  const { comments, activeId, editingId, scrollRef, layoutKey } = props;
  const paneRef = useRef<HTMLDivElement | null>(null);
  const boxRef = useRef<HTMLDivElement | null>(null);
  const svgRef = props.svgRef;
  const latest = useRef({ comments, activeId });
  latest.current = { comments, activeId };
  // The cards' actions, one record for the pane's life: each reads the pane's latest props.
  const handlers = useRef(props);
  handlers.current = props;
  const actions = useRef<CardActions>({
    onActivate: (c) => handlers.current.onActivate(c),
    onEdit: (c) => handlers.current.onEdit(c),
    onSave: (c, text) => handlers.current.onSave(c, text),
    onDelete: (c) => handlers.current.onDelete(c),
  }).current;
  const [height, setHeight] = useState(0);

  const geo = useRef<CardGeometry | null>(null);
  const settle = useRef<ReturnType<typeof setTimeout> | null>(null);
  const visible = useRef(0);
  const anchorOf = props.anchorOf;

  const pass = (full: boolean) => {
    const scroll = scrollRef.current;
    const pane = paneRef.current;
    const box = boxRef.current;
    if (!scroll || !pane || !box) return;
    const start = performance.now();
    const { comments: list, activeId: active } = latest.current;
    let g = geo.current;
    if (full || !g || g.comments !== list || !geometryHolds(scroll, g)) {
      g = measureCards(scroll, box, list, anchorOf, g);
      geo.current = g;
      visible.current = scroll.clientHeight;
    }
    // While scrolling, cards far outside the pane's view wait for a pause.
    const { complete } = placeCards(scroll, pane, box, svgRef.current, g, active, visible.current || scroll.clientHeight, !full);
    // Kept for the benchmark and the browser's performance panel.
    performance.measure?.('comment-cards', { start });
    if (settle.current) clearTimeout(settle.current);
    settle.current = complete ? null : setTimeout(() => {
      settle.current = null;
      const again = scrollRef.current;
      if (again && paneRef.current && boxRef.current && geo.current)
        placeCards(again, paneRef.current, boxRef.current, svgRef.current, geo.current, latest.current.activeId, visible.current || again.clientHeight);
    }, 150);
  };
  useEffect(() => () => {
    if (settle.current) clearTimeout(settle.current);
  }, []);
  const layoutNow = () => pass(true);
  const layoutScrolled = () => pass(false);
  const key = useListKey(layoutKey);

  // A change of what is shown: the next frame, then again when pagination may have moved the anchors.
  useLayoutEffect(() => {
    const frame = requestAnimationFrame(layoutNow);
    const t1 = setTimeout(layoutNow, 300);
    const t2 = setTimeout(layoutNow, 1200);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(t1);
      clearTimeout(t2);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [comments, activeId, editingId, key]);

  // An edit that kept the cards may still have moved anchors (one in the
  // caret's line moves sideways; new lines move the page bottom, which is in
  // the layout key): every anchor is measured again once typing pauses.
  const onAnchorsMove = props.onAnchorsMove;
  useEffect(() => {
    if (!onAnchorsMove) return;
    let quiet: ReturnType<typeof setTimeout> | null = null;
    const off = onAnchorsMove(() => {
      if (quiet) clearTimeout(quiet);
      quiet = setTimeout(() => {
        quiet = null;
        pass(true);
      }, MOVED_SETTLE_MS);
    });
    return () => {
      off();
      if (quiet) clearTimeout(quiet);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [onAnchorsMove]);

  // Scrolling: one pass in the next frame (at most one pending) and one more
  // after it, from the measured geometry; a size change measures again.
  useEffect(() => {
    const scroll = scrollRef.current;
    if (!scroll) return;
    let pending = 0;
    let second = 0;
    let remeasure = false;
    // The second pass of one scroll and the first of the next can fall in
    // one frame: one pass serves both (a second would only read back the
    // first one's writes).
    let lastFrame = -1;
    const run = (frameTime: number) => {
      if (frameTime === lastFrame && !remeasure) return;
      lastFrame = frameTime;
      const full = remeasure;
      remeasure = false;
      pass(full);
    };
    const schedule = () => {
      if (pending) return;
      pending = requestAnimationFrame((t) => {
        pending = 0;
        run(t);
        cancelAnimationFrame(second);
        second = requestAnimationFrame(run);
      });
    };
    const measure = () => {
      setHeight(scroll.clientHeight);
      remeasure = true;
      schedule();
    };
    measure();
    scroll.addEventListener('scroll', schedule, { passive: true });
    const ro = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(measure) : null;
    ro?.observe(scroll);
    const content = scroll.querySelector('.ProseMirror');
    if (content) ro?.observe(content);
    return () => {
      scroll.removeEventListener('scroll', schedule);
      ro?.disconnect();
      cancelAnimationFrame(pending);
      cancelAnimationFrame(second);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scrollRef]);

  return (
    <div ref={paneRef} className="comments-pane" data-testid="comments-pane" style={{ maxHeight: height || undefined }}>
        <div className="comments-pane-head">
          {props.title} ({comments.length})
        </div>
        <div ref={boxRef} className="comments-pane-cards">
          {comments.map((c) => (
            <CommentCard key={c.id} c={c} active={c.id === activeId} editing={c.id === editingId} edit={props.texts.edit} remove={props.texts.remove} actions={actions} />
          ))}
        </div>
    </div>
  );
}
