import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { PrintDialog } from '../../components/PrintDialog';
import type { PrintSettings } from '../../components/printSettings';
import { ensurePdfJs, openPdfDocument, type PdfDocument, type PdfRenderTask } from './pdfjs';
import {
  FALLBACK_PAGE, jumpStep, PAGE_GAP, pageAtScroll, pageOffset, parsePageField, startJump, wantedPages,
  ZOOM_MAX, ZOOM_MIN, ZOOM_START, zoomIn, zoomOut, zoomPercent, type PageSize, type ScrollJump,
} from './geometry';

export interface PdfOpenSignal { url: string; name: string; nonce: number }

export interface PdfViewerProps { pdfOpenSignal: PdfOpenSignal | null }

interface Thumb { page: number; url: string }

const PRINT_CONTAINER_CLASS = 'qm-pdf-print-pages';
// Pages are drawn for paper at about 150 dpi.
const PRINT_SCALE = 150 / 72;

const isTypingTarget = (el: EventTarget | null) =>
  el instanceof HTMLElement && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable);

const isCancel = (e: unknown) => (e as { name?: string } | null)?.name === 'RenderingCancelledException';

export function PdfViewer({ pdfOpenSignal }: PdfViewerProps) {
  const { t } = useI18n();
  const [doc, setDoc] = useState<PdfDocument | null>(null);
  const [numPages, setNumPages] = useState(0);
  const [current, setCurrent] = useState(1);
  const [zoom, setZoom] = useState(ZOOM_START);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [name, setName] = useState('');
  const [url, setUrl] = useState('');
  const [showThumbs, setShowThumbs] = useState(true);
  const [thumbs, setThumbs] = useState<Thumb[]>([]);
  const [thumbsBusy, setThumbsBusy] = useState(false);
  const [sizes, setSizes] = useState<PageSize[]>([]);
  const [printOpen, setPrintOpen] = useState(false);
  const [pageField, setPageField] = useState('1');

  const scrollRef = useRef<HTMLDivElement>(null);
  const boxRefs = useRef(new Map<number, HTMLDivElement>());
  const tasks = useRef(new Map<number, PdfRenderTask>());
  const generation = useRef(0);
  const ownUrl = useRef<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const thumbCol = useRef<HTMLDivElement>(null);
  const printHost = useRef<HTMLDivElement>(null);
  // What the user typed into the page field and has not confirmed yet: scrolling
  // must not overwrite it.
  const fieldDirty = useRef(false);
  // Where a page jump's smooth scroll is heading: the scroll events on the way
  // there would otherwise flip the status through the pages in between.
  const scrollTarget = useRef<ScrollJump | null>(null);

  const loadPdf = useCallback(async (src: string, fileName?: string) => {
    if (!src) return;
    const gen = ++generation.current;
    setLoading(true);
    setError('');
    try {
      const lib = await ensurePdfJs();
      const d = await openPdfDocument(lib, src);
      if (gen !== generation.current) return;
      tasks.current.forEach((task) => task.cancel());
      tasks.current.clear();
      setDoc(d);
      setNumPages(d.numPages);
      setCurrent(1);
      fieldDirty.current = false;
      scrollTarget.current = null;
      setPageField('1');
      setSizes(Array.from({ length: d.numPages }, () => ({ ...FALLBACK_PAGE })));
      setThumbs([]);
      if (fileName) setName(fileName);
      setUrl(src);
    } catch (e) {
      if (gen !== generation.current) return;
      setError((e as Error)?.message || 'Failed to load PDF');
      setDoc(null);
      setNumPages(0);
    } finally {
      if (gen === generation.current) setLoading(false);
    }
  }, []);

  // A new signal (new nonce or URL) opens its file.
  useEffect(() => {
    if (pdfOpenSignal?.url) void loadPdf(pdfOpenSignal.url, pdfOpenSignal.name);
  }, [pdfOpenSignal?.url, pdfOpenSignal?.nonce, pdfOpenSignal?.name, loadPdf]);

  // Object URLs this viewer made itself go when replaced or unmounted.
  useEffect(() => () => {
    if (ownUrl.current) URL.revokeObjectURL(ownUrl.current);
  }, []);

  // Page sizes at zoom 1, one after the other; a newer document stops this run.
  useEffect(() => {
    if (!doc) return;
    let stop = false;
    (async () => {
      for (let p = 1; p <= doc.numPages && !stop; p++) {
        let size = { ...FALLBACK_PAGE };
        try {
          const vp = (await doc.getPage(p)).getViewport({ scale: 1 });
          size = { width: vp.width, height: vp.height };
        } catch { /* keeps the fallback size */ }
        if (stop) return;
        setSizes((prev) => {
          const next = prev.slice();
          next[p - 1] = size;
          return next;
        });
      }
    })();
    return () => { stop = true; };
  }, [doc]);

  // Draw the current page and its neighbours.
  useEffect(() => {
    if (!doc) return;
    const dpr = window.devicePixelRatio || 1;
    for (const p of wantedPages(current, doc.numPages)) {
      tasks.current.get(p)?.cancel();
      (async () => {
        try {
          const page = await doc.getPage(p);
          const vp = page.getViewport({ scale: zoom * dpr });
          const canvas = document.createElement('canvas');
          canvas.width = Math.ceil(vp.width);
          canvas.height = Math.ceil(vp.height);
          canvas.style.width = '100%';
          canvas.style.height = '100%';
          canvas.dataset.page = String(p);
          const ctx = canvas.getContext('2d');
          if (!ctx) return;
          const task = page.render({ canvasContext: ctx, viewport: vp });
          tasks.current.set(p, task);
          await task.promise;
          if (tasks.current.get(p) === task) tasks.current.delete(p);
          const box = boxRefs.current.get(p);
          if (box && box.isConnected) box.replaceChildren(canvas);
        } catch (e) {
          if (!isCancel(e)) console.error('pdf page draw failed', e);
        }
      })();
    }
  }, [doc, current, zoom, sizes]);

  // Thumbnails, after the first page had its turn.
  useEffect(() => {
    if (!doc) return;
    let stop = false;
    setThumbsBusy(true);
    const timer = window.setTimeout(async () => {
      const out: Thumb[] = [];
      const dpr = window.devicePixelRatio || 1;
      try {
        for (let p = 1; p <= doc.numPages && !stop; p++) {
          const page = await doc.getPage(p);
          const scale = 110 / page.getViewport({ scale: 1 }).width;
          const vp = page.getViewport({ scale: scale * dpr });
          const canvas = document.createElement('canvas');
          canvas.width = Math.ceil(vp.width);
          canvas.height = Math.ceil(vp.height);
          const ctx = canvas.getContext('2d');
          let drawn = false;
          for (let attempt = 0; attempt < 5 && ctx && !stop; attempt++) {
            try {
              await page.render({ canvasContext: ctx, viewport: vp }).promise;
              drawn = true;
              break;
            } catch (e) {
              if (isCancel(e)) break;
              await new Promise((r) => setTimeout(r, 120));
            }
          }
          if (drawn) out.push({ page: p, url: canvas.toDataURL('image/png') });
          if (!stop && (p % 4 === 0 || p === doc.numPages)) setThumbs(out.slice());
        }
        if (!stop) setThumbs(out.slice());
      } catch (e) {
        console.error('pdf thumbnails failed', e);
      } finally {
        if (!stop) setThumbsBusy(false);
      }
    }, 350);
    return () => {
      stop = true;
      window.clearTimeout(timer);
    };
  }, [doc]);

  useEffect(() => {
    if (!fieldDirty.current) setPageField(String(current));
  }, [current]);

  // Keep the current thumbnail in view.
  useEffect(() => {
    thumbCol.current?.querySelector(`[data-thumb="${current}"]`)?.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' });
  }, [current, thumbs]);

  const goTo = useCallback((n: number) => {
    if (!doc || n < 1 || n > doc.numPages) return;
    const el = scrollRef.current;
    const top = pageOffset(sizes, n, zoom);
    if (el && Math.abs(el.scrollTop - top) > 1)
      scrollTarget.current = startJump(top, el.scrollTop, performance.now());
    el?.scrollTo?.({ top, behavior: 'smooth' });
    setCurrent(n);
  }, [doc, sizes, zoom]);

  const onScroll = () => {
    const el = scrollRef.current;
    if (!el || !doc) return;
    const target = scrollTarget.current;
    if (target) {
      // Arrived: the page asked for stands, even the last one whose top cannot
      // reach the top of the view.
      const step = jumpStep(target, el.scrollTop, el.scrollHeight - el.clientHeight, performance.now());
      if (step === 'arrived') {
        scrollTarget.current = null;
        return;
      }
      if (step === 'hold') return;
      scrollTarget.current = null;
    }
    // The 16 px padding above the first page is not part of the page sums.
    const p = pageAtScroll(sizes, Math.max(0, el.scrollTop - PAGE_GAP), el.clientHeight, zoom);
    if (p !== current) setCurrent(p);
  };

  // The user's own scrolling takes over from a jump in progress.
  const dropScrollTarget = () => {
    scrollTarget.current = null;
  };

  // Keys, while a document is loaded and no field has the focus.
  useEffect(() => {
    if (!doc) return;
    const onKey = (e: KeyboardEvent) => {
      if (isTypingTarget(e.target)) return;
      const mod = e.ctrlKey || e.metaKey;
      let handled = true;
      if (mod && (e.key === '=' || e.key === '+')) setZoom(zoomIn);
      else if (mod && e.key === '-') setZoom(zoomOut);
      else if (mod && e.key === '0') setZoom(ZOOM_START);
      else if (e.key === 'ArrowLeft' || e.key === 'PageUp') goTo(current - 1);
      else if (e.key === 'ArrowRight' || e.key === 'PageDown') goTo(current + 1);
      else if (e.key === 'Home') goTo(1);
      else if (e.key === 'End') goTo(doc.numPages);
      else handled = false;
      if (handled) e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [doc, current, goTo]);

  const onPickFile = (e: React.ChangeEvent<HTMLInputElement>) => {
    const f = e.target.files?.[0];
    e.target.value = '';
    if (!f) return;
    if (ownUrl.current) URL.revokeObjectURL(ownUrl.current);
    const u = URL.createObjectURL(f);
    ownUrl.current = u;
    void loadPdf(u, f.name);
  };

  const download = () => {
    if (!url) return;
    const a = document.createElement('a');
    a.href = url;
    a.download = name || 'document.pdf';
    document.body.appendChild(a);
    a.click();
    a.remove();
  };

  // Printing lays every page out, one per sheet, in a print-only container:
  // the canvases on screen are only the current page and its neighbours.
  const preparePrint = useCallback(async (_s: PrintSettings) => {
    const host = printHost.current;
    if (!doc || !host) return;
    host.replaceChildren();
    for (let p = 1; p <= doc.numPages; p++) {
      try {
        const page = await doc.getPage(p);
        const vp = page.getViewport({ scale: PRINT_SCALE });
        const canvas = document.createElement('canvas');
        canvas.width = Math.ceil(vp.width);
        canvas.height = Math.ceil(vp.height);
        const ctx = canvas.getContext('2d');
        if (!ctx) continue;
        await page.render({ canvasContext: ctx, viewport: vp }).promise;
        const img = document.createElement('img');
        img.src = canvas.toDataURL('image/png');
        img.className = 'qm-pdf-print-page';
        host.appendChild(img);
      } catch (e) {
        console.error('pdf print page failed', e);
      }
    }
    await Promise.all(Array.from(host.querySelectorAll('img')).map((img) => img.decode?.().catch(() => {})));
  }, [doc]);

  const muted = { color: 'var(--color-text-muted)' };
  const btn = 'rounded px-2 py-1 text-sm disabled:opacity-40';
  const divider = <span className="mx-1 h-5 w-px" style={{ background: 'var(--color-border)' }} />;

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="pdf-viewer">
      <style>{`
        .${PRINT_CONTAINER_CLASS} { display: none; }
        @media print {
          .${PRINT_CONTAINER_CLASS} { display: block !important; }
          .qm-pdf-print-page { display: block; width: 100%; height: auto; break-after: page; page-break-after: always; }
          .qm-pdf-print-page:last-child { break-after: auto; page-break-after: auto; }
        }
      `}</style>
      <div className="flex flex-wrap items-center gap-1 border-b px-2 py-1 no-print" style={{ background: 'var(--color-surface)', borderColor: 'var(--color-border)' }}>
        <button type="button" className={btn} data-testid="pdf-open" onClick={() => fileInput.current?.click()}>
          📂 <span className="hidden sm:inline">{t('pdf.openFile')}</span>
        </button>
        <input ref={fileInput} type="file" accept=".pdf,application/pdf" className="hidden" data-testid="pdf-file-input" onChange={onPickFile} />
        {doc && (
          <>
            <button type="button" className={btn} title={t('pdf.toggleThumbs')} data-testid="pdf-toggle-thumbs"
              style={showThumbs ? { color: 'var(--color-primary)' } : undefined} onClick={() => setShowThumbs((v) => !v)}>🗂</button>
            {divider}
            <button type="button" className={btn} title={t('pdf.prevPage')} data-testid="pdf-prev" disabled={current <= 1} onClick={() => goTo(current - 1)}>◀</button>
            <input
              data-testid="pdf-page-field"
              className="w-12 rounded border px-1 text-center text-sm"
              value={pageField}
              inputMode="numeric"
              onChange={(e) => {
                fieldDirty.current = true;
                setPageField(e.target.value);
              }}
              onKeyDown={(e) => {
                if (e.key !== 'Enter') return;
                const n = Math.max(1, parsePageField(pageField));
                if (n > numPages) return;
                fieldDirty.current = false;
                setPageField(String(n));
                goTo(n);
              }}
              onBlur={() => {
                if (!fieldDirty.current) return;
                fieldDirty.current = false;
                const n = Math.max(1, parsePageField(pageField));
                if (n <= numPages) goTo(n);
                else setPageField(String(current));
              }}
            />
            <span className="text-sm" data-testid="pdf-page-total">/ {numPages}</span>
            <button type="button" className={btn} title={t('pdf.nextPage')} data-testid="pdf-next" disabled={current >= numPages} onClick={() => goTo(current + 1)}>▶</button>
            {divider}
            <button type="button" className={btn} title={t('pdf.zoomOut')} data-testid="pdf-zoom-out" disabled={zoom <= ZOOM_MIN} onClick={() => setZoom(zoomOut)}>−</button>
            <span className="w-12 text-center text-sm" data-testid="pdf-zoom">{zoomPercent(zoom)}%</span>
            <button type="button" className={btn} title={t('pdf.zoomIn')} data-testid="pdf-zoom-in" disabled={zoom >= ZOOM_MAX} onClick={() => setZoom(zoomIn)}>+</button>
            <button type="button" className={btn} title={t('pdf.zoomReset')} data-testid="pdf-zoom-reset" onClick={() => setZoom(ZOOM_START)}>100%</button>
            {divider}
            <button type="button" className={btn} title={t('pdf.download')} data-testid="pdf-download" onClick={download}>⬇</button>
            <button type="button" className={btn} title={t('pdf.print')} data-testid="pdf-print" onClick={() => setPrintOpen(true)}>🖨</button>
            <span className="ml-auto truncate text-sm" style={{ maxWidth: 200 }} title={name}>{name}</span>
          </>
        )}
      </div>
      <div className="flex min-h-0 flex-1 no-print">
        {doc && showThumbs && (
          <div ref={thumbCol} className="shrink-0 overflow-y-auto p-2" style={{ width: 140, background: 'var(--color-surface)' }} data-testid="pdf-thumbs">
            {thumbsBusy && thumbs.length === 0 && <div className="text-xs" style={muted}>{t('pdf.loading')}</div>}
            {thumbs.map((th) => (
              <button
                key={th.page}
                type="button"
                data-thumb={th.page}
                title={t('pdf.thumbPage', { n: th.page })}
                onClick={() => goTo(th.page)}
                className="mb-2 block w-full overflow-hidden rounded"
                style={th.page === current
                  ? { border: '2px solid var(--color-primary)', boxShadow: '0 0 0 2px var(--color-primary)' }
                  : { border: '2px solid transparent', boxShadow: '0 1px 3px rgba(0,0,0,.15)' }}
              >
                <img src={th.url} alt="" className="block w-full" style={{ background: '#fff' }} />
                <div className="text-center" style={{ fontSize: 10, background: 'var(--color-bg-alt)' }}>{th.page}</div>
              </button>
            ))}
          </div>
        )}
        <div ref={scrollRef} onScroll={onScroll} onWheel={dropScrollTarget} onPointerDown={dropScrollTarget} onTouchStart={dropScrollTarget} onKeyDown={dropScrollTarget} className="min-w-0 flex-1 overflow-auto" style={{ padding: PAGE_GAP, background: 'var(--color-bg-alt)' }} data-testid="pdf-scroll">
          {loading ? (
            <div className="flex h-full flex-col items-center justify-center gap-2" style={muted}>
              <span className="animate-spin text-2xl">⏳</span>
              {t('pdf.loading')}
            </div>
          ) : error ? (
            <div className="flex h-full flex-col items-center justify-center gap-2" data-testid="pdf-error">
              <span className="text-3xl">❌</span>
              <div style={{ color: 'var(--color-danger)' }}>{t('pdf.loadError')}</div>
              <div className="text-sm" style={muted}>{error}</div>
            </div>
          ) : !doc ? (
            <div className="flex h-full flex-col items-center justify-center gap-3 text-center" data-testid="pdf-empty">
              <span className="text-6xl opacity-40">📕</span>
              <div className="text-lg font-semibold">{t('pdf.emptyTitle')}</div>
              <div className="text-sm" style={muted}>{t('pdf.emptyDesc')}</div>
              <button type="button" className="rounded px-4 py-2 text-white" style={{ background: 'var(--color-primary)' }}
                onClick={() => fileInput.current?.click()}>📂 {t('pdf.openFile')}</button>
              <div className="text-xs" style={muted}>{t('pdf.shortcutNav')}: ← → PageUp PageDown Home End</div>
              <div className="text-xs" style={muted}>{t('pdf.shortcutZoom')}: Ctrl + / - / 0</div>
            </div>
          ) : (
            <div className="flex flex-col items-center" style={{ gap: PAGE_GAP }}>
              {sizes.map((sz, i) => (
                <div
                  key={`${url}-${i + 1}`}
                  data-page-box={i + 1}
                  ref={(el) => { if (el) boxRefs.current.set(i + 1, el); else boxRefs.current.delete(i + 1); }}
                  className="flex shrink-0 items-center justify-center overflow-hidden shadow-xl"
                  style={{ width: sz.width * zoom, height: sz.height * zoom, background: '#fff', borderRadius: 4, color: '#cbd5e1' }}
                >
                  {i + 1}
                </div>
              ))}
            </div>
          )}
        </div>
      </div>
      {doc && (
        <div className="flex gap-4 border-t px-3 py-1 text-xs no-print" style={{ borderColor: 'var(--color-border)', ...muted }} data-testid="pdf-status">
          <span>{name}</span>
          <span>{t('pdf.pageOf', { current, total: numPages })}</span>
          <span>{zoomPercent(zoom)}%</span>
        </div>
      )}
      <div ref={printHost} className={PRINT_CONTAINER_CLASS} data-testid="pdf-print-pages" />
      <PrintDialog
        open={printOpen}
        onClose={() => setPrintOpen(false)}
        editorType="word"
        printSelector={`.${PRINT_CONTAINER_CLASS}`}
        onBeforePrint={preparePrint}
        renderPreview={(s) => (
          <div className="text-sm text-slate-600">
            <div className="mb-2 font-semibold">{name || 'document.pdf'}</div>
            <div className="mx-auto border p-3" style={{ width: '80%', aspectRatio: '1 / 1.414' }}>
              <div className="mb-2 text-xs">{t('pdf.previewPageN', { n: current })}</div>
              {SCHEMATIC_BARS.map((w, k) => (
                <div key={k} className="mb-2 h-2 rounded bg-slate-200" style={{ width: `${w}%` }} />
              ))}
            </div>
            <div className="mt-2 text-xs">
              {s.pageRange === 'all' ? t('print.allPages') : s.pageRange === 'current' ? t('print.currentPage') : s.customPages}
              {' · '}{s.copies} {t('print.copies')}
            </div>
          </div>
        )}
      />
    </div>
  );
}

// Widths between 70 % and 95 %, drawn once per load of the page.
const SCHEMATIC_BARS = Array.from({ length: 8 }, () => 70 + Math.round(Math.random() * 25));

export default PdfViewer;
