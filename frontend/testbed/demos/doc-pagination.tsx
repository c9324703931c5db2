import { useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { DocumentEditor, type DocumentEditorHandle } from '../../src/editors/document/DocumentEditor';
import type { EditorView } from 'prosemirror-view';
import type { Document } from '../../src/types/document';

// Fixture text in KaTeX_Main (fixed metrics, shipped with the page) at a
// 20 px line height; at 17 px its glyph box fills the line box, so a line
// starts where its characters do and breaks can be worked out by hand.
const FIXTURE_CSS = `
.pg-fixture .qm-doc-host { font-family: KaTeX_Main, serif; font-size: 17px; line-height: 20px; }
.pg-fixture .qm-doc-host .ProseMirror p { margin: 0; }
.pg-fixture .qm-doc-host .ProseMirror h2 { font-size: 17px; line-height: 20px; margin: 0; }
`;

declare global {
  interface Window {
    __pgDemo?: {
      load: (doc: Document) => void;
      setZoom: (zoom: number) => void;
      changes: number;
    };
    __pgEditorView?: () => { view: EditorView | null };
  }
}

const EMPTY: Document = { meta: { title: 'Pages' }, blocks: [{ inline: [{ content: '' }] }] } as Document;

// ?demo=doc-pagination mounts the document editor with the fixture style;
// `__pgDemo.load(doc)` hands it a document, `setZoom` changes the zoom.
export default function DocPaginationDemo() {
  const [doc, setDoc] = useState<Document>(EMPTY);
  const [zoom, setZoom] = useState(100);
  const handle = useRef<DocumentEditorHandle | null>(null);

  useEffect(() => {
    const api = {
      changes: 0,
      load: (d: Document) => flushSync(() => setDoc(d)),
      setZoom: (z: number) => flushSync(() => setZoom(z)),
    };
    window.__pgDemo = api;
    window.__pgEditorView = () => ({ view: handle.current?.view ?? null });
    return () => {
      delete window.__pgDemo;
      delete window.__pgEditorView;
    };
  }, []);

  return (
    <div style={{ height: '100vh' }} className="pg-fixture flex flex-col">
      <style>{FIXTURE_CSS}</style>
      <div className="min-h-0 flex-1">
        <DocumentEditor
          ref={handle}
          document={doc}
          zoom={zoom}
          onZoomChange={setZoom}
          onChange={(d) => {
            if (window.__pgDemo) window.__pgDemo.changes++;
            setDoc(d);
          }}
        />
      </div>
    </div>
  );
}
