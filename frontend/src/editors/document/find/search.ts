// Find and replace: the search plugin, its match list and its highlights.
// Matches are found per text node on the original text (case is ignored by
// the regular expression, so a letter whose lower case is longer, such as
// "İ", never shifts later positions). Each top-level block's matches are kept
// by node identity, so a keystroke searches only the blocks it changed.
import { closeHistory } from 'prosemirror-history';
import { Fragment, Slice, type Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import { decorationSetOf, type InlineSpan } from '../decorations/bulk';
import { replacedSpan } from '../editor/replacedBlocks';
import './find.css';
import { mapSet } from '../decorations/mapped';
import { keepLayout } from '../editor/layoutHints';
import { MultiReplaceStep } from '../review/track';

export interface Match {
  from: number;
  to: number;
}

export interface SearchState {
  query: string;
  replace: string;
  caseSensitive: boolean;
  matches: Match[];
  activeIndex: number;
}

interface PluginState {
  search: SearchState;
  decorations: DecorationSet;
}

export const EMPTY_SEARCH: SearchState = { query: '', replace: '', caseSensitive: false, matches: [], activeIndex: -1 };

export const searchKey = new PluginKey<PluginState>('search');

const SYNTAX = /[.*+?^${}()|[\]\\/]/g;

function matcher(query: string, caseSensitive: boolean): RegExp {
  const source = query.replace(SYNTAX, '\\$&');
  const flags = caseSensitive ? 'g' : 'gi';
  try {
    return new RegExp(source, flags + 'u');
  } catch {
    // A query the Unicode mode refuses (it is rare) is matched unit by unit.
    return new RegExp(source, flags);
  }
}

/** Matches inside one node, relative to the node's start. */
function matchesIn(node: PMNode, re: RegExp): number[] {
  const out: number[] = [];
  const visit = (n: PMNode, base: number) => {
    if (n.isText) {
      const text = n.text ?? '';
      re.lastIndex = 0;
      let m: RegExpExecArray | null;
      while ((m = re.exec(text))) {
        if (!m[0].length) break;
        out.push(base + m.index, base + m.index + m[0].length);
      }
      return;
    }
    n.forEach((child, offset) => visit(child, base + offset + 1));
  };
  if (node.isText) visit(node, 0);
  else node.forEach((child, offset) => visit(child, offset + 1));
  return out;
}

interface BlockMatches {
  key: string;
  rel: number[];
}

const blockCache = new WeakMap<PMNode, BlockMatches>();

/** Every match of a query in a tree, each block's matches taken from the cache while the block is unchanged. */
function searchDoc(doc: PMNode, query: string, caseSensitive: boolean): Match[] {
  const matches: Match[] = [];
  if (!query) return matches;
  const key = (caseSensitive ? '1' : '0') + query;
  doc.forEach((child, offset) => {
    const rel = blockMatches(child, key, query, caseSensitive);
    for (let i = 0; i < rel.length; i += 2) matches.push({ from: offset + rel[i], to: offset + rel[i + 1] });
  });
  return matches;
}

let lastMatcher: { key: string; re: RegExp } | null = null;

/** A top-level block's matches (offsets relative to the block), from the cache while the block is unchanged. */
function blockMatches(child: PMNode, key: string, query: string, caseSensitive: boolean): number[] {
  let entry = blockCache.get(child);
  if (!entry || entry.key !== key) {
    if (lastMatcher?.key !== key) lastMatcher = { key, re: matcher(query, caseSensitive) };
    entry = { key, rel: child.isText ? [] : matchesIn(child, lastMatcher.re) };
    blockCache.set(child, entry);
  }
  return entry.rel;
}

// The number of matches of a state whose list is made only when asked for.
const counts = new WeakMap<SearchState, number>();

/** How many matches a search state has, without making its list. */
export const matchCount = (s: SearchState): number => counts.get(s) ?? s.matches.length;

/** The active match, if any (the list is made only when one is active). */
export const activeMatchOf = (s: SearchState): Match | undefined => (s.activeIndex >= 0 ? s.matches[s.activeIndex] : undefined);

/**
 * The search after an edit: no match active, the count brought up to date
 * from the blocks the edit replaced, the list of every match made only when
 * something asks for it (a step to the next match, a replace).
 */
function searchAfterEdit(prev: SearchState, doc: PMNode, count: number): SearchState {
  let list: Match[] | null = null;
  const next = { query: prev.query, replace: prev.replace, caseSensitive: prev.caseSensitive, activeIndex: -1 } as SearchState;
  Object.defineProperty(next, 'matches', {
    enumerable: true,
    get: () => (list ??= searchDoc(doc, prev.query, prev.caseSensitive)),
  });
  counts.set(next, count);
  return next;
}

/** Every match of a query, in document order; matches do not overlap and never span two text nodes. */
export function findMatches(doc: PMNode, query: string, caseSensitive = false): Match[] {
  return searchDoc(doc, query, caseSensitive);
}

const deco = (m: Match, active: boolean) =>
  Decoration.inline(m.from, m.to, { class: active ? 'search-match-active' : 'search-match' }, { active });

const span = (m: Match, active: boolean): InlineSpan => ({
  from: m.from,
  to: m.to,
  attrs: { class: active ? 'search-match-active' : 'search-match' },
  spec: { active },
});

function buildDecorations(doc: PMNode, s: SearchState): DecorationSet {
  if (!s.query || !s.matches.length) return DecorationSet.empty;
  return decorationSetOf(
    doc,
    s.matches.map((m, i) => span(m, i === s.activeIndex)),
  );
}

/**
 * The highlights after an edit: the old ones mapped, those of the blocks the
 * edit replaced rebuilt (`fresh`: each block's range and its matches, relative
 * to it), none active.
 */
function patchDecorations(old: DecorationSet, tr: Transaction, fresh: { from: number; to: number; rel: number[] }[], was: Match | undefined): DecorationSet {
  let set = mapSet(old, tr);
  // Only the previously active highlight can be active; it is looked up where it went.
  const at = was && { from: tr.mapping.map(was.from, -1), to: tr.mapping.map(was.to, 1) };
  const active = at ? set.find(at.from, at.to, (spec) => spec.active === true) : [];
  const stale = [...active];
  const inFresh = (d: Decoration) => fresh.some((r) => d.from >= r.from && d.to <= r.to);
  const added: Decoration[] = active.filter((d) => !inFresh(d)).map((d) => deco({ from: d.from, to: d.to }, false));
  for (const r of fresh) {
    stale.push(...set.find(r.from, r.to));
    for (let i = 0; i < r.rel.length; i += 2) added.push(deco({ from: r.from + r.rel[i], to: r.from + r.rel[i + 1] }, false));
  }
  if (stale.length) set = set.remove(stale);
  if (added.length) set = set.add(tr.doc, added);
  return set;
}

/** The search state and highlights after an edit, from the blocks it replaced alone. */
function afterEdit(prev: PluginState, tr: Transaction, before: PMNode, doc: PMNode): PluginState {
  const { query, caseSensitive } = prev.search;
  const key = (caseSensitive ? '1' : '0') + query;
  const span = replacedSpan(before, doc);
  let count = matchCount(prev.search);
  for (let i = span.first; i < span.endBefore; i++) count -= blockMatches(before.child(i), key, query, caseSensitive).length / 2;
  const fresh: { from: number; to: number; rel: number[] }[] = [];
  let at = span.from;
  for (let i = span.first; i < span.endAfter; i++) {
    const child = doc.child(i);
    const rel = blockMatches(child, key, query, caseSensitive);
    count += rel.length / 2;
    fresh.push({ from: at, to: at + child.nodeSize, rel });
    at += child.nodeSize;
  }
  return {
    search: searchAfterEdit(prev.search, doc, count),
    decorations: count ? patchDecorations(prev.decorations, tr, fresh, activeMatchOf(prev.search)) : DecorationSet.empty,
  };
}

export function searchPlugin(): Plugin<PluginState> {
  return new Plugin<PluginState>({
    key: searchKey,
    state: {
      init: () => ({ search: EMPTY_SEARCH, decorations: DecorationSet.empty }),
      apply(tr, prev, old, state) {
        const meta = tr.getMeta(searchKey) as SearchState | undefined;
        if (meta) return { search: meta, decorations: buildDecorations(state.doc, meta) };
        if (tr.docChanged && prev.search.query) return afterEdit(prev, tr, old.doc, state.doc);
        return prev;
      },
    },
    props: {
      decorations: (state) => searchKey.getState(state)?.decorations ?? DecorationSet.empty,
    },
    // The active match stays rendered on a long document (see editor/layoutHints.ts).
    keepInView: (state: EditorState) => activeMatchOf(getSearchState(state))?.from ?? -1,
  });
}

export function getSearchState(view: EditorView | EditorState): SearchState {
  const state = 'state' in view ? view.state : view;
  return searchKey.getState(state)?.search ?? EMPTY_SEARCH;
}

/** Scrolls the active match into view without moving the selection. */
function reveal(view: EditorView) {
  const s = getSearchState(view);
  const m = s.matches[s.activeIndex];
  if (!m) return;
  try {
    const { node } = view.domAtPos(m.from);
    const el = node instanceof Element ? node : node.parentElement;
    el?.scrollIntoView?.({ block: 'center', inline: 'nearest' });
  } catch {
    /* a position without DOM (collapsed) is simply not scrolled to */
  }
}

/** Finds every match, makes the first active and brings it into view. */
export function doSearch(view: EditorView, query: string, caseSensitive = false): void {
  const prev = getSearchState(view);
  const matches = findMatches(view.state.doc, query, caseSensitive);
  const next: SearchState = { query, replace: prev.replace, caseSensitive, matches, activeIndex: matches.length ? 0 : -1 };
  view.dispatch(view.state.tr.setMeta(searchKey, next));
  reveal(view);
}

function move(view: EditorView, by: 1 | -1) {
  const s = getSearchState(view);
  const n = s.matches.length;
  if (!n) return;
  const activeIndex = s.activeIndex < 0 ? (by > 0 ? 0 : n - 1) : (s.activeIndex + by + n) % n;
  view.dispatch(view.state.tr.setMeta(searchKey, { query: s.query, replace: s.replace, caseSensitive: s.caseSensitive, matches: s.matches, activeIndex }));
  reveal(view);
}

export const nextMatch = (view: EditorView) => move(view, 1);
export const prevMatch = (view: EditorView) => move(view, -1);

function replaceRange(tr: Transaction, m: Match, replacement: string) {
  if (replacement) tr.replaceWith(m.from, m.to, tr.doc.type.schema.text(replacement));
  else tr.delete(m.from, m.to);
}

/** Replaces the active match (the first when none is active) by plain text and searches again. */
export function doReplace(view: EditorView, query: string, replacement: string, caseSensitive = false): void {
  const s = getSearchState(view);
  const current = s.query === query && s.caseSensitive === caseSensitive;
  const matches = current ? s.matches : findMatches(view.state.doc, query, caseSensitive);
  const target = matches[current && s.activeIndex >= 0 ? s.activeIndex : 0];
  if (!query || !target) return;
  const tr = view.state.tr;
  replaceRange(tr, target, replacement);
  const again = findMatches(tr.doc, query, caseSensitive);
  tr.setMeta(searchKey, { query, replace: replacement, caseSensitive, matches: again, activeIndex: again.length ? 0 : -1 });
  view.dispatch(tr);
  view.focus();
  reveal(view);
}

/** Replaces every match in one undo step, clears the search and returns the number replaced. */
export function doReplaceAll(view: EditorView, query: string, replacement: string, caseSensitive = false): number {
  const matches = findMatches(view.state.doc, query, caseSensitive);
  if (!matches.length) return 0;
  const tr = closeHistory(view.state.tr);
  replaceAllIn(tr, matches, replacement);
  tr.setMeta(searchKey, EMPTY_SEARCH);
  view.dispatch(tr);
  view.focus();
  return matches.length;
}

/**
 * A node with the matches inside it (absolute positions, in order; `start` is
 * the node's own position) replaced; the content each match held is pushed
 * onto `replaced`, in the same order.
 */
function rebuilt(node: PMNode, start: number, list: readonly Match[], replacement: string, replaced: Slice[]): PMNode {
  const schema = node.type.schema;
  const base = start + 1;
  let k = 0;
  const parts: PMNode[] = [];
  node.forEach((child, offset) => {
    const from = base + offset;
    const to = from + child.nodeSize;
    const own: Match[] = [];
    while (k < list.length && list[k].from < to) own.push(list[k++]);
    if (!own.length) {
      parts.push(child);
    } else if (child.isText) {
      let cut = 0;
      for (const m of own) {
        if (m.from - from > cut) parts.push(child.cut(cut, m.from - from));
        if (replacement) parts.push(schema.text(replacement));
        replaced.push(new Slice(Fragment.from(child.cut(m.from - from, m.to - from)), 0, 0));
        cut = m.to - from;
      }
      if (cut < child.nodeSize) parts.push(child.cut(cut));
    } else {
      parts.push(rebuilt(child, from, own, replacement, replaced));
    }
  });
  return node.copy(Fragment.from(parts));
}

/**
 * Replaces the matches (document order, not overlapping) in a transaction,
 * as unformatted text, in one step of one part per match: positions outside
 * the matches map to where they were, so the page breaks and other
 * decorations move with the text instead of being dropped over the whole
 * span. The new tree is built once, each top-level block that holds matches
 * rebuilt and the others kept; the rebuilt paragraphs are named to the
 * pagination as laid out nearly as before, so far from the view they stand
 * in at their old height until read (see keepLayout).
 */
export function replaceAllIn(tr: Transaction, matches: readonly Match[], replacement: string): void {
  if (!matches.length) return;
  const doc = tr.doc;
  const slice = replacement ? new Slice(Fragment.from(doc.type.schema.text(replacement)), 0, 0) : Slice.empty;
  const blocks: PMNode[] = [];
  const replaced: Slice[] = [];
  const near: [PMNode, PMNode][] = [];
  let k = 0;
  doc.forEach((child, offset) => {
    const end = offset + child.nodeSize;
    const own: Match[] = [];
    while (k < matches.length && matches[k].from < end) own.push(matches[k++]);
    if (!own.length) {
      blocks.push(child);
      return;
    }
    const next = rebuilt(child, offset, own, replacement, replaced);
    blocks.push(next);
    if (child.isTextblock) near.push([child, next]);
  });
  const parts = matches.map((m) => ({ from: m.from, to: m.to, slice }));
  tr.step(new MultiReplaceStep(parts, { before: doc, after: doc.copy(Fragment.fromArray(blocks)), replaced }));
  keepLayout(tr, [], near);
}
