// The element context menu: editing, the element clipboard, grouping, the
// stacking order and deletion. Each item closes the menu; pressing inside it
// does not reach the canvas.
import { Fragment, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import type { StackTarget } from './elements';
import { MenuItem } from './ribbon';

type T = (key: string) => string;

export interface ContextMenuProps {
  /** The pointer, in the editor root's coordinates. */
  x: number;
  y: number;
  t: T;
  canPaste: boolean;
  canGroup: boolean;
  canUngroup: boolean;
  onEdit: () => void;
  onCut: () => void;
  onCopy: () => void;
  onPaste: () => void;
  onGroup: () => void;
  onUngroup: () => void;
  onStack: (target: StackTarget) => void;
  onDelete: () => void;
  onClose: () => void;
}

type Row = { key: string; icon: string; run: () => void; disabled?: boolean; danger?: boolean; testId: string };

const separator: CSSProperties = { height: 1, margin: '4px 0', background: 'var(--color-border)' };
const heading: CSSProperties = {
  fontSize: 11, textTransform: 'uppercase', letterSpacing: '0.08em', color: 'var(--color-text-muted)', padding: '4px 10px 2px',
};

export function ContextMenu(p: ContextMenuProps) {
  // Kept inside the editor: a press near its right or bottom edge opens the menu to the left or above.
  const ref = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState({ left: p.x, top: p.y });
  useLayoutEffect(() => {
    const menu = ref.current;
    const host = menu?.offsetParent as HTMLElement | null;
    if (!menu || !host) return setAt({ left: p.x, top: p.y });
    const left = p.x + menu.offsetWidth > host.clientWidth ? Math.max(0, p.x - menu.offsetWidth) : p.x;
    const top = p.y + menu.offsetHeight > host.clientHeight ? Math.max(0, p.y - menu.offsetHeight) : p.y;
    setAt({ left, top });
  }, [p.x, p.y]);
  const rows: Row[] = [
    { key: 'slide.editText', icon: '✎', run: p.onEdit, testId: 'menu-edit' },
    { key: 'slide.cut', icon: '✂', run: p.onCut, testId: 'menu-cut' },
    { key: 'slide.copy', icon: '⧉', run: p.onCopy, testId: 'menu-copy' },
    { key: 'slide.paste', icon: '📋', run: p.onPaste, disabled: !p.canPaste, testId: 'menu-paste' },
    { key: 'slide.group', icon: '⊞', run: p.onGroup, disabled: !p.canGroup, testId: 'menu-group' },
    { key: 'slide.ungroup', icon: '⊟', run: p.onUngroup, disabled: !p.canUngroup, testId: 'menu-ungroup' },
    { key: 'slide.bringToFront', icon: '⤒', run: () => p.onStack('front'), testId: 'menu-front' },
    { key: 'slide.bringForward', icon: '↑', run: () => p.onStack('forward'), testId: 'menu-forward' },
    { key: 'slide.sendBackward', icon: '↓', run: () => p.onStack('backward'), testId: 'menu-backward' },
    { key: 'slide.sendToBack', icon: '⤓', run: () => p.onStack('back'), testId: 'menu-back' },
    { key: 'slide.delete', icon: '🗑', run: p.onDelete, danger: true, testId: 'menu-delete' },
  ];
  return (
    <div
      ref={ref}
      data-testid="slide-context-menu"
      role="menu"
      style={{
        position: 'absolute', left: at.left, top: at.top, zIndex: 60, minWidth: 180, padding: '4px 0', borderRadius: 8,
        background: 'var(--color-surface)', border: '1px solid var(--color-border)', boxShadow: 'var(--shadow-lg)',
      }}
      onPointerDown={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {rows.map((r, i) => (
        <Fragment key={r.key}>
          {/* Separators after items 1, 4 and 6 and before the last; items 7 to 10 under their heading. */}
          {(i === 1 || i === 4 || i === 10) && <div data-testid="menu-separator" style={separator} />}
          {i === 6 && (
            <>
              <div data-testid="menu-separator" style={separator} />
              <div data-testid="menu-heading" style={heading}>{p.t('slide.layer')}</div>
            </>
          )}
          <MenuItem
            testId={r.testId}
            icon={r.icon}
            label={p.t(r.key)}
            disabled={r.disabled}
            danger={r.danger}
            onClick={() => {
              p.onClose();
              r.run();
            }}
          />
        </Fragment>
      ))}
    </div>
  );
}
