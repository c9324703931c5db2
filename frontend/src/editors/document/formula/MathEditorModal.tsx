// The formula editor: LaTeX with templates and symbols, a live KaTeX preview,
// and the inline flag and size of the formula it inserts.
import { useEffect, useRef, useState } from 'react';
import { FORMULA_CATEGORIES, insertAtSelection, MATH_FONT_SIZES, SYMBOL_CATEGORIES, SYMBOL_COUNT, TEMPLATE_COUNT } from './templates';

export interface MathEditorModalProps {
  initialLatex?: string;
  initialInline?: boolean;
  initialFontSize?: string;
  initialTab?: 'formula' | 'symbol';
  /** The edited formula's position, shown on the dialog; none for a new one. */
  editPos?: number;
  onClose: () => void;
  onInsert: (latex: string, inline: boolean, fontSize: string) => void;
}

interface KatexLike {
  render(latex: string, el: HTMLElement, options: Record<string, unknown>): void;
}

const HINT = '在左侧选择公式或输入 LaTeX 查看预览';

/** Draws the preview into its own element: KaTeX's markup (its error form for bad LaTeX), else the hint. */
export function renderPreview(el: HTMLElement, latex: string, inline: boolean): void {
  const katex = (window as unknown as { katex?: KatexLike }).katex;
  el.replaceChildren();
  el.style.color = '';
  if (!latex.trim() || !katex) {
    el.textContent = HINT;
    el.style.color = 'var(--color-text-muted)';
    return;
  }
  try {
    // Typed LaTeX never gets \href, \url or HTML extensions.
    katex.render(latex, el, { displayMode: !inline, throwOnError: false, trust: false });
  } catch (e) {
    el.textContent = (e instanceof Error && e.message) || '公式错误';
    el.style.color = '#dc2626';
  }
}

