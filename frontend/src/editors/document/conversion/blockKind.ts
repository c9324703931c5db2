// The page's order of recognising a model block's kind from its keys.
import type { Block } from '../../../types/document';

export type BlockKind =
  | 'heading'
  | 'paragraph'
  | 'codeBlock'
  | 'bulletList'
  | 'image'
  | 'math'
  | 'textbox'
  | 'pageBreak'
  | 'footnote_section'
  | 'table'
  | 'unsupported';

const KNOWN = new Set<BlockKind>([
  'heading',
  'paragraph',
  'codeBlock',
  'bulletList',
  'image',
  'math',
  'textbox',
  'pageBreak',
  'footnote_section',
  'table',
]);

/** First match wins; a key counts when it exists, whatever its value. */
export function blockKind(block: Block): BlockKind {
  const has = (key: string) => Object.prototype.hasOwnProperty.call(block, key);
  if (typeof block.type === 'string' && block.type !== '') {
    return KNOWN.has(block.type as BlockKind) ? (block.type as BlockKind) : 'unsupported';
  }
  if (has('level')) return 'heading';
  if (has('code')) return 'codeBlock';
  if (has('items')) return 'bulletList';
  if (has('formula')) return 'math';
  if (has('src')) return 'image';
  if (has('rows')) return 'table';
  if (has('restart') || has('startNumber')) return 'pageBreak';
  // The model writes a plain page break as {}.
  if (Object.keys(block).length === 0) return 'pageBreak';
  return 'paragraph';
}
