import { useEffect, useId, useRef } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../i18n';

export type ConfirmChoice = 'save' | 'discard' | 'cancel';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  message: string;
  hint?: string;
  saveLabel?: string;
  discardLabel?: string;
  cancelLabel?: string;
  onChoice: (choice: ConfirmChoice) => void;
}

const OUTLINED = 'rounded-md border border-[#d1d5db] bg-white px-4 py-1.5 text-[13px] text-[#1f2937] hover:bg-[#f3f4f6]';

/** The three-button question asked before unsaved work is closed. */
export function ConfirmDialog({ open, title, message, hint, saveLabel, discardLabel, cancelLabel, onChoice }: ConfirmDialogProps) {
  const { t } = useI18n();
  const saveRef = useRef<HTMLButtonElement | null>(null);
  const titleId = useId();
  const choiceRef = useRef(onChoice);
  choiceRef.current = onChoice;

  useEffect(() => {
    if (!open) return;
    saveRef.current?.focus();
    // Window capture runs before every other key listener, so an editor
    // underneath never sees the Enter or Escape meant for this dialog.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' && e.key !== 'Enter') return;
      e.preventDefault();
      e.stopPropagation();
      e.stopImmediatePropagation();
      if (e.repeat) return;
      choiceRef.current(e.key === 'Escape' ? 'cancel' : 'save');
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open]);

  if (!open) return null;
  return createPortal(
    <div
      className="fixed inset-0 flex items-center justify-center"
      style={{ zIndex: 9999, background: 'rgba(0,0,0,0.45)' }}
      data-testid="confirm-dialog"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="rounded-xl bg-white p-6 shadow-2xl animate-scale-in"
        style={{ width: 420, maxWidth: '90%', color: '#1f2937' }}
      >
        <div id={titleId} className="mb-3 text-base font-semibold">
          {title}
        </div>
        <div className="text-sm leading-relaxed" style={{ whiteSpace: 'pre-wrap' }}>
          {message}
        </div>
        {hint && <div className="mt-2 text-xs" style={{ color: '#6b7280' }}>{hint}</div>}
        <div className="mt-6 flex justify-end gap-2">
          <button
            ref={saveRef}
            type="button"
            className="rounded-md border border-[#2563eb] px-4 py-1.5 text-[13px] font-medium text-white hover:brightness-95"
            style={{ background: '#2563eb' }}
            data-testid="confirm-save"
            onClick={() => onChoice('save')}
          >
            {saveLabel ?? t('confirm.save')}
          </button>
          <button type="button" className={OUTLINED} data-testid="confirm-discard" onClick={() => onChoice('discard')}>
            {discardLabel ?? t('confirm.dontSave')}
          </button>
          <button type="button" className={OUTLINED} data-testid="confirm-cancel" onClick={() => onChoice('cancel')}>
            {cancelLabel ?? t('confirm.cancel')}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

export default ConfirmDialog;
