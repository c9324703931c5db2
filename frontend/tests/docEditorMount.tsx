// The document editor mounted as the page shell mounts it, for the page tests.
import { act, render } from '@testing-library/react';
import { createRef, useState } from 'react';
import { I18nProvider } from '../src/i18n';
import { DocumentEditor, type DocumentEditorHandle } from '../src/editors/document/DocumentEditor';
import type { Document } from '../src/types/document';

/** The editor under a shell that feeds every emitted document back and hands new callbacks on every render, as the page shell does. */
export function mountEchoing(first: Document) {
  const handle = createRef<DocumentEditorHandle>();
  const emitted: Document[] = [];
  let give: (d: Document) => void = () => {};
  function Shell() {
    const [doc, setDoc] = useState(first);
    give = setDoc;
    return (
      <DocumentEditor
        ref={handle}
        document={doc}
        onChange={(d) => {
          emitted.push(d);
          setDoc(d);
        }}
        onToast={() => {}}
        onZoomChange={() => {}}
      />
    );
  }
  const r = render(<I18nProvider initialLang="en"><Shell /></I18nProvider>);
  const view = () => handle.current!.view!;
  const type = (text: string) => act(() => view().dispatch(view().state.tr.insertText(text, view().state.selection.from)));
  return { ...r, handle, view, type, emitted, give: (d: Document) => act(() => give(d)) };
}
