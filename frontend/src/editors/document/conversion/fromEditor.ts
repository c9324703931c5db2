// Editor tree → model document. Each top-level node converts on its own
// (`convertTopNode`), so a caller can keep the result per node and convert only
// what an edit changed.
import type { Mark, Node as PMNode } from 'prosemirror-model';
import type { Block, Document, Inline } from '../../../types/document';
import { sizeToPt } from './fontSize';
import { attrsToProps } from './props';
import { tableToBlock } from './tables';
import { attrsToFloat } from './wrap';

export interface ModelComment {
  id: string;
  author: string;
  content: string;
}

/** What one node contributes: its blocks and the comments anchored in it, in order. */
export interface Converted {
  blocks: Block[];
  comments: ModelComment[];
}

type Rec = Record<string, unknown>;

const CM_PER_PX = 2.54 / 96;
const cm = (px: number) => Math.round(px * CM_PER_PX * 1000) / 1000;

function markAttrs(marks: readonly Mark[]) {
  const find = (name: string) => marks.find((m) => m.type.name === name);
  return { find, has: (name: string) => !!find(name) };
}

/** The formatting keys of a run, set ones only. */
function runFormat(marks: readonly Mark[], tracked: boolean): Rec {
  const { find, has } = markAttrs(marks);
  const out: Rec = {};
  if (has('bold')) out.bold = true;
  if (has('italic')) out.italic = true;
  if (has('underline')) out.under = true;
  if (has('strikethrough')) out.strike = true;
  if (has('code')) out.style = 'code';
  if (has('superscript')) out.superscript = true;
  if (has('subscript')) out.subscript = true;
  const font = find('fontFamily')?.attrs.font;
  if (font) out.font = font;
  const size = find('fontSize');
  if (size) {
    const pt = sizeToPt(size.attrs.size);
    if (pt !== null) out.fontSize = pt;
  }
  const color = find('textColor')?.attrs.color;
  if (color) out.color = color;
  const highlight = find('highlight')?.attrs.color;
  if (highlight) out.highlight = highlight;
  const spacing = find('charSpacing')?.attrs.value;
  if (spacing && !tracked) out.letterSpacing = spacing;
  return out;
}

/** A text node, or a hard break as "\n", with its marks. */
function runOf(content: string, marks: readonly Mark[]): Inline {
  const { find } = markAttrs(marks);
  const track = find('insert_track') ?? find('delete_track');
  if (track) {
    return {
      type: 'track',
      track: track.type.name === 'insert_track' ? 'insert' : 'delete',
      author: track.attrs.author,
      content,
      ...runFormat(marks, true),
    };
  }
  const link = find('link');
  if (link) return { url: link.attrs.href, text: [{ content, ...runFormat(marks, false) }] };
  return { content, ...runFormat(marks, false) };
}

/** The model inlines of a textblock, and the comments anchored in it. */
export function inlinesOf(node: PMNode, comments: ModelComment[]): Inline[] {
  const out: Inline[] = [];
  node.forEach((child) => {
    switch (child.type.name) {
      case 'text':
        out.push(runOf(child.text ?? '', child.marks));
        break;
      case 'hard_break':
        out.push(runOf('\n', child.marks));
        break;
      case 'tocLink': {
        const { label, page } = child.attrs;
        out.push({ content: page ? `${label}\t${page}` : String(label) });
        break;
      }
      case 'footnote':
        out.push({ type: 'footnote', num: child.attrs.num, content: child.attrs.content });
        break;
      case 'inlineImage':
        out.push({ src: child.attrs.src, width: child.attrs.width, height: child.attrs.height });
        break;
      case 'comment_mark': {
        const id = String(child.attrs.id);
        out.push({ content: '', commentId: id });
        comments.push({ id, author: child.attrs.author || 'User', content: child.attrs.text });
        break;
      }
      case 'bookmark':
        // No model kind of its own: a raw inline, which the writers skip.
        out.push({ kind: 'bookmark', data: { name: child.attrs.name } });
        break;
    }
  });
  return out;
}

function paragraphBlock(node: PMNode, comments: ModelComment[]): Block {
  const block: Block = { inline: inlinesOf(node, comments), style: node.attrs.style, align: node.attrs.align, id: node.attrs.id };
  const props = attrsToProps(node);
  if (props) block.props = props;
  return block;
}

function childBlocks(node: PMNode, comments: ModelComment[]): Block[] {
  const out: Block[] = [];
  node.forEach((child) => out.push(...nodeToBlocks(child, comments)));
  return out;
}

/** A block quote's children: paragraphs as paragraphs of style "quote", other blocks as they are. */
function quoteBlocks(node: PMNode, comments: ModelComment[]): Block[] {
  const out: Block[] = [];
  node.forEach((child) => {
    if (child.type.name === 'paragraph') out.push({ ...paragraphBlock(child, comments), style: 'quote' });
    else if (child.type.name === 'blockquote') out.push(...quoteBlocks(child, comments));
    else out.push(...nodeToBlocks(child, comments));
  });
  return out;
}

