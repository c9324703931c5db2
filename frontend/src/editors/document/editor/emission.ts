// The document the editor hands the shell. Blocks are converted per top-level
// node and kept by node identity: an edit replaces only the nodes it touches,
// so a keystroke converts one block however long the document is.
import type { Node as PMNode } from 'prosemirror-model';
import type { Document } from '../../../types/document';
import { assembleDocument, convertTopNode, withDocumentRecords, type Converted } from '../conversion';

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

const onIdle: Idle = (run) => {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run, { timeout: 2000 });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(() => run({ timeRemaining: () => 8 }), 50);
  return () => clearTimeout(id);
};

export function createEmitter(convertNode: (node: PMNode) => Converted = convertTopNode, idle: Idle = onIdle): Emitter {
  let cache = new WeakMap<PMNode, Converted>();
  return {
    prime(current) {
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
      };
      stop = idle(slice);
      return () => stop?.();
    },
    convert(doc) {
      const parts: Converted[] = [];
      const next = new WeakMap<PMNode, Converted>();
      doc.forEach((node) => {
        let part = cache.get(node);
        if (!part) part = convertNode(node);
        next.set(node, part);
        parts.push(part);
      });
      // Only the current tree's nodes stay cached.
      cache = next;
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
