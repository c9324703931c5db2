// The text-box style panel: every control restyles the selected box at once.
import type { Node as PMNode } from 'prosemirror-model';
import { DIRECTIONS, FLOATS, LINE_STYLES, panelValues, TEXT_BOX_SHAPES, V_ALIGNS, type TextBoxAttrs } from './update';

export interface TextBoxStylePanelProps {
  node: PMNode;
  onChange: (change: Partial<TextBoxAttrs>) => void;
  onClose: () => void;
}

const PRIMARY = 'var(--color-primary, #2563eb)';

export function TextBoxStylePanel({ node, onChange, onClose }: TextBoxStylePanelProps) {
  const v = panelValues(node.attrs);
  const group = (key: keyof TextBoxAttrs, options: [string, string][], columns = options.length) => (
    <div style={{ display: 'grid', gridTemplateColumns: `repeat(${columns}, 1fr)`, gap: 4 }}>
      {options.map(([value, label]) => {
        const on = v[key] === value;
        return (
          <button key={value || 'none'} type="button" className="qm-doc-menu-item" data-testid={`tb-${key}-${value || 'none'}`} data-selected={on ? 'true' : undefined}
            style={{ color: on ? PRIMARY : undefined, borderColor: on ? PRIMARY : undefined, fontWeight: on ? 600 : 400 }}
            onMouseDown={(e) => e.preventDefault()} onClick={() => onChange({ [key]: value })}>
            {label}
          </button>
        );
      })}
    </div>
  );
  const row = (label: string, body: React.ReactNode) => (
    <div className="mb-2">
      <div className="mb-1" style={{ color: 'var(--color-text-muted)' }}>{label}</div>
      {body}
    </div>
  );
  return (
    <div className="ribbon-popup fixed z-[9990] p-3 text-[12px]" style={{ right: 16, top: 96, width: 256, maxHeight: '70vh', overflowY: 'auto' }} data-testid="textbox-panel">
      <div className="mb-2 flex items-center">
        <span className="flex-1 font-semibold">文本框样式</span>
        <button type="button" title="关闭" className="btn btn-ghost px-2" onClick={onClose} data-testid="tb-close">×</button>
      </div>
      {row('形状', group('shape', TEXT_BOX_SHAPES, 4))}
      {row(`边框宽度 ${v.borderW.toFixed(1)} pt`, (
        <input type="range" min={0} max={12} step={0.5} value={v.borderW} className="w-full" data-testid="tb-borderW" onChange={(e) => onChange({ borderW: Number(e.target.value) })} />
      ))}
      {row('线条样式', group('lineStyle', LINE_STYLES))}
      {row('边框色', <input type="color" value={v.borderColor} data-testid="tb-borderColor" onChange={(e) => onChange({ borderColor: e.target.value })} />)}
      {row('填充色', (
        <div className="flex items-center gap-2">
          <button type="button" className="qm-doc-menu-item" data-testid="tb-bgColor-none" style={{ color: v.bgColor ? undefined : PRIMARY }} onMouseDown={(e) => e.preventDefault()} onClick={() => onChange({ bgColor: '' })}>无</button>
          <input type="color" value={v.bgColor || '#ffffff'} data-testid="tb-bgColor" onChange={(e) => onChange({ bgColor: e.target.value })} />
        </div>
      ))}
      {row(`宽度 ${v.width === 0 ? '自动' : `${v.width} px`}`, (
        <input type="range" min={0} max={600} step={10} value={v.width} className="w-full" data-testid="tb-width" onChange={(e) => onChange({ width: Number(e.target.value) })} />
      ))}
      {row('文字绕排', group('float', FLOATS))}
      {row('垂直对齐', group('vAlign', V_ALIGNS))}
      {row('文字方向', group('textDirection', DIRECTIONS))}
    </div>
  );
}
