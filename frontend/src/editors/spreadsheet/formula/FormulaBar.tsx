// The formula bar: the name box, "fx" and the text box that shows and
// writes the active cell (or carries an open edit). It draws again only
// when what it shows changed.
import { memo, type KeyboardEvent, type RefObject } from 'react';
import { cellFontStyle } from '../grid/cellLook';
import type { WorkbookStore } from '../model/store';
import { useStoreSlice } from '../useStoreSlice';
import { barName, type FormulaTools } from './tools';

export interface FormulaBarProps {
  store: WorkbookStore;
  tools: FormulaTools;
  placeholder: string;
  inputRef: RefObject<HTMLInputElement>;
  /** Gives focus back to the grid. */
  onLeave: () => void;
}

function FormulaBarView({ store, tools, placeholder, inputRef, onLeave }: FormulaBarProps) {
  const [name, text, color, fontWeight] = useStoreSlice(store.subscribe, () => {
    const font = cellFontStyle(store.cell(store.active.r, store.active.c));
    return [barName(store), tools.barText(), font.color, font.fontWeight] as const;
  });
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      tools.barEnter();
      onLeave();
    } else if (e.key === 'Escape' && store.edit) {
      e.preventDefault();
      tools.barEscape();
      onLeave();
    }
  };
  return (
    <div
      data-testid="formula-bar"
      className="flex h-8 shrink-0 items-center gap-2 border-b border-[var(--color-border)] bg-[var(--color-surface)] px-2 text-[13px] text-[var(--color-text)]"
    >
      <div data-testid="name-box" className="w-28 shrink-0 truncate rounded border border-[var(--color-border)] px-2 font-mono text-[12px] leading-6">
        {name}
      </div>
      <span className="shrink-0 italic text-[var(--color-text-secondary)]">fx</span>
      <input
        ref={inputRef}
        data-testid="formula-input"
        type="text"
        spellCheck={false}
        className="h-6 min-w-0 flex-1 rounded border border-[var(--color-border)] bg-white px-2 outline-none focus:border-[var(--color-primary)]"
        style={{ color, fontWeight }}
        placeholder={placeholder}
        value={text}
        onFocus={() => tools.barFocus(true)}
        onBlur={() => tools.barFocus(false)}
        onChange={(e) => tools.barInput(e.target.value)}
        onKeyDown={onKeyDown}
      />
    </div>
  );
}

export const FormulaBar = memo(FormulaBarView);
