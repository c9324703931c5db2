// Stand-in for the formula editor, behind the request the formula view sends
// on a double click: the LaTeX in a text field; OK replaces that very node.
// The full editor (templates, preview, size) takes this slot.
import { useState } from 'react';
import { useI18n } from '../../../i18n';
import type { FormulaEditRequest } from '../nodeViews';

export interface FormulaEditorProps {
  request: FormulaEditRequest;
  onApply: (req: FormulaEditRequest, latex: string) => void;
  onClose: () => void;
}

export function FormulaEditorPlaceholder({ request, onApply, onClose }: FormulaEditorProps) {
  const { t } = useI18n();
  const [latex, setLatex] = useState(request.latex);
  return (
    <div
      className="ribbon-popup fixed left-1/2 top-24 z-[9992] flex w-[420px] -translate-x-1/2 flex-col gap-2 p-3"
      role="dialog"
      data-testid="formula-editor"
      data-pos={request.pos}
      data-inline={String(request.inline)}
      data-font-size={request.fontSize}
    >
      <div className="text-[13px] font-semibold">{t('doc.formula')}</div>
      <textarea
        className="h-24 resize-none rounded border border-[var(--color-border)] p-2 font-mono text-[13px]"
        spellCheck={false}
        value={latex}
        autoFocus
        onChange={(e) => setLatex(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') onClose();
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) onApply(request, latex);
        }}
        data-testid="formula-latex"
      />
      <div className="flex justify-end gap-2">
        <button type="button" className="btn btn-ghost px-3 py-1 text-[13px]" onClick={onClose} data-testid="formula-cancel">
          {t('doc.cancel')}
        </button>
        <button type="button" className="btn btn-primary px-3 py-1 text-[13px]" onClick={() => onApply(request, latex)} data-testid="formula-ok">
          {t('doc.ok')}
        </button>
      </div>
    </div>
  );
}
