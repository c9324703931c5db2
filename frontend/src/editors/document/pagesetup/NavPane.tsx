// The navigation pane: every heading of the document; a click goes there.
import type { Node as PMNode } from 'prosemirror-model';
import { memo, useEffect, useRef, useSyncExternalStore } from 'react';
import { useScrollWindow } from '../../../hooks/useScrollWindow';
import { useI18n } from '../../../i18n';
import type { TreeStore } from '../editor/treeStore';
import { replacedSpan } from '../editor/replacedBlocks';

export interface NavHeading {
  level: number;
  text: string;
  pos: number;
}

type Found = { level: number; text: string; at: number };
// The headings inside each top-level block, kept by node: an edit changes one block.
const perBlock = new WeakMap<PMNode, Found[]>();

function headingsOf(node: PMNode): Found[] {
  let list = perBlock.get(node);
  if (list) return list;
  list = [];
  const found = list;
  if (node.type.name === 'heading') found.push({ level: Number(node.attrs.level) || 1, text: node.textContent, at: 0 });
  else
    node.descendants((n, p) => {
      if (n.type.name === 'heading') found.push({ level: Number(n.attrs.level) || 1, text: n.textContent, at: p + 1 });
      return n.type.name !== 'heading';
    });
  perBlock.set(node, found);
  return found;
}

export function navHeadings(doc: PMNode): NavHeading[] {
  const out: NavHeading[] = [];
  doc.forEach((node, offset) => {
    for (const h of headingsOf(node)) out.push({ level: h.level, text: h.text, pos: offset + h.at });
  });
  return out;
}

export interface NavRow {
  level: number;
  text: string;
}

/**
 * The pane's rows for the current tree, brought up to date per edit: only
 * the top-level blocks between the first and the last one an edit replaced
 * are read again. An edit that changes only texts (typing in a heading)
 * tells only the rows whose text changed; a heading added, removed or given
 * another level tells the list.
 */
export class NavModel {
  private doc: PMNode | null = null;
  /** How many rows each top-level block of `doc` gives. */
  private counts: number[] = [];
  rows: NavRow[] = [];
  /** Grows when the number of rows or a level changes. */
  version = 0;
  private listListeners = new Set<() => void>();
  private rowListeners = new Map<number, Set<() => void>>();

  update(doc: PMNode | null) {
    if (doc === this.doc) return;
    const was = this.doc;
    this.doc = doc;
    const span = was && doc ? replacedSpan(was, doc) : { first: 0, endBefore: this.counts.length, endAfter: doc?.childCount ?? 0 };
    if (span.first === span.endBefore && span.first === span.endAfter) return;
    let from = 0;
    for (let i = 0; i < span.first; i++) from += this.counts[i];
    let oldLen = 0;
    for (let i = span.first; i < span.endBefore; i++) oldLen += this.counts[i];
    const rows: NavRow[] = [];
    const counts: number[] = [];
    for (let i = span.first; i < span.endAfter; i++) {
      const found = headingsOf(doc!.child(i));
      counts.push(found.length);
      for (const h of found) rows.push({ level: h.level, text: h.text });
    }
    this.counts.splice(span.first, span.endBefore - span.first, ...counts);
    const old = this.rows.slice(from, from + oldLen);
    this.rows.splice(from, oldLen, ...rows);
    if (old.length !== rows.length || old.some((r, k) => r.level !== rows[k].level)) {
      this.version++;
      for (const fn of [...this.listListeners]) fn();
      return;
    }
    for (let k = 0; k < rows.length; k++) {
      if (old[k].text === rows[k].text) continue;
      for (const fn of [...(this.rowListeners.get(from + k) ?? [])]) fn();
    }
  }

  readonly subscribeList = (fn: () => void) => {
    this.listListeners.add(fn);
    return () => {
      this.listListeners.delete(fn);
    };
  };

  subscribeRow(index: number, fn: () => void) {
    let set = this.rowListeners.get(index);
    if (!set) this.rowListeners.set(index, (set = new Set()));
    set.add(fn);
    return () => {
      set.delete(fn);
      if (!set.size) this.rowListeners.delete(index);
    };
  }

