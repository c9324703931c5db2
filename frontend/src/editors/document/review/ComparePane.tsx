// The right half while comparing: the other file in a read-only view with
// its added paragraphs highlighted, scrolled along with the editor.
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import type { Document } from '../../../types/document';
import { udmToProseMirror } from '../conversion';
import { DIFF_UPDATE, diffDecorationPlugin } from './compare';

export interface ComparePaneProps {
  name: string;
  doc: Document;
  added: ReadonlySet<string>;
  texts: { compareWith: string; add: string; del: string; close: string };
  /** The editor's scroll area, kept at the same fraction as this pane. */
  editorScroll: RefObject<HTMLElement | null>;
  onClose: () => void;
}

const fraction = (el: HTMLElement) => el.scrollTop / Math.max(1, el.scrollHeight - el.clientHeight);

export function ComparePane({ name, doc, added, texts, editorScroll, onClose }: ComparePaneProps) {
  const hostRef = useRef<HTMLDivElement | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const viewRef = useRef<EditorView | null>(null);
  const addedRef = useRef(added);
  addedRef.current = added;

  useLayoutEffect(() => {
    const view = new EditorView(hostRef.current!, {
      state: EditorState.create({ doc: udmToProseMirror(doc), plugins: [diffDecorationPlugin(() => addedRef.current, 'diff-add')] }),
      editable: () => false,
    });
    viewRef.current = view;
    return () => {
      view.destroy();
      viewRef.current = null;
    };
  }, [doc]);

  useEffect(() => {
    const view = viewRef.current;
    if (view && !view.isDestroyed) view.dispatch(view.state.tr.setMeta(DIFF_UPDATE, true).setMeta('addToHistory', false));
  }, [added]);

  // Either side scrolled moves the other to the same fraction; a flag drops the echo until the next frame.
  useEffect(() => {
    const mine = scrollRef.current;
    const theirs = editorScroll.current;
    if (!mine || !theirs) return;
    let echo = false;
    const follow = (from: HTMLElement, to: HTMLElement) => () => {
      if (echo) return;
      echo = true;
      to.scrollTop = fraction(from) * Math.max(1, to.scrollHeight - to.clientHeight);
      requestAnimationFrame(() => {
        echo = false;
      });
    };
    const a = follow(mine, theirs);
    const b = follow(theirs, mine);
    mine.addEventListener('scroll', a, { passive: true });
    theirs.addEventListener('scroll', b, { passive: true });
    return () => {
      mine.removeEventListener('scroll', a);
      theirs.removeEventListener('scroll', b);
    };
  }, [editorScroll]);

  return (
    <div className="qm-compare-pane" data-testid="compare-pane">
      <div className="qm-compare-head">
        <span>{texts.compareWith}:</span>
        <span className="qm-compare-name" title={name}>
          {name}
        </span>
        <span className="qm-compare-swatch add" /> {texts.add}
        <span className="qm-compare-swatch del" /> {texts.del}
        <span className="flex-1" />
        <button type="button" title={texts.close} data-testid="compare-close" onClick={onClose}>
          ✕
        </button>
      </div>
      <div ref={scrollRef} className="qm-compare-scroll" data-testid="compare-scroll">
        <div ref={hostRef} className="qm-doc-host qm-compare-host" data-testid="compare-host" />
      </div>
    </div>
  );
}
