// The API guide dialog: the guide for agents with the running instance's
// address appended, selectable and copied.
import { useI18n } from '../i18n';
export { copyText } from '../services/clipboard';

export interface ApiDialogProps {
  text: string;
  base: string;
  onCopy: () => void;
  onClose: () => void;
}

export function ApiDialog({ text, base, onCopy, onClose }: ApiDialogProps) {
  const { t } = useI18n();
  return (
    <div className="fixed inset-0 z-[90] flex items-center justify-center p-4" data-testid="api-dialog">
      <div className="absolute inset-0 bg-black/50" onClick={onClose} data-testid="api-backdrop" />
      <div
        role="dialog"
        aria-label={t('app.apiDoc')}
        className="relative flex w-full max-w-[896px] flex-col rounded-xl bg-[var(--color-surface)] text-[var(--color-text)] shadow-lg"
        style={{ maxHeight: '85vh' }}
      >
        <div className="flex items-center gap-2 border-b border-[var(--color-border)] px-4 py-3">
          <span className="rounded bg-[var(--color-primary)] px-2 py-0.5 text-[11px] font-bold text-white">API</span>
          <span className="font-semibold">{t('app.apiDoc')}</span>
          {base && (
            <code className="rounded bg-[var(--color-bg-alt)] px-1.5 text-[12px]" data-testid="api-base">
              {base}
            </code>
          )}
          <button type="button" className="btn btn-primary ml-auto px-3 py-1 text-[13px]" onClick={onCopy} data-testid="api-copy">
            {t('app.apiCopy')}
          </button>
          <button type="button" className="rounded px-2 py-1 hover:bg-[var(--color-bg-alt)]" title={t('app.apiClose')} onClick={onClose} data-testid="api-close">
            ✕
          </button>
        </div>
        <p className="px-4 pt-2 text-[12px] text-[var(--color-text-muted)]">{t('app.apiHint')}</p>
        <pre
          className="m-4 mt-2 min-h-0 flex-1 select-text overflow-auto whitespace-pre-wrap break-words rounded bg-[var(--color-bg-alt)] p-3 font-mono text-[12px]"
          data-testid="api-text"
        >
          {text}
        </pre>
      </div>
    </div>
  );
}
