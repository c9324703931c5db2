import { useEffect, useId, useRef, type ReactNode, type RefObject } from 'react';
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

/** The class of a dialog's first (blue) button; its style gives the colour. */
export const PRIMARY_BUTTON = 'rounded-md border border-[#2563eb] px-4 py-1.5 text-[13px] font-medium text-white hover:brightness-95';
export const PRIMARY_STYLE = { background: '#2563eb' };
export const OUTLINED_BUTTON = 'rounded-md border border-[#d1d5db] bg-white px-4 py-1.5 text-[13px] text-[#1f2937] hover:bg-[#f3f4f6]';

/** The three-button question asked before unsaved work is closed. */
export function ConfirmDialog({ open, title, message, hint, saveLabel, discardLabel, cancelLabel, onChoice }: ConfirmDialogProps) {
  const { t } = useI18n();
  const saveRef = useRef<HTMLButtonElement | null>(null);
  const titleId = useId();
  useDialogKeys(open, saveRef, (enter) => onChoice(enter ? 'save' : 'cancel'));

  if (!open) return null;
  return (
    <DialogFrame titleId={titleId} width={420} testid="confirm-dialog">
      <div id={titleId} className="mb-3 text-base font-semibold">
        {title}
      </div>
      <div className="text-sm leading-relaxed" style={{ whiteSpace: 'pre-wrap' }}>
        {message}
      </div>
      {hint && <div className="mt-2 text-xs" style={{ color: '#6b7280' }}>{hint}</div>}
      <div className="mt-6 flex justify-end gap-2">
        <button ref={saveRef} type="button" className={PRIMARY_BUTTON} style={PRIMARY_STYLE} data-testid="confirm-save" onClick={() => onChoice('save')}>
          {saveLabel ?? t('confirm.save')}
        </button>
        <button type="button" className={OUTLINED_BUTTON} data-testid="confirm-discard" onClick={() => onChoice('discard')}>
          {discardLabel ?? t('confirm.dontSave')}
        </button>
        <button type="button" className={OUTLINED_BUTTON} data-testid="confirm-cancel" onClick={() => onChoice('cancel')}>
          {cancelLabel ?? t('confirm.cancel')}
        </button>
      </div>
    </DialogFrame>
  );
}

/**
 * While `open`: focuses `first`, and takes Enter and Escape for the dialog.
 * Window capture runs before every other key listener, so an editor
 * underneath never sees the keys meant for the dialog.
 */
export function useDialogKeys(open: boolean, first: RefObject<HTMLElement | null>, choose: (enter: boolean) => void) {
  const chooseRef = useRef(choose);
  chooseRef.current = choose;
  useEffect(() => {
    if (!open) return;
    first.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' && e.key !== 'Enter') return;
      e.preventDefault();
      e.stopPropagation();
      e.stopImmediatePropagation();
      if (e.repeat) return;
      chooseRef.current(e.key === 'Enter');
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, first]);
}

/** The shade over the page and the dialog's card, at the top of the page. */
export function DialogFrame({ titleId, width, testid, children }: { titleId: string; width: number; testid: string; children: ReactNode }) {
  return createPortal(
    <div
      className="fixed inset-0 flex items-center justify-center"
      style={{ zIndex: 9999, background: 'rgba(0,0,0,0.45)' }}
      data-testid={testid}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="rounded-xl bg-white p-6 shadow-2xl animate-scale-in"
        style={{ width, maxWidth: '90%', color: '#1f2937' }}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}

export default ConfirmDialog;
