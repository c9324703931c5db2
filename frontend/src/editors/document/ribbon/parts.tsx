// The ribbon's building blocks: groups, buttons and the colour grid. A press on
// any of them keeps the focus (and the selection) in the editor.
import type { CSSProperties, MouseEvent, ReactNode } from 'react';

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
