// Stand-in for the editor's context menu: undo and redo, the clipboard
// through the host, and bold, italic and underline. The full menu takes this
// slot.
import type { MouseEvent } from 'react';
import { useI18n } from '../../../i18n';

export const MENU_W = 180;
export const MENU_H = 270;
const EDGE = 8;

/** At the pointer, moved left or up so that the menu's box stays 8 px inside the window. */
export function placeContextMenu(x: number, y: number, view: { width: number; height: number }): { left: number; top: number } {
  return {
    left: Math.max(EDGE, Math.min(x, view.width - MENU_W - EDGE)),
    top: Math.max(EDGE, Math.min(y, view.height - MENU_H - EDGE)),
  };
}

export interface ContextMenuProps {
  x: number;
  y: number;
  /** Whether cut and copy have something to act on. */
  hasSelection: boolean;
  exec: (name: string) => void;
  onClose: () => void;
}

const keepFocus = (e: MouseEvent) => e.preventDefault();

export function ContextMenu({ x, y, hasSelection, exec, onClose }: ContextMenuProps) {
  const { t } = useI18n();
  const place = placeContextMenu(x, y, { width: window.innerWidth, height: window.innerHeight });
  const groups: { name: string; label: string; disabled?: boolean }[][] = [
    [{ name: 'undo', label: t('doc.undo') }, { name: 'redo', label: t('doc.redo') }],
    [
      { name: 'cut', label: t('doc.cut'), disabled: !hasSelection },
      { name: 'copy', label: t('doc.copy'), disabled: !hasSelection },
      { name: 'paste', label: t('doc.paste') },
    ],
    [{ name: 'bold', label: t('doc.bold') }, { name: 'italic', label: t('doc.italic') }, { name: 'underline', label: t('doc.underline') }],
  ];
  return (
    <>
      <div className="fixed inset-0 z-[9990]" onMouseDown={keepFocus} onClick={onClose} onContextMenu={(e) => { e.preventDefault(); onClose(); }} />
      <div
        className="ribbon-popup fixed z-[9991] py-1 text-[13px]"
        style={{ left: place.left, top: place.top, width: MENU_W }}
        role="menu"
        data-testid="doc-context-menu"
        onMouseDown={keepFocus}
      >
        {groups.map((group, gi) => (
          <div key={gi} className={gi ? 'border-t border-[var(--color-border)] pt-1 mt-1' : ''}>
            {group.map((item) => (
              <button
                key={item.name}
                type="button"
                role="menuitem"
                disabled={item.disabled}
                className="block w-full px-3 py-1 text-left hover:bg-[var(--color-primary-light)] disabled:opacity-40"
                data-testid={`ctx-${item.name}`}
                onClick={() => {
                  exec(item.name);
                  onClose();
                }}
              >
                {item.label}
              </button>
            ))}
          </div>
        ))}
      </div>
    </>
  );
}
