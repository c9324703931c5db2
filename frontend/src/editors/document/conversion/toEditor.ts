// Model document → editor tree. Every node is created checked and the result
// is normalised, never kept invalid: a list item starts with a paragraph, an
// empty text box or cell holds an empty paragraph, tables without rows and
// lists without items are dropped, and tables are made rectangular once. The
// tree this returns passes `check()`.
import { Fragment, type Mark, type Node as PMNode, type Schema } from 'prosemirror-model';
import { EditorState } from 'prosemirror-state';
import { fixTables } from 'prosemirror-tables';
import type { Block, Document, Inline } from '../../../types/document';
import { safeHref } from '../cssValues';
import { schema as docSchema } from '../schema';
import { blockKind } from './blockKind';
import { ptToPx } from './fontSize';
import { propsToAttrs } from './props';
import { tableToNode } from './tables';
import { floatToAttrs } from './wrap';

/** Blocks nested deeper than this (lists in cells in boxes …) are left out rather than overflow the stack. */
export const MAX_DEPTH = 64;

type Rec = Record<string, unknown>;

const isRec = (v: unknown): v is Rec => v !== null && typeof v === 'object' && !Array.isArray(v);
const str = (v: unknown, d = ''): string => (typeof v === 'string' ? v : d);
export const numOr = (v: unknown, d: number): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : d;
};
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : v === undefined || v === null ? [] : [v]);

export interface LoadContext {
  schema: Schema;
  comments: Map<string, Rec>;
}

function textMarks(run: Rec, ctx: LoadContext): readonly Mark[] {
  const m = ctx.schema.marks;
  const out: Mark[] = [];
  if (run.type === 'track' && (run.track === 'insert' || run.track === 'delete')) {
    out.push((run.track === 'insert' ? m.insert_track : m.delete_track).create({ author: str(run.author) }));
  }
  if (run.bold) out.push(m.bold.create());
  if (run.italic) out.push(m.italic.create());
  if (run.under) out.push(m.underline.create());
  if (run.strike) out.push(m.strikethrough.create());
  if (run.style === 'code') out.push(m.code.create());
  if (run.superscript) out.push(m.superscript.create());
  if (run.subscript) out.push(m.subscript.create());
  if (typeof run.font === 'string' && run.font) out.push(m.fontFamily.create({ font: run.font }));
  if ('fontSize' in run) {
    const size = ptToPx(run.fontSize);
    if (size) out.push(m.fontSize.create({ size }));
  } else if (typeof run.size === 'string' && run.size) out.push(m.fontSize.create({ size: run.size }));
  if (typeof run.letterSpacing === 'string' && run.letterSpacing) out.push(m.charSpacing.create({ value: run.letterSpacing }));
  if (typeof run.color === 'string' && run.color) out.push(m.textColor.create({ color: run.color }));
  if (typeof run.highlight === 'string' && run.highlight) out.push(m.highlight.create({ color: run.highlight }));
  let set: readonly Mark[] = [];
  for (const mark of out) set = mark.addToSet(set);
  return set;
}

/** Text with "\n" as hard breaks carrying the text's marks. */
function textNodes(content: string, marks: readonly Mark[], ctx: LoadContext): PMNode[] {
  const out: PMNode[] = [];
  content.split(/\r\n|\n/).forEach((piece, i) => {
    if (i > 0) out.push(ctx.schema.nodes.hard_break.create(null, null, marks));
    if (piece) out.push(ctx.schema.text(piece, marks));
  });
  return out;
}

