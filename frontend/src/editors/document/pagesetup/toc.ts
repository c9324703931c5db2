// The table of contents: headings collected from the top-level blocks,
// numbered per level, written as "TOC Entry" paragraphs of contents links,
// replaced in place on an update, and given page numbers from pagination.
import { Fragment, type Node as PMNode, type Schema } from 'prosemirror-model';
import { TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { outlineLevelFromName } from '../styles/outline';
import { keepLayout } from '../editor/layoutHints';
import { AttrsStep, type AttrsChange } from '../editor/attrsStep';

export const TOC_TITLE_STYLE = 'Table of Contents';
export const TOC_ENTRY_STYLE = 'TOC Entry';

export interface HeadingInfo {
  level: number;
  text: string;
  id: string;
  /** Index of the top-level block. */
  index: number;
}

/** A contents block: the title or an entry paragraph, or a paragraph holding a contents link. */
export function isTocRelatedPara(node: PMNode): boolean {
  if (node.type.name !== 'paragraph') return false;
  const style = String(node.attrs.style ?? '');
  if (style === TOC_TITLE_STYLE || style === TOC_ENTRY_STYLE) return true;
  let link = false;
  node.forEach((child) => {
    if (child.type.name === 'tocLink') link = true;
  });
  return link;
}

type LinkAt = {
  /** Position inside the top-level block. */
  at: number;
  link: PMNode;
  /** Whether the link sits in a contents entry paragraph (its numbers in tabular figures). */
  entry: boolean;
  /** Its index among the block's children when it is one, else -1. */
  child: number;
};
const NO_LINKS: LinkAt[] = [];

// What the contents need of a block, kept per node (nodes never change): the
// refresh after every pagination report asks it of every block of a long
// document, so one lookup a block answers both questions.
interface BlockFacts {
  level: number;
  /** The contents links inside the block, found when first asked. */
  links?: readonly LinkAt[];
}
const blockFacts = new WeakMap<PMNode, BlockFacts>();

function factsOf(node: PMNode): BlockFacts {
  let facts = blockFacts.get(node);
  if (facts === undefined) {
    let level = 0;
    if (node.type.name === 'heading') level = Math.max(1, Number(node.attrs.level) || 1);
    else if (node.type.name === 'paragraph') {
      const own = Number(node.attrs.outlineLevel);
      level = isTocRelatedPara(node) ? 0 : Number.isInteger(own) && own > 0 ? own : (outlineLevelFromName(String(node.attrs.style ?? '')) ?? 0);
    }
    facts = { level, links: undefined };
    blockFacts.set(node, facts);
  }
  return facts;
}

/** The outline level of a heading or outline paragraph; 0 for body text and contents blocks. */
export function outlineLevelOf(node: PMNode): number {
  if (node.type.name === 'heading') return Math.max(1, Number(node.attrs.level) || 1);
  return node.type.name === 'paragraph' ? factsOf(node).level : 0;
}

function tocLinksOf(facts: BlockFacts, block: PMNode): readonly LinkAt[] {
  if (facts.links === undefined) {
    const list: LinkAt[] = [];
    block.descendants((n, pos, parent, index) => {
      if (n.type.name === 'tocLink') list.push({ at: pos, link: n, entry: parent?.attrs.style === TOC_ENTRY_STYLE, child: parent === block ? index : -1 });
      return n.type.name !== 'tocLink';
    });
    facts.links = list.length ? list : NO_LINKS;
  }
  return facts.links;
}

export function collectHeadings(doc: PMNode): HeadingInfo[] {
  const out: HeadingInfo[] = [];
  doc.forEach((node, _offset, index) => {
    const level = outlineLevelOf(node);
    if (level > 0) out.push({ level, text: node.textContent || `标题 ${level}`, id: String(node.attrs.id ?? ''), index });
  });
  return out;
}

/** "1", "1.1", …: a counter per level, deeper ones reset, unset and zero counters left out. */
export function numberHeadings(levels: readonly number[]): string[] {
  const counters: number[] = [];
  return levels.map((level) => {
    counters[level] = (counters[level] ?? 0) + 1;
    counters.length = level + 1;
    const parts: number[] = [];
    for (let l = 1; l <= level; l++) if (counters[l]) parts.push(counters[l]);
    return parts.join('.');
  });
}

const ID_CHARS = '0123456789abcdefghijklmnopqrstuvwxyz';
export function newHeadingId(random: () => number = Math.random): string {
  let s = '';
  for (let i = 0; i < 7; i++) s += ID_CHARS[Math.floor(random() * 36) % 36];
  return `h-${s}`;
}

/**
 * Gives every heading and outline paragraph (any depth) an id of its own:
 * missing ids and ids repeating an earlier heading's (pasted copies) are
 * renewed. Null when none changes.
 */
export function ensureHeadingIds(state: EditorState, makeId: () => string = () => newHeadingId()): Transaction | null {
  const seen = new Set<string>();
  const renew: { pos: number; node: PMNode }[] = [];
  state.doc.descendants((node, pos) => {
    if (node.type.name !== 'heading' && node.type.name !== 'paragraph') return true;
    if (outlineLevelOf(node) > 0) {
      const id = String(node.attrs.id ?? '');
      if (!id || seen.has(id)) renew.push({ pos, node });
      else seen.add(id);
    }
    return false;
  });
  if (!renew.length) return null;
  const fresh = () => {
    let id = makeId();
    while (seen.has(id)) id = makeId();
    seen.add(id);
    return id;
  };
  // An id is no part of the layout: one step that maps nothing keeps the
  // decorations and the page window, and the pagination keeps each renamed
  // block's readings (and its neighbour's below), so nothing is read again.
  const tr = state.tr.step(new AttrsStep(renew.map(({ pos, node }) => ({ pos, attrs: { ...node.attrs, id: fresh() } }))));
  return keepLayout(tr, changedBlocks(state.doc, tr.doc, renew));
}

/** The top-level blocks holding the changed positions (in document order), as (before, after) pairs. */
function changedBlocks(before: PMNode, after: PMNode, at: readonly { pos: number }[]): [PMNode, PMNode][] {
  const pairs: [PMNode, PMNode][] = [];
  let i = 0;
  let end = before.childCount ? before.child(0).nodeSize : 0;
  let last = -1;
  for (const { pos } of at) {
    while (pos >= end && i + 1 < before.childCount) end += before.child(++i).nodeSize;
    if (i !== last) pairs.push([before.child(i), after.child(i)]);
    last = i;
  }
  return pairs;
}

function titleParagraph(schema: Schema, title: string): PMNode {
  const marks = [schema.marks.bold.create(), schema.marks.fontSize.create({ size: '18px' })];
  return schema.nodes.paragraph.create({ style: TOC_TITLE_STYLE }, title ? schema.text(title, marks) : undefined);
}

/** The contents nodes: the title, then one entry per heading. */
export function buildTocNodes(schema: Schema, headings: readonly HeadingInfo[], blockPages: readonly number[] | null, title: string): PMNode[] {
  const numbers = numberHeadings(headings.map((h) => h.level));
  // Every entry paragraph has the same attributes: copies of one share them.
  const entry = schema.nodes.paragraph.create({ style: TOC_ENTRY_STYLE });
  const entries = headings.map((h, i) => {
    const page = blockPages && blockPages[h.index] !== undefined ? String(blockPages[h.index] + 1) : '';
    const label = `${'\u3000'.repeat(h.level - 1)}${numbers[i]}  ${h.text}`;
    const link = schema.nodes.tocLink.create({ target: h.id, label, page, level: h.level });
    const block = entry.copy(Fragment.from(link));
    // Known as built: the page-number refresh that follows finds the entries without walking them.
    blockFacts.set(block, { level: 0, links: [{ at: 0, link, entry: true, child: 0 }] });
    return block;
  });
  return [titleParagraph(schema, title), ...entries];
}

/** The range of the existing contents at the top level, from its first block to its last, or null. */
export function existingTocRange(doc: PMNode): { from: number; to: number } | null {
  let from = -1;
  let to = -1;
  let done = false;
  doc.forEach((node, offset) => {
    if (done) return;
    const toc = isTocRelatedPara(node);
    if (from < 0) {
      if (toc) {
        from = offset;
        to = offset + node.nodeSize;
      }
      return;
    }
    if (toc) to = offset + node.nodeSize;
    else if (!(node.type.name === 'paragraph' && node.content.size === 0)) done = true;
  });
  return from < 0 ? null : { from, to };
}

/** The contents transaction: replaces the existing contents, else goes in at the cursor. Null without headings. */
export function tocTransaction(state: EditorState, blockPages: readonly number[] | null, title: string): Transaction | null {
  const headings = collectHeadings(state.doc);
  if (!headings.length) return null;
  const nodes = buildTocNodes(state.schema, headings, blockPages, title);
  const tr = state.tr;
  const range = existingTocRange(state.doc);
  if (range) {
    // Only the blocks that differ are replaced: an update that finds the same
    // entries keeps their drawing and their place on the pages (and the page window).
    const was: PMNode[] = [];
    state.doc.nodesBetween(range.from, range.to, (node) => {
      was.push(node);
      return false;
    });
    let a = 0;
    while (a < was.length && a < nodes.length && was[a].eq(nodes[a])) a++;
    let b = 0;
    while (b < was.length - a && b < nodes.length - a && was[was.length - 1 - b].eq(nodes[nodes.length - 1 - b])) b++;
    if (a === was.length && a === nodes.length) return tr;
    let from = range.from;
    for (let i = 0; i < a; i++) from += was[i].nodeSize;
    let to = range.to;
    for (let i = 0; i < b; i++) to -= was[was.length - 1 - i].nodeSize;
    return tr.replaceWith(from, to, nodes.slice(a, nodes.length - b));
  }
  const $from = state.selection.$from;
  if ($from.depth < 1) return tr.insert(0, nodes);
  const start = $from.before(1);
  const block = state.doc.child($from.index(0));
  if (block.type.name === 'paragraph' && block.content.size === 0) return tr.replaceWith(start, start + block.nodeSize, nodes);
  return tr.insert(start + block.nodeSize, nodes);
}

/** What the page-number refresh needs of a tree, found in one walk over its blocks. */
interface ContentsFacts {
  /** Headings with an id, in document order: the id and the block's index. */
  headings: { id: string; index: number }[];
  /** The block index of each heading id (the last heading of a repeated id). */
  headingAt: Map<string, number>;
  /** The blocks holding contents links: index, position and links. */
  linked: readonly LinkedBlock[];
  /**
   * For a tree a refresh made, until first asked: the linked blocks of the
   * tree it was made from and the places among them of those it changed.
   */
  madeFrom?: { linked: readonly LinkedBlock[]; changed: readonly number[] };
}
type LinkedBlock = { index: number; offset: number; links: readonly LinkAt[] };
// Per tree: every pagination report refreshes the numbers, mostly of a tree
// already walked (several passes and reports between two edits), or of the
// tree the last refresh made.
const treeFacts = new WeakMap<PMNode, ContentsFacts>();

function contentsFactsOf(doc: PMNode): ContentsFacts {
  let found = treeFacts.get(doc);
  if (found) {
    if (found.madeFrom) {
      // The same blocks but for the changed ones, and those the same links in new nodes.
      const { linked, changed } = found.madeFrom;
      const now = linked.slice();
      for (const k of changed) {
        const { index, offset, links } = linked[k];
        const block = doc.child(index);
        const relinked = links.map((l) => ({ ...l, link: l.child >= 0 ? block.child(l.child) : block.nodeAt(l.at)! }));
        factsOf(block).links = relinked;
        now[k] = { index, offset, links: relinked };
      }
      found.linked = now;
      found.madeFrom = undefined;
    }
    return found;
  }
  const headings: ContentsFacts['headings'] = [];
  const headingAt = new Map<string, number>();
  const linked: LinkedBlock[] = [];
  const blocks = doc.content.content;
  for (let index = 0, offset = 0; index < blocks.length; index++) {
    const node = blocks[index];
    const facts = factsOf(node);
    if (facts.level > 0 && node.attrs.id) {
      const id = String(node.attrs.id);
      headings.push({ id, index });
      headingAt.set(id, index);
    }
    const links = tocLinksOf(facts, node);
    if (links.length) linked.push({ index, offset, links });
    offset += node.nodeSize;
  }
  found = { headings, headingAt, linked };
  treeFacts.set(doc, found);
  return found;
}

/**
 * Contents page numbers from the reported block pages; null when nothing
 * changes. The pages count the blocks of the document they were measured on
 * (`measured`): a heading takes its page only while that document has the
 * same heading at its index, so a report older than an edit that added or
 * removed blocks (the contents' own insertion) never numbers the wrong block;
 * such headings wait for the next report.
 */
export function updateTocPageNumbers(state: EditorState, blockPages: readonly number[], measured?: PMNode | null): Transaction | null {
  const { doc } = state;
  const facts = contentsFactsOf(doc);
  const older = measured && measured !== doc ? measured : null;
  let pageOf = facts.headingAt;
  if (older) {
    pageOf = new Map();
    for (let h = 0; h < facts.headings.length; h++) {
      const { id, index } = facts.headings[h];
      const then = index < older.childCount ? older.child(index) : null;
      if (then && outlineLevelOf(then) > 0 && then.attrs.id === id) pageOf.set(id, index);
    }
  }
  const moved: AttrsChange[] = [];
  // The linked blocks that change (their places in `facts.linked`), and whether a number of another width changed in each.
  const changed: number[] = [];
  const resized: boolean[] = [];
  for (let k = 0; k < facts.linked.length; k++) {
    const { offset, links } = facts.linked[k];
    let any = false;
    let wider = false;
    for (const { at, link, entry } of links) {
      const heading = pageOf.get(String(link.attrs.target));
      if (heading === undefined) continue;
      const page = String((blockPages[heading] ?? heading) + 1);
      if (page === link.attrs.page) continue;
      moved.push({ pos: offset + 1 + at, attrs: { ...link.attrs, page } });
      any = true;
      if (!entry || !sameWidthNumber(String(link.attrs.page), page)) wider = true;
    }
    if (any) {
      changed.push(k);
      resized.push(wider);
    }
  }
  if (!moved.length) return null;
  const tr = state.tr.step(new AttrsStep(moved));
  // A number of another width may move a line: such entries far from the
  // view stand in at their old height until read. The others lay out as
  // before, so nothing is read again (a break that moves every heading's
  // page renumbers hundreds of entries).
  const kept: [PMNode, PMNode][] = [];
  const near: [PMNode, PMNode][] = [];
  for (let c = 0; c < changed.length; c++) {
    const { index } = facts.linked[changed[c]];
    (resized[c] ? near : kept).push([doc.child(index), tr.doc.child(index)]);
  }
  // The new tree's facts are these but for the changed blocks' links, found when asked.
  treeFacts.set(tr.doc, { headings: facts.headings, headingAt: facts.headingAt, linked: [], madeFrom: { linked: facts.linked, changed } });
  return keepLayout(tr, kept, near);
}

/** Whether two page numbers have as many digits: in tabular figures they take the same width. */
function sameWidthNumber(was: string, page: string): boolean {
  return was.length === page.length && /^\d+$/.test(was) && /^\d+$/.test(page);
}

/** The manual contents for the prompt's answer: the title, then one entry per non-blank line. */
export function manualTocNodes(schema: Schema, answer: string, title: string): PMNode[] {
  const lines = answer.split(/\r?\n/).filter((l) => l.trim());
  if (!lines.length) return [];
  const entries = lines.map((line) => {
    const text = (line.startsWith('  ') ? ' ' : '') + line.trim();
    return schema.nodes.paragraph.create({ style: TOC_ENTRY_STYLE }, schema.text(text));
  });
  return [titleParagraph(schema, title), ...entries];
}

/** Where a heading id's block starts, inside it; -1 when no heading has it. */
export function headingTarget(doc: PMNode, id: string): number {
  let target = -1;
  if (!id) return target;
  doc.descendants((node, pos) => {
    if (target >= 0) return false;
    if ((node.type.name === 'heading' || node.type.name === 'paragraph') && node.attrs.id === id) target = pos + 1;
    return target < 0;
  });
  return target;
}

export const selectionAt = (state: EditorState, pos: number) => TextSelection.near(state.doc.resolve(pos));

/** Jumps to the heading a contents entry names: the caret just inside its start, the block scrolled to the middle. */
export function jumpToHeading(view: EditorView, id: string): boolean {
  const target = headingTarget(view.state.doc, id);
  if (target < 0) return false;
  view.dispatch(view.state.tr.setSelection(selectionAt(view.state, target)));
  view.focus();
  const dom = view.nodeDOM(target - 1);
  if (dom instanceof HTMLElement) dom.scrollIntoView({ behavior: 'smooth', block: 'center' });
  return true;
}
