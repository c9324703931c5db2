import { useState } from 'react';
import { PrintDialog } from '../../src/components/PrintDialog';

// ?demo=print-dialog&lines=N&kind=word renders N lines of 20 px as the
// preview content of a "word" print and a printable element.
export default function PrintDialogDemo() {
  const params = new URLSearchParams(location.search);
  const lines = Number(params.get('lines') ?? '10');
  const kind = (params.get('kind') ?? 'word') as 'word' | 'ppt' | 'excel';
  const [open, setOpen] = useState(true);
  const content = (
    <div>
      {Array.from({ length: lines }, (_, i) => (
        <div key={i} style={{ height: 20 }}>Line {i + 1}</div>
      ))}
    </div>
  );
  return (
    <div>
      <button type="button" data-testid="reopen" onClick={() => setOpen(true)}>reopen</button>
      <div className="doc-to-print">{content}</div>
      <PrintDialog
        open={open}
        onClose={() => setOpen(false)}
        editorType={kind}
        printSelector=".doc-to-print"
        renderPreview={() => content}
      />
    </div>
  );
}