/** Model inlines → inline nodes (first matching rule per inline). */
export function inlinesToNodes(items: unknown, ctx: LoadContext, depth = 0): PMNode[] {
  const out: PMNode[] = [];
  const n = ctx.schema.nodes;
  for (const raw of list(items)) {
    const run: Rec | null = typeof raw === 'string' ? { content: raw } : isRec(raw) ? raw : null;
    if (!run) continue;
    const has = (k: string) => Object.prototype.hasOwnProperty.call(run, k);
    if (run.type === 'footnote') {
      out.push(n.footnote.createChecked({ num: numOr(run.num, 1), content: str(run.content) }));
    } else if (has('src')) {
      const w = numOr(run.width, 0);
      const h = numOr(run.height, 0);
      out.push(n.inlineImage.createChecked({ src: str(run.src, String(run.src ?? '')), width: w, height: h }));
    } else if (has('url')) {
      if (depth >= MAX_DEPTH) continue;
      const inner = inlinesToNodes(run.text, ctx, depth + 1);
      const href = safeHref(run.url);
      if (!href) {
        out.push(...inner);
        continue;
      }
      const link = ctx.schema.marks.link.create({ href });
      for (const node of inner) out.push(node.isText || node.type === n.hard_break ? node.mark(link.addToSet(node.marks)) : node);
    } else if (has('content')) {
      const content = typeof run.content === 'string' ? run.content : run.content == null ? '' : String(run.content);
      if (content) out.push(...textNodes(content, textMarks(run, ctx), ctx));
      if (typeof run.commentId === 'string' || typeof run.commentId === 'number') {
        const id = String(run.commentId);
        if (id) {
          const c = ctx.comments.get(id);
          out.push(n.comment_mark.createChecked({ id, author: str(c?.author) || 'User', text: str(c?.content) }));
        }
      }
    } else if (run.kind === 'bookmark' && isRec(run.data)) {
      out.push(n.bookmark.createChecked({ name: str(run.data.name) }));
    }
  }
  return out;
}

function textblock(type: 'paragraph' | 'heading', attrs: Rec, inlines: unknown, ctx: LoadContext): PMNode {
  return ctx.schema.nodes[type].createChecked(attrs, inlinesToNodes(inlines, ctx));
}

const emptyParagraph = (ctx: LoadContext) => ctx.schema.nodes.paragraph.createChecked();

/** Blocks for content that must hold at least one block. */
export function blocksOrEmpty(items: unknown, ctx: LoadContext, depth: number): PMNode[] {
  const nodes = blocksToNodes(items, ctx, depth);
  return nodes.length ? nodes : [emptyParagraph(ctx)];
}

/** A cell's content: its blocks, else one paragraph of its inlines, else one empty paragraph. */
function cellContent(cell: Rec, ctx: LoadContext, depth: number): PMNode[] {
  const blocks = Array.isArray(cell.blocks) && cell.blocks.length ? blocksToNodes(cell.blocks, ctx, depth) : [];
  if (blocks.length) return blocks;
  if (Array.isArray(cell.inline) && cell.inline.length) return [textblock('paragraph', {}, cell.inline, ctx)];
  return [emptyParagraph(ctx)];
}

function listItem(item: unknown, ctx: LoadContext, depth: number): PMNode {
  const content = blocksToNodes(list(item), ctx, depth);
  if (!content.length || content[0].type !== ctx.schema.nodes.paragraph) content.unshift(emptyParagraph(ctx));
  return ctx.schema.nodes.list_item.createChecked(null, content);
}

