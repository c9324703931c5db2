// The shell's frame: the title bar with the Files menu, the tab strip and the
// window buttons, the status bar, the toast and the notes of failed opens.
import { useRef, useState, type DragEvent } from 'react';
import { useI18n, type Lang } from '../i18n';
import { APP_VERSION, PRODUCT_NAME } from '../lib/product';
import type { RecentFile } from '../services/recentFiles';
import { shortTitle, type OpenWindow } from './windows';
import { ThemeButton } from '../components/ThemeButton';
import { useSidewaysWheel } from '../hooks/useSidewaysWheel';
import { Dropdown } from '../components/Dropdown';
import { useTheme } from '../lib/theme';
import { ZOOM_STEP, clampZoom, zoomFromField } from './chromeRules';
import type { OpenFailure } from './openFailure';

export type NewKind = 'document' | 'spreadsheet' | 'slide' | 'markdown';
const SAVABLE = new Set(['document', 'spreadsheet', 'slide', 'markdown', 'html']);
const EXT_OF: Record<string, string> = { document: 'docx', spreadsheet: 'xlsx', slide: 'pptx', markdown: 'md', html: 'html' };
const LANG_OPTIONS: { label: string; value: Lang }[] = [
  { label: '中文', value: 'zh' },
  { label: 'EN', value: 'en' },
  { label: '中英', value: 'mixed' },
];

const noDrag = { ['--window-drag' as string]: 'no-drag' };

export interface FilesMenuProps {
  busy: boolean;
  recent: RecentFile[];
  onNewFile: (kind: NewKind) => void;
  onOpen: () => void;
  onNewWindow: () => void;
  onSave: (format: string, forceDialog: boolean) => void;
  onOpenRecent: (path: string) => void;
}

/**
 * The Files items in their order. `close(always)` runs after an item's
 * action: the drop-down closes after every item, the narrow list only after
 * the new-file, open, save and export actions.
 */
function FilesMenuItems({ p, active, close, narrow }: {
  p: FilesMenuProps;
  active: OpenWindow | undefined;
  close: (always: boolean) => void;
  narrow: boolean;
}) {
  const { t } = useI18n();
  const savable = !!active && SAVABLE.has(active.type);
  const item = (icon: string, label: string, action: () => void, testid: string, closes: boolean, hint = '') => (
    <button
      key={testid}
      type="button"
      className={`ribbon-menu-item flex w-full items-center gap-2 px-3 text-left text-[13px] text-[var(--color-text)] hover:bg-[var(--color-bg-alt)] disabled:opacity-50 ${narrow ? 'py-2.5' : 'py-1.5'}`}
      disabled={p.busy}
      data-testid={testid}
      onClick={() => {
        action();
        close(closes);
      }}
    >
      <span>{icon}</span>
      <span className="flex-1 truncate">{label}</span>
      {hint && <span className="text-[11px] text-[var(--color-text-muted)]">{hint}</span>}
    </button>
  );
  return (
    <>
      {item('📝', t('app.newDocument'), () => p.onNewFile('document'), 'new-document', true)}
      {item('📊', t('app.newSpreadsheet'), () => p.onNewFile('spreadsheet'), 'new-spreadsheet', true)}
      {item('📽', t('app.newSlide'), () => p.onNewFile('slide'), 'new-slide', true)}
      {item('🗒', t('app.newMarkdown'), () => p.onNewFile('markdown'), 'new-markdown', true)}
      {item('📂', t('app.openFile'), p.onOpen, 'menu-open', true, 'Ctrl+O')}
      {item('🪟', t('app.newWindow'), p.onNewWindow, 'menu-new-window', false)}
      {savable && item('💾', t('app.save'), () => p.onSave('', false), 'menu-save', true, 'Ctrl+S')}
      {savable && item('📄', t('app.saveAsExt', { ext: EXT_OF[active!.type] }), () => p.onSave('docx', true), 'menu-save-as', true)}
      {savable && item('📕', t('app.exportPdf'), () => p.onSave('pdf', true), 'menu-export-pdf', true, 'Ctrl+P')}
      {p.recent.length > 0 && (
        <div className="flex items-center gap-2 px-3 py-1 text-[12px] text-[var(--color-text-muted)]" data-testid="recent-heading">
          <span>🕐</span>
          <span>{t('app.recentFiles')}</span>
        </div>
      )}
      {p.recent.slice(0, 5).map((r, i) => item('', `${i + 1}. ${r.name}`, () => p.onOpenRecent(r.path), `recent-${i}`, false))}
    </>
  );
}

