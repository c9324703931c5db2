// The footnote area stays out of the flow: footnotes show at the bottom of
// their pages instead.
import type { NodeView } from 'prosemirror-view';

export class FootnoteSectionView implements NodeView {
  dom: HTMLElement;
  contentDOM: HTMLElement;

  constructor() {
    this.dom = document.createElement('div');
    this.dom.className = 'footnote-section';
    this.dom.style.display = 'none';
    this.contentDOM = this.dom;
  }
}
