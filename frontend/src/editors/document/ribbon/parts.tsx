// The ribbon's building blocks: groups, buttons, the colour grid and the
// popups below buttons. A press on any of them keeps the focus (and the
// selection) in the editor.
import { useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent, type ReactNode } from 'react';

export const keepFocus = (e: MouseEvent) => e.preventDefault();
export const NO_DRAG = { ['--window-drag' as string]: 'no-drag' } as CSSProperties;

export function RibbonGroup({ label, children, testId }: { label: string; children?: ReactNode; testId?: string }) {
  return (
    <div className="qm-doc-group flex flex-col items-center justify-between px-2" data-testid={testId}>
      <div className="flex flex-wrap items-center gap-0.5" style={{ maxWidth: 520 }}>{children}</div>
      <div className="qm-doc-group-label">{label}</div>
    </div>
  );
}

/**
 * A panel or menu below its button: laid out against the window at the
 * bottom-left of its parent (the button's wrapper), followed on scrolling and
 * resizing. The ribbon body scrolls sideways, which clips whatever is laid out
 * inside it below its own bottom edge, so a popup placed there could not be
 * reached.
 */
export function RibbonPopup({ className = '', style, testId, onMouseDown, children }: { className?: string; style?: CSSProperties; testId?: string; onMouseDown?: (e: MouseEvent) => void; children?: ReactNode }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [at, setAt] = useState<{ top: number; left: number } | null>(null);
  useLayoutEffect(() => {
    const place = () => {
      const anchor = ref.current?.parentElement;
      if (!anchor) return;
      const r = anchor.getBoundingClientRect();
      setAt((was) => (was && was.top === r.bottom && was.left === r.left ? was : { top: r.bottom, left: r.left }));
    };
    place();
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', place);
    return () => {
      window.removeEventListener('scroll', place, true);
      window.removeEventListener('resize', place);
    };
  }, []);
  return (
    <div ref={ref} className={`ribbon-popup ${className}`} data-testid={testId} onMouseDown={onMouseDown}
      style={{ ...style, position: 'fixed', top: at?.top ?? 0, left: at?.left ?? 0, visibility: at ? undefined : 'hidden' }}>
      {children}
    </div>
  );
}

export interface RibbonButtonProps {
  icon: ReactNode;
  label?: string;
  title?: string;
  onClick?: (e: MouseEvent<HTMLButtonElement>) => void;
  onDoubleClick?: (e: MouseEvent<HTMLButtonElement>) => void;
  active?: boolean;
  disabled?: boolean;
  testId?: string;
  small?: boolean;
}

export function RibbonButton({ icon, label, title, onClick, onDoubleClick, active, disabled, testId, small }: RibbonButtonProps) {
  return (
    <button
      type="button"
      className={`qm-doc-btn${small ? ' small' : ''}${active ? ' active' : ''}`}
      title={title || label}
      disabled={disabled}
      data-testid={testId}
      data-active={active ? 'true' : undefined}
      onMouseDown={keepFocus}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
      style={NO_DRAG}
    >
      <span className="qm-doc-btn-icon">{icon}</span>
      {label && !small && <span className="qm-doc-btn-label">{label}</span>}
    </button>
  );
}

export interface ColorGridProps {
  colors: readonly string[];
  onPick: (color: string) => void;
  /** The clear button's action; no clear button without it. */
  onClear?: () => void;
  clearLabel?: string;
  customLabel?: string;
  testId?: string;
}

export function ColorGrid({ colors, onPick, onClear, clearLabel = '自动', customLabel = '其他颜色', testId }: ColorGridProps) {
  return (
    <div data-testid={testId} onMouseDown={(e) => (e.target as HTMLElement).tagName !== 'INPUT' && e.preventDefault()}>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(9, 20px)', gap: 3 }}>
        {colors.map((c) => (
          <button
            key={c}
            type="button"
            title={c}
            data-color={c}
            className="qm-doc-swatch"
            style={{ width: 20, height: 20, background: c || '#ffffff', ...NO_DRAG }}
            onClick={() => onPick(c)}
          />
        ))}
      </div>
      {onClear && (
        <button type="button" className="qm-doc-menu-item mt-2" style={NO_DRAG} onClick={onClear} data-testid={testId && `${testId}-clear`}>
          {clearLabel}
        </button>
      )}
      <label className="mt-2 flex items-center gap-2 text-[12px]" style={NO_DRAG}>
        <input type="color" defaultValue="#ff0000" onChange={(e) => onPick(e.target.value)} style={NO_DRAG} />
        {customLabel}
      </label>
    </div>
  );
}
