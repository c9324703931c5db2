// The style gallery: search, a preview row per style (a click applies it),
// a new-style button and the style editor below the list.
import { useState } from 'react';
import { useI18n } from '../../../i18n';
import { NO_DRAG } from '../ribbon/parts';
import { styleDesc, type AppStyle, type StyleFormat } from './format';
import './styles.css';

export interface StyleGalleryProps {
  styles: AppStyle[];
  /** The style editor's first style, when the gallery opens on it. */
  initialEdit?: string | null;
  onApply: (name: string) => void;
  onCreate: () => void;
  onSave: (name: string, format: StyleFormat) => void;
  onClose: () => void;
}

const ALIGNS = [
  ['left', 'doc.alignLeft'],
  ['center', 'doc.alignCenter'],
  ['right', 'doc.alignRight'],
  ['justify', 'doc.alignJustify'],
] as const;

/** The editor's fields over a style's format: the fields it shows replaced, the others kept. */
export function editedFormat(old: StyleFormat, edit: { size: string; bold: boolean; italic: boolean; color: string; align: string }): StyleFormat {
  const out: StyleFormat = { ...old, bold: edit.bold, italic: edit.italic, color: edit.color, align: edit.align };
  const size = edit.size.trim();
  if (size) out.fontSize = size;
  else delete out.fontSize;
  return out;
}

function StyleEditor({ style, onSave, onCancel }: { style: AppStyle; onSave: (format: StyleFormat) => void; onCancel: () => void }) {
  const { t } = useI18n();
  const f = style.format;
  const [size, setSize] = useState(f.fontSize ?? '');
  const [bold, setBold] = useState(!!f.bold);
  const [italic, setItalic] = useState(!!f.italic);
  const [color, setColor] = useState(f.color ?? '#000000');
  const [align, setAlign] = useState(f.align ?? 'left');
  return (
    <div className="qm-style-editor" data-testid="style-editor">
      <div className="qm-style-editor-title">{style.name}</div>
      <div className="qm-style-editor-fields">
        <input className="qm-style-input" value={size} placeholder="15px" onChange={(e) => setSize(e.target.value)} data-testid="style-edit-size" />
        <label>
          <input type="checkbox" checked={bold} onChange={(e) => setBold(e.target.checked)} data-testid="style-edit-bold" /> {t('doc.bold')}
        </label>
        <label>
          <input type="checkbox" checked={italic} onChange={(e) => setItalic(e.target.checked)} data-testid="style-edit-italic" /> {t('doc.italic')}
        </label>
        <input type="color" value={color} onChange={(e) => setColor(e.target.value)} data-testid="style-edit-color" />
        <select className="qm-style-input" value={align} onChange={(e) => setAlign(e.target.value)} data-testid="style-edit-align">
          {ALIGNS.map(([value, key]) => (
            <option key={value} value={value}>
              {t(key)}
            </option>
          ))}
        </select>
      </div>
      <div className="qm-style-editor-actions">
        <button type="button" className="qm-style-btn primary" onClick={() => onSave(editedFormat(f, { size, bold, italic, color, align }))} data-testid="style-edit-save">
          {t('doc.save')}
        </button>
        <button type="button" className="qm-style-btn" onClick={onCancel} data-testid="style-edit-cancel">
          {t('doc.cancel')}
        </button>
      </div>
    </div>
  );
}

export function StyleGallery({ styles, initialEdit = null, onApply, onCreate, onSave, onClose }: StyleGalleryProps) {
  const { t } = useI18n();
  const [filter, setFilter] = useState('');
  const [editing, setEditing] = useState<string | null>(initialEdit);
  const needle = filter.toLowerCase();
  const shown = styles.filter((s) => s.name.toLowerCase().includes(needle) || !!s.label?.toLowerCase().includes(needle));
  const edited = editing ? styles.find((s) => s.name === editing) : undefined;
  return (
    <div
      className="qm-style-layer"
      style={NO_DRAG}
      onMouseDown={(e) => {
        if (e.target !== e.currentTarget) return;
        setEditing(null);
        onClose();
      }}
      data-testid="style-gallery-layer"
    >
      <div className="qm-style-panel" data-testid="style-gallery">
        <div className="qm-style-header">
          <span>{t('doc.styles')}</span>
          <button type="button" className="qm-style-close" onClick={onClose} title={t('doc.close')} data-testid="style-gallery-close">
            ✕
          </button>
        </div>
        <div className="qm-style-tools">
          <input className="qm-style-input flex-1" value={filter} placeholder={t('doc.search')} onChange={(e) => setFilter(e.target.value)} data-testid="style-search" />
          <button type="button" className="qm-style-btn" onClick={onCreate} data-testid="style-new">
            {t('doc.newStyle')}
          </button>
        </div>
        <div className="qm-style-list">
          {shown.map((s) => (
            <div key={s.name} className="qm-style-row" title={t('doc.applyStyle')} onClick={() => onApply(s.name)} data-testid="style-row" data-style-name={s.name}>
              <div className="min-w-0 flex-1">
                <div
                  className="qm-style-preview"
                  style={{
                    fontSize: s.format.fontSize,
                    fontWeight: s.format.bold ? 700 : 400,
                    fontStyle: s.format.italic ? 'italic' : 'normal',
                    color: s.format.color,
                    textAlign: (s.format.align as 'left' | 'center' | 'right' | 'justify' | undefined) ?? 'left',
                  }}
                  data-testid="style-preview"
                >
                  {s.label ?? s.name}
                  {s.builtin ? '' : ' *'}
                </div>
                <div className="qm-style-desc">{styleDesc(s.format, t)}</div>
              </div>
              <button
                type="button"
                className="qm-style-edit"
                title={t('doc.editStyle')}
                onClick={(e) => {
                  e.stopPropagation();
                  setEditing(s.name);
                }}
                data-testid="style-edit"
              >
                ✎
              </button>
            </div>
          ))}
        </div>
        {edited && (
          <StyleEditor
            key={edited.name}
            style={edited}
            onCancel={() => setEditing(null)}
            onSave={(format) => {
              onSave(edited.name, format);
              setEditing(null);
            }}
          />
        )}
      </div>
    </div>
  );
}
