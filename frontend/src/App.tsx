// The page shell: the open tabs, the routing of opened files to the editors,
// saving, the dirty marks and the questions asked before unsaved work closes.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type DragEvent, type ReactElement } from 'react';
import { useI18n } from './i18n';
import { AboutPage } from './components/AboutPage';
import { ConfirmDialog, type ConfirmChoice } from './components/ConfirmDialog';
import { MarkdownHtmlEditor } from './editors/markdown/MarkdownHtmlEditor';
import { PdfViewer } from './editors/pdf/PdfViewer';
import { DocumentEditor } from './editors/document/DocumentEditor';
import { SpreadsheetEditor, type WorkbookEvent } from './editors/spreadsheet';
import { SlideEditor } from './editors/slide/SlideEditor';
import { buildSampleMarkdown } from './lib/sampleMarkdown';
import { decideOpen, HANDOVER_SUFFIXES, HTML_SUFFIXES, MARKDOWN_SUFFIXES, type WindowKind } from './lib/openroute';
import { endsWithAny, lastSegment, normalizePath } from './lib/paths';
import { createBackend, LocalBackend, type Backend } from './services/backend';
import { callHostQuietly, hostFn, hostRuntime, onHostEvent } from './services/host';
import { loadRecentFiles, recordRecentFile, type RecentFile } from './services/recentFiles';
import { savedFingerprintOf } from './shell/fingerprint';
import { openedWorkbook } from './shell/openWorkbook';
import type { WorkbookLoad } from './shell/workbookLoad';
import { afterWorkbookEvent } from './shell/workbookRest';
import { unkeptOf } from './shell/savePlan';
import { saveTab, type SaveContext } from './shell/saveFlow';
import { UnkeptDialog, type UnkeptQuestion } from './shell/UnkeptDialog';
import { openFailure, type OpenFailure } from './shell/openFailure';
import { openQueue } from './shell/openOrder';
import { openBaselines } from './shell/openBaselines';
import {
  decodeBase64Text, base64ToBytes, emptyDocument, EMPTY_SPELL_ERRORS, isWindowDirty, newSlide, pseudoPath,
  type OpenWindow,
} from './shell/windows';
import { OpenFailures, TitleBar, StatusBar, Toast, type NewKind } from './shell/Chrome';
import { activeCounts, DeferredRead, sameIds, tabsDirty } from './shell/deferredTabs';
import { SpellPanel } from './shell/SpellPanel';
import { startupLog } from './shell/startupLog';
import { ApiDialog, copyText } from './shell/ApiDialog';
import { apiGuideText, moveBefore } from './shell/chromeRules';
import type { Document, OpenResult, SpellError } from './types/document';
import type { SheetData } from './types/sheet';
import type { SlideData } from './types/slide';

type CloseRequest = { kind: 'tab'; id: number } | { kind: 'app'; queue: number[] };
interface LoadExtras { serverPath?: string; rawText?: string }

const NARROW_MAX = 768;
const STARTUP_ATTEMPTS = 20;
const STARTUP_WAIT_MS = 150;
/** What the page's own file chooser offers when no host dialog exists. */
export const UPLOAD_ACCEPT = '.docx,.doc,.md,.markdown,.mdx,.html,.htm,.xlsx,.pptx,.pdf';

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const tick = () => new Promise<void>((r) => setTimeout(r, 0));
const isPdfFile = (f: File) => endsWithAny(f.name, ['.pdf']) || f.type === 'application/pdf';
const isTextFile = (name: string) => endsWithAny(name, [...MARKDOWN_SUFFIXES, ...HTML_SUFFIXES]);
/** The host's own reason for a refused request ({"error": ...}), else its status. */
const failureText = async (res: Response) => {
  try {
    const body = (await res.json()) as { error?: unknown };
    if (typeof body?.error === 'string' && body.error) return body.error;
  } catch {
    /* no JSON answer */
  }
  return `HTTP ${res.status}`;
};

function logToHost(text: string) {
  callHostQuietly('LogError', text);
}

