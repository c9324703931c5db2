// The slide editor mounted for page tests: the rendered view, queries inside
// it, and every deck it hands to the shell.
import { fireEvent, render, within } from '@testing-library/react';
import { I18nProvider } from '../src/i18n';
import { SlideEditor } from '../src/editors/slide';
import type { SlideData } from '../src/types/slide';

export function mountSlideEditor(slides?: SlideData[]) {
  const snapshots: SlideData[][] = [];
  const view = render(
    <I18nProvider initialLang="en">
      <SlideEditor {...(slides ? { initialSlides: slides } : {})} onSlidesChange={(s) => snapshots.push(s)} />
    </I18nProvider>,
  );
  const q = within(view.container);
  const shapeEl = (i: number) => view.container.querySelector(`[data-testid=slide-canvas] [data-testid=slide-shape][data-index="${i}"]`) as HTMLElement;
  const tab = (id: string) => fireEvent.click(q.getByTestId(`slide-tab-${id}`));
  const last = () => snapshots[snapshots.length - 1];
  return { ...view, q, shapeEl, tab, snapshots, last };
}