export interface TitleBarProps extends FilesMenuProps {
  windows: OpenWindow[];
  activeId: number | null;
  dirtyIds: Set<number>;
  mode: 'local' | 'remote';
  narrow: boolean;
  filesOpen: boolean;
  setFilesOpen: (open: boolean) => void;
  narrowOpen: boolean;
  setNarrowOpen: (open: boolean) => void;
  spellCount: number;
  onActivate: (id: number | null) => void;
  onCloseTab: (id: number) => void;
  onReorder: (dragged: number, target: number) => void;
  onCloseApp: () => void;
  onApi: () => void;
  onToggleSpell: () => void;
  onMinimize: () => void;
  onMaximize: () => void;
}

const Divider = () => <span className="mx-1 h-5 w-px shrink-0 bg-white/30" />;

function TabStrip(p: TitleBarProps) {
  const { t } = useI18n();
  const strip = useRef<HTMLElement | null>(null);
  const dragged = useRef<number | null>(null);

  useSidewaysWheel(strip);

  const isTabDrag = (e: DragEvent) => dragged.current !== null && !e.dataTransfer.types.includes('Files');

  return (
    <nav
      ref={strip}
      className="header-tabs-scroll flex min-w-0 shrink items-center gap-1 self-stretch"
      style={{ ...noDrag, flex: '0 1 auto' }}
      data-testid="tab-strip"
    >
      {p.windows.map((w) => {
        const active = w.id === p.activeId;
        return (
          <div
            key={w.id}
            draggable
            className={`relative flex h-8 max-w-[200px] cursor-pointer items-center gap-1 rounded-t px-2 text-[13px] ${active ? 'bg-white/20' : 'hover:bg-white/10'}`}
            style={{ flex: '0 1 auto', minWidth: active ? 130 : 56 }}
            title={w.title}
            data-testid="tab"
            data-window-id={w.id}
            data-active={active ? 'true' : 'false'}
            onClick={() => p.onActivate(w.id)}
            onDragStart={(e) => {
              dragged.current = w.id;
              e.dataTransfer.effectAllowed = 'move';
              e.dataTransfer.setData('text/plain', String(w.id));
            }}
            onDragEnd={() => {
              dragged.current = null;
            }}
            onDragOver={(e) => {
              if (!isTabDrag(e)) return;
              e.preventDefault();
              e.stopPropagation();
              e.dataTransfer.dropEffect = 'move';
            }}
            onDrop={(e) => {
              if (!isTabDrag(e)) return;
              e.preventDefault();
              e.stopPropagation();
              const from = dragged.current!;
              dragged.current = null;
              if (from !== w.id) p.onReorder(from, w.id);
            }}
          >
            <span className="min-w-0 flex-1 truncate" data-testid="tab-label">
              {t(`tab.${w.type}`)}：{shortTitle(w.title)}
            </span>
            {p.dirtyIds.has(w.id) && (
              <span title={t('confirm.unsavedTitle')} data-testid="tab-dirty">
                •
              </span>
            )}
            <button
              type="button"
              className="shrink-0 rounded px-1 text-[11px] hover:bg-white/20"
              title={t('app.closeTab')}
              data-testid="tab-close"
              onClick={(e) => {
                e.stopPropagation();
                p.onCloseTab(w.id);
              }}
            >
              ✕
            </button>
            {active && <span className="absolute inset-x-1 bottom-0 h-0.5 rounded bg-white" />}
          </div>
        );
      })}
      <button
        type="button"
        className={`relative flex h-8 shrink-0 items-center gap-1 rounded-t px-2 text-[13px] ${p.activeId === null ? 'bg-white/20' : 'hover:bg-white/10'}`}
        onClick={() => p.onActivate(null)}
        title={t('tab.about')}
        data-testid="about-button"
      >
        ℹ️ <span className="hidden md:inline">{t('tab.about')}</span>
        {p.activeId === null && <span className="absolute inset-x-1 bottom-0 h-0.5 rounded bg-white" />}
      </button>
    </nav>
  );
}

