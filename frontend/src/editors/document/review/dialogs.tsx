// The review tools' dialogs. Each covers the editor only (never the title
// bar or the tabs), so a user who cannot answer one can still close the tab.
import { useEffect, useRef, useState, type ReactNode } from 'react';

function Frame({ testId, title, children, onOutside }: { testId: string; title: ReactNode; children: ReactNode; onOutside?: () => void }) {
  return (
    <div
      className="qm-review-layer"
      data-testid={`${testId}-layer`}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onOutside?.();
      }}
    >
      <div className="qm-review-dialog" role="dialog" aria-modal="true" data-testid={testId}>
        <div className="qm-review-dialog-title">{title}</div>
        {children}
      </div>
    </div>
  );
}

export interface UnlockDialogProps {
  texts: { title: string; hint: string; placeholder: string; unlock: string; wrong: string };
  /** Resolves true when the password opens the document. */
  onSubmit: (password: string) => Promise<boolean>;
}

export function UnlockDialog({ texts, onSubmit }: UnlockDialogProps) {
  const [value, setValue] = useState('');
  const [wrong, setWrong] = useState(false);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement | null>(null);
  useEffect(() => input.current?.focus(), []);
  const submit = async () => {
    if (busy) return;
    setBusy(true);
    const ok = await onSubmit(value).catch(() => false);
    setBusy(false);
    if (ok) setValue('');
    else setWrong(true);
  };
  return (
    <Frame testId="doc-unlock-dialog" title={`🔒 ${texts.title}`}>
      <p className="qm-review-hint">{texts.hint}</p>
      <input
        ref={input}
        type="password"
        autoComplete="off"
        className={`qm-review-input${wrong ? ' error' : ''}`}
        placeholder={texts.placeholder}
        value={value}
        data-testid="doc-unlock-input"
        onChange={(e) => {
          setValue(e.target.value);
          setWrong(false);
        }}
        onKeyDown={(e) => {
          // The key must not reach the editor that gets the focus back.
          if (e.key === 'Enter') {
            e.preventDefault();
            void submit();
          }
        }}
      />
      {wrong && (
        <div className="qm-review-error" data-testid="doc-unlock-error">
          {texts.wrong}
        </div>
      )}
      <div className="qm-review-buttons">
        <button type="button" className="qm-review-btn primary" data-testid="doc-unlock-submit" disabled={busy} onClick={() => void submit()}>
          {texts.unlock}
        </button>
      </div>
    </Frame>
  );
}

export interface SetPasswordDialogProps {
  texts: { title: string; hint: string; password: string; confirm: string; mismatch: string; ok: string; cancel: string };
  onSubmit: (password: string) => void;
  onCancel: () => void;
}

/** Two masked fields that must match, so a typo cannot lock the user out. */
export function SetPasswordDialog({ texts, onSubmit, onCancel }: SetPasswordDialogProps) {
  const [a, setA] = useState('');
  const [b, setB] = useState('');
  const first = useRef<HTMLInputElement | null>(null);
  useEffect(() => first.current?.focus(), []);
  const mismatch = a !== b;
  const submit = () => {
    if (!mismatch) onSubmit(a);
  };
  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      submit();
    } else if (e.key === 'Escape') onCancel();
  };
  return (
    <Frame testId="doc-protect-dialog" title={`🔒 ${texts.title}`} onOutside={onCancel}>
      <p className="qm-review-hint">{texts.hint}</p>
      <input ref={first} type="password" autoComplete="new-password" className="qm-review-input" placeholder={texts.password} value={a} data-testid="doc-protect-pwd" onChange={(e) => setA(e.target.value)} onKeyDown={onKey} />
      <input type="password" autoComplete="new-password" className={`qm-review-input${mismatch && b ? ' error' : ''}`} placeholder={texts.confirm} value={b} data-testid="doc-protect-pwd2" onChange={(e) => setB(e.target.value)} onKeyDown={onKey} />
      {mismatch && b && (
        <div className="qm-review-error" data-testid="doc-protect-mismatch">
          {texts.mismatch}
        </div>
      )}
      <div className="qm-review-buttons">
        <button type="button" className="qm-review-btn" data-testid="doc-protect-cancel" onClick={onCancel}>
          {texts.cancel}
        </button>
        <button type="button" className="qm-review-btn primary" data-testid="doc-protect-ok" disabled={mismatch} onClick={submit}>
          {texts.ok}
        </button>
      </div>
    </Frame>
  );
}

export interface FootnoteDialogProps {
  title: string;
  initial: string;
  texts: { ok: string; cancel: string };
  onSave: (text: string) => void;
  onClose: () => void;
}

export function FootnoteDialog({ title, initial, texts, onSave, onClose }: FootnoteDialogProps) {
  const [value, setValue] = useState(initial);
  const area = useRef<HTMLTextAreaElement | null>(null);
  useEffect(() => area.current?.focus(), []);
  const blank = !value.trim();
  return (
    <Frame testId="doc-footnote-dialog" title={title} onOutside={onClose}>
      <textarea
        ref={area}
        rows={4}
        className="qm-review-input"
        value={value}
        data-testid="doc-footnote-text"
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey) && !blank) {
            e.preventDefault();
            onSave(value);
          } else if (e.key === 'Escape') onClose();
        }}
      />
      <div className="qm-review-buttons">
        <button type="button" className="qm-review-btn" data-testid="doc-footnote-cancel" onClick={onClose}>
          {texts.cancel}
        </button>
        <button type="button" className="qm-review-btn primary" data-testid="doc-footnote-ok" disabled={blank} onClick={() => onSave(value)}>
          {texts.ok}
        </button>
      </div>
    </Frame>
  );
}

export interface AskDialogProps {
  testId: string;
  title: string;
  message: string;
  texts: { ok: string; cancel: string };
  onAnswer: (ok: boolean) => void;
}

export function AskDialog({ testId, title, message, texts, onAnswer }: AskDialogProps) {
  const ok = useRef<HTMLButtonElement | null>(null);
  useEffect(() => ok.current?.focus(), []);
  return (
    <Frame testId={testId} title={title} onOutside={() => onAnswer(false)}>
      <p className="qm-review-hint" style={{ whiteSpace: 'pre-wrap' }}>
        {message}
      </p>
      <div className="qm-review-buttons" onKeyDown={(e) => e.key === 'Escape' && onAnswer(false)}>
        <button type="button" className="qm-review-btn" data-testid={`${testId}-cancel`} onClick={() => onAnswer(false)}>
          {texts.cancel}
        </button>
        <button ref={ok} type="button" className="qm-review-btn primary" data-testid={`${testId}-ok`} onClick={() => onAnswer(true)}>
          {texts.ok}
        </button>
      </div>
    </Frame>
  );
}
