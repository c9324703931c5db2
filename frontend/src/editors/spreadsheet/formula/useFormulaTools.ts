// The formula tools bound to a mounted editor: carets read from the two text
// controls, reference picking on the grid's pointer hook, and Alt+=.
import { useEffect, useState, type RefObject } from 'react';
import type { WorkbookStore } from '../model/store';
import { FormulaTools } from './tools';

export function useFormulaTools(store: WorkbookStore, root: RefObject<HTMLElement | null>, bar: RefObject<HTMLInputElement>) {
  const [tools] = useState(() => new FormulaTools(store));
  useEffect(() => {
    const cellBox = () => root.current?.querySelector<HTMLInputElement | HTMLTextAreaElement>('[data-testid=cell-editor]') ?? null;
    tools.carets = {
      cell: () => cellBox()?.selectionStart ?? null,
      bar: () => bar.current?.selectionStart ?? null,
      // After the text is drawn, the caret goes right after the inserted reference.
      place: (target, at) => {
        requestAnimationFrame(() => {
          const el = target === 'bar' ? bar.current : cellBox();
          if (el && document.activeElement === el) el.setSelectionRange(at, at);
        });
      },
    };
    return tools.attach();
  }, [tools, root, bar]);
  return tools;
}

/** Alt+= on the grid: AutoSum. */
export const isAutoSumKey = (e: { key: string; altKey: boolean; ctrlKey: boolean; metaKey: boolean }) =>
  e.altKey && !e.ctrlKey && !e.metaKey && e.key === '=';