export function TitleBar(p: TitleBarProps) {
  const { t, lang, setLang } = useI18n();
  const { theme, cycleTheme } = useTheme();
  const active = p.windows.find((w) => w.id === p.activeId);
  const barButton = 'rounded px-2 py-1 hover:bg-white/15 disabled:opacity-60';
  return (
    <>
      <header
        className="relative flex h-10 shrink-0 items-center gap-1 px-2 text-white"
        style={{ background: 'linear-gradient(135deg, #4f46e5, #6366f1, #818cf8)', zIndex: 60, ['--window-drag' as string]: 'drag' }}
        data-testid="title-bar"
      >
        <div className="flex shrink-0 items-center gap-2" style={noDrag}>
          <img src="/logo64.png" alt="" className="h-7 w-7 rounded-md" />
          <span className="hidden font-semibold sm:inline">{PRODUCT_NAME}</span>
        </div>
        <Divider />
        <div className="relative shrink-0" style={noDrag}>
          {p.narrow ? (
            <button
              type="button"
              className={barButton}
              title={t('app.menu')}
              aria-label={t('app.menu')}
              onClick={() => p.setNarrowOpen(!p.narrowOpen)}
              data-testid="menu-button"
            >
              ☰
            </button>
          ) : (
            <button type="button" className={barButton} disabled={p.busy} onClick={() => p.setFilesOpen(!p.filesOpen)} data-testid="files-button">
              📁 {t('app.files')} ▾
            </button>
          )}
          {!p.narrow && p.filesOpen && (
            <>
              <div className="fixed inset-0" onClick={() => p.setFilesOpen(false)} data-testid="files-backdrop" />
              <div className="files-dropdown ribbon-popup_compact left-0 top-full mt-1 min-w-[180px]" data-testid="files-menu">
                <FilesMenuItems p={p} active={active} narrow={false} close={() => p.setFilesOpen(false)} />
              </div>
            </>
          )}
        </div>
        <Divider />
        <TabStrip {...p} />
        <div className="ml-auto flex shrink-0 items-center gap-1 pl-1" style={noDrag}>
          <ThemeButton theme={theme} onCycle={cycleTheme} className={barButton} />
          <Dropdown<Lang>
            value={lang}
            options={LANG_OPTIONS}
            onChange={setLang}
            className="w-[64px] text-[12px] text-[var(--color-text)]"
            testId="lang-dropdown"
          />
          <span className="hidden items-center gap-1 rounded-full bg-white/15 px-2 py-0.5 text-[11px] lg:flex" data-testid="mode-badge">
            {/* Keyed by the mode: the pulse runs a few times when the mode is shown or changes, then rests. */}
            <span key={p.mode} className={`qm-mode-dot inline-block h-2 w-2 rounded-full ${p.mode === 'local' ? 'bg-green-400' : 'bg-blue-400'}`} data-testid="mode-dot" />
            {p.mode === 'local' ? t('app.local') : t('app.remote')}
          </span>
          <button type="button" className={`${barButton} text-[12px] font-semibold`} title={t('app.apiDoc')} onClick={p.onApi} data-testid="api-button">
            API
          </button>
          {p.spellCount > 0 && (
            <button
              type="button"
              className="rounded-full bg-red-500 px-2 py-0.5 text-[11px] font-semibold hover:bg-red-600"
              title={t('app.spellCheck')}
              onClick={p.onToggleSpell}
              data-testid="spell-badge"
            >
              {p.spellCount}
            </button>
          )}
        </div>
        <div className="flex shrink-0 items-center" style={noDrag}>
          <button type="button" className={barButton} title={t('app.minimize')} onClick={p.onMinimize} data-testid="window-minimize">
            —
          </button>
          <button type="button" className={barButton} title={t('app.maximize')} onClick={p.onMaximize} data-testid="window-maximize">
            ☐
          </button>
          <button type="button" className="rounded px-2 py-1 hover:bg-red-500" title={t('app.close')} onClick={p.onCloseApp} data-testid="window-close">
            ✕
          </button>
        </div>
      </header>
      {p.narrow && p.narrowOpen && (
        <div
          className="relative z-[55] w-full shrink-0 border-b border-[var(--color-border)] bg-[var(--color-surface)] py-1 shadow-lg"
          data-testid="narrow-menu"
        >
          <FilesMenuItems p={p} active={active} narrow close={(always) => always && p.setNarrowOpen(false)} />
        </div>
      )}
    </>
  );
}

export interface StatusBarProps {
  busy: boolean;
  path: string;
  counts: { words: number; chars: number } | null;
  spellCount: number;
  zoom: number | null;
  onZoom: (zoom: number) => void;
}

