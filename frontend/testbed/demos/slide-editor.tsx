import { SlideEditor } from '../../src/editors/slide';
import type { SlideData } from '../../src/types/slide';

// ?demo=slide-editor mounts the editor with window.__deck (set by the test
// before the page loads); every snapshot lands in window.__snapshots.
declare global {
  interface Window {
    __deck?: SlideData[];
    __snapshots?: SlideData[][];
  }
}

export default function SlideEditorDemo() {
  window.__snapshots = window.__snapshots ?? [];
  return (
    <div style={{ position: 'fixed', inset: 0 }}>
      <SlideEditor
        {...(window.__deck ? { initialSlides: window.__deck } : {})}
        onSlidesChange={(s) => window.__snapshots!.push(s)}
      />
    </div>
  );
}