function textBoxBlock(node: PMNode, comments: ModelComment[]): Block {
  const a = node.attrs;
  const block: Block = {
    type: 'textbox',
    inline: childBlocks(node, comments),
    bgColor: a.bgColor || '#fef3c7',
    borderColor: a.borderColor || '#f59e0b',
    shape: a.shape || 'rect',
    width: a.width,
    float: a.float,
    borderW: a.borderW || 1,
    lineStyle: a.lineStyle || 'solid',
    vAlign: a.vAlign,
    textDirection: a.textDirection,
  };
  // A box resized in the editor has a height of its own: its new size reaches the file.
  const resized = a.height > 0;
  const geometry: Rec = {
    w: resized && a.width > 0 ? cm(a.width) : a.w,
    h: resized ? cm(a.height) : a.h,
    x: a.x,
    y: a.y,
    radius: a.radius,
    rotation: a.rotation,
  };
  for (const [k, v] of Object.entries(geometry)) if (typeof v === 'number' && v !== 0) block[k] = v;
  return block;
}

/** One node → its model blocks (a block quote gives one per child; unknown nodes give none). */
export function nodeToBlocks(node: PMNode, comments: ModelComment[]): Block[] {
  const a = node.attrs;
  switch (node.type.name) {
    case 'paragraph':
      return [paragraphBlock(node, comments)];
    case 'heading': {
      const block: Block = { level: a.level, inline: inlinesOf(node, comments), style: a.style, id: a.id, align: a.align };
      const props = attrsToProps(node);
      if (props) block.props = props;
      return [block];
    }
    case 'bullet_list':
    case 'ordered_list': {
      const ordered = node.type.name === 'ordered_list';
      const items: Block[][] = [];
      node.forEach((item) => items.push(childBlocks(item, comments)));
      const block: Block = { items, ordered, style: ordered ? a.style : '' };
      if (ordered && a.start !== 1) block.start = a.start;
      return [block];
    }
    case 'code_block':
      return [{ code: node.textContent, language: a.language }];
    case 'blockquote':
      return quoteBlocks(node, comments);
    case 'image': {
      const block: Block = { src: a.src, alt: a.alt, width: a.width, height: a.height, float: attrsToFloat(a), align: a.align };
      if (Array.isArray(a.caption) && a.caption.length) block.caption = a.caption;
      return [block];
    }
    case 'horizontal_rule':
      return [{ inline: [], style: '', align: '', props: { border: 'bottom' } }];
    case 'page_break':
      return [{ restart: !!a.restart, startNumber: a.startNumber || 1 }];
    case 'math': {
      const block: Block = { formula: a.latex, inline: a.inline };
      const pt = a.fontSize ? sizeToPt(a.fontSize) : null;
      if (pt !== null) block.fontSize = pt;
      return [block];
    }
    case 'text_box':
      return [textBoxBlock(node, comments)];
    case 'footnote_section': {
      const items: Rec[] = [];
      node.forEach((item) => items.push({ num: item.attrs.num, inline: inlinesOf(item, comments) }));
      return [{ type: 'footnote_section', items }];
    }
    case 'table':
      return [tableToBlock(node, (cell) => childBlocks(cell, comments))];
    default:
      return [];
  }
}

/** One top-level node's part of the model document. */
export function convertTopNode(node: PMNode): Converted {
  const comments: ModelComment[] = [];
  const blocks = nodeToBlocks(node, comments);
  return { blocks, comments };
}

/**
 * The part of `node` from the part of the node it replaced, when that one
 * differed only in its id (`sameMarkupButId`, same content): a paragraph or
 * heading is one block whose `id` is the only field taken from that
 * attribute. Null for anything else, which is converted again.
 */
export function convertRenamed(was: Converted, node: PMNode): Converted | null {
  const name = node.type.name;
  if ((name !== 'paragraph' && name !== 'heading') || was.blocks.length !== 1) return null;
  return { blocks: [{ ...was.blocks[0], id: node.attrs.id }], comments: was.comments };
}

/** Joins per-node parts into a document (the form `proseMirrorToUDM` returns). */
export function assembleDocument(parts: readonly Converted[], options: { pageNumber?: unknown } = {}): Document {
  // Plain loops: this runs on every edit over every top-level node of a long document.
  const blocks: Block[] = [];
  const comments: ModelComment[] = [];
  for (const p of parts) {
    for (const b of p.blocks) blocks.push(b);
    for (const c of p.comments) comments.push(c);
  }
  const out: Document = { meta: { title: 'Untitled' }, blocks };
  if (comments.length) out.comments = comments;
  if (options.pageNumber) out.pageNumber = options.pageNumber;
  return out;
}

/** The model document of an editor tree. */
export function proseMirrorToUDM(doc: PMNode, options: { pageNumber?: unknown } = {}): Document {
  const parts: Converted[] = [];
  doc.forEach((node) => parts.push(convertTopNode(node)));
  return assembleDocument(parts, options);
}

/** The document-level records that travel with every emitted document, unchanged by the editor's blocks. */
export const DOCUMENT_RECORD_KEYS = ['meta', 'styles', 'protect', 'header', 'footer', 'pageSetup', 'pageNumber'] as const;

/** The converted blocks and comments with the current document's own records. */
export function withDocumentRecords(converted: Document, current: Document): Document {
  const out: Document = { ...converted };
  for (const key of DOCUMENT_RECORD_KEYS) {
    if (current[key] !== undefined) (out as Rec)[key] = current[key];
  }
  return out;
}
