// Stand-in for the slide editor, behind the props the shell gives the real
// one: it lists the slides' titles and texts and hands the deck back at mount
// and whenever the callback's identity changes, as the real editor does.
import { useEffect, useRef } from 'react';
import { DEFAULT_PAGE_H, DEFAULT_PAGE_W, type SlideData } from '../../types/slide';

export interface SlideEditorProps {
  initialSlides?: SlideData[];
  onSlidesChange?: (slides: SlideData[]) => void;
}

const STARTING_DECK: SlideData[] = [
  { title: '', content: '', bg: '#ffffff', shapes: [], pageW: DEFAULT_PAGE_W, pageH: DEFAULT_PAGE_H },
  { title: '', content: '', bg: '#ffffff', shapes: [], pageW: DEFAULT_PAGE_W, pageH: DEFAULT_PAGE_H },
];

export function StandInSlideEditor({ initialSlides, onSlidesChange }: SlideEditorProps) {
  const slides = useRef<SlideData[]>(initialSlides && initialSlides.length > 0 ? initialSlides : STARTING_DECK);
  useEffect(() => {
    onSlidesChange?.(slides.current);
  }, [onSlidesChange]);
  return (
    <div className="h-full overflow-auto p-4 text-[var(--color-text)]" data-testid="slide-editor" data-standin="slide">
      {slides.current.map((s, i) => (
        <section key={i} className="mb-3 rounded border border-[var(--color-border)] p-3">
          <h3 className="font-semibold" data-testid="slide-title">{s.title}</h3>
          <pre className="whitespace-pre-wrap" data-testid="slide-content">{s.content}</pre>
        </section>
      ))}
    </div>
  );
}

export default StandInSlideEditor;
