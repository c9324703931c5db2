import { useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { DocumentEditor, type DocumentEditorHandle } from '../../src/editors/document/DocumentEditor';
import type { Document } from '../../src/types/document';

declare global {
  interface Window {
    __rvDemo?: { load: (doc: Document) => void; doc: () => Document; view: () => EditorView | null; select: (from: number, to?: number) => void; exec: (name: string) => void };
  }
}

const EMPTY: Document = { meta: { title: 'Review' }, blocks: [{ inline: [{ content: '' }] }] } as Document;

// ?demo=doc-review mounts the document editor alone; `__rvDemo.load(doc)`
// hands it a document, `doc()` gives the last one it emitted.
export default function DocReviewDemo() {
  const [doc, setDoc] = useState<Document>(EMPTY);
  const handle = useRef<DocumentEditorHandle | null>(null);
  const last = useRef(doc);
  last.current = doc;

  useEffect(() => {
    window.__rvDemo = {
      load: (d) => flushSync(() => setDoc(d)),
      doc: () => last.current,
      view: () => handle.current?.view ?? null,
      exec: (name) => handle.current?.exec(name),
      select: (from, to = from) => {
        const view = handle.current?.view;
        if (!view) return;
        view.focus();
        view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, to)));
      },
    };
    return () => {
      delete window.__rvDemo;
    };
  }, []);

  return (
    <div style={{ height: '100vh' }} className="flex flex-col">
      <div className="min-h-0 flex-1">
        <DocumentEditor ref={handle} document={doc} onChange={setDoc} />
      </div>
    </div>
  );
}
