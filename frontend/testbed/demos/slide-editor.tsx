import { useEffect, useState } from 'react';
import { SlideEditor } from '../../src/editors/slide';
import type { SlideData } from '../../src/types/slide';

// ?demo=slide-editor mounts the editor with window.__deck (set by the test
// before the page loads); every snapshot lands in window.__snapshots. With
// &defer=1 the page first shows a button and mounts the editor when it is
// clicked, as the shell mounts it into a page that is already up; the time of
// the click and of the first paint after the editor's commit are kept.
declare global {
  interface Window {
    __deck?: SlideData[];
    __snapshots?: SlideData[][];
    __mountStart?: number;
    __firstPaint?: number;
  }
}

function Mounted() {
  useEffect(() => {
    requestAnimationFrame(() => setTimeout(() => {
      window.__firstPaint = window.__firstPaint ?? performance.now();
    }));
  }, []);
  return (
    <SlideEditor
      {...(window.__deck ? { initialSlides: window.__deck } : {})}
      onSlidesChange={(s) => window.__snapshots!.push(s)}
    />
  );
}

export default function SlideEditorDemo() {
  window.__snapshots = window.__snapshots ?? [];
  const [on, setOn] = useState(() => new URLSearchParams(location.search).get('defer') !== '1');
  return (
    <div style={{ position: 'fixed', inset: 0 }}>
      {on ? (
        <Mounted />
      ) : (
        <button
          type="button"
          data-testid="mount-editor"
          onClick={() => {
            window.__mountStart = performance.now();
            setOn(true);
          }}
        >
          Mount the slide editor
        </button>
      )}
    </div>
  );
}
