// The grid's context menu, at the pointer and above everything. A press
// elsewhere or any scroll closes it.
import { useEffect, useRef } from 'react';

export interface MenuItem {
  key: string;
  glyph: string;
  label: string;
  disabled?: boolean;
  action: () => void;
}

export type MenuEntry = MenuItem | 'separator';

export function ContextMenu({ x, y, entries, onClose }: { x: number; y: number; entries: MenuEntry[]; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      onClose();
    };
    const onScroll = () => onClose();
    window.addEventListener('pointerdown', onDown, true);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      window.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [onClose]);
  // Kept inside the window.
  const left = Math.max(0, Math.min(x, window.innerWidth - 220));
  const top = Math.max(0, Math.min(y, window.innerHeight - entries.length * 28 - 12));
  return (
    <div
      ref={ref}
      data-testid="sheet-menu"
      role="menu"
      className="animate-fade-in fixed min-w-[200px] rounded-md border border-[var(--color-border)] bg-[var(--color-surface)] py-1 text-[13px] text-[var(--color-text)] shadow-lg"
      style={{ left, top, zIndex: 1000 }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {entries.map((e, i) =>
        e === 'separator' ? (
          <div key={`sep-${i}`} className="my-1 h-px bg-[var(--color-border)]" />
        ) : (
          <button
            key={e.key}
            type="button"
            role="menuitem"
            data-testid={`menu-${e.key}`}
            disabled={e.disabled}
            className="flex w-full items-center gap-2 px-3 py-1 text-left hover:bg-[var(--color-primary-light)] disabled:opacity-40"
            onClick={() => {
              onClose();
              e.action();
            }}
          >
            <span className="w-4 text-center">{e.glyph}</span>
            {e.label}
          </button>
        ),
      )}
    </div>
  );
}