/** One model block → its editor nodes (none when the block is dropped). */
export function blockToNodes(block: unknown, ctx: LoadContext, depth = 0): PMNode[] {
  if (!isRec(block) || depth > MAX_DEPTH) return [];
  const b = block as Block;
  const n = ctx.schema.nodes;
  switch (blockKind(b)) {
    case 'heading': {
      const level = numOr(b.level, 1);
      const base = { level, id: str(b.id), style: str(b.style), align: str(b.align) };
      return [textblock('heading', { ...base, ...propsToAttrs(b, n.heading) }, b.inline, ctx)];
    }
    case 'paragraph': {
      const base = { style: str(b.style), align: str(b.align), id: str(b.id) };
      return [textblock('paragraph', { ...base, ...propsToAttrs(b, n.paragraph) }, b.inline, ctx)];
    }
    case 'unsupported':
      return [n.paragraph.createChecked(null, ctx.schema.text('[unsupported block]'))];
    case 'codeBlock': {
      const code = typeof b.code === 'string' ? b.code : '';
      return [n.code_block.createChecked({ language: str(b.language) }, code ? ctx.schema.text(code) : null)];
    }
    case 'bulletList': {
      const items = list(b.items).map((item) => listItem(item, ctx, depth + 1));
      if (!items.length) return [];
      const type = b.ordered ? n.ordered_list : n.bullet_list;
      const attrs = b.ordered ? { style: str(b.style), start: numOr(b.start, 1) } : null;
      return [type.createChecked(attrs, items)];
    }
    case 'image': {
      const attrs: Rec = {
        src: str(b.src, String(b.src ?? '')),
        alt: str(b.alt),
        width: numOr(b.width, 0),
        height: numOr(b.height, 0),
        ...floatToAttrs(b.float),
        align: str(b.align),
        caption: Array.isArray(b.caption) && b.caption.length ? b.caption : null,
      };
      return [n.image.createChecked(attrs)];
    }
    case 'math': {
      const latex = typeof b.formula === 'string' ? b.formula : str(b.latex);
      const px = ptToPx(b.fontSize);
      return [n.math.createChecked({ latex, inline: !!b.inline, fontSize: px ? px.replace(/px$/, '') : '' })];
    }
    case 'textbox': {
      const attrs: Rec = {
        bgColor: str(b.bgColor) || '#fef3c7',
        borderColor: str(b.borderColor) || '#f59e0b',
        shape: str(b.shape) || 'rect',
        width: numOr(b.width, 0),
        float: str(b.float),
        borderW: numOr(b.borderW, 1),
        lineStyle: str(b.lineStyle) || 'solid',
        vAlign: str(b.vAlign),
        textDirection: str(b.textDirection),
      };
      for (const key of ['w', 'h', 'x', 'y', 'radius', 'rotation']) attrs[key] = numOr(b[key], 0);
      return [n.text_box.createChecked(attrs, blocksOrEmpty(b.inline, ctx, depth + 1))];
    }
    case 'pageBreak':
      return [n.page_break.createChecked({ restart: !!b.restart, startNumber: numOr(b.startNumber, 1) || 1 })];
    case 'footnote_section': {
      const items = list(b.items)
        .filter(isRec)
        .map((item) => n.footnote_item.createChecked({ num: numOr(item.num, 1) }, inlinesToNodes(item.inline, ctx)));
      return items.length ? [n.footnote_section.createChecked(null, items)] : [];
    }
    case 'table': {
      const table = tableToNode(b, ctx, (content) => cellContent(content, ctx, depth + 1));
      return table ? [table] : [];
    }
  }
}

export function blocksToNodes(items: unknown, ctx: LoadContext, depth = 0): PMNode[] {
  return list(items).flatMap((b) => blockToNodes(b, ctx, depth + 1));
}

/** The editor tree of a model document. */
export function udmToProseMirror(document: Document, schema: Schema = docSchema): PMNode {
  const comments = new Map<string, Rec>();
  for (const c of Array.isArray(document?.comments) ? document.comments : []) {
    if (isRec(c) && (typeof c.id === 'string' || typeof c.id === 'number')) comments.set(String(c.id), c);
  }
  const ctx: LoadContext = { schema, comments };
  const blocks = blocksToNodes(document?.blocks, ctx, 0);
  const pageNumber = isRec(document?.pageNumber) ? document.pageNumber : null;
  let doc = schema.nodes.doc.createChecked({ pageNumber }, blocks.length ? Fragment.from(blocks) : emptyParagraph(ctx));
  // Repairing spans can leave column widths to settle; a few passes reach a table without problems.
  for (let pass = 0; pass < 4; pass++) {
    const fix = fixTables(EditorState.create({ doc }));
    if (!fix) break;
    doc = fix.doc;
  }
  doc.check();
  return doc;
}
