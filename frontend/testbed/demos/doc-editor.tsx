import { useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { DocumentEditor, type DocumentEditorHandle } from '../../src/editors/document/DocumentEditor';
import type { Document, SpellError } from '../../src/types/document';
import * as contents from '../../src/editors/document/pagesetup/toc';

// A 2 × 2 px PNG.
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8DwHwyBNIQBAHmXB/mJDbvmAAAAAElFTkSuQmCC';

const cell = (text: string) => ({ inline: [{ content: text }] });

export const SAMPLE: Document = {
  meta: { title: 'Testbed' },
  blocks: [
    { level: 1, inline: [{ content: 'Editor testbed' }], style: 'Heading1' },
    { inline: [{ content: 'Centred and indented' }], align: 'center', id: 'h-1', props: { indentLeft: 2 } },
    { rows: [[cell('A1'), cell('B1')], [cell('A2'), cell('B2')]] },
    { formula: '\\frac{a', inline: false },
    { src: PNG, width: 120, height: 80, alt: 'dot' },
    { inline: [{ content: 'Last words' }] },
  ],
  header: { text: 'Head' },
  footer: { text: 'Foot', align: 'center' },
  pageNumber: { enabled: true, format: 'Page {n} of {total}' },
  pageSetup: { widthTwips: 11906, heightTwips: 16838, orientation: 'portrait', marginTop: 1134, marginBottom: 1134, marginLeft: 1417, marginRight: 1417 },
  protect: { enabled: false, hash: '' },
  styles: [{ name: 'Quote', type: 'paragraph', props: { indentLeft: 2 } }],
};

declare global {
  interface Window {
    __docEditor?: {
      handle: DocumentEditorHandle | null;
      changes: Document[];
      toasts: string[];
      /** The texts handed to the spell check. */
      checks: string[];
      zooms: number[];
      load: (doc: Document) => void;
      setZoom: (zoom: number) => void;
      /** Hands the editor a spelling list, as the shell does after a check. */
      setSpellErrors: (errors: SpellError[]) => void;
      /** Clears the records and loads a fresh copy of the sample. */
      reset: () => void;
      /** The contents rules, for the benchmarks. */
      contents: typeof contents;
    };
  }
}

// ?demo=doc-editor mounts the document editor as the shell does: every emitted
// document is fed back as the editor's document, toasts and zoom changes are
// recorded. `load(doc)` hands it another document.
export default function DocEditorDemo() {
  const [doc, setDoc] = useState<Document>(SAMPLE);
  const [zoom, setZoom] = useState(100);
  const [spellErrors, setSpellErrors] = useState<SpellError[]>([]);
  const [toast, setToast] = useState('');
  const handle = useRef<DocumentEditorHandle | null>(null);
  const record = useRef({ changes: [] as Document[], toasts: [] as string[], checks: [] as string[], zooms: [] as number[] });

  useEffect(() => {
    window.__docEditor = {
      get handle() {
        return handle.current;
      },
      ...record.current,
      // Committed before the call returns: a test that goes on at once must
      // find the new document in the view, not the one it replaces.
      load: (d: Document) => flushSync(() => setDoc(d)),
      setZoom,
      setSpellErrors,
      contents,
      reset: () => {
        for (const list of Object.values(record.current)) list.length = 0;
        flushSync(() => setDoc(JSON.parse(JSON.stringify(SAMPLE))));
      },
    };
    return () => {
      delete window.__docEditor;
    };
  }, []);

  return (
    <div style={{ height: '100vh' }} className="flex flex-col">
      <div data-testid="toast">{toast}</div>
      <div className="min-h-0 flex-1">
        <DocumentEditor
          ref={handle}
          document={doc}
          zoom={zoom}
          spellErrors={spellErrors}
          onManualSpellCheck={(text) => record.current.checks.push(text)}
          onZoomChange={(z) => {
            record.current.zooms.push(z);
            setZoom(z);
          }}
          onChange={(d) => {
            record.current.changes.push(d);
            setDoc(d);
            // Any edit invalidates a check, as in the shell.
            setSpellErrors((e) => (e.length ? [] : e));
          }}
          onToast={(msg) => {
            record.current.toasts.push(msg);
            setToast(msg);
          }}
        />
      </div>
    </div>
  );
}
