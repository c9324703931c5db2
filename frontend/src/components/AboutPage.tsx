import { useI18n } from '../i18n';
import { APP_VERSION, PRODUCT_NAME } from '../lib/product';

const FEATURES: { icon: string; key: string }[] = [
  { icon: '📝', key: 'doc' },
  { icon: '📊', key: 'sheet' },
  { icon: '📽', key: 'slide' },
  { icon: '🗒', key: 'md' },
  { icon: '📕', key: 'pdf' },
  { icon: '🔤', key: 'spell' },
  { icon: '🖨', key: 'print' },
  { icon: '🤖', key: 'api' },
];

const OPENS = '.docx .doc .xlsx .xls .csv .tsv .pptx .ppt .md .markdown .mdx .html .htm .pdf';
const SAVES = '.docx .pdf .xlsx .pptx .md .html';

/** What the main area shows when no tab is active. */
export function AboutPage() {
  const { t } = useI18n();
  return (
    <div
      className="h-full w-full overflow-y-auto"
      // The soft yellow top is dimmed in the dark theme, where white text sits on it.
      style={{ background: 'linear-gradient(to bottom, light-dark(#FEFCE8, #27251a), var(--color-bg) 60%)' }}
      role="region"
      aria-label={t('tab.about')}
      data-testid="about-page"
    >
      <div className="mx-auto flex max-w-[768px] flex-col gap-6 px-6 py-10 text-[var(--color-text)]">
        <header className="flex flex-col items-center gap-3 text-center">
          <img src="/logo256.png" alt={PRODUCT_NAME} width={96} height={96} className="rounded-[22px] shadow-lg" />
          <h1 className="text-2xl font-bold">{t('about.title')}</h1>
          <p className="text-[var(--color-text-secondary)]">{t('about.tagline')}</p>
          <span className="badge">{t('about.version', { version: APP_VERSION })}</span>
        </header>

        <section className="card p-5">
          <h2 className="mb-3 text-base font-semibold">{t('about.startTitle')}</h2>
          <p className="text-[13px] text-[var(--color-text-secondary)]">{t('about.startDesc')}</p>
        </section>

        <section>
          <h2 className="mb-3 text-base font-semibold">{t('about.featuresTitle')}</h2>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
            {FEATURES.map((f) => (
              <div key={f.key} className="card flex gap-3 p-4">
                <span className="text-2xl leading-none">{f.icon}</span>
                <div>
                  <div className="font-semibold">{t(`about.feature.${f.key}`)}</div>
                  <div className="mt-1 text-[13px] text-[var(--color-text-secondary)]">{t(`about.feature.${f.key}Desc`)}</div>
                </div>
              </div>
            ))}
          </div>
        </section>

        <section className="card p-5">
          <h2 className="mb-3 text-base font-semibold">{t('about.formatsTitle')}</h2>
          <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-2 text-[13px]">
            <dt className="font-medium">{t('about.formatsOpen')}</dt>
            <dd className="font-mono text-[var(--color-text-secondary)]">{OPENS}</dd>
            <dt className="font-medium">{t('about.formatsSave')}</dt>
            <dd className="font-mono text-[var(--color-text-secondary)]">{SAVES}</dd>
          </dl>
        </section>

        <section className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          <div className="card p-5">
            <h2 className="mb-2 text-base font-semibold">{t('about.privacyTitle')}</h2>
            <p className="text-[13px] text-[var(--color-text-secondary)]">{t('about.privacyDesc')}</p>
          </div>
          <div className="card p-5">
            <h2 className="mb-2 text-base font-semibold">{t('about.shortcutsTitle')}</h2>
            <ul className="flex flex-col gap-1 text-[13px] text-[var(--color-text-secondary)]">
              <li><kbd className="font-mono">Ctrl+O</kbd> · {t('about.shortcutOpen')}</li>
              <li><kbd className="font-mono">Ctrl+S</kbd> · {t('about.shortcutSave')}</li>
              <li><kbd className="font-mono">Esc</kbd> · {t('about.shortcutEscape')}</li>
            </ul>
          </div>
        </section>

        <section className="card p-5">
          <h2 className="mb-2 text-base font-semibold">{t('about.makerTitle')}</h2>
          <div className="font-medium">{t('about.maker')}</div>
          <p className="mt-1 text-[13px] text-[var(--color-text-secondary)]">{t('about.makerDesc')}</p>
          <p className="mt-3 text-[12px] text-[var(--color-text-muted)]">{t('about.credits')}</p>
        </section>

        <footer className="pb-6 text-center text-[12px] text-[var(--color-text-muted)]">
          {t('about.copyright', { year: new Date().getFullYear(), maker: t('about.maker') })}
        </footer>
      </div>
    </div>
  );
}

export default AboutPage;
