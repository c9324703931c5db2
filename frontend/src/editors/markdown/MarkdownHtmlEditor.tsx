import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useI18n } from '../../i18n';
import {
  extractToc, highlightHtmlSource, markedAvailable, renderMarkdown, sanitizeHtml, typesetFormulas, type TocItem,
} from './render';
import './markdown.css';

export type ViewMode = 'split' | 'editor' | 'preview';

export interface MarkdownHtmlEditorProps {
  initialContent?: string;
  mode: 'markdown' | 'html';
  onChange?: (text: string) => void;
}

const MONO = '"JetBrains Mono", "SFMono-Regular", Consolas, monospace';
const HTML_PLACEHOLDER = ['<!DOCTYPE html>', '<html>', '<body>', '  <h1>Hello</h1>', '</body>', '</html>'].join('\n');

interface HostRuntime { BrowserOpenURL?: (url: string) => void }

// The HTML preview lives in a frame without script or same-origin rights.
function htmlFrameDoc(html: string): string {
  return `<!doctype html><html><head><meta charset="utf-8"><base target="_blank">` +
    `<style>body{font:15px/1.7 system-ui,sans-serif;margin:0;padding:32px;color:#0f172a}img{max-width:100%}</style>` +
    `</head><body>${html}</body></html>`;
}

