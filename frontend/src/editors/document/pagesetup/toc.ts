// The table of contents: headings collected from the top-level blocks,
// numbered per level, written as "TOC Entry" paragraphs of contents links,
// replaced in place on an update, and given page numbers from pagination.
import { Fragment, type Node as PMNode, type Schema } from 'prosemirror-model';
import { TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { outlineLevelFromName } from '../styles/outline';
import { keepLayout } from '../pagination/keptLayout';
import { AttrsStep } from '../editor/attrsStep';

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

// Per node (nodes never change): the refresh after every pagination report
// asks this of every block of a long document.
const paragraphLevels = new WeakMap<PMNode, number>();

/** The outline level of a heading or outline paragraph; 0 for body text and contents blocks. */
export function outlineLevelOf(node: PMNode): number {
  if (node.type.name === 'heading') return Math.max(1, Number(node.attrs.level) || 1);
  if (node.type.name !== 'paragraph') return 0;
  let level = paragraphLevels.get(node);
  if (level === undefined) {
    const own = Number(node.attrs.outlineLevel);
    level = isTocRelatedPara(node) ? 0 : Number.isInteger(own) && own > 0 ? own : (outlineLevelFromName(String(node.attrs.style ?? '')) ?? 0);
    paragraphLevels.set(node, level);
  }
  return level;
}

type LinkAt = { at: number; link: PMNode };
const NO_LINKS: LinkAt[] = [];
// The contents links inside each top-level block (positions inside it), kept
// per node: the refresh after every pagination report asks every block.
const linksOfBlock = new WeakMap<PMNode, LinkAt[]>();

function tocLinksOf(block: PMNode): LinkAt[] {
  let found = linksOfBlock.get(block);
  if (found === undefined) {
    const list: LinkAt[] = [];
    block.descendants((n, pos) => {
      if (n.type.name === 'tocLink') list.push({ at: pos, link: n });
      return n.type.name !== 'tocLink';
    });
    found = list.length ? list : NO_LINKS;
    linksOfBlock.set(block, found);
  }
  return found;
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
    return entry.copy(Fragment.from(schema.nodes.tocLink.create({ target: h.id, label, page, level: h.level })));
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

/**
 * Contents page numbers from the reported block pages; null when nothing
 * changes. The pages count the blocks of the document they were measured on
 * (`measured`): a heading takes its page only while that document has the
 * same heading at its index, so a report older than an edit that added or
 * removed blocks (the contents' own insertion) never numbers the wrong block;
 * such headings wait for the next report.
 */
export function updateTocPageNumbers(state: EditorState, blockPages: readonly number[], measured?: PMNode | null): Transaction | null {
  const pages = new Map<string, string>();
  const sameBlock = (node: PMNode, index: number) => {
    if (!measured || measured === state.doc) return true;
    if (index >= measured.childCount) return false;
    const then = measured.child(index);
    return outlineLevelOf(then) > 0 && then.attrs.id === node.attrs.id;
  };
  state.doc.forEach((node, _o, index) => {
    if (outlineLevelOf(node) > 0 && node.attrs.id && sameBlock(node, index))
      pages.set(String(node.attrs.id), String((blockPages[index] ?? index) + 1));
  });
  const moved: { pos: number; attrs: PMNode['attrs'] }[] = [];
  const resized: { pos: number }[] = [];
  state.doc.forEach((block, offset) => {
    for (const { at, link } of tocLinksOf(block)) {
      const page = pages.get(String(link.attrs.target));
      if (page === undefined || page === link.attrs.page) continue;
      const pos = offset + 1 + at;
      moved.push({ pos, attrs: { ...link.attrs, page } });
      if (!sameWidthPage(state.doc, pos, String(link.attrs.page), page)) resized.push({ pos });
    }
  });
  if (!moved.length) return null;
  const tr = state.tr.step(new AttrsStep(moved));
  // A number of another width may move a line: such entries far from the
  // view stand in at their old height until read. The others lay out as
  // before, so nothing is read again (a break that moves every heading's
  // page renumbers hundreds of entries).
  const near = changedBlocks(state.doc, tr.doc, resized);
  const guessed = new Set(near.map(([, after]) => after));
  return keepLayout(tr, changedBlocks(state.doc, tr.doc, moved).filter(([, after]) => !guessed.has(after)), near);
}

/**
 * Whether a contents link's new page number takes the width of its old one:
 * an entry paragraph sets its numbers in tabular figures, so as many digits
 * take the same width.
 */
function sameWidthPage(doc: PMNode, pos: number, was: string, page: string): boolean {
  if (was.length !== page.length || !/^\d+$/.test(was) || !/^\d+$/.test(page)) return false;
  return doc.resolve(pos).parent.attrs.style === TOC_ENTRY_STYLE;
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
