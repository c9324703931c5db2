// The formula node view: KaTeX's rendering of the LaTeX, re-rendered only when
// the formula itself changes; a double click opens the formula editor on it.
import type { Node as PMNode } from 'prosemirror-model';
import { NodeSelection } from 'prosemirror-state';
import type { EditorView, NodeView } from 'prosemirror-view';
import { safeNumber } from '../cssValues';
import { formulaMarker } from '../schema';

export interface FormulaEditRequest {
  latex: string;
  inline: boolean;
  fontSize: string;
  /** The node's position: the edit replaces this very node. */
  pos: number;
}

interface KatexLike {
  renderToString(latex: string, options: Record<string, unknown>): string;
}

const katex = (): KatexLike | undefined => (window as unknown as { katex?: KatexLike }).katex;

/** The faces almost every formula is drawn in (KaTeX's style sheet declares them). */
const FORMULA_FACES = [
  '1em KaTeX_Main', 'italic 1em KaTeX_Main', 'bold 1em KaTeX_Main', 'italic 1em KaTeX_Math', '1em KaTeX_AMS',
  '1em KaTeX_Size1', '1em KaTeX_Size2', '1em KaTeX_Size3', '1em KaTeX_Size4',
];
let facesAsked = false;

/**
 * Starts loading KaTeX's common faces. The browser fetches a face only once a
 * layout needs it, so a document's formulas would first be laid out (and
 * paginated) in a stand-in face, then laid out and paginated again when the
 * face arrives.
 */
export function preloadFormulaFaces(): void {
  if (facesAsked || !katex() || typeof document === 'undefined' || !document.fonts?.load) return;
  facesAsked = true;
  for (const face of FORMULA_FACES) document.fonts.load(face).catch(() => undefined);
}

/** KaTeX's markup by formula: a long document draws the same formulas again as they scroll into its window. */
const rendered = new Map<string, string>();
const MAX_RENDERED = 400;

/** Draws a formula into an element: KaTeX's rendering (its own error form for bad LaTeX), else the marker text. */
export function renderFormula(el: HTMLElement, latex: string, inline: boolean): void {
  el.classList.remove('qm-math-error');
  el.removeAttribute('role');
  el.removeAttribute('aria-label');
  const k = katex();
  if (k && latex) {
    const key = `${inline ? 'i' : 'd'}|${latex}`;
    let html = rendered.get(key);
    try {
      // LaTeX comes from files: no \href, \url or HTML extensions. Only the
      // HTML form: KaTeX's hidden MathML copy of each formula is laid out too
      // and was a large part of a long document's first layout, for nothing shown.
      // As markup: the browser's parser builds the elements faster than
      // KaTeX's calls one by one, and the markup is kept as it is.
      if (html === undefined) {
        html = k.renderToString(latex, { displayMode: !inline, throwOnError: false, trust: false, output: 'html' });
        if (rendered.size >= MAX_RENDERED) rendered.clear();
        rendered.set(key, html);
      }
    } catch {
      el.textContent = latex;
      el.classList.add('qm-math-error');
      return;
    }
    el.innerHTML = html;
    // KaTeX's HTML form is hidden from screen readers: the formula is read as its LaTeX.
    el.setAttribute('role', 'img');
    el.setAttribute('aria-label', latex);
    return;
  }
  el.textContent = latex ? formulaMarker(latex) : '公式';
}

export class MathView implements NodeView {
  dom: HTMLElement;
  private signature = '';

  constructor(
    private node: PMNode,
    private view: EditorView,
    private getPos: () => number | undefined,
    private openEditor: (req: FormulaEditRequest) => void,
  ) {
    this.dom = document.createElement(node.attrs.inline ? 'span' : 'div');
    this.dom.title = '双击编辑公式';
    this.dom.addEventListener('mousedown', this.onDown);
    this.dom.addEventListener('dblclick', this.onDouble);
    this.render();
  }

  private render() {
    const { latex, inline, fontSize } = this.node.attrs;
    const sig = JSON.stringify([latex, !!inline, fontSize]);
    if (sig === this.signature) return;
    this.signature = sig;
    const el = this.dom;
    el.className = inline ? 'qm-math qm-math-inline' : 'qm-math';
    el.setAttribute('data-latex', String(latex ?? ''));
    el.setAttribute('data-font-size', String(fontSize ?? ''));
    const size = safeNumber(fontSize);
    el.style.fontSize = fontSize && size !== null ? `${size}px` : '';
    renderFormula(el, String(latex ?? ''), !!inline);
  }

  private onDown = (e: MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const pos = this.getPos();
    if (pos === undefined) return;
    this.view.dispatch(this.view.state.tr.setSelection(NodeSelection.create(this.view.state.doc, pos)));
    this.view.focus();
  };

  private onDouble = (e: MouseEvent) => {
    e.preventDefault();
    const pos = this.getPos();
    if (pos === undefined) return;
    const { latex, inline, fontSize } = this.node.attrs;
    this.openEditor({ latex: String(latex ?? ''), inline: !!inline, fontSize: String(fontSize ?? ''), pos });
  };

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    // The element's kind follows the inline flag: a flip needs a new view.
    if (!!node.attrs.inline !== !!this.node.attrs.inline) return false;
    this.node = node;
    this.render();
    return true;
  }

  selectNode() {
    this.dom.classList.add('qm-math-selected');
  }

  deselectNode() {
    this.dom.classList.remove('qm-math-selected');
  }

  stopEvent(e: Event): boolean {
    return e.type === 'mousedown';
  }

  ignoreMutation(): boolean {
    return true;
  }
}