export function MarkdownHtmlEditor({ initialContent = '', mode, onChange }: MarkdownHtmlEditorProps) {
  const { t } = useI18n();
  const [text, setText] = useState(initialContent);
  const [view, setView] = useState<ViewMode>('split');
  const [toc, setToc] = useState<TocItem[]>([]);
  const [active, setActive] = useState<string | null>(null);
  const lines = useRef(new Map<string, number>());
  const previewRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const layerRef = useRef<HTMLPreElement>(null);
  const [previewHtml, setPreviewHtml] = useState('');
  const [previewState, setPreviewState] = useState<'ok' | 'loading' | 'error'>('ok');
  const [renderError, setRenderError] = useState('');
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  useEffect(() => {
    onChangeRef.current?.(text);
  }, [text, mode]);

  useEffect(() => {
    if (mode === 'html') {
      setPreviewHtml(sanitizeHtml(text));
      setPreviewState('ok');
      setToc([]);
      return;
    }
    if (!markedAvailable()) {
      setPreviewState('loading');
    } else {
      try {
        setPreviewHtml(renderMarkdown(text));
        setPreviewState('ok');
      } catch (e) {
        setRenderError((e as Error)?.message ?? String(e));
        setPreviewState('error');
      }
    }
    const items = extractToc(text);
    for (const it of items) lines.current.set(it.id, it.line);
    setToc(items);
  }, [text, mode]);

  // Formulas are typeset after the preview's markup is in place.
  useLayoutEffect(() => {
    if (mode === 'markdown' && previewState === 'ok' && previewRef.current) typesetFormulas(previewRef.current);
  }, [previewHtml, previewState, mode, view]);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Tab') return;
    e.preventDefault();
    const el = e.currentTarget;
    const { selectionStart: s, selectionEnd: end } = el;
    const next = text.slice(0, s) + '  ' + text.slice(end);
    setText(next);
    requestAnimationFrame(() => {
      el.selectionStart = el.selectionEnd = s + 2;
    });
  };

  const syncLayer = () => {
    if (layerRef.current && areaRef.current) {
      layerRef.current.scrollTop = areaRef.current.scrollTop;
      layerRef.current.scrollLeft = areaRef.current.scrollLeft;
    }
  };

  const jump = useCallback((id: string) => {
    setActive(id);
    if (view !== 'editor' && previewRef.current) {
      const pv = previewRef.current;
      const target = pv.querySelector<HTMLElement>(`[id="${CSS.escape(id)}"]`);
      if (target) {
        const top = target.getBoundingClientRect().top - pv.getBoundingClientRect().top + pv.scrollTop - 12;
        pv.scrollTo({ top: Math.max(0, top), behavior: 'smooth' });
      }
    }
    const line = lines.current.get(id);
    const area = areaRef.current;
    if (view !== 'preview' && area && line) {
      const cs = getComputedStyle(area);
      const lh = parseFloat(cs.lineHeight) || parseFloat(cs.fontSize) * 1.6;
      area.scrollTop = Math.max(0, (line - 1) * lh - 8);
      if (document.activeElement === area) {
        let pos = 0;
        const src = area.value;
        for (let l = 1; l < line && pos >= 0; l++) pos = src.indexOf('\n', pos) + 1;
        area.selectionStart = area.selectionEnd = Math.max(0, pos);
      }
    }
  }, [view]);

  // Links in the preview never navigate the app: fragments scroll the
  // preview, web addresses go to the system browser when the host offers it.
  const onPreviewClick = (e: MouseEvent<HTMLDivElement>) => {
    const a = (e.target as HTMLElement).closest?.('a');
    if (!a) return;
    e.preventDefault();
    const href = a.getAttribute('href') || '';
    if (href.startsWith('#')) {
      const id = decodeURIComponent(href.slice(1));
      const target = previewRef.current?.querySelector<HTMLElement>(`[id="${CSS.escape(id)}"]`);
      target?.scrollIntoView({ behavior: 'smooth', block: 'start' });
      return;
    }
    if (/^https?:\/\//i.test(href)) {
      const rt = (window as unknown as { host?: { runtime?: HostRuntime } }).host?.runtime;
      rt?.BrowserOpenURL?.(href);
    }
  };

  const segBtn = (v: ViewMode, icon: string, key: string) => (
    <button
      type="button"
      data-testid={`md-view-${v}`}
      onClick={() => setView(v)}
      className="px-3 py-1 text-sm"
      style={view === v ? { background: 'var(--color-primary)', color: '#fff' } : { color: 'var(--color-text-secondary)' }}
    >
      {icon} {t(key)}
    </button>
  );

  const sourceStyle = { fontFamily: MONO, padding: 16, lineHeight: 1.6, fontSize: 14 } as const;
  const source = (
    <div className="relative min-h-0 flex-1" style={view === 'split' ? { borderRight: '1px solid var(--color-border)' } : undefined}>
      {mode === 'html' && (
        <pre
          ref={layerRef}
          aria-hidden
          className="pointer-events-none absolute inset-0 m-0 overflow-hidden whitespace-pre-wrap break-words"
          style={sourceStyle}
          data-testid="md-highlight-layer"
          dangerouslySetInnerHTML={{ __html: highlightHtmlSource(text) }}
        />
      )}
      <textarea
        ref={areaRef}
        data-testid="md-source"
        spellCheck={false}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
        onScroll={syncLayer}
        placeholder={mode === 'markdown' ? t('md.placeholder') : HTML_PLACEHOLDER}
        className="absolute inset-0 h-full w-full resize-none outline-none"
        style={{
          ...sourceStyle,
          background: mode === 'html' ? 'transparent' : 'var(--color-surface)',
          color: mode === 'html' ? 'transparent' : 'var(--color-text)',
          caretColor: 'var(--color-text)',
        }}
      />
    </div>
  );

  const preview = (
    <div
      ref={previewRef}
      className="markdown-preview min-h-0 flex-1 overflow-auto"
      style={{ padding: mode === 'html' ? 0 : 32, background: 'var(--color-surface)' }}
      data-testid="md-preview"
      onClick={onPreviewClick}
    >
      {mode === 'html' ? (
        <iframe title="preview" sandbox="" className="h-full w-full border-0" data-testid="md-html-frame" srcDoc={htmlFrameDoc(previewHtml)} />
      ) : previewState === 'loading' ? (
        <p style={{ color: '#94a3b8' }}>{t('md.loading')}</p>
      ) : previewState === 'error' ? (
        <p style={{ color: 'var(--color-danger)' }}>{t('md.renderError', { msg: renderError })}</p>
      ) : (
        <div dangerouslySetInnerHTML={{ __html: previewHtml }} />
      )}
    </div>
  );

  return (
    <div className="flex h-full min-h-0" data-testid="md-editor">
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="flex items-center justify-between border-b px-3 py-1" style={{ background: 'var(--color-surface)', borderColor: 'var(--color-border)' }}>
          <span className="text-sm font-semibold">{t(mode === 'markdown' ? 'md.markdown' : 'md.html')}</span>
          <div className="flex overflow-hidden rounded border" style={{ borderColor: 'var(--color-border)' }}>
            {segBtn('editor', '✏️', 'md.edit')}
            {segBtn('split', '⇆', 'md.split')}
            {segBtn('preview', '👁', 'md.preview')}
          </div>
        </div>
        <div className="flex min-h-0 flex-1">
          {view !== 'preview' && source}
          {view !== 'editor' && preview}
        </div>
      </div>
      {toc.length > 0 && (
        <aside className="hidden shrink-0 flex-col overflow-y-auto border-l md:flex" style={{ width: 224, background: 'var(--color-surface)', borderColor: 'var(--color-border)' }} data-testid="md-toc">
          <div className="flex items-center gap-2 border-b px-3 py-2 text-sm font-semibold" style={{ borderColor: 'var(--color-border)' }}>
            📑 {t('md.toc')}
            <span className="rounded-full px-2 text-xs" style={{ background: 'var(--color-bg-alt)' }}>{toc.length}</span>
          </div>
          {toc.map((it, i) => (
            <button
              key={`${it.id}-${i}`}
              type="button"
              title={it.text}
              data-toc-id={it.id}
              onClick={() => jump(it.id)}
              className="truncate py-1 pr-2 text-left text-sm"
              style={{
                paddingLeft: (it.level - 1) * 12 + 8,
                ...(active === it.id ? { color: 'var(--color-primary)', background: 'var(--color-primary-light)', fontWeight: 600 } : {}),
              }}
            >
              {it.text}
            </button>
          ))}
        </aside>
      )}
    </div>
  );
}

export default MarkdownHtmlEditor;
