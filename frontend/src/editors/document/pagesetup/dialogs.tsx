// The header/footer dialog and the page-number dialog.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useI18n } from '../../../i18n';
import {
  headerFooterForm, headerFooterFromForm, PAGE_NUM_FORMATS, pageNumberForm, pageNumberFromForm, pageNumberPreview,
  type Align, type HeaderFooterContent, type PageNumberConfig,
} from './pageNumber';

/** A dialog box that a press outside it closes. */
function DialogBox({ width, title, onClose, testId, children }: { width: number; title: string; onClose: () => void; testId: string; children: ReactNode }) {
  const ref = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (ref.current && e.target instanceof Node && !ref.current.contains(e.target)) onClose();
    };
    // Added after the press that opened it.
    const id = window.setTimeout(() => document.addEventListener('mousedown', onDown), 0);
    return () => {
      window.clearTimeout(id);
      document.removeEventListener('mousedown', onDown);
    };
  }, [onClose]);
  return (
    <div ref={ref} role="dialog" data-testid={testId} className="ribbon-popup fixed left-1/2 top-24 z-[9992] flex -translate-x-1/2 flex-col gap-2 p-3 text-[13px]" style={{ width }}>
      <div className="font-semibold">{title}</div>
      {children}
    </div>
  );
}

const ALIGNS: [Align, string, string, string][] = [
  ['left', '⬅', 'Left', '左对齐'],
  ['center', '↔', 'Center', '居中'],
  ['right', '➡', 'Right', '右对齐'],
];

/** The alignment menu; its labels are English while the alignment label reads "Align". */
function AlignSelect({ value, onChange, testId }: { value: Align; onChange: (v: Align) => void; testId: string }) {
  const { t } = useI18n();
  const english = t('doc.align') === 'Align';
  return (
    <select value={value} onChange={(e) => onChange(e.target.value as Align)} data-testid={testId}>
      {ALIGNS.map(([v, icon, en, zh]) => (
        <option key={v} value={v}>{`${icon} ${english ? en : zh}`}</option>
      ))}
    </select>
  );
}

export function HeaderFooterDialog({ kind, content, onSave, onClose }: { kind: 'header' | 'footer'; content: unknown; onSave: (c: HeaderFooterContent) => void; onClose: () => void }) {
  const { t } = useI18n();
  const [form, setForm] = useState(() => headerFooterForm(content));
  const set = <K extends keyof typeof form>(k: K, v: (typeof form)[K]) => setForm((f) => ({ ...f, [k]: v }));
  return (
    <DialogBox width={430} title={t(kind === 'header' ? 'doc.header' : 'doc.footer')} onClose={onClose} testId="doc-hf-dialog">
      <label className="flex flex-col gap-1">
        {t('doc.headerPrompt')}
        <textarea rows={2} className="rounded border border-[var(--color-border)] p-1" value={form.text} autoFocus onChange={(e) => set('text', e.target.value)} data-testid="doc-hf-text" />
      </label>
      <div className="flex flex-wrap items-center gap-2">
        <AlignSelect value={form.align} onChange={(v) => set('align', v)} testId="doc-hf-align" />
        <input type="number" min={6} max={48} step={0.5} className="w-16" value={form.size} onChange={(e) => set('size', e.target.value)} data-testid="doc-hf-size" />
        <label><input type="checkbox" checked={form.bold} onChange={(e) => set('bold', e.target.checked)} /> B</label>
        <label><input type="checkbox" checked={form.italic} onChange={(e) => set('italic', e.target.checked)} /> I</label>
        <input type="color" title="Color" value={form.color} onChange={(e) => set('color', e.target.value)} data-testid="doc-hf-color" />
      </div>
      <div className="flex justify-end gap-2">
        <button type="button" className="btn btn-ghost px-3 py-1" data-testid="doc-hf-clear" onClick={() => onSave({ ...headerFooterFromForm(form, content), text: '' })}>
          {t('sheet.clearFilter')}
        </button>
        <button type="button" className="btn btn-ghost px-3 py-1" onClick={onClose}>{t('doc.paraCancel')}</button>
        <button type="button" className="btn btn-primary px-3 py-1" data-testid="doc-hf-ok" disabled={!form.text.trim()} onClick={() => onSave(headerFooterFromForm(form, content))}>
          {t('doc.paraOk')}
        </button>
      </div>
    </DialogBox>
  );
}

export function PageNumberDialog({ config, onSave, onClose }: { config: unknown; onSave: (c: PageNumberConfig) => void; onClose: () => void }) {
  const { t } = useI18n();
  const [form, setForm] = useState(() => pageNumberForm(config));
  const set = <K extends keyof typeof form>(k: K, v: (typeof form)[K]) => setForm((f) => ({ ...f, [k]: v }));
  return (
    <DialogBox width={420} title={t('doc.pageNumSettings')} onClose={onClose} testId="doc-pn-dialog">
      <label><input type="checkbox" checked={form.enabled} onChange={(e) => set('enabled', e.target.checked)} data-testid="doc-pn-enabled" /> {t('doc.enabled')}</label>
      <label className="flex items-center gap-2">
        {t('doc.pnFormat')}
        <select value={form.format} onChange={(e) => set('format', e.target.value)} data-testid="doc-pn-format">
          {(PAGE_NUM_FORMATS as readonly string[]).includes(form.format) ? null : <option value={form.format}>{form.format}</option>}
          {PAGE_NUM_FORMATS.map((f) => (
            <option key={f} value={f}>{f}</option>
          ))}
        </select>
      </label>
      <div className="flex flex-wrap items-center gap-2">
        <AlignSelect value={form.align} onChange={(v) => set('align', v)} testId="doc-pn-align" />
        <input className="w-16" placeholder="9" value={form.size} onChange={(e) => set('size', e.target.value)} data-testid="doc-pn-size" />
        <input type="color" value={form.color} onChange={(e) => set('color', e.target.value)} />
        <label><input type="checkbox" checked={form.bold} onChange={(e) => set('bold', e.target.checked)} /> B</label>
        <label><input type="checkbox" checked={form.italic} onChange={(e) => set('italic', e.target.checked)} /> I</label>
      </div>
      <label><input type="checkbox" checked={form.firstPageDifferent} onChange={(e) => set('firstPageDifferent', e.target.checked)} data-testid="doc-pn-first" /> {t('doc.firstPageDifferent')}</label>
      <div
        data-testid="doc-pn-preview"
        style={{ textAlign: form.align, fontWeight: form.bold ? 700 : 400, fontStyle: form.italic ? 'italic' : 'normal', color: form.color, fontSize: Number(form.size) || 9, border: '1px dashed var(--color-border)', padding: 6 }}
      >
        {pageNumberPreview(form.format)}
      </div>
      <div className="flex justify-end gap-2">
        <button type="button" className="btn btn-ghost px-3 py-1" onClick={onClose}>{t('doc.paraCancel')}</button>
        <button type="button" className="btn btn-primary px-3 py-1" data-testid="doc-pn-ok" onClick={() => onSave(pageNumberFromForm(form))}>
          {t('doc.paraOk')}
        </button>
      </div>
    </DialogBox>
  );
}
