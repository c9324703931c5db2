// The ribbon's building blocks: a button with its icon above its label, and
// a group with its label below.
import type { MouseEvent, ReactNode } from 'react';

export interface RibbonButtonProps {
  icon: ReactNode;
  label: string;
  action?: (e: MouseEvent<HTMLButtonElement>) => void;
  active?: boolean;
  disabled?: boolean;
  title?: string;
  testId?: string;
}

export function RibbonButton({ icon, label, action, active, disabled, title, testId }: RibbonButtonProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      data-active={active ? 'true' : undefined}
      title={title || label}
      disabled={disabled}
      onClick={action}
      className="flex shrink-0 flex-col items-center justify-center gap-0.5 rounded px-1.5 py-1 hover:bg-[var(--color-bg-alt)] disabled:pointer-events-none"
      style={{
        minWidth: 44,
        opacity: disabled ? 0.4 : 1,
        background: active ? 'var(--color-primary-light)' : undefined,
        color: active ? 'var(--color-primary)' : 'var(--color-text)',
      }}
    >
      <span style={{ fontSize: 15, lineHeight: '18px' }}>{icon}</span>
      <span style={{ fontSize: 10, whiteSpace: 'nowrap' }}>{label}</span>
    </button>
  );
}

export function RibbonGroup({ label, children }: { label: string; children?: ReactNode }) {
  return (
    <div className="ribbon-group flex shrink-0 flex-col items-center justify-between px-1.5" style={{ borderRight: '1px solid var(--color-border)' }}>
      <div className="flex items-center gap-0.5">{children}</div>
      <div style={{ fontSize: 10, color: 'var(--color-text-muted)' }}>{label}</div>
    </div>
  );
}
