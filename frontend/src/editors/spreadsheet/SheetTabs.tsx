// The sheet tab bar: one tab per sheet, then the new-sheet and delete
// buttons. The tabs scroll sideways within the bar (by the wheel, and to
// bring the active tab into view) with no scroll bar of their own, so with
// many sheets the bar keeps its height and the two buttons stay in reach. A
// sheet its file hides shows a dimmed, slanted tab.
import { useLayoutEffect, useRef } from 'react';
import { useSidewaysWheel } from '../../hooks/useSidewaysWheel';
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
  const list = useRef<HTMLDivElement>(null);

  useSidewaysWheel(list);

  // The active tab is scrolled into view.
  useLayoutEffect(() => {
    const el = list.current;
    const tab = el?.querySelector<HTMLElement>('[data-active=true]');
    if (!el || !tab) return;
    const t = tab.getBoundingClientRect();
    const l = el.getBoundingClientRect();
    if (t.left < l.left) el.scrollLeft -= Math.ceil(l.left - t.left);
    else if (t.right > l.right) el.scrollLeft += Math.ceil(t.right - l.right);
  }, [activeId, sheets.length]);

  return (
    <div
      className="flex h-8 shrink-0 items-stretch gap-1 border-t border-[var(--color-border)] bg-[var(--color-surface)] px-2 text-[13px] text-[var(--color-text)]"
      data-testid="sheet-tabs"
    >
      <div
        ref={list}
        data-testid="sheet-tab-list"
        className="flex min-w-0 items-stretch gap-1 overflow-x-auto overflow-y-hidden [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
      >
        {sheets.map((s) => {
          const on = s.id === activeId;
          const hidden = s.state !== '';
          return (
            <button
              key={s.id}
              type="button"
              data-testid="sheet-tab"
              data-active={on}
              data-state={hidden ? s.state : undefined}
              title={texts.renameHint}
              className="shrink-0 whitespace-nowrap px-3"
              style={{
                fontWeight: on ? 700 : 400,
                fontStyle: hidden ? 'italic' : undefined,
                color: on ? 'var(--color-primary)' : undefined,
                opacity: hidden ? (on ? 0.7 : 0.35) : on ? 1 : 0.6,
                borderBottom: on ? '2px solid var(--color-primary)' : '2px solid transparent',
              }}
              onClick={() => onSwitch(s.id)}
              onDoubleClick={() => onRename(s.id)}
            >
              {s.name}
            </button>
          );
        })}
      </div>
      <button type="button" data-testid="sheet-add" title={texts.newSheet} className="btn-sm shrink-0 px-2" onClick={onAdd}>
        +
      </button>
      <button type="button" data-testid="sheet-delete" title={texts.deleteSheet} className="btn-sm shrink-0 px-2" onClick={onDelete}>
        🗑
      </button>
    </div>
  );
}