function ZoomControls({ zoom, onZoom }: { zoom: number; onZoom: (z: number) => void }) {
  const { t } = useI18n();
  // What the user is typing; null shows the live zoom.
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    const z = zoomFromField(draft);
    setDraft(null);
    if (z !== zoom) onZoom(z);
  };
  const small = 'rounded px-1.5 hover:bg-white/15';
  return (
    <span className="flex items-center gap-0.5" data-testid="zoom-controls">
      <button type="button" className={small} title={t('app.zoomOut')} onClick={() => onZoom(clampZoom(zoom - ZOOM_STEP))} data-testid="zoom-out">
        −
      </button>
      <input
        type="text"
        inputMode="numeric"
        className="w-10 rounded text-center outline-none"
        style={{ background: 'transparent', color: 'inherit', border: '1px solid rgba(127,127,127,0.5)', padding: '0 2px', height: 18, fontSize: 12 }}
        title={t('app.zoom')}
        aria-label={t('app.zoom')}
        value={draft ?? String(zoom)}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
        }}
        data-testid="zoom-field"
      />
      <span>%</span>
      <button type="button" className={small} title={t('app.zoomIn')} onClick={() => onZoom(clampZoom(zoom + ZOOM_STEP))} data-testid="zoom-in">
        +
      </button>
      <button type="button" className={small} onClick={() => onZoom(100)} data-testid="zoom-reset">
        100%
      </button>
    </span>
  );
}

export function StatusBar({ busy, path, counts, spellCount, zoom, onZoom }: StatusBarProps) {
  const { t } = useI18n();
  return (
    <footer
      className="flex h-7 shrink-0 items-center gap-3 px-3 text-[12px]"
      style={{ background: 'var(--color-text)', color: 'var(--color-surface)' }}
      data-testid="status-bar"
    >
      {busy && (
        <span className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" data-testid="busy" />
      )}
      <span className="min-w-0 truncate" data-testid="status-path">📄 {path || t('app.ready')}</span>
      {counts && (
        <span className="shrink-0" data-testid="status-counts">
          {`${counts.words} ${t('app.words')} · ${counts.chars} ${t('app.chars')}`}
        </span>
      )}
      {spellCount > 0 && (
        <span className="shrink-0 text-red-300" data-testid="status-spell">{`${spellCount} ${t('app.spellErrors')}`}</span>
      )}
      <span className="ml-auto" />
      {zoom !== null && <ZoomControls zoom={zoom} onZoom={onZoom} />}
      <span className="shrink-0 opacity-70">{APP_VERSION}</span>
    </footer>
  );
}

export function Toast({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="toast" role="status" data-testid="toast">
      <span className="inline-block h-2 w-2 shrink-0 rounded-full bg-green-500" />
      {text}
    </div>
  );
}


/** Files that could not be opened: shown in red until the user dismisses each. */
export function OpenFailures({ failures, onDismiss }: { failures: OpenFailure[]; onDismiss: (index: number) => void }) {
  const { t } = useI18n();
  if (failures.length === 0) return null;
  return (
    <div className="pointer-events-none absolute left-1/2 top-3 flex w-[560px] max-w-[92%] -translate-x-1/2 flex-col gap-2" style={{ zIndex: 90 }}>
      {failures.map((f, i) => (
        <div
          key={`${f.path}-${i}`}
          role="alert"
          data-testid="open-error"
          className="pointer-events-auto flex items-start gap-3 rounded-lg border px-4 py-3 text-[13px] shadow-lg"
          style={{ background: '#fef2f2', borderColor: '#fca5a5', color: '#991b1b' }}
        >
          <span className="mt-1 inline-block h-2.5 w-2.5 shrink-0 rounded-full" style={{ background: '#dc2626' }} />
          <div className="min-w-0 flex-1">
            <div className="font-semibold" data-testid="open-error-title">
              {f.name ? t('app.openFailedName', { name: f.name }) : t('app.openFailed', { msg: f.reason })}
            </div>
            {f.name && <div data-testid="open-error-reason">{f.reason}</div>}
            {f.name && f.path !== f.name && <div className="mt-0.5 truncate text-[11px] opacity-75" title={f.path}>{f.path}</div>}
          </div>
          <button
            type="button"
            className="shrink-0 rounded px-2 py-0.5 text-[12px] hover:bg-[#fee2e2]"
            data-testid="open-error-dismiss"
            aria-label={t('app.dismiss')}
            onClick={() => onDismiss(i)}
          >
            {t('app.dismiss')}
          </button>
        </div>
      ))}
    </div>
  );
}
