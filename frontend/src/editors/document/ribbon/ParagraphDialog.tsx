// The paragraph dialog: indents (in character widths, as the ruler shows them),
// spacing and breaks of the paragraphs in the selection.
import { useState } from 'react';
import type { EditorView } from 'prosemirror-view';
import { useI18n } from '../../../i18n';
import { applyParagraphFormat, LINE_KINDS_WITH_VALUE, readParagraphFormat, type LineKind, type ParagraphFormat, type SpecialIndent } from '../commands/paragraph';
import { NO_DRAG } from './parts';

export function ParagraphDialog({ view, onClose }: { view: EditorView; onClose: () => void }) {
  const { t } = useI18n();
  const [f, setF] = useState<ParagraphFormat>(() => readParagraphFormat(view.state));
  const set = <K extends keyof ParagraphFormat>(key: K, value: ParagraphFormat[K]) => setF((prev) => ({ ...prev, [key]: value }));
  const numField = (key: 'indentLeft' | 'indentRight' | 'by' | 'spaceBefore' | 'spaceAfter' | 'lineValue', unit: string, step = 1) => (
    <span className="inline-flex items-center gap-1">
      <input
        type="number"
        className="ribbon-input w-16"
        step={step}
        min={0}
        value={String(f[key])}
        data-testid={`para-${key}`}
        onChange={(e) => set(key, e.target.value as unknown as number)}
      />
      {unit && <span className="text-[12px] text-[var(--color-text-muted)]">{unit}</span>}
    </span>
  );
  const row = (label: string, control: React.ReactNode) => (
    <label className="flex items-center justify-between gap-3 py-1 text-[13px]">
      <span>{label}</span>
      {control}
    </label>
  );
  const check = (key: 'keepLines' | 'keepWithNext' | 'pageBreakBefore', label: string) => (
    <label className="flex items-center gap-2 py-1 text-[13px]">
      <input type="checkbox" checked={f[key]} data-testid={`para-${key}`} onChange={(e) => set(key, e.target.checked)} />
      {label}
    </label>
  );
  const ok = () => {
    const tr = applyParagraphFormat(view.state, f);
    if (tr) view.dispatch(tr);
    onClose();
  };
  const lineKinds: [LineKind, string][] = [
    ['single', 'doc.paraLineSingle'], ['1.5', 'doc.paraLine15'], ['double', 'doc.paraLineDouble'],
    ['multiple', 'doc.paraLineMultiple'], ['exact', 'doc.paraLineExact'], ['atLeast', 'doc.paraLineAtLeast'],
  ];
  return (
    <div className="fixed inset-0 z-[9995] flex items-center justify-center bg-black/20" style={NO_DRAG} onMouseDown={(e) => e.target === e.currentTarget && onClose()} data-testid="para-dialog-layer">
      <div className="card w-[380px] p-4" role="dialog" data-testid="para-dialog">
        <div className="mb-2 font-semibold">{t('doc.paraDialog')}</div>
        <fieldset className="mb-2">
          <legend className="text-[12px] font-medium">{t('doc.paraIndent')}</legend>
          {row(t('doc.paraLeft'), numField('indentLeft', t('doc.paraCh')))}
          {row(t('doc.paraRight'), numField('indentRight', t('doc.paraCh')))}
          {row(
            t('doc.paraSpecial'),
            <select className="ribbon-input" value={f.special} data-testid="para-special" onChange={(e) => set('special', e.target.value as SpecialIndent)}>
              <option value="none">{t('doc.paraNone')}</option>
              <option value="firstLine">{t('doc.paraFirstLine')}</option>
              <option value="hanging">{t('doc.paraHanging')}</option>
            </select>,
          )}
          {f.special !== 'none' && row(t('doc.paraBy'), numField('by', t('doc.paraCh')))}
        </fieldset>
        <fieldset className="mb-2">
          <legend className="text-[12px] font-medium">{t('doc.paraSpacing')}</legend>
          {row(t('doc.paraBefore'), numField('spaceBefore', t('doc.paraPt')))}
          {row(t('doc.paraAfter'), numField('spaceAfter', t('doc.paraPt')))}
          {row(
            t('doc.paraLine'),
            <select className="ribbon-input" value={f.lineKind} data-testid="para-lineKind" onChange={(e) => set('lineKind', e.target.value as LineKind)}>
              {f.lineKind === '' && <option value="" />}
              {lineKinds.map(([k, key]) => (
                <option key={k} value={k}>{t(key)}</option>
              ))}
            </select>,
          )}
          {LINE_KINDS_WITH_VALUE.includes(f.lineKind) && row(t('doc.paraLineValue'), numField('lineValue', f.lineKind === 'multiple' ? '' : t('doc.paraPt'), 0.5))}
        </fieldset>
        <fieldset className="mb-3">
          <legend className="text-[12px] font-medium">{t('doc.paraBreak')}</legend>
          {check('keepLines', t('doc.paraKeepLines'))}
          {check('keepWithNext', t('doc.paraKeepWithNext'))}
          {check('pageBreakBefore', t('doc.paraPageBreakBefore'))}
          {row(
            t('doc.paraOutline'),
            <select className="ribbon-input" value={f.outlineLevel} data-testid="para-outlineLevel" onChange={(e) => set('outlineLevel', Number(e.target.value))}>
              <option value={0}>{t('doc.paraBody')}</option>
              {[1, 2, 3, 4, 5, 6, 7, 8, 9].map((l) => (
                <option key={l} value={l}>{`${t('doc.outlineLevel')} ${l}`}</option>
              ))}
            </select>,
          )}
        </fieldset>
        <div className="flex justify-end gap-2">
          <button type="button" className="btn btn-ghost" onClick={onClose} data-testid="para-cancel">{t('doc.paraCancel')}</button>
          <button type="button" className="btn btn-primary" onClick={ok} data-testid="para-ok">{t('doc.paraOk')}</button>
        </div>
      </div>
    </div>
  );
}
