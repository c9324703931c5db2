// The document the editor hands the shell. Blocks are converted per top-level
// node and kept by node identity: an edit replaces only the nodes it touches,
// so a keystroke converts one block however long the document is, and finds
// them by comparing the two trees' nodes from both ends (no lookup per block).
import type { Node as PMNode } from 'prosemirror-model';
import type { Document } from '../../../types/document';
import { assembleDocument, convertRenamed, convertTopNode, withDocumentRecords, type Converted } from '../conversion';
import { sameMarkupButId } from '../schema';

export interface Emitter {
  /** The blocks and comments of a tree, as `proseMirrorToUDM` gives them. */
  convert(doc: PMNode): Document;
  /**
   * Converts the blocks of the current tree (`current()`) ahead, in idle
   * time, so the first edit after a load converts only what it changed.
   * Returns a function that stops it.
   */
  prime(current: () => PMNode | null): () => void;
}

type Idle = (run: (deadline: { timeRemaining(): number }) => void) => () => void;

// The editor node each block record handed out was converted from, where the
// node gave that one block: the shell's status bar counts it from the node
// (as Review counts it) instead of converting the record back. The first
// hand-back after a load brings every block as a new record, which counted by
// conversion held up the first keys of a long document.
const nodeOfBlock = new WeakMap<object, PMNode>();

/** The top-level editor node `block` was converted from, when it gave that block alone. */
export function editorNodeOf(block: unknown): PMNode | undefined {
  return block && typeof block === 'object' ? nodeOfBlock.get(block) : undefined;
}

function noted(part: Converted, node: PMNode): Converted {
  if (part.blocks.length === 1 && part.blocks[0] && typeof part.blocks[0] === 'object') nodeOfBlock.set(part.blocks[0], node);
  return part;
}

const onIdle: Idle = (run) => {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run, { timeout: 2000 });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(() => run({ timeRemaining: () => 8 }), 50);
  return () => clearTimeout(id);
};

export function createEmitter(convertBare: (node: PMNode) => Converted = convertTopNode, idle: Idle = onIdle): Emitter {
  const convertNode = (node: PMNode) => noted(convertBare(node), node);
  let cache = new WeakMap<PMNode, Converted>();
  // The last tree and its parts, by index: a keystroke leaves every other top-level node as it was.
  let lastDoc: PMNode | null = null;
  let lastParts: Converted[] = [];
  return {
    prime(current) {
      // A tree to prime is a newly loaded one: the tree an edit was last
      // compared with belongs to the document it replaced.
      lastDoc = null;
      lastParts = [];
      let stop: (() => void) | null = null;
      let at = 0;
      const slice = (deadline: { timeRemaining(): number }) => {
        stop = null;
        const doc = current();
        if (!doc) return;
        // Converting a node is a pure function of it: a node an edit has
        // replaced meanwhile is only dropped from the cache by the next convert.
        for (; at < doc.childCount; at++) {
          if (deadline.timeRemaining() <= 1) {
            stop = idle(slice);
            return;
          }
          const node = doc.child(at);
          if (!cache.has(node)) cache.set(node, convertNode(node));
        }
        // The tree primed becomes the one the next edit is compared with, so
        // that edit converts and looks up only the blocks it replaced.
        if (lastDoc === null) {
          const parts: Converted[] = new Array(doc.childCount);
          for (let i = 0; i < doc.childCount; i++) {
            const part = cache.get(doc.child(i));
            if (!part) return;
            parts[i] = part;
          }
          lastDoc = doc;
          lastParts = parts;
        }
      };
      stop = idle(slice);
      return () => stop?.();
    },
    convert(doc) {
      const n = doc.childCount;
      const parts: Converted[] = new Array(n);
      const was = lastDoc;
      const m = was ? was.childCount : 0;
      // The same nodes before and after what the edit replaced.
      let head = 0;
      while (head < n && head < m && doc.child(head) === was!.child(head)) head++;
      let tail = 0;
      while (tail < n - head && tail < m - head && doc.child(n - 1 - tail) === was!.child(m - 1 - tail)) tail++;
      for (let i = 0; i < head; i++) parts[i] = lastParts[i];
      // Only the nodes between stay in the map (those on either side are kept by index).
      const next = new WeakMap<PMNode, Converted>();
      // With as many blocks as before, a block at the same index that is the
      // same node, or differs only in its id (new heading ids for the
      // contents, scattered over the document), keeps its part.
      const aligned = n === m;
      for (let i = head; i < n - tail; i++) {
        const node = doc.child(i);
        let part = cache.get(node);
        if (!part && aligned) {
          const old = was!.child(i);
          if (old === node) part = lastParts[i];
          else if (old.content === node.content && sameMarkupButId(old, node)) {
            const renamed = convertRenamed(lastParts[i], node);
            if (renamed) part = noted(renamed, node);
          }
        }
        if (!part) part = convertNode(node);
        next.set(node, part);
        parts[i] = part;
      }
      for (let i = n - tail; i < n; i++) parts[i] = lastParts[i - n + m];
      cache = next;
      lastDoc = doc;
      lastParts = parts;
      return assembleDocument(parts);
    },
  };
}

/**
 * The emitted document: the converted blocks and comments, every document-level
 * record of the most recent document as it is (page setup and styles keep their
 * loaded values to the twip), and the editor's page numbering, left out when it
 * has none.
 */
export function buildEmittedDocument(converted: Document, current: Document, pageNumber: unknown): Document {
  const out = withDocumentRecords(converted, current);
  if (pageNumber) out.pageNumber = pageNumber;
  else delete out.pageNumber;
  return out;
}