export function MathEditorModal({ initialLatex = '', initialInline = false, initialFontSize = '', initialTab = 'formula', editPos, onClose, onInsert }: MathEditorModalProps) {
  const [latex, setLatex] = useState(initialLatex);
  const [inline, setInline] = useState(initialInline);
  const [fontSize, setFontSize] = useState(initialFontSize);
  const [tab, setTab] = useState(initialTab);
  const [category, setCategory] = useState(0);
  const field = useRef<HTMLTextAreaElement | null>(null);
  const preview = useRef<HTMLDivElement | null>(null);

  useEffect(() => field.current?.focus(), []);
  useEffect(() => {
    if (preview.current) renderPreview(preview.current, latex, inline);
  }, [latex, inline]);

  const insertText = (text: string) => {
    const el = field.current;
    if (!el) {
      setLatex((v) => v + text);
      return;
    }
    const next = insertAtSelection(el.value, el.selectionStart ?? el.value.length, el.selectionEnd ?? el.value.length, text);
    setLatex(next.value);
    requestAnimationFrame(() => {
      el.focus();
      el.setSelectionRange(next.caret, next.caret);
    });
  };
  const submit = () => {
    if (latex.trim()) onInsert(latex, inline, fontSize);
    else onClose();
  };

  return (
    <div
      className="fixed inset-0 z-[10000] flex items-center justify-center"
      style={{ background: 'rgba(15,23,42,0.55)' }}
      data-testid="math-editor-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          onClose();
        } else if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
          e.preventDefault();
          submit();
        }
      }}
    >
      <div role="dialog" data-testid="formula-editor" data-pos={editPos} className="flex flex-col overflow-hidden rounded-lg text-[13px]" style={{ width: 'min(960px, 94vw)', height: 'min(680px, 92vh)', background: 'var(--color-bg)', color: 'var(--color-text)' }}>
        <div className="flex items-center gap-3 border-b border-[var(--color-border)] px-4 py-2">
          <span className="text-lg">Σ</span>
          <span className="font-semibold">公式编辑器</span>
          <span className="flex-1" />
          <label className="flex items-center gap-1">
            <input type="checkbox" checked={inline} onChange={(e) => setInline(e.target.checked)} data-testid="formula-inline" />
            行内公式
          </label>
          <label className="flex items-center gap-1">
            字号
            <select value={fontSize} onChange={(e) => setFontSize(e.target.value)} data-testid="formula-size">
              {MATH_FONT_SIZES.map((s) => (
                <option key={s.value} value={s.value}>{s.label}</option>
              ))}
            </select>
          </label>
          <button type="button" title="关闭 (Esc)" className="btn btn-ghost px-2" onClick={onClose} data-testid="formula-close">×</button>
        </div>
        <div className="flex min-h-0 flex-1">
          <div className="flex flex-col border-r border-[var(--color-border)]" style={{ width: 288 }}>
            <div className="flex gap-1 p-2">
              <button type="button" className={`qm-doc-menu-item${tab === 'formula' ? ' active' : ''}`} onClick={() => setTab('formula')} data-testid="formula-tab-formula">常用公式</button>
              <button type="button" className={`qm-doc-menu-item${tab === 'symbol' ? ' active' : ''}`} onClick={() => setTab('symbol')} data-testid="formula-tab-symbol">符号</button>
            </div>
            <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-2">
              {tab === 'formula' &&
                FORMULA_CATEGORIES.map((c) => (
                  <div key={c.name} className="mb-2">
                    <div className="mb-1 font-semibold" style={{ color: 'var(--color-text-muted)' }}>{c.name}</div>
                    <div style={{ display: 'grid', gridTemplateColumns: 'repeat(2, 1fr)', gap: 4 }}>
                      {c.items.map((it) => (
                        <button key={it.label} type="button" title={it.latex} className="qm-doc-menu-item truncate text-left" data-testid="formula-template" onMouseDown={(e) => e.preventDefault()} onClick={() => insertText(it.latex)}>
                          {it.label}
                        </button>
                      ))}
                    </div>
                  </div>
                ))}
              {tab === 'symbol' && (
                <>
                  <div className="mb-2 flex flex-wrap gap-1">
                    {SYMBOL_CATEGORIES.map((c, i) => (
                      <button key={c.name} type="button" className={`qm-doc-menu-item${i === category ? ' active' : ''}`} onClick={() => setCategory(i)}>{c.name}</button>
                    ))}
                  </div>
                  <div style={{ display: 'grid', gridTemplateColumns: 'repeat(6, 1fr)', gap: 2 }}>
                    {[...SYMBOL_CATEGORIES[category].chars].map((ch) => (
                      <button key={ch} type="button" className="qm-doc-swatch" style={{ height: 32 }} data-testid="formula-symbol" onMouseDown={(e) => e.preventDefault()} onClick={() => insertText(ch)}>{ch}</button>
                    ))}
                  </div>
                </>
              )}
            </div>
          </div>
          <div className="flex min-w-0 flex-1 flex-col gap-2 p-3">
            <div>LaTeX 代码（Ctrl/⌘+Enter 插入，Esc 关闭）</div>
            <textarea
              ref={field}
              className="resize-none rounded border border-[var(--color-border)] p-2 font-mono"
              style={{ height: 130 }}
              spellCheck={false}
              placeholder={'例如：E = mc^2  或  \\int_{a}^{b} f(x)\\,dx'}
              value={latex}
              onChange={(e) => setLatex(e.target.value)}
              data-testid="formula-latex"
            />
            <div>预览</div>
            <div className="min-h-0 flex-1 overflow-auto rounded border border-[var(--color-border)] p-3">
              <div ref={preview} data-testid="formula-preview" style={{ fontSize: fontSize ? `${fontSize}px` : undefined }} />
            </div>
          </div>
        </div>
        <div className="flex items-center gap-2 border-t border-[var(--color-border)] px-4 py-2">
          <span style={{ color: 'var(--color-text-muted)' }} data-testid="formula-counts">{`共 ${TEMPLATE_COUNT} 个公式模板 · ${SYMBOL_COUNT} 个符号`}</span>
          <span className="flex-1" />
          <button type="button" className="btn btn-ghost px-3 py-1" onClick={onClose} data-testid="formula-cancel">取消</button>
          <button type="button" className="btn btn-primary px-3 py-1" disabled={!latex.trim()} onClick={submit} data-testid="formula-ok">插入公式</button>
        </div>
      </div>
    </div>
  );
}
