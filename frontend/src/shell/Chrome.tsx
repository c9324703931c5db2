// The shell's frame: title bar with the Files menu and the tab strip, the
// status bar and the toast.
import { useState } from 'react';
import { useI18n } from '../i18n';
import { APP_VERSION, PRODUCT_NAME } from '../lib/product';
import type { RecentFile } from '../services/recentFiles';
import { shortTitle, type OpenWindow } from './windows';
import { ThemeButton } from '../components/ThemeButton';
import { useTheme } from '../lib/theme';

type NewKind = 'document' | 'spreadsheet' | 'slide' | 'markdown';
const SAVABLE = new Set(['document', 'spreadsheet', 'slide', 'markdown', 'html']);
const EXT_OF: Record<string, string> = { document: 'docx', spreadsheet: 'xlsx', slide: 'pptx', markdown: 'md', html: 'html' };

export interface TitleBarProps {
  windows: OpenWindow[];
  activeId: number | null;
  dirtyIds: Set<number>;
  busy: boolean;
  recent: RecentFile[];
  mode: 'local' | 'remote';
  onActivate: (id: number | null) => void;
  onCloseTab: (id: number) => void;
  onCloseApp: () => void;
  onNewFile: (kind: NewKind) => void;
  onOpen: () => void;
  onSave: (format: string, forceDialog: boolean) => void;
  onOpenRecent: (path: string) => void;
}

const noDrag = { ['--window-drag' as string]: 'no-drag' };

export function TitleBar(p: TitleBarProps) {
  const { t } = useI18n();
  const [menu, setMenu] = useState(false);
  const { theme, cycleTheme } = useTheme();
  const active = p.windows.find((w) => w.id === p.activeId);
  const savable = !!active && SAVABLE.has(active.type);
  const item = (label: string, action: () => void, testid: string) => (
    <button
      type="button"
      className="ribbon-menu-item block w-full px-3 py-1.5 text-left text-[13px] text-[var(--color-text)] hover:bg-[var(--color-bg-alt)] disabled:opacity-50"
      disabled={p.busy}
      data-testid={testid}
      onClick={() => {
        setMenu(false);
        action();
      }}
    >
      {label}
    </button>
  );
  return (
    <header
      className="relative flex h-10 shrink-0 items-center gap-2 px-2 text-white"
      style={{ background: 'linear-gradient(135deg, #4f46e5, #6366f1, #818cf8)', zIndex: 60, ['--window-drag' as string]: 'drag' }}
      data-testid="title-bar"
    >
      <span className="font-semibold">{PRODUCT_NAME}</span>
      <div className="relative" style={noDrag}>
        <button type="button" className="rounded px-2 py-1 hover:bg-white/15 disabled:opacity-60" disabled={p.busy} onClick={() => setMenu((m) => !m)} data-testid="files-button">
          📁 {t('app.files')} ▾
        </button>
        {menu && (
          <>
            <div className="fixed inset-0" onClick={() => setMenu(false)} />
            <div className="files-dropdown ribbon-popup_compact absolute left-0 top-full z-10 min-w-[180px] rounded bg-[var(--color-surface)] py-1 shadow-lg" data-testid="files-menu">
              {item('📝 ' + t('app.newDocument'), () => p.onNewFile('document'), 'new-document')}
              {item('📊 ' + t('app.newSpreadsheet'), () => p.onNewFile('spreadsheet'), 'new-spreadsheet')}
              {item('📽 ' + t('app.newSlide'), () => p.onNewFile('slide'), 'new-slide')}
              {item('🗒 ' + t('app.newMarkdown'), () => p.onNewFile('markdown'), 'new-markdown')}
              {item('📂 ' + t('app.openFile'), p.onOpen, 'menu-open')}
              {savable && item('💾 ' + t('app.save'), () => p.onSave('', false), 'menu-save')}
              {savable && item('📄 ' + t('app.saveAsExt', { ext: EXT_OF[active!.type] }), () => p.onSave('docx', true), 'menu-save-as')}
              {savable && item('📕 ' + t('app.exportPdf'), () => p.onSave('pdf', true), 'menu-export-pdf')}
              {p.recent.length > 0 && (
                <div className="px-3 py-1 text-[12px] text-[var(--color-text-muted)]">🕐 {t('app.recentFiles')}</div>
              )}
              {p.recent.slice(0, 5).map((r, i) => item(`${i + 1}. ${r.name}`, () => p.onOpenRecent(r.path), `recent-${i}`))}
            </div>
          </>
        )}
      </div>
      <nav className="header-tabs-scroll flex min-w-0 flex-1 items-center gap-1 overflow-x-auto" style={noDrag} data-testid="tab-strip">
        {p.windows.map((w) => (
          <div
            key={w.id}
            className={`flex max-w-[200px] shrink items-center gap-1 rounded px-2 py-1 text-[13px] ${w.id === p.activeId ? 'bg-white/20' : 'hover:bg-white/10'}`}
            title={w.title}
            data-testid="tab"
            data-window-id={w.id}
            data-active={w.id === p.activeId ? 'true' : 'false'}
            onClick={() => p.onActivate(w.id)}
          >
            <span className="truncate" data-testid="tab-label">
              {t(`tab.${w.type}`)}：{shortTitle(w.title)}
            </span>
            {p.dirtyIds.has(w.id) && (
              <span title={t('confirm.unsavedTitle')} data-testid="tab-dirty">
                •
              </span>
            )}
            <button
              type="button"
              className="rounded px-1 hover:bg-white/20"
              title={t('app.closeTab')}
              data-testid="tab-close"
              onClick={(e) => {
                e.stopPropagation();
                p.onCloseTab(w.id);
              }}
            >
              ✕
            </button>
          </div>
        ))}
        <button
          type="button"
          className={`rounded px-2 py-1 text-[13px] ${p.activeId === null ? 'bg-white/20' : 'hover:bg-white/10'}`}
          onClick={() => p.onActivate(null)}
          data-testid="about-button"
        >
          ℹ️ {t('tab.about')}
        </button>
      </nav>
      <span style={noDrag}>
        <ThemeButton theme={theme} onCycle={cycleTheme} />
      </span>
      <span className="text-[12px]" data-testid="mode-badge" style={noDrag}>
        {p.mode === 'local' ? t('app.local') : t('app.remote')}
      </span>
      <button type="button" className="rounded px-2 py-1 hover:bg-red-500" style={noDrag} title={t('app.close')} onClick={p.onCloseApp} data-testid="window-close">
        ✕
      </button>
    </header>
  );
}

export function StatusBar({ busy, path }: { busy: boolean; path: string }) {
  const { t } = useI18n();
  return (
    <footer className="flex h-6 shrink-0 items-center gap-2 px-3 text-[12px]" style={{ background: 'var(--color-text)', color: 'var(--color-surface)' }} data-testid="status-bar">
      {busy && <span className="animate-spin" data-testid="busy">⟳</span>}
      <span className="truncate">📄 {path || t('app.ready')}</span>
      <span className="ml-auto">{APP_VERSION}</span>
    </footer>
  );
}

export function Toast({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="toast fixed bottom-10 left-1/2 z-[100] flex -translate-x-1/2 items-center gap-2 rounded-full bg-[var(--color-text)] px-4 py-2 text-[13px] text-[var(--color-surface)] shadow-lg" role="status" data-testid="toast">
      <span className="inline-block h-2 w-2 rounded-full bg-green-500" />
      {text}
    </div>
  );
}
