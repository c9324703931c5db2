// The ribbon's frame: the tab bar with the slide position and the collapse
// toggle, and the small building blocks of its command groups.
import type { ReactNode } from 'react';
import type { RibbonTab } from './model';

export interface RibbonButtonProps {
  icon: ReactNode;
  label: string;
  onClick?: () => void;
  active?: boolean;
  disabled?: boolean;
  title?: string;
  testId?: string;
}

export function RibbonButton({ icon, label, onClick, active, disabled, title, testId }: RibbonButtonProps) {
  return (
    <button
      type="button"
      className={`sl-ribbon-btn${active ? ' active' : ''}`}
      data-testid={testId}
      onClick={onClick}
      disabled={disabled}
      title={title || label}
    >
      <span className="sl-ribbon-icon">{icon}</span>
      <span className="sl-ribbon-label">{label}</span>
    </button>
  );
}

export function RibbonGroup({ label, children }: { label: string; children?: ReactNode }) {
  return (
    <div className="flex flex-col items-center justify-between px-2" style={{ borderRight: '1px solid var(--color-border)' }}>
      <div className="flex items-center gap-1">{children}</div>
      <div style={{ fontSize: 10, color: 'var(--color-text-muted)' }}>{label}</div>
    </div>
  );
}

export interface MenuItemProps {
  label: string;
  icon?: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  danger?: boolean;
  testId?: string;
}

export function MenuItem({ label, icon, onClick, disabled, danger, testId }: MenuItemProps) {
  return (
    <button
      type="button"
      className={`sl-menu-item${danger ? ' danger' : ''}`}
      data-testid={testId}
      onClick={onClick}
      disabled={disabled}
    >
      <span className="sl-menu-icon">{icon}</span>
      <span>{label}</span>
    </button>
  );
}

export const RIBBON_TABS: readonly { id: RibbonTab; labelKey: string | null; label?: string }[] = [
  { id: 'home', labelKey: 'slide.ribbon.home' },
  { id: 'insert', labelKey: 'slide.ribbon.insert' },
  { id: 'design', labelKey: 'slide.ribbon.design' },
  { id: 'modern', labelKey: null, label: 'Modern' },
  { id: 'animations', labelKey: 'slide.ribbon.animation' },
  { id: 'transition', labelKey: 'slide.ribbon.transition' },
  { id: 'view', labelKey: 'slide.ribbon.view' },
];

export interface RibbonTabBarProps {
  tab: RibbonTab;
  onTab: (tab: RibbonTab) => void;
  position: number;
  count: number;
  collapsed: boolean;
  onToggleCollapsed: () => void;
  t: (key: string) => string;
}

export function RibbonTabBar({ tab, onTab, position, count, collapsed, onToggleCollapsed, t }: RibbonTabBarProps) {
  return (
    <div
      className="flex items-center"
      style={{ position: 'relative', zIndex: 30, background: 'var(--color-surface)', borderBottom: '1px solid var(--color-border)' }}
    >
      <div className="ribbon-tab-scroll flex-1 min-w-0" style={{ overflowX: 'auto' }} data-testid="slide-ribbon-tabs">
        {RIBBON_TABS.map((d) => {
          const on = d.id === tab;
          return (
            <button
              key={d.id}
              type="button"
              data-testid={`slide-tab-${d.id}`}
              className={`ribbon-tab-btn${on ? ' active' : ''}`}
              style={on ? { background: 'var(--color-primary-50)' } : undefined}
              onClick={() => onTab(d.id)}
            >
              {d.labelKey ? t(d.labelKey) : d.label}
            </button>
          );
        })}
      </div>
      <span data-testid="slide-position" className="px-2" style={{ fontSize: 12, color: 'var(--color-text-secondary)', whiteSpace: 'nowrap' }}>
        {position} / {count}
      </span>
      <button
        type="button"
        className="toolbar-btn"
        data-testid="ribbon-collapse"
        title={collapsed ? t('ribbon.expand') : t('ribbon.collapse')}
        onClick={onToggleCollapsed}
      >
        {collapsed ? '⌄' : '⌃'}
      </button>
    </div>
  );
}
