import { useEffect, useState } from 'react';
import { PdfViewer, type PdfOpenSignal } from '../../src/editors/pdf/PdfViewer';

// ?demo=pdf-viewer&file=/fixtures/x.pdf opens that file; window.__openPdf(url)
// sends a new signal.
export default function PdfViewerDemo() {
  const [signal, setSignal] = useState<PdfOpenSignal | null>(() => {
    const file = new URLSearchParams(location.search).get('file');
    return file ? { url: file, name: file.replace(/^.*\//, ''), nonce: Date.now() } : null;
  });
  useEffect(() => {
    (window as unknown as Record<string, unknown>).__openPdf = (url: string, name = 'doc.pdf') =>
      setSignal({ url, name, nonce: Date.now() + Math.random() });
  }, []);
  return (
    <div style={{ height: '100vh' }}>
      <PdfViewer pdfOpenSignal={signal} />
    </div>
  );
}
