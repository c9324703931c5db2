import { useI18n } from '../i18n';
import { THEME_ICONS, type ThemeMode } from '../lib/theme';

const LABEL_KEYS: Record<ThemeMode, string> = {
  light: 'app.theme.light',
  dark: 'app.theme.dark',
  auto: 'app.theme.auto',
};

/** The title bar's theme button: light → dark → auto → light ... */
export function ThemeButton({ theme, onCycle, className }: { theme: ThemeMode; onCycle: () => void; className?: string }) {
  const { t } = useI18n();
  const label = `${t('app.theme')}: ${t(LABEL_KEYS[theme])}`;
  return (
    <button
      type="button"
      className={className ?? 'btn btn-ghost btn-icon'}
      title={label}
      aria-label={label}
      data-testid="theme-button"
      data-theme-mode={theme}
      style={{ ['--window-drag' as string]: 'no-drag' }}
      onClick={onCycle}
    >
      {THEME_ICONS[theme] ?? THEME_ICONS.auto}
    </button>
  );
}
