import { useEffect, useRef } from 'react';
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { tableEditing } from 'prosemirror-tables';
import { schema } from '../../src/editors/document/schema';
import '../../src/editors/document/schema/schema.css';
import { proseMirrorToUDM, udmToProseMirror, withDocumentRecords } from '../../src/editors/document/conversion';
import type { Document } from '../../src/types/document';

declare global {
  interface Window {
    __docConversion?: { emit: (model: Document) => Document };
  }
}

// ?demo=doc-conversion mounts a plain editor view over the schema. `emit(model)`
// loads a model into it and hands back the document the editor emits: its
// blocks and comments with the document-level records carried unchanged.
export default function DocConversionDemo() {
  const host = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const view = new EditorView(host.current!, {
      state: EditorState.create({ schema, plugins: [tableEditing()] }),
    });
    window.__docConversion = {
      emit(model) {
        view.updateState(EditorState.create({ doc: udmToProseMirror(model), plugins: view.state.plugins }));
        const doc = view.state.doc;
        doc.check();
        return withDocumentRecords(proseMirrorToUDM(doc, { pageNumber: doc.attrs.pageNumber ?? undefined }), model);
      },
    };
    return () => {
      delete window.__docConversion;
      view.destroy();
    };
  }, []);
  return <div ref={host} data-testid="doc-conversion" className="m-4 border p-4" />;
}
