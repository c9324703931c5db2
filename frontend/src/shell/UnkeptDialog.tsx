// Asked before a tab whose file holds content the writer cannot keep is
// saved: it names what the new file will not have, and, after the user picked
// the opened file itself, says that file is not written over.
import { useId, useRef } from 'react';
import { useI18n } from '../i18n';
import { DialogFrame, OUTLINED_BUTTON, PRIMARY_BUTTON, PRIMARY_STYLE, useDialogKeys } from '../components/ConfirmDialog';

export interface UnkeptQuestion {
  /** The opened file's name. */
  name: string;
  /** What the new file will not have. */
  unkept: string[];
  /** The name of a target just refused (the opened file itself), or empty. */
  refused: string;
}

export function UnkeptDialog({ question, onChoice }: { question: UnkeptQuestion | null; onChoice: (saveAs: boolean) => void }) {
  const { t } = useI18n();
  const goRef = useRef<HTMLButtonElement | null>(null);
  const titleId = useId();
  useDialogKeys(question !== null, goRef, onChoice);

  if (!question) return null;
  return (
    <DialogFrame titleId={titleId} width={480} testid="unkept-dialog">
      <div id={titleId} className="mb-3 text-base font-semibold">
        {t('app.unkeptTitle')}
      </div>
      {question.refused && (
        <div className="mb-3 rounded-md px-3 py-2 text-sm" style={{ background: '#fef2f2', color: '#b91c1c' }} role="alert" data-testid="unkept-refused">
          {t('app.unkeptRefused', { name: question.refused })}
        </div>
      )}
      <div className="text-sm leading-relaxed">{t('app.unkeptMessage', { name: question.name })}</div>
      <ul className="mt-2 max-h-48 list-disc overflow-auto pl-6 text-sm" data-testid="unkept-list">
        {question.unkept.map((text) => (
          <li key={text}>{text}</li>
        ))}
      </ul>
      <div className="mt-2 text-xs" style={{ color: '#6b7280' }}>
        {t('app.unkeptHint')}
      </div>
      <div className="mt-6 flex justify-end gap-2">
        <button ref={goRef} type="button" className={PRIMARY_BUTTON} style={PRIMARY_STYLE} data-testid="unkept-save-as" onClick={() => onChoice(true)}>
          {t('app.unkeptSaveAs')}
        </button>
        <button type="button" className={OUTLINED_BUTTON} data-testid="unkept-cancel" onClick={() => onChoice(false)}>
          {t('confirm.cancel')}
        </button>
      </div>
    </DialogFrame>
  );
}