export function App() {
  const { t, lang } = useI18n();
  const tRef = useRef(t);
  tRef.current = t;
  const langRef = useRef(lang);
  langRef.current = lang;

  // The windows and the active one live in a ref so that every async flow
  // reads the current state; `render` redraws after each commit.
  const store = useRef<{ windows: OpenWindow[]; activeId: number | null }>({ windows: [], activeId: null });
  const [, setRenderCount] = useState(0);
  const render = useCallback(() => setRenderCount((n) => n + 1), []);
  const commit = useCallback(
    (windows: OpenWindow[], activeId: number | null = store.current.activeId) => {
      store.current = { windows, activeId };
      render();
    },
    [render],
  );
  const patchWindow = useCallback(
    (id: number, fn: (w: OpenWindow) => OpenWindow) => {
      const { windows } = store.current;
      if (!windows.some((w) => w.id === id)) return;
      commit(windows.map((w) => (w.id === id ? fn(w) : w)));
    },
    [commit],
  );
  const findWindow = (id: number | null) => store.current.windows.find((w) => w.id === id);

  const nextId = useRef(1);
  const liveZoom = useRef(100);
  const backendRef = useRef<Backend | null>(null);
  const apiBase = useRef<string | null>(null);
  // Per tab: whether the editor's next hand-back is the saved state.
  const [baselines] = useState(openBaselines);
  // Hand-overs, recent files and the start-up file open in the order they were asked for.
  const [inOrder] = useState(openQueue);
  // The slide editors' hand-backs, one per tab (below).
  const slideHandBacks = useRef(new Map<number, (slides: SlideData[]) => void>());
  const busyCount = useRef(0);
  const [busy, setBusy] = useState(false);
  const [closeRequest, setCloseRequest] = useState<CloseRequest | null>(null);
  const [toast, setToast] = useState('');
  const toastTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [recent, setRecent] = useState<RecentFile[]>(() => loadRecentFiles());
  const [spellChecking, setSpellChecking] = useState(false);
  const spellBusy = useRef(false);
  const lastChecked = useRef('');
  const [dragOver, setDragOver] = useState(false);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const [narrow, setNarrow] = useState(() => window.innerWidth <= NARROW_MAX);
  const [filesOpen, setFilesOpen] = useState(false);
  const [narrowOpen, setNarrowOpen] = useState(false);
  const [spellOpen, setSpellOpen] = useState(false);
  const [apiDialog, setApiDialog] = useState<{ text: string; base: string } | null>(null);

  const showToast = useCallback((msg: string) => {
    setToast(msg);
    if (toastTimer.current) clearTimeout(toastTimer.current);
    toastTimer.current = setTimeout(() => setToast(''), 2500);
  }, []);

  // A failed open stays in view until dismissed: a toast is missed by a user who looked away.
  const [openFailures, setOpenFailures] = useState<OpenFailure[]>([]);
  const showOpenFailure = useCallback((path: string, error: unknown) => {
    const failure = openFailure(path, error);
    if (toastTimer.current) clearTimeout(toastTimer.current);
    setToast('');
    setOpenFailures((list) => [...list.filter((f) => !failure.path || f.path !== failure.path), failure]);
  }, []);

  const withBusy = useCallback(async <T,>(fn: () => Promise<T>): Promise<T> => {
    busyCount.current++;
    setBusy(true);
    try {
      return await fn();
    } finally {
      busyCount.current--;
      if (busyCount.current === 0) setBusy(false);
    }
  }, []);

  const ensureBackend = useCallback((): Backend => {
    if (!backendRef.current) backendRef.current = createBackend();
    return backendRef.current;
  }, []);

  const getApiBase = useCallback(async (): Promise<string> => {
    if (apiBase.current) return apiBase.current;
    const fn = hostFn('HTTPPort');
    if (fn) {
      try {
        const port = Number(await fn());
        if (port > 0) {
          apiBase.current = `http://127.0.0.1:${port}`;
          return apiBase.current;
        }
      } catch {
        /* no port yet */
      }
    }
    return '';
  }, []);

  const remember = useCallback((path: string) => {
    const next = recordRecentFile(path);
    if (next) setRecent(next);
  }, []);

  // ---- activation and records ------------------------------------------

  const activate = useCallback((id: number | null) => commit(store.current.windows, id), [commit]);

  /** Replaces the window of the same path and kind, or appends a new one; then activates it. */
  const placeWindow = useCallback(
    (content: Omit<OpenWindow, 'id' | 'savedFingerprint' | 'loadEpoch'>): number => {
      const { windows } = store.current;
      const existing = windows.find((w) => w.path === content.path && w.type === content.type);
      const id = existing ? existing.id : nextId.current++;
      // A reopened workbook replaces the tab: pieces still coming for the old one stop.
      if (existing?.sheetLoad && existing.sheetLoad !== content.sheetLoad) existing.sheetLoad.stop();
      const record: OpenWindow = {
        ...content,
        id,
        loadEpoch: (existing?.loadEpoch ?? 0) + 1,
        savedFingerprint: savedFingerprintOf(content),
      };
      const list = existing ? windows.map((w) => (w.id === id ? record : w)) : [...windows, record];
      baselines.placed(id, record.type);
      commit(list, id);
      return id;
    },
    [baselines, commit],
  );

  const applyBaseline = useCallback((id: number, kind: WindowKind, w: OpenWindow): OpenWindow => {
    return baselines.take(id, kind, Date.now()) ? { ...w, savedFingerprint: savedFingerprintOf(w) } : w;
  }, [baselines]);

  const removeWindow = useCallback(
    (id: number) => {
      const { windows, activeId } = store.current;
      windows.find((w) => w.id === id)?.sheetLoad?.stop();
      baselines.drop(id);
      slideHandBacks.current.delete(id);
      const rest = windows.filter((w) => w.id !== id);
      commit(rest, activeId === id ? (rest[0]?.id ?? null) : activeId);
    },
    [baselines, commit],
  );

  // ---- loading an open result ----------------------------------------------

  const loadRawText = useCallback(async (result: OpenResult, extras: LoadExtras): Promise<string> => {
    if (typeof extras.rawText === 'string') return extras.rawText;
    if (typeof result.rawContent === 'string' && result.rawContent !== '') return decodeBase64Text(result.rawContent);
    const b = backendRef.current;
    if (!b) throw new Error('no backend');
    return decodeBase64Text(await b.readFile(result.path));
  }, []);

  const readPdfSignal = useCallback(async (path: string) => {
    try {
      const b = backendRef.current;
      let b64: unknown;
      if (b) b64 = await b.readFile(path);
      else {
        const fn = hostFn('ReadFile');
        b64 = fn ? await fn(path) : '';
      }
      if (typeof b64 !== 'string' || b64 === '') throw new Error('no bytes');
      const blob = new Blob([base64ToBytes(b64) as BlobPart], { type: 'application/pdf' });
      return { url: URL.createObjectURL(blob), name: path, nonce: Date.now() };
    } catch {
      showToast(tRef.current('doc.openPdfFailed'));
      return null;
    }
  }, [showToast]);

  /** An already open tab of this path and kind with unsaved changes is shown, never replaced. */
  const keepDirtyTwin = useCallback(
    (path: string, kind: WindowKind): boolean => {
      const twin = store.current.windows.find((w) => w.path === path && w.type === kind);
      if (!twin || !isWindowDirty(twin)) return false;
      activate(twin.id);
      showToast(tRef.current('app.alreadyOpenUnsaved', { name: twin.title }));
      return true;
    },
    [activate, showToast],
  );

  /** A read in pieces that stops before its end leaves a tab that cannot hold its file. */
  const watchLoad = useCallback(
    (load: WorkbookLoad) => {
      const off = load.subscribe(() => {
        if (!load.done) return;
        off();
        if (!load.failed || load.failed === 'stopped') return;
        console.warn('[shell] the workbook could not be read to its end', load.failed);
        const text = tRef.current('app.unkeptCut');
        const { windows } = store.current;
        const w = windows.find((x) => x.sheetLoad === load);
        if (w) patchWindow(w.id, (cur) => ({ ...cur, unkept: [...(cur.unkept ?? []).filter((u) => u !== text), text] }));
      });
    },
    [patchWindow],
  );

  const openResult = useCallback(
    async (result: OpenResult, extras: LoadExtras = {}): Promise<void> => {
      const path = typeof result?.path === 'string' ? result.path : '';
      const decision = decideOpen(path, result?.document);
      remember(path);
      if (keepDirtyTwin(path, decision.tab)) return;
      const twin = store.current.windows.find((w) => w.path === path && w.type === decision.tab);
      const base: Omit<OpenWindow, 'id' | 'savedFingerprint' | 'loadEpoch'> = {
        type: decision.tab,
        path,
        title: lastSegment(path) || path,
        sheetEpoch: twin?.sheetEpoch ?? 0,
        slideEpoch: twin?.slideEpoch ?? 0,
        zoom: liveZoom.current,
        spellErrors: EMPTY_SPELL_ERRORS,
        unkept: unkeptOf(result?.warnings),
      };
      switch (decision.tab) {
        case 'spreadsheet': {
          const b = backendRef.current;
          const from = extras.serverPath || path;
          const book = await openedWorkbook(
            path,
            result?.document,
            b && { text: () => b.readXLSX(from), ...(b.readXLSXPiece ? { pieces: (next?: string) => b.readXLSXPiece!(from, next) } : {}) },
          );
          const cut = book.cutTables ? [tRef.current('app.unkeptTables')] : [];
          Object.assign(base, { sheets: book.sheets, sheetRest: book.rest, sheetSnapshot: null, sheetEpoch: base.sheetEpoch + 1, sheetLoad: book.load ?? null });
          base.unkept = unkeptOf(result?.warnings, book.unkept, cut);
          if (book.load) watchLoad(book.load);
          break;
        }
        case 'slide':
          Object.assign(base, { slides: decision.slides ?? [], slideSnapshot: null, slideEpoch: base.slideEpoch + 1 });
          break;
        case 'markdown':
        case 'html': {
          let text: string;
          try {
            text = await loadRawText(result, extras);
          } catch (e) {
            console.error('[shell] raw text unavailable', e);
            text = decision.tab === 'markdown' ? buildSampleMarkdown(tRef.current) : '';
          }
          base[decision.tab === 'markdown' ? 'md' : 'html'] = text;
          break;
        }
        case 'pdf':
          base.pdf = await readPdfSignal(path);
          break;
        default:
          base.doc = result?.document ?? emptyDocument();
      }
      // The twin may have been edited while the file was read.
      if (keepDirtyTwin(path, decision.tab)) return;
      placeWindow(base);
      setOpenFailures((list) => (list.some((f) => f.path === path) ? list.filter((f) => f.path !== path) : list));
      showToast(tRef.current('app.opened', { name: path }));
    },
    [keepDirtyTwin, loadRawText, placeWindow, readPdfSignal, remember, showToast, watchLoad],
  );

  // ---- open entry points ---------------------------------------------------

  const openViaBound = useCallback(
    async (path: string) => {
      const fn = hostFn('OpenFile');
      if (!fn) throw new Error('binding not ready');
      const res = (await fn(path)) as OpenResult | null;
      if (!res || res.error) throw new Error(res?.error || 'unknown');
      await openResult(res);
    },
    [openResult],
  );

  /** A disk path from the dialog or a native drop. */
  const openDiskPath = useCallback(
    async (raw: string) => {
      const t = tRef.current;
      const isPdf = endsWithAny(raw, ['.pdf']);
      const path = isPdf ? normalizePath(raw) : raw;
      showToast(t('app.opening', { name: path }));
      try {
        await withBusy(async () => {
          if (isPdf) await openViaBound(path);
          else await openResult(await ensureBackend().openFile(path));
        });
      } catch (e) {
        showOpenFailure(path, e);
      }
    },
    [ensureBackend, openResult, openViaBound, showOpenFailure, showToast, withBusy],
  );

  /** Second-instance hand-overs and recent files. */
  const openViaApp = useCallback(
    async (input: string) => {
      if (!input) return;
      const t = tRef.current;
      const path = normalizePath(input);
      if (!hostFn('OpenFile')) {
        showOpenFailure(path, 'binding not ready');
        return;
      }
      showToast(t('app.opening', { name: path }));
      const read = Promise.resolve().then(() => hostFn('OpenFile')!(path) as Promise<OpenResult | null>);
      await withBusy(() =>
        inOrder(read, async (arrived) => {
          if (!arrived.ok) {
            showOpenFailure(path, arrived.error);
            return;
          }
          const res = arrived.value;
          if (!res || res.error) {
            showOpenFailure(path, res?.error || 'unknown');
            return;
          }
          ensureBackend();
          await openResult(res);
        }),
      );
    },
    [ensureBackend, inOrder, openResult, showOpenFailure, showToast, withBusy],
  );

  /** A file chosen or dropped in the page (no host dialog). */
  const openBrowserFile = useCallback(
    async (file: File) => {
      const t = tRef.current;
      if (isPdfFile(file)) {
        placeWindow({
          type: 'pdf', path: file.name, title: file.name, sheetEpoch: 0, slideEpoch: 0, zoom: liveZoom.current,
          spellErrors: EMPTY_SPELL_ERRORS, pdf: { url: URL.createObjectURL(file), name: file.name, nonce: Date.now() },
        });
        return;
      }
      showToast(t('app.opening', { name: file.name }));
      try {
        await withBusy(async () => {
          // Text files are read here: the user sees their own file, and HTML needs no reader.
          if (isTextFile(file.name)) {
            await openResult({ document: null, warnings: [], path: file.name }, { rawText: await file.text() });
            return;
          }
          const form = new FormData();
          form.append('file', file, file.name);
          const res = await fetch(`${await getApiBase()}/api/doc/open`, { method: 'POST', body: form });
          if (!res.ok) throw new Error(await failureText(res));
          const json = (await res.json()) as OpenResult;
          await openResult({ ...json, path: file.name }, { serverPath: json.path });
        });
      } catch (e) {
        showOpenFailure(file.name, e);
      }
    },
    [getApiBase, openResult, placeWindow, showOpenFailure, showToast, withBusy],
  );

  const handleOpen = useCallback(async () => {
    const b = ensureBackend();
    if (b.mode() !== 'local') {
      fileInput.current?.click();
      return;
    }
    let path: string;
    try {
      path = await b.openFileDialog();
    } catch (e) {
      showOpenFailure('', e);
      return;
    }
    if (path) await openDiskPath(path);
  }, [ensureBackend, openDiskPath, showOpenFailure]);

  // ---- new files -----------------------------------------------------------

  const handleNewFile = useCallback(
    (kind: NewKind) => {
      const t = tRef.current;
      const now = Date.now();
      const path = pseudoPath(kind, now);
      const twin = store.current.windows.find((w) => w.path === path && w.type === kind);
      const base: Omit<OpenWindow, 'id' | 'savedFingerprint' | 'loadEpoch'> = {
        type: kind, path, title: t('app.untitled'), zoom: liveZoom.current, spellErrors: EMPTY_SPELL_ERRORS,
        sheetEpoch: (twin?.sheetEpoch ?? 0) + (kind === 'spreadsheet' ? 1 : 0),
        slideEpoch: (twin?.slideEpoch ?? 0) + (kind === 'slide' ? 1 : 0),
      };
      if (kind === 'document') base.doc = emptyDocument();
      if (kind === 'spreadsheet') base.sheets = [{ name: t('app.sheet1') || 'Sheet1', cells: {} }];
      if (kind === 'slide') base.slides = [newSlide()];
      if (kind === 'markdown') base.md = '';
      placeWindow(base);
    },
    [placeWindow],
  );

  // ---- hand-backs from the editors -----------------------------------------

  const handleDocChange = useCallback(
    (id: number, doc: Document) => {
      patchWindow(id, (w) =>
        applyBaseline(id, 'document', { ...w, doc, spellErrors: w.spellErrors.length ? EMPTY_SPELL_ERRORS : w.spellErrors }),
      );
    },
    [applyBaseline, patchWindow],
  );

  // The deck goes to the editor's own tab: its hand-back may come after
  // another tab (another deck handed over meanwhile) became the active one.
  const handleSlideSnapshot = useCallback(
    (id: number, slides: SlideData[]) =>
      patchWindow(id, (w) => (w.type === 'slide' ? applyBaseline(id, 'slide', { ...w, slideSnapshot: slides }) : w)),
    [applyBaseline, patchWindow],
  );
  // One identity per tab for the life of the tab: the slide editor hands its
  // deck back whenever the callback changes.
  const slideHandBack = (id: number) => {
    let fn = slideHandBacks.current.get(id);
    if (!fn) slideHandBacks.current.set(id, (fn = (slides) => handleSlideSnapshot(id, slides)));
    return fn;
  };

  const handleWorkbookEvent = useCallback(
    (id: number, e: WorkbookEvent) => {
      let dropped: string[] = [];
      patchWindow(id, (w) => {
        const out = afterWorkbookEvent(w, e);
        dropped = out.dropped.map((n) => n.name);
        return out.window;
      });
      if (e.kind === 'delete' && dropped.length > 0) showToast(tRef.current('app.namesDropped', { sheet: e.name, names: dropped.join(', ') }));
    },
    [patchWindow, showToast],
  );
  const handleSheets = useCallback(
    (id: number, sheets: SheetData[]) => patchWindow(id, (w) => applyBaseline(id, 'spreadsheet', { ...w, sheetSnapshot: sheets })),
    [applyBaseline, patchWindow],
  );

  const handleText = useCallback(
    (id: number, kind: 'markdown' | 'html', text: string) =>
      patchWindow(id, (w) => applyBaseline(id, kind, kind === 'markdown' ? { ...w, md: text } : { ...w, html: text })),
    [applyBaseline, patchWindow],
  );

  const runManualSpellCheck = useCallback(
    async (text: string) => {
      const b = backendRef.current;
      const id = store.current.activeId;
      if (!b || !text.trim() || spellBusy.current || id === null) return;
      spellBusy.current = true;
      setSpellChecking(true);
      lastChecked.current = text;
      try {
        const list = await b.spellCheck(text, langRef.current);
        patchWindow(id, (w) => ({ ...w, spellErrors: list.length ? list : EMPTY_SPELL_ERRORS }));
      } catch (e) {
        console.error('[shell] spell check failed', e);
      } finally {
        spellBusy.current = false;
        setSpellChecking(false);
      }
    },
    [patchWindow],
  );

  const handleLearnWord = useCallback(
    async (word: string) => {
      const b = backendRef.current;
      if (!b) return;
      try {
        await b.learnWord(word, langRef.current, 'manual');
      } catch (e) {
        console.error('[shell] learning failed', e);
        return;
      }
      showToast(tRef.current('app.wordLearned', { word }));
      if (lastChecked.current) await runManualSpellCheck(lastChecked.current);
    },
    [runManualSpellCheck, showToast],
  );

  const handleJumpToSpellError = useCallback(
    (word: string) => {
      const jump = (window as unknown as { __docJumpToWord?: (w: string) => boolean }).__docJumpToWord;
      if (typeof jump !== 'function') return;
      if (!jump(word)) showToast('未在文档中找到「' + word + '」');
    },
    [showToast],
  );

  // ---- chrome --------------------------------------------------------------

  const copyApiText = useCallback(
    async (text: string) => showToast(tRef.current((await copyText(text)) ? 'app.apiCopied' : 'app.apiCopyFailed')),
    [showToast],
  );

  const openApiDialog = useCallback(async () => {
    const t = tRef.current;
    let guide = '';
    try {
      const res = await fetch('Quillmere-API.md', { cache: 'no-store' });
      if (res.ok) guide = await res.text();
    } catch {
      guide = '';
    }
    if (!guide) {
      showToast(t('app.apiCopyFailed'));
      return;
    }
    const base = await getApiBase();
    const text = apiGuideText(guide, base);
    setApiDialog({ text, base });
    await copyApiText(text);
  }, [copyApiText, getApiBase, showToast]);

  const reorderTabs = useCallback(
    (dragged: number, target: number) => {
      const { windows } = store.current;
      const byId = (id: number) => windows.find((w) => w.id === id);
      const from = byId(dragged);
      const to = byId(target);
      if (from && to) commit(moveBefore(windows, from, to));
    },
    [commit],
  );

  // ---- saving --------------------------------------------------------------

  // The page's question before a tab that cannot hold its file is saved; the
  // save waits for the answer.
  const [unkeptAsk, setUnkeptAsk] = useState<{ question: UnkeptQuestion; answer: (saveAs: boolean) => void } | null>(null);
  const asking = useRef(false);
  const askUnkept = useCallback(
    (question: UnkeptQuestion) =>
      new Promise<boolean>((resolve) => {
        asking.current = true;
        setUnkeptAsk({
          question,
          answer: (saveAs) => {
            asking.current = false;
            setUnkeptAsk(null);
            resolve(saveAs);
          },
        });
      }),
    [],
  );

  const saveContext = useCallback(
    (): SaveContext => ({ backend: backendRef.current, t: tRef.current, toast: showToast, withBusy, askUnkept, apiBase: getApiBase }),
    [askUnkept, getApiBase, showToast, withBusy],
  );

  const handleSave = useCallback(
    async (format: string = '', forceDialog = false): Promise<void> => {
      let w = findWindow(store.current.activeId);
      if (!w) return;
      // A workbook still coming in is saved whole: once its last piece is in.
      const load = w.sheetLoad;
      if (load && !load.done) {
        load.start();
        await withBusy(() => load.whenDone());
        w = findWindow(w.id);
        if (!w) return;
      }
      const saved = await saveTab(saveContext(), w, format, forceDialog);
      if (!saved) return;
      // The tab now stands for the file written, which holds all of its content.
      patchWindow(w.id, (cur) => ({
        ...cur,
        path: saved.target,
        title: lastSegment(saved.target),
        savedFingerprint: savedFingerprintOf(saved.written),
        unkept: [],
      }));
      remember(saved.target);
    },
    [patchWindow, remember, saveContext, withBusy],
  );

  // ---- closing -------------------------------------------------------------

  const quitApp = useCallback(() => callHostQuietly('WindowClose'), []);

  const requestCloseTab = useCallback(
    (id: number) => {
      const w = findWindow(id);
      if (!w || !isWindowDirty(w)) removeWindow(id);
      else setCloseRequest({ kind: 'tab', id });
    },
    [removeWindow],
  );

  const requestCloseApp = useCallback(() => {
    const queue = store.current.windows.filter((w) => isWindowDirty(w)).map((w) => w.id);
    if (queue.length === 0) quitApp();
    else setCloseRequest({ kind: 'app', queue });
  }, [quitApp]);

  const saveWindowById = useCallback(
    async (id: number): Promise<boolean> => {
      if (store.current.activeId !== id) {
        activate(id);
        await tick();
      }
      await handleSave('', false);
      return !isWindowDirty(findWindow(id));
    },
    [activate, handleSave],
  );

  const onCloseChoice = useCallback(
    async (choice: ConfirmChoice) => {
      const req = closeRequest;
      setCloseRequest(null);
      if (!req || choice === 'cancel') return;
      const id = req.kind === 'tab' ? req.id : req.queue[0];
      if (choice === 'save' && !(await saveWindowById(id))) return;
      if (req.kind === 'tab') {
        removeWindow(id);
        return;
      }
      const rest = req.queue.slice(1).filter((x) => findWindow(x));
      if (rest.length > 0) setCloseRequest({ kind: 'app', queue: rest });
      else quitApp();
    },
    [closeRequest, quitApp, removeWindow, saveWindowById],
  );

  // ---- mount: back end, start-up file, host events -------------------------

  const handlers = useRef({ handleSave, handleOpen, openViaApp, openDiskPath, requestCloseApp, busy });
  handlers.current = { handleSave, handleOpen, openViaApp, openDiskPath, requestCloseApp, busy: busyCount.current > 0 || asking.current };

  useEffect(() => {
    let alive = true;
    const backend = ensureBackend();
    logToHost('MOUNT_OK');
    void getApiBase();
    const baseTimer = setTimeout(() => void getApiBase(), 1000);

    // The start-up file's place among the opens is taken now, before any
    // hand-over can arrive; its read answers once the bound object is there.
    let first = '';
    let stepEnded = () => {};
    const readStartupFile = async (): Promise<OpenResult | null> => {
      for (let attempt = 0; attempt < STARTUP_ATTEMPTS; attempt++) {
        if (!alive) return null;
        const fn = hostFn('GetStartupArgs');
        if (!fn) {
          await new Promise((r) => setTimeout(r, STARTUP_WAIT_MS));
          continue;
        }
        // The rendered line waits for this step's lines.
        stepEnded = startupLog.stepBegins();
        let args: unknown = [];
        try {
          args = await fn();
        } catch {
          args = [];
        }
        const list = Array.isArray(args) ? args : [];
        logToHost('STARTUP_ARGS: ' + JSON.stringify(list));
        first = typeof list[0] === 'string' ? normalizePath(list[0]) : '';
        if (!first) return null;
        return backend instanceof LocalBackend ? backend.openFile(first) : ((await hostFn('OpenFile')!(first)) as OpenResult);
      }
      if (alive) logToHost('STARTUP_NO_BINDING');
      return null;
    };
    void inOrder(readStartupFile(), async (arrived) => {
      try {
        if (!first || !alive) return;
        if (!arrived.ok) throw arrived.error;
        await openResult(arrived.value!);
        logToHost('STARTUP_OPEN_OK: ' + (arrived.value?.path || first));
      } catch (e) {
        logToHost(`STARTUP_OPEN_FAIL: ${first} :: ${errText(e)}`);
        showOpenFailure(first, e);
      } finally {
        stepEnded();
      }
    });

    const offSecond = onHostEvent('second-instance-open', (...data: unknown[]) => {
      const values = data.length === 1 && Array.isArray(data[0]) ? (data[0] as unknown[]) : data;
      const path = values.find((v): v is string => typeof v === 'string' && endsWithAny(v.trim().replace(/["']$/, ''), HANDOVER_SUFFIXES));
      if (path) void handlers.current.openViaApp(path);
    });
    const offClose = onHostEvent('app-close-requested', () => handlers.current.requestCloseApp());

    const rt = hostRuntime();
    const dropOn = backend.mode() === 'local' && typeof rt?.OnFileDrop === 'function';
    if (dropOn) {
      rt!.OnFileDrop!((_x, _y, paths) => {
        void (async () => {
          for (const p of Array.isArray(paths) ? paths : []) await handlers.current.openDiskPath(normalizePath(p));
        })();
      }, true);
    }

    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      const k = e.key.toLowerCase();
      if (k !== 's' && k !== 'o') return;
      e.preventDefault();
      if (handlers.current.busy) return; // an open or save is in flight
      if (k === 's') void handlers.current.handleSave('', false);
      else void handlers.current.handleOpen();
    };
    // A user action before the editor's first hand-back means that hand-back
    // may carry the user's edit: it must not become the saved state.
    const onUserAction = (e: Event) => {
      if (e.isTrusted) baselines.acted(store.current.activeId);
    };
    const onUnload = (e: BeforeUnloadEvent) => {
      if (store.current.windows.some((w) => isWindowDirty(w))) {
        e.preventDefault();
        e.returnValue = '';
      }
    };
    window.addEventListener('keydown', onKey);
    for (const ev of ['keydown', 'pointerdown', 'paste', 'drop', 'cut']) window.addEventListener(ev, onUserAction, true);
    window.addEventListener('beforeunload', onUnload);
    return () => {
      alive = false;
      clearTimeout(baseTimer);
      offSecond();
      offClose();
      if (dropOn) {
        try {
          hostRuntime()?.OnFileDropOff?.();
        } catch {
          /* gone */
        }
      }
      window.removeEventListener('keydown', onKey);
      for (const ev of ['keydown', 'pointerdown', 'paste', 'drop', 'cut']) window.removeEventListener(ev, onUserAction, true);
      window.removeEventListener('beforeunload', onUnload);
    };
    // Mount once; the handlers are read through the ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth <= NARROW_MAX);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  // Escape closes one thing per press, the nearest first.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      if (filesOpen) setFilesOpen(false);
      else if (narrowOpen) setNarrowOpen(false);
      else if (spellOpen) setSpellOpen(false);
      else if (apiDialog) setApiDialog(null);
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [filesOpen, narrowOpen, spellOpen, apiDialog]);

  // ---- page drops ----------------------------------------------------------

  const onDragOver = (e: DragEvent) => {
    if (!Array.from(e.dataTransfer?.types ?? []).includes('Files')) return; // a tab being moved
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    setDragOver(true);
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragOver(false);
    const files = Array.from(e.dataTransfer?.files ?? []);
    if (files.length === 0) {
      e.stopPropagation();
      return;
    }
    if (backendRef.current?.mode() === 'local') return; // the native drop delivers the paths
    void (async () => {
      for (const f of files) await openBrowserFile(f);
    })();
  };

  // ---- rendering -----------------------------------------------------------

  const { windows, activeId } = store.current;
  const active = windows.find((w) => w.id === activeId) ?? null;
  // Before the editor's own effects, which hand its content back.
  const shownEpoch = active?.loadEpoch;
  useLayoutEffect(() => {
    if (activeId !== null) baselines.shown(activeId, Date.now());
  }, [baselines, activeId, shownEpoch]);
  const spellErrors = active?.spellErrors ?? EMPTY_SPELL_ERRORS;
  const spellPanel = spellOpen && (
    <SpellPanel
      errors={spellErrors}
      narrow={narrow}
      onClose={() => setSpellOpen(false)}
      onLearn={(w) => void handleLearnWord(w)}
      onJump={handleJumpToSpellError}
    />
  );
  const setZoom = (id: number, z: number) => {
    liveZoom.current = z;
    patchWindow(id, (w) => ({ ...w, zoom: z }));
  };

  let editor: ReactElement;
  if (!active) editor = <AboutPage />;
  else {
    const id = active.id;
    switch (active.type) {
      case 'document':
        editor = (
          <DocumentEditor
            key={`${id}-${active.loadEpoch}`}
            document={active.doc ?? emptyDocument()}
            spellErrors={active.spellErrors}
            onChange={(d) => handleDocChange(id, d)}
            onManualSpellCheck={(text) => void runManualSpellCheck(text)}
            spellChecking={spellChecking}
            zoom={active.zoom}
            onZoomChange={(z) => setZoom(id, z)}
            backend={backendRef.current}
            onToast={showToast}
            initialUnlockHash={active.unlockedHash}
            onUnlockChange={(hash) => patchWindow(id, (w) => ({ ...w, unlockedHash: hash }))}
          />
        );
        break;
      case 'spreadsheet': {
        const sheets = active.sheetSnapshot ?? active.sheets;
        editor = (
          <SpreadsheetEditor
            key={`${id}-${active.sheetEpoch}`}
            title={t('app.sheet1')}
            {...(sheets ? { initialSheets: sheets } : {})}
            loading={active.sheetLoad ?? null}
            onSheetsChange={(s) => handleSheets(id, s)}
            onWorkbookEvent={(e) => handleWorkbookEvent(id, e)}
          />
        );
        break;
      }
      case 'slide': {
        const slides = active.slideSnapshot ?? active.slides;
        editor = (
          <SlideEditor
            key={`${id}-${active.slideEpoch}`}
            {...(slides ? { initialSlides: slides } : {})}
            onSlidesChange={slideHandBack(id)}
          />
        );
        break;
      }
      case 'markdown':
      case 'html': {
        const kind = active.type;
        editor = (
          <MarkdownHtmlEditor
            key={`${id}-${active.loadEpoch}`}
            initialContent={(kind === 'markdown' ? active.md : active.html) ?? ''}
            mode={kind}
            onChange={(text) => handleText(id, kind, text)}
          />
        );
        break;
      }
      default:
        editor = <PdfViewer key={`${id}-${active.loadEpoch}`} pdfOpenSignal={active.pdf ?? null} />;
    }
  }

  const closeHead = closeRequest ? findWindow(closeRequest.kind === 'tab' ? closeRequest.id : closeRequest.queue[0]) : undefined;
  const closeCount = closeRequest?.kind === 'app' ? closeRequest.queue.length : 1;
  const closeMessage = closeHead
    ? (closeCount > 1 ? t('confirm.unsavedMany', { count: closeCount }) + '\n' : '') +
      t('confirm.unsavedOne', { name: closeHead.title || closeHead.path })
    : '';

  return (
    <div
      className="relative flex h-full flex-col bg-[var(--color-bg)]"
      style={{ ['--file-drop-target' as string]: 'drop' }}
      onDragOver={onDragOver}
      onDragLeave={() => setDragOver(false)}
      onDrop={onDrop}
      data-testid="app"
    >
      <DeferredRead tabs={store.current} read={tabsDirty} same={sameIds}>{(dirty) => <TitleBar
        windows={windows}
        activeId={activeId}
        dirtyIds={dirty}
        busy={busy}
        recent={recent}
        mode={backendRef.current?.mode() ?? 'remote'}
        narrow={narrow}
        filesOpen={filesOpen}
        setFilesOpen={setFilesOpen}
        narrowOpen={narrowOpen}
        setNarrowOpen={setNarrowOpen}
        spellCount={spellErrors.length}
        onActivate={activate}
        onCloseTab={requestCloseTab}
        onReorder={reorderTabs}
        onCloseApp={requestCloseApp}
        onNewFile={handleNewFile}
        onOpen={() => void handleOpen()}
        onNewWindow={() => callHostQuietly('NewWindow')}
        onSave={(format, force) => void handleSave(format, force)}
        onOpenRecent={(p) => void openViaApp(p)}
        onApi={() => void openApiDialog()}
        onToggleSpell={() => setSpellOpen((o) => !o)}
        onMinimize={() => callHostQuietly('WindowMinimize')}
        onMaximize={() => callHostQuietly('WindowMaximize')}
      />}</DeferredRead>
      <div className="relative flex min-h-0 flex-1">
        <main className="relative min-h-0 min-w-0 flex-1 overflow-hidden">{editor}</main>
        {!narrow && spellPanel}
        <OpenFailures failures={openFailures} onDismiss={(i) => setOpenFailures((list) => list.filter((_, j) => j !== i))} />
      </div>
      {narrow && spellPanel}
      <StatusBar
        busy={busy}
        path={active?.path ?? ''}
        counts={activeCounts(store.current)}
        spellCount={spellErrors.length}
        zoom={active?.type === 'document' ? active.zoom : null}
        onZoom={(z) => active && setZoom(active.id, z)}
      />
      {apiDialog && (
        <ApiDialog text={apiDialog.text} base={apiDialog.base} onCopy={() => void copyApiText(apiDialog.text)} onClose={() => setApiDialog(null)} />
      )}
      <Toast text={toast} />
      <UnkeptDialog question={unkeptAsk?.question ?? null} onChoice={(saveAs) => unkeptAsk?.answer(saveAs)} />
      {dragOver && (
        <div
          className="pointer-events-none absolute inset-0 flex items-center justify-center"
          data-testid="drop-overlay"
          style={{ background: 'rgba(79,70,229,0.12)', border: '3px dashed rgba(79,70,229,0.6)', zIndex: 70 }}
        >
          <span className="rounded-full bg-white px-4 py-2 text-sm shadow">{t('app.dropToOpen')}</span>
        </div>
      )}
      <input
        ref={fileInput}
        type="file"
        accept={UPLOAD_ACCEPT}
        className="hidden"
        data-testid="file-input"
        onChange={(e) => {
          const f = e.target.files?.[0];
          e.target.value = '';
          if (f) void openBrowserFile(f);
        }}
      />
      <ConfirmDialog
        open={!!closeRequest && !!closeHead}
        title={t('confirm.unsavedTitle')}
        message={closeMessage}
        hint={t('confirm.unsavedHint')}
        onChoice={(c) => void onCloseChoice(c)}
      />
    </div>
  );
}

export type { SpellError };
export default App;
