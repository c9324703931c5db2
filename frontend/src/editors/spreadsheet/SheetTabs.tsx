// The sheet tab bar: one tab per sheet, then the new-sheet and delete buttons.
import type { SheetState } from './model/store';

export interface SheetTabsProps {
  sheets: readonly SheetState[];
  activeId: number;
  texts: { newSheet: string; deleteSheet: string; renameHint: string };
  onSwitch: (id: number) => void;
  onRename: (id: number) => void;
  onAdd: () => void;
  onDelete: () => void;
}

export function SheetTabs({ sheets, activeId, texts, onSwitch, onRename, onAdd, onDelete }: SheetTabsProps) {
  return (
    <div
      className="flex h-8 shrink-0 items-stretch gap-1 overflow-x-auto border-t border-[var(--color-border)] bg-[var(--color-surface)] px-2 text-[13px] text-[var(--color-text)]"
      data-testid="sheet-tabs"
    >
      {sheets.map((s) => {
        const on = s.id === activeId;
        return (
          <button
            key={s.id}
            type="button"
            data-testid="sheet-tab"
            data-active={on}
            title={texts.renameHint}
            className="shrink-0 whitespace-nowrap px-3"
            style={{
              fontWeight: on ? 700 : 400,
              color: on ? 'var(--color-primary)' : undefined,
              opacity: on ? 1 : 0.6,
              borderBottom: on ? '2px solid var(--color-primary)' : '2px solid transparent',
            }}
            onClick={() => onSwitch(s.id)}
            onDoubleClick={() => onRename(s.id)}
          >
            {s.name}
          </button>
        );
      })}
      <button type="button" data-testid="sheet-add" title={texts.newSheet} className="btn-sm shrink-0 px-2" onClick={onAdd}>
        +
      </button>
      <button type="button" data-testid="sheet-delete" title={texts.deleteSheet} className="btn-sm shrink-0 px-2" onClick={onDelete}>
        🗑
      </button>
    </div>
  );
}
