// The document the editor hands the shell. Blocks are converted per top-level
// node and kept by node identity: an edit replaces only the nodes it touches,
// so a keystroke converts one block however long the document is.
import type { Node as PMNode } from 'prosemirror-model';
import type { Document } from '../../../types/document';
import { assembleDocument, convertTopNode, withDocumentRecords, type Converted } from '../conversion';

export interface Emitter {
  /** The blocks and comments of a tree, as `proseMirrorToUDM` gives them. */
  convert(doc: PMNode): Document;
}

export function createEmitter(convertNode: (node: PMNode) => Converted = convertTopNode): Emitter {
  let cache = new WeakMap<PMNode, Converted>();
  return {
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
