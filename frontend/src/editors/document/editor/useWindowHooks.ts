// The editor's window-level listeners: Escape closing what is open, the
// formatting keys while the focus is elsewhere, and "in table" following the
// web view's selection when it moves without a transaction.
import { useEffect, useRef, type Dispatch, type MutableRefObject, type SetStateAction } from 'react';
import { CellSelection } from 'prosemirror-tables';
import { tableDepth, type ActiveState } from './activeState';
import type { DocumentEditorCore } from './core';
import { escapeTarget, fallbackCommand, type EscapeLayers } from './windowKeys';

export interface WindowHooksOptions {
  core: MutableRefObject<DocumentEditorCore | null>;
  focused: MutableRefObject<boolean>;
  open: EscapeLayers;
  close: (layer: keyof EscapeLayers) => void;
  setActive: Dispatch<SetStateAction<ActiveState>>;
}

export function useWindowHooks({ core, focused, open, close, setActive }: WindowHooksOptions) {
  const latest = useRef({ open, close });
  latest.current = { open, close };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        const target = escapeTarget(latest.current.open);
        if (target) latest.current.close(target);
        return;
      }
      const cmd = fallbackCommand(e, focused.current);
      if (!cmd || !core.current) return;
      e.preventDefault();
      core.current.exec(cmd);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [core, focused]);

  useEffect(() => {
    const onSelection = () => {
      const c = core.current;
      if (!c || c.view.isDestroyed) return;
      const anchor = window.getSelection()?.anchorNode ?? null;
      let inTable: boolean;
      if (!anchor || !c.view.dom.contains(anchor)) {
        const own = c.view.state.selection;
        if (own instanceof CellSelection || tableDepth(own.$from) > 0) return;
        inTable = false;
      } else {
        const el = anchor instanceof Element ? anchor : anchor.parentElement;
        inTable = !!el?.closest('table');
      }
      setActive((a) => (a.inTable === inTable ? a : { ...a, inTable }));
    };
    document.addEventListener('selectionchange', onSelection);
    return () => document.removeEventListener('selectionchange', onSelection);
  }, [core, setActive]);
}
