// Small pure rules behind the chrome: counts, zoom, tab order and the API
// guide's copied text.
import type { Block, Document } from '../types/document';
import { APP_VERSION } from '../lib/product';
import { blockToNodes, type LoadContext } from '../editors/document/conversion/toEditor';
import { countNodes } from '../editors/document/review/proofing';
import { editorNodeOf } from '../editors/document/editor/emission';
import { schema } from '../editors/document/schema';

const ZOOM_MIN = 50;
const ZOOM_MAX = 300;
export const ZOOM_STEP = 10;

/** The zoom a typed value stands for: what does not parse counts as 100, then clamped. */
export function zoomFromField(text: string): number {
  const n = Number.parseFloat(text.trim());
  return clampZoom(Number.isFinite(n) ? n : 100);
}

export function clampZoom(z: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(z)));
}

// A block counts as the document editor's Review tab counts it: the text of
// every text block of its editor tree (cells, list items, notes, text boxes).
const countContext: LoadContext = { schema, comments: new Map() };

function countBlock(b: Block): { words: number; chars: number } {
  try {
    // A record the editor handed back is counted from the node it came from.
    const node = editorNodeOf(b);
    const { words, chars } = countNodes(node ? [node] : blockToNodes(b, countContext, 1));
    return { words, chars };
  } catch {
    // A block the editor cannot take shows as nothing there either.
    return { words: 0, chars: 0 };
  }
}

// Per block record: the document editor hands back the blocks an edit did not
// touch as the same records, so a count after a keystroke reads one block.
const blockCounts = new WeakMap<object, { words: number; chars: number }>();

const countOf = (b: Block): { words: number; chars: number } => {
  let c = b && typeof b === 'object' ? blockCounts.get(b) : undefined;
  if (!c) {
    c = countBlock(b);
    if (b && typeof b === 'object') blockCounts.set(b, c);
  }
  return c;
};

// The last list counted and its sums: the next document of the same tab
// differs from it in the blocks an edit replaced, found by identity from both ends.
let last: { blocks: readonly Block[]; words: number; chars: number } | null = null;

/**
 * Words and characters of the live document, as Review's word count gives
 * them (`countNodes`): words are the runs between white space (a run never
 * crosses two text blocks), characters the characters of the text.
 */
export function countDocument(doc: Document | null | undefined): { words: number; chars: number } {
  const blocks = Array.isArray(doc?.blocks) ? doc!.blocks : [];
  let words = 0;
  let chars = 0;
  if (last && last.blocks !== blocks) {
    const was = last.blocks;
    let a = 0;
    const n = Math.min(was.length, blocks.length);
    while (a < n && was[a] === blocks[a]) a++;
    let endWas = was.length;
    let end = blocks.length;
    while (endWas > a && end > a && was[endWas - 1] === blocks[end - 1]) {
      endWas--;
      end--;
    }
    ({ words, chars } = last);
    for (let i = a; i < endWas; i++) {
      const c = countOf(was[i]);
      words -= c.words;
      chars -= c.chars;
    }
    for (let i = a; i < end; i++) {
      const c = countOf(blocks[i]);
      words += c.words;
      chars += c.chars;
    }
  } else if (last) ({ words, chars } = last);
  else {
    for (const b of blocks) {
      const c = countOf(b);
      words += c.words;
      chars += c.chars;
    }
  }
  last = { blocks, words, chars };
  return { words, chars };
}

/** Moves `dragged` to the place of `target`, immediately before it. */
export function moveBefore<T>(list: readonly T[], dragged: T, target: T): T[] {
  if (dragged === target || !list.includes(dragged) || !list.includes(target)) return [...list];
  const rest = list.filter((x) => x !== dragged);
  rest.splice(rest.indexOf(target), 0, dragged);
  return rest;
}

/**
 * The guide as shown and copied: the guide with the running program's version,
 * a rule and the live note (empty without an address).
 */
export function apiGuideText(guide: string, base: string): string {
  const note = base
    ? `\n> **当前运行实例**：BASE = ${base} （立即可用，health 检查 GET ${base}/api/health）\n`
    : '';
  return `${guide.replace(/^版本：.*$/m, `版本：${APP_VERSION}`)}\n---\n${note}`;
}