  readonly getVersion = () => this.version;
}

/** A row's height: every row is one line, so the pane can draw only the rows in view. */
const ROW = 28;
/** The pane's padding and title above the first row. */
const PAD = 8;
const TITLE = 22;
/** Rows drawn beyond the visible ones, above and below (Tab moves into them). */
const OVERSCAN = 6;

// One row; typing in a heading draws that row again, not the list. A new
// list version draws every row (rows after a new heading show other texts).
const NavItem = memo(function NavItem({ model, index, level, onJump }: { model: NavModel; index: number; level: number; version: number; onJump: (index: number) => void }) {
  const subscribe = useRef<{ index: number; fn: (cb: () => void) => () => void } | null>(null);
  if (subscribe.current?.index !== index) subscribe.current = { index, fn: (cb) => model.subscribeRow(index, cb) };
  const text = useSyncExternalStore(subscribe.current.fn, () => model.rows[index]?.text ?? '');
  const shown = text || `(H${level})`;
  return (
    <button
      type="button"
      className="qm-doc-menu-item w-full text-left"
      data-testid="doc-nav-item"
      data-index={index}
      title={shown}
      style={{ display: 'block', height: ROW, lineHeight: `${ROW - 10}px`, overflow: 'hidden', textOverflow: 'ellipsis', paddingLeft: 4 + (level - 1) * 12 }}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => onJump(index)}
    >
      {shown}
    </button>
  );
});

/**
 * `onJump` gets the index of the heading pressed. Only the rows in view are
 * in the page, in a box of the whole list's height that nothing inside can
 * resize: a row whose text changes lays out that row, not the pane or the
 * editor beside it.
 */
export const NavPane = memo(function NavPane({ model, onJump }: { model: NavModel; onJump: (index: number) => void }) {
  const { t } = useI18n();
  const version = useSyncExternalStore(model.subscribeList, model.getVersion);
  const rows = model.rows;
  const { scroller, onScroll, from, to } = useScrollWindow<HTMLDivElement>(rows.length, ROW, PAD + TITLE, OVERSCAN);
  const items = [];
  for (let i = from; i < to; i++) items.push(<NavItem key={i} model={model} index={i} level={rows[i].level} version={version} onJump={onJump} />);
  return (
    <div
      ref={scroller}
      onScroll={onScroll}
      className="qm-nav-pane"
      data-testid="doc-nav-pane"
      style={{ position: 'absolute', left: 0, top: 0, width: 200, zIndex: 30, background: 'var(--color-bg)', borderRight: '1px solid var(--color-border)', padding: PAD, fontSize: 12, maxHeight: '100%', overflowY: 'auto' }}
    >
      <div className="font-semibold" style={{ height: TITLE - 4, lineHeight: `${TITLE - 4}px`, marginBottom: 4 }}>
        {t('doc.navPane')}
      </div>
      {rows.length === 0 && <div style={{ color: 'var(--color-text-muted)' }}>{t('doc.noHeadings')}</div>}
      {rows.length > 0 && (
        <div data-testid="doc-nav-list" style={{ height: rows.length * ROW, paddingTop: from * ROW, contain: 'strict' }}>
          {items}
        </div>
      )}
    </div>
  );
});

/** The pane over the current tree: the list is drawn again only when headings come, go or change level. */
export function LiveNavPane({ tree, onJump }: { tree: TreeStore; onJump: (pos: number) => void }) {
  const model = useRef<NavModel | null>(null);
  if (!model.current) {
    model.current = new NavModel();
    model.current.update(tree.get());
  }
  useEffect(() => {
    const m = model.current!;
    m.update(tree.get());
    return tree.subscribe(() => m.update(tree.get()));
  }, [tree]);
  const jump = useRef(onJump);
  jump.current = onJump;
  const onIndex = useRef((i: number) => {
    const d = tree.get();
    const h = d ? navHeadings(d)[i] : undefined;
    if (h) jump.current(h.pos);
  });
  return <NavPane model={model.current} onJump={onIndex.current} />;
}
