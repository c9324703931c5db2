// The Format Cells dialog: a category list, the options of the chosen
// category, and a sample line; OK hands the token back (undefined removes it).
import { useEffect, useState } from 'react';
import { Dropdown } from '../../../components/Dropdown';
import { DATE_PATTERNS } from './numfmt';
import {
  CATEGORIES, clampDecimals, dateEntryLabel, initialState, previewOf, SYMBOLS, tokenOf, type FormatState,
} from './dialog';

export interface FormatCellsLabels {
  title: string;
  ok: string;
  cancel: string;
  decimals: string;
  useThousands: string;
  symbol: string;
  type: string;
  textHint: string;
  sample: string;
  notNumber: string;
  /** Category label texts by their keys. */
  category: (labelKey: string) => string;
}

export interface FormatCellsDialogProps {
  sample: string;
  initToken?: string;
  labels: FormatCellsLabels;
  onClose: () => void;
  onApply: (token: string | undefined) => void;
}

export function FormatCellsDialog({ sample, initToken, labels, onClose, onApply }: FormatCellsDialogProps) {
  const [s, setS] = useState<FormatState>(() => initialState(initToken));
  const [decimalsText, setDecimalsText] = useState(String(s.decimals));
  const set = (patch: Partial<FormatState>) => setS((cur) => ({ ...cur, ...patch }));

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  const withDecimals = s.category === 'number' || s.category === 'currency' || s.category === 'percent';
  const withThousands = s.category === 'number' || s.category === 'currency';

  return (
    <div
      data-testid="fmt-backdrop"
      className="fixed inset-0 flex items-center justify-center"
      style={{ background: 'rgba(0,0,0,0.35)', zIndex: 1000 }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        data-testid="fmt-dialog"
        className="animate-fade-in rounded-lg p-4"
        style={{ width: 430, maxWidth: '92vw', background: 'var(--color-surface)', color: 'var(--color-text)', boxShadow: 'var(--shadow-lg)' }}
      >
        <div className="mb-3 text-sm font-semibold">{labels.title}</div>
        <div className="flex gap-3">
          <div className="flex w-28 shrink-0 flex-col gap-0.5" data-testid="fmt-categories">
            {CATEGORIES.map((c) => (
              <button
                key={c.id}
                type="button"
                data-testid={`fmt-cat-${c.id}`}
                data-active={s.category === c.id}
                className="rounded px-2 py-1 text-left text-xs"
                style={s.category === c.id ? { background: 'var(--color-primary-light)', color: 'var(--color-primary)' } : undefined}
                onClick={() => set({ category: c.id })}
              >
                {labels.category(c.labelKey)}
              </button>
            ))}
          </div>
          <div className="flex min-w-0 flex-1 flex-col gap-2 text-xs">
            {withDecimals && (
              <label className="flex items-center gap-2">
                <span>{labels.decimals}</span>
                <input
                  data-testid="fmt-decimals"
                  type="number"
                  min={0}
                  max={10}
                  className="ribbon-input w-16 rounded border px-1 py-0.5"
                  style={{ borderColor: 'var(--color-border)' }}
                  value={decimalsText}
                  onChange={(e) => {
                    setDecimalsText(e.target.value);
                    set({ decimals: clampDecimals(e.target.value) });
                  }}
                  onBlur={() => setDecimalsText(String(s.decimals))}
                />
              </label>
            )}
            {withThousands && (
              <label className="flex items-center gap-2">
                <input data-testid="fmt-thousands" type="checkbox" checked={s.thousands} onChange={(e) => set({ thousands: e.target.checked })} />
                <span>{labels.useThousands}</span>
              </label>
            )}
            {s.category === 'currency' && (
              <label className="flex items-center gap-2">
                <span>{labels.symbol}</span>
                <Dropdown testId="fmt-symbol" value={s.symbol} options={SYMBOLS} onChange={(v) => set({ symbol: String(v) })} style={{ minWidth: 100 }} />
              </label>
            )}
            {s.category === 'date' && (
              <div className="flex flex-col gap-1">
                <span>{labels.type}</span>
                <div className="flex flex-col rounded border" style={{ borderColor: 'var(--color-border)' }} data-testid="fmt-date-list">
                  {DATE_PATTERNS.map((p) => (
                    <button
                      key={p}
                      type="button"
                      data-pattern={p}
                      data-active={s.datePattern === p}
                      className="px-2 py-1 text-left"
                      style={s.datePattern === p ? { background: 'var(--color-primary-light)' } : undefined}
                      onClick={() => set({ datePattern: p })}
                    >
                      {dateEntryLabel(sample, p)}
                    </button>
                  ))}
                </div>
              </div>
            )}
            {s.category === 'text' && <div style={{ color: 'var(--color-text-secondary)' }}>{labels.textHint}</div>}
            <div className="mt-auto rounded px-2 py-1.5" style={{ background: 'var(--color-bg-alt)' }} data-testid="fmt-sample">
              {labels.sample}：{previewOf(sample, s, labels.notNumber)}
            </div>
          </div>
        </div>
        <div className="mt-4 flex justify-end gap-2">
          <button type="button" className="btn btn-sm" data-testid="fmt-cancel" onClick={onClose}>{labels.cancel}</button>
          <button type="button" className="btn btn-sm btn-primary" data-testid="fmt-ok" onClick={() => onApply(tokenOf(s))}>{labels.ok}</button>
        </div>
      </div>
    </div>
  );
}
