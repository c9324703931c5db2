// The editor's context menu: undo and redo, the clipboard through the host,
// bold, italic and underline, the find bar, a comment, the Insert tab, and the
// style of the text box it opened on.
import { useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { useI18n } from '../../../i18n';
import { NO_DRAG } from './parts';

export const MENU_W = 180;
export const MENU_H = 270;
const EDGE = 8;

/** At the pointer, moved left or up so that the menu's box stays 8 px inside the window. */
export function placeContextMenu(
  x: number,
  y: number,
  view: { width: number; height: number },
  box: { width: number; height: number } = { width: MENU_W, height: MENU_H },
): { left: number; top: number } {
  // A synthetic event may carry no coordinates: the menu then opens at the corner.
  if (!Number.isFinite(x)) x = EDGE;
  if (!Number.isFinite(y)) y = EDGE;
  return {
    left: Math.max(EDGE, Math.min(x, view.width - box.width - EDGE)),
    top: Math.max(EDGE, Math.min(y, view.height - box.height - EDGE)),
  };
}

export interface ContextMenuProps {
  x: number;
  y: number;
  /** Whether cut and copy have something to act on. */
  hasSelection: boolean;
  exec: (name: string) => void;
  onClose: () => void;
  /** Shown when given: the menu opened on a text box. */
  onEditStyle?: () => void;
  onFind?: () => void;
  onComment?: () => void;
  onInsertTable: () => void;
}

const keepFocus = (e: MouseEvent) => e.preventDefault();

interface Item {
  name: string;
  label: string;
  disabled?: boolean;
  run?: () => void;
}

export function ContextMenu({ x, y, hasSelection, exec, onClose, onEditStyle, onFind, onComment, onInsertTable }: ContextMenuProps) {
  const { t } = useI18n();
  const ref = useRef<HTMLDivElement | null>(null);
  // The drawn menu can be taller than the nominal box (the text-box entry, larger fonts): keep all of it inside.
  const [drawn, setDrawn] = useState({ width: MENU_W, height: MENU_H });
  useLayoutEffect(() => {
    const r = ref.current?.getBoundingClientRect();
    if (r && (r.height > drawn.height || r.width > drawn.width)) setDrawn({ width: Math.max(MENU_W, r.width), height: Math.max(MENU_H, r.height) });
  }, [drawn]);
  const place = placeContextMenu(x, y, { width: window.innerWidth, height: window.innerHeight }, drawn);
  const groups: Item[][] = [
    [{ name: 'undo', label: t('doc.undo') }, { name: 'redo', label: t('doc.redo') }],
    [
      { name: 'cut', label: t('doc.cut'), disabled: !hasSelection },
      { name: 'copy', label: t('doc.copy'), disabled: !hasSelection },
      { name: 'paste', label: t('doc.paste') },
    ],
    [{ name: 'bold', label: t('doc.bold') }, { name: 'italic', label: t('doc.italic') }, { name: 'underline', label: t('doc.underline') }],
    [
      { name: 'find', label: t('doc.findReplace'), disabled: !onFind, run: onFind },
      { name: 'comment', label: t('doc.addComment'), disabled: !onComment, run: onComment },
      { name: 'insertTable', label: t('doc.insertTable'), run: onInsertTable },
    ],
  ];
  if (onEditStyle) groups.push([{ name: 'editStyle', label: t('doc.editStyle'), run: onEditStyle }]);
  return (
    <>
      <div
        className="fixed inset-0 z-[9990]"
        data-testid="doc-context-layer"
        style={NO_DRAG}
        onMouseDown={keepFocus}
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        className="qm-doc-context-menu text-[12px]"
        style={{ position: 'fixed', zIndex: 9991, left: place.left, top: place.top, width: MENU_W, ...NO_DRAG }}
        ref={ref}
        role="menu"
        data-testid="doc-context-menu"
        onMouseDown={keepFocus}
      >
        {groups.map((group, gi) => (
          <div key={gi} className={gi ? 'mt-0.5 border-t border-[var(--color-border)] pt-0.5' : ''}>
            {group.map((item) => (
              <button
                key={item.name}
                type="button"
                role="menuitem"
                disabled={item.disabled}
                className="block w-full px-3 py-[3px] text-left leading-[16px] hover:bg-[var(--color-primary-light)] disabled:opacity-40"
                style={NO_DRAG}
                data-testid={`ctx-${item.name}`}
                onClick={() => {
                  onClose();
                  if (item.run) item.run();
                  else exec(item.name);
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
