// The spelling panel: beside the editor on wide windows, a bottom sheet on
// narrow ones. Each row learns its word or jumps to it in the document.
import { useI18n } from '../i18n';
import type { SpellError } from '../types/document';

export interface SpellPanelProps {
  errors: SpellError[];
  narrow: boolean;
  onClose: () => void;
  onLearn: (word: string) => void;
  onJump: (word: string) => void;
}

export function SpellPanel({ errors, narrow, onClose, onLearn, onJump }: SpellPanelProps) {
  const { t } = useI18n();
  const rows = errors.map((e, i) => (
    <div
      key={`${e.word}-${i}`}
      className="cursor-pointer border-b border-[var(--color-border)] px-3 py-2 hover:bg-[var(--color-bg-alt)]"
      title="点击定位到文档中的位置"
      data-testid="spell-row"
      onClick={() => {
        if (narrow) onClose();
        onJump(e.word);
      }}
    >
      <div className="flex items-center gap-2">
        <span className="font-mono text-[13px] text-[var(--color-danger)]" data-testid="spell-word">
          {e.word}
        </span>
        <button
          type="button"
          className="ml-auto text-[12px] text-[var(--color-primary)] hover:underline"
          data-testid="spell-learn"
          onClick={(ev) => {
            ev.stopPropagation();
            onLearn(e.word);
          }}
        >
          {t('app.addToDict')}
        </button>
      </div>
      <div className="mt-1 flex flex-wrap gap-1 text-[12px] text-[var(--color-text-muted)]" data-testid="spell-suggestions">
        {Array.isArray(e.suggest) && e.suggest.length > 0
          ? e.suggest.slice(0, 5).map((s, j) => (
              <span key={j} className="rounded bg-[var(--color-bg-alt)] px-1.5">
                {s}
              </span>
            ))
          : t('app.noSuggestions')}
      </div>
    </div>
  ));
  const header = (
    <div className="flex items-center gap-2 border-b border-[var(--color-border)] px-3 py-2">
      <span className="rounded-full bg-red-500 px-2 text-[11px] font-semibold text-white">{errors.length}</span>
      <span className="text-[13px] font-semibold text-[var(--color-text)]">{t('app.spellCheck')}</span>
      <button type="button" className="ml-auto rounded px-1 text-[var(--color-text-muted)] hover:text-[var(--color-text)]" onClick={onClose} data-testid="spell-close">
        ✕
      </button>
    </div>
  );
  if (narrow) {
    return (
      <div className="fixed inset-0 z-[80]" data-testid="spell-sheet">
        <div className="absolute inset-0 bg-black/40" onClick={onClose} data-testid="spell-backdrop" />
        <div
          className="absolute inset-x-0 bottom-0 flex flex-col rounded-t-xl bg-[var(--color-surface)] shadow-lg"
          style={{ maxHeight: '70%' }}
          data-testid="spell-panel"
          data-layout="sheet"
        >
          {header}
          <div className="min-h-0 flex-1 overflow-y-auto">{rows}</div>
        </div>
      </div>
    );
  }
  return (
    <aside
      className="flex w-[320px] shrink-0 flex-col border-l border-[var(--color-border)] bg-[var(--color-surface)]"
      data-testid="spell-panel"
      data-layout="side"
    >
      {header}
      <div className="min-h-0 flex-1 overflow-y-auto">{rows}</div>
    </aside>
  );
}
