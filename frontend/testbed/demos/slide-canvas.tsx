import { SlideCanvas } from '../../src/editors/slide/SlideCanvas';
import { SlideThumb, type Slide } from '../../src/editors/slide';

// ?demo=slide-canvas draws window.__slide (an editor record, as the editor
// makes it itself) on the canvas and as a thumbnail.
declare global {
  interface Window {
    __slide?: Slide;
  }
}

const EMPTY: Slide = { id: 1, title: '', content: '', bg: '#ffffff', layout: 'blank', transition: '', notes: '', shapes: [], artTexts: [], animations: [] };

export default function SlideCanvasDemo() {
  const slide = window.__slide ?? EMPTY;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', width: 1000 }}>
      <div style={{ display: 'flex', height: 520 }}>
        <SlideCanvas
          slide={slide}
          canvasH={455}
          deckW={12192000}
          tier={2}
          zoom={100}
          masterShapes={null}
          selection={[]}
          onFieldChange={() => {}}
          onBackgroundPress={() => {}}
          onRemoveShape={() => {}}
          onRemoveArt={() => {}}
          t={(k) => k}
        />
      </div>
      <div data-testid="thumb-holder">
        <SlideThumb slide={slide} width={808} aspect={455 / 808} deckW={12192000} />
      </div>
    </div>
  );
}
