// The comments pane beside the pages and the link lines from each anchor to
// its card. Card places and lines are written straight to the DOM once per
// animation frame, so scrolling never re-renders the cards.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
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
}

const SVG_NS = 'http://www.w3.org/2000/svg';

const setAttrs = (el: Element, attrs: Record<string, string>) => {
  for (const [k, v] of Object.entries(attrs)) if (el.getAttribute(k) !== v) el.setAttribute(k, v);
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

/** One layout pass: measure, stack, link. Returns every link line. */
export function runCommentsLayout(scroll: HTMLElement, pane: HTMLElement, cardsBox: HTMLElement, svg: SVGSVGElement | null, comments: readonly CommentData[], activeId: string | null): LinkLine[] {
  const anchors = new Map<string, Element>();
  scroll.querySelectorAll('.comment-mark[data-comment-id]').forEach((el) => {
    const id = el.getAttribute('data-comment-id');
    if (id && !anchors.has(id)) anchors.set(id, el);
  });
  const boxRect = cardsBox.getBoundingClientRect();
  const cards = new Map<string, HTMLElement>();
  cardsBox.querySelectorAll<HTMLElement>('.comment-card[data-id]').forEach((el) => cards.set(el.dataset.id ?? '', el));
  const inputs: CardInput[] = [];
  const anchorRects = new Map<string, DOMRect>();
  for (const c of comments) {
    const card = cards.get(c.id);
    const a = anchors.get(c.id);
    const r = a?.getBoundingClientRect();
    if (r) anchorRects.set(c.id, r);
    inputs.push({ id: c.id, height: card ? card.offsetHeight || CARD_FALLBACK_HEIGHT : CARD_FALLBACK_HEIGHT, anchor: r ? { top: r.top - boxRect.top, height: r.height } : null });
  }
  const { places, minHeight } = stackCards(inputs, scroll.clientHeight);
  cardsBox.style.minHeight = `${minHeight}px`;
  for (const [id, p] of places) {
    const card = cards.get(id);
    if (!card) continue;
    const top = `${p.top}px`;
    if (card.style.top !== top) card.style.top = top;
    if (card.style.visibility !== 'visible') card.style.visibility = 'visible';
  }
  const sRect = scroll.getBoundingClientRect();
  const paneLeft = pane.getBoundingClientRect().left - sRect.left;
  const lines: LinkLine[] = [];
  for (const c of comments) {
    const r = anchorRects.get(c.id);
    const p = places.get(c.id);
    if (!r || !p) continue;
    lines.push({ id: c.id, x1: r.right - sRect.left, y1: r.top + r.height / 2 - sRect.top, x2: paneLeft - 5, y2: boxRect.top - sRect.top + p.top + p.height / 2 });
  }
  if (svg) drawLinks(svg, lines, activeId, scroll.clientHeight);
  return lines;
}

function CommentCard(props: { c: CommentData; active: boolean; editing: boolean } & Pick<CommentsPaneProps, 'texts' | 'onActivate' | 'onEdit' | 'onSave' | 'onDelete'>) {
  const { c, active, editing } = props;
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
      onClick={() => props.onActivate(c)}
    >
      <div className="comment-card-head">
        <span className="comment-card-author">{c.author}</span>
        <span className="flex-1" />
        <button type="button" title={props.texts.edit} data-testid="comment-edit" onClick={(e) => {
          e.stopPropagation();
          props.onEdit(c);
        }}>
          ✎
        </button>
        <button type="button" title={props.texts.remove} data-testid="comment-delete" onClick={(e) => {
          e.stopPropagation();
          props.onDelete(c);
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
              props.onEdit(null);
            }
          }}
          onBlur={(e) => {
            if (!cancelled.current) props.onSave(c, e.target.value);
          }}
        />
      ) : (
        <div className="comment-card-text">{c.text}</div>
      )}
    </div>
  );
}

export function CommentsPane(props: CommentsPaneProps) {
  const { comments, activeId, editingId, scrollRef, layoutKey } = props;
  const paneRef = useRef<HTMLDivElement | null>(null);
  const boxRef = useRef<HTMLDivElement | null>(null);
  const svgRef = props.svgRef;
  const latest = useRef({ comments, activeId });
  latest.current = { comments, activeId };
  const [height, setHeight] = useState(0);

  const layoutNow = () => {
    const scroll = scrollRef.current;
    if (!scroll || !paneRef.current || !boxRef.current) return;
    const start = performance.now();
    runCommentsLayout(scroll, paneRef.current, boxRef.current, svgRef.current, latest.current.comments, latest.current.activeId);
    // Kept for the benchmark and the browser's performance panel.
    performance.measure?.('comment-cards', { start });
  };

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
  }, [comments, activeId, editingId, layoutKey]);

  // Scrolling and resizing: one pass in the next frame (at most one pending) and one more after it.
  useEffect(() => {
    const scroll = scrollRef.current;
    if (!scroll) return;
    let pending = 0;
    let second = 0;
    const schedule = () => {
      if (pending) return;
      pending = requestAnimationFrame(() => {
        pending = 0;
        layoutNow();
        cancelAnimationFrame(second);
        second = requestAnimationFrame(layoutNow);
      });
    };
    const measure = () => {
      setHeight(scroll.clientHeight);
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
            <CommentCard key={c.id} c={c} active={c.id === activeId} editing={c.id === editingId} texts={props.texts} onActivate={props.onActivate} onEdit={props.onEdit} onSave={props.onSave} onDelete={props.onDelete} />
          ))}
        </div>
    </div>
  );
}
