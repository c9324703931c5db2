// The editing view of one document tab and everything that happens around a
// transaction: the selection guard, the change emission to the shell, the
// editor's own echo told from a new document, and the window-level hooks.
// The React component only mounts it and draws around it.
import type { Node as PMNode } from 'prosemirror-model';
import { EditorState, type Transaction } from 'prosemirror-state';
import { CellSelection } from 'prosemirror-tables';
import { EditorView } from 'prosemirror-view';
import type { Document } from '../../../types/document';
import { udmToProseMirror } from '../conversion';
import { buildNodeViews, preloadFormulaFaces, type FormulaEditRequest } from '../nodeViews';
import type { PageMetrics, PageRect } from '../paper/geometry';
import { FormatPainter } from '../commands/painter';
import { setParaAttr } from '../commands/paragraph';
import { KEEPS_FOCUS, runCommand, type CommandDeps } from '../commands/exec';
import { deriveReviewLists, trackChangesProps, type ReviewLists } from '../review';
import { createTableClickBridge, startRowDragSession } from '../tables';
import { schema } from '../schema';
import { computeActiveState, type ActiveState } from './activeState';
import { buildEmittedDocument, createEmitter } from './emission';
import { cleanPastedHtml } from './pasteHtml';
import { buildPlugins } from './plugins';
import { jumpToWord } from '../spelling/jump';
import { getSearchState, matchCount } from '../find/search';
import { jumpToHeading } from '../pagesetup/toc';
import { installChildLookup } from '../decorations/bulk';
import { fastDocUpdates } from './docUpdate';
import { typeAtCaret } from './typing';

installChildLookup();

export interface CoreCallbacks {
  onChange?: (doc: Document) => void;
  onActiveState?: (state: ActiveState) => void;
  onFocusChange?: (focused: boolean) => void;
  onContextMenu?: (x: number, y: number, textBox: HTMLElement | null) => void;
  onFormulaEdit?: (req: FormulaEditRequest) => void;
  /** Opens the find bar; false when there is none. */
  onOpenFind?: () => boolean;
  /** The search's match count and active index, after every transaction. */
  onSearch?: (count: number, active: number) => void;
  onClipboardFailed?: () => void;
  /** What the commands ask of the page: prompts, toasts, texts, the table tools. */
  commandDeps?: Omit<CommandDeps, 'onClipboardFailed'>;
  onPageCount?: (count: number) => void;
  onPages?: (rects: PageRect[], contentBottom: number) => void;
  onBlockPages?: (pages: number[], doc: PMNode) => void;
  onReviewLists?: (lists: ReviewLists) => void;
  getMetrics: () => PageMetrics;
  isTrackChangesOn?: () => boolean;
  getDeleted?: () => ReadonlySet<string>;
  /** The protection lock holds: the view is read-only and changes are refused. */
  isLocked?: () => boolean;
  /** A comment anchor in the text was pressed. */
  onCommentClick?: (id: string) => void;
  /** The tree changed (after the lists are read); parts drawn from the tree follow it. */
  onTreeChange?: (doc: PMNode) => void;
}

interface EditorWindow {
  __docJumpToWord?: (word: string) => boolean;
  __qmStartRowDrag?: (view: EditorView, x: number, y: number) => void;
}

const NO_DELETED: ReadonlySet<string> = new Set();

const hasMeta = (tr: Transaction) => {
  const meta = (tr as unknown as { meta?: object }).meta;
  return !!meta && Object.keys(meta).length > 0;
};

/** A copy of a page-number record, or null when there is none. */
const pageNumberOf = (doc: Document): unknown => {
  const pn = doc?.pageNumber;
  return pn && typeof pn === 'object' ? JSON.parse(JSON.stringify(pn)) : null;
};

export class DocumentEditorCore {
  readonly view: EditorView;
  /** The most recent document: the last one the shell gave or the editor emitted. */
  current: Document;
  /** The last document handed to the shell, or the last one loaded. */
  lastEmitted: Document;
  pageNumber: unknown;
  blockCount: number;
  lists: ReviewLists = { footnotes: [], comments: [] };
  /** The tree the lists were read from: selection and decoration transactions keep it. */
  private listsDoc: PMNode | null = null;
  /** The format painter of this editor; the ribbon drives it. */
  readonly painter: FormatPainter;
  private emitter = createEmitter();
  private stopPrime: (() => void) | null = null;
  private inFlush = false;
  private cleanups: (() => void)[] = [];

  constructor(
    host: HTMLElement,
    initial: Document,
    private cb: () => CoreCallbacks,
  ) {
    // Asked before the first document's formulas are laid out.
    preloadFormulaFaces();
    this.current = initial;
    this.lastEmitted = initial;
    this.pageNumber = pageNumberOf(initial);
    this.painter = new FormatPainter(() => (this.view && !this.view.isDestroyed ? this.view.state : null));
    const plugins = buildPlugins(schema, {
      openFind: () => this.cb().onOpenFind?.() ?? false,
      getMetrics: () => this.cb().getMetrics(),
      onPageCount: (n) => this.cb().onPageCount?.(n),
      onPages: (rects, bottom) => this.cb().onPages?.(rects, bottom),
      onBlockPages: (pages, doc) => this.cb().onBlockPages?.(pages, doc),
      getDeleted: () => this.cb().getDeleted?.() ?? NO_DELETED,
      isTrackChangesOn: () => this.cb().isTrackChangesOn?.() ?? false,
      isLocked: () => this.cb().isLocked?.() ?? false,
      getPainter: () => this.painter,
    });
    const state = EditorState.create({ doc: udmToProseMirror(initial), plugins });
    this.blockCount = state.doc.childCount;
    this.view = new EditorView(host, {
      state,
      ...trackChangesProps(() => this.cb().isTrackChangesOn?.() ?? false),
      nodeViews: buildNodeViews({ openFormulaEditor: (req) => this.cb().onFormulaEdit?.(req) }),
      dispatchTransaction: (tr) => this.dispatch(tr),
      transformPastedHTML: cleanPastedHtml,
      handleKeyPress: typeAtCaret,
      handleDOMEvents: {
        focus: () => {
          this.cb().onFocusChange?.(true);
          return false;
        },
        blur: () => {
          this.cb().onFocusChange?.(false);
          return false;
        },
        contextmenu: (_view, e) => {
          e.preventDefault();
          const target = e.target instanceof Element ? e.target : null;
          this.cb().onContextMenu?.(e.clientX, e.clientY, (target?.closest('.text-box') as HTMLElement | null) ?? null);
          return true;
        },
      },
      handleClick: (_view, _pos, e) => {
        const target = e.target instanceof Element ? e.target : null;
        const toc = target?.closest('.qm-toc-link[data-target]');
        if (toc) {
          this.jumpToHeading(toc.getAttribute('data-target') ?? '');
          return true;
        }
        const mark = target?.closest('.comment-mark[data-comment-id]');
        if (mark) {
          const id = mark.getAttribute('data-comment-id') ?? '';
          this.cb().onCommentClick?.(id);
        }
        return false;
      },
    });
    fastDocUpdates(this.view);
    this.wrapFlush();
    this.installWindowHooks();
    this.afterTransaction(state);
    this.primeEmitter();
  }

  /** Converts a loaded tree for the shell in idle time: the first edit then converts only its own blocks. */
  private primeEmitter() {
    this.stopPrime?.();
    this.stopPrime = this.emitter.prime(() => (!this.view.isDestroyed && this.cb().onChange ? this.view.state.doc : null));
  }

  // The web view collapses a cell selection when decorations inside it are
  // redrawn; that arrives from the DOM observer's flush, never from the user.
  private wrapFlush() {
    const observer = (this.view as unknown as { domObserver?: { flush?: (...a: unknown[]) => unknown } }).domObserver;
    if (!observer || typeof observer.flush !== 'function') return;
    const flush = observer.flush;
    observer.flush = (...args: unknown[]) => {
      this.inFlush = true;
      try {
        return flush.apply(observer, args);
      } finally {
        this.inFlush = false;
      }
    };
  }

  private installWindowHooks() {
    const w = window as unknown as EditorWindow;
    const jump = (word: string) => jumpToWord(this.view, word);
    w.__docJumpToWord = jump;
    const startDrag = (view: EditorView, x: number, y: number) => {
      try {
        startRowDragSession(view, x, y);
      } catch {
        /* a failed drag start changes nothing */
      }
    };
    w.__qmStartRowDrag = startDrag;
    const bridge = createTableClickBridge(() => (this.view.isDestroyed ? null : this.view));
    this.cleanups.push(() => {
      if (w.__docJumpToWord === jump) delete w.__docJumpToWord;
      bridge();
      if (w.__qmStartRowDrag === startDrag) delete w.__qmStartRowDrag;
    });
  }

  private dispatch(tr: Transaction) {
    const view = this.view;
    if (view.isDestroyed) return;
    const prev = view.state.selection;
    if (
      this.inFlush &&
      tr.selectionSet &&
      !tr.docChanged &&
      !hasMeta(tr) &&
      prev instanceof CellSelection &&
      !(tr.selection instanceof CellSelection)
    ) {
      tr.setSelection(prev);
    }
    const { state, transactions } = view.state.applyTransaction(tr);
    view.updateState(state);
    // A new document drawing (after a full redraw) gets the one-block update too.
    fastDocUpdates(view);
    if (transactions.some((t) => t.docChanged) && this.cb().onChange) this.emit();
    this.afterTransaction(state);
  }

  private afterTransaction(state: EditorState) {
    this.cb().onActiveState?.(computeActiveState(state));
    const search = getSearchState(state);
    this.cb().onSearch?.(matchCount(search), search.activeIndex);
    this.blockCount = state.doc.childCount;
    // Both lists walk the whole tree; pagination, search and spelling dispatch
    // far more often than the text changes.
    if (state.doc === this.listsDoc) return;
    try {
      this.lists = deriveReviewLists(state.doc, this.lists);
      this.listsDoc = state.doc;
      this.cb().onReviewLists?.(this.lists);
    } catch {
      /* the previous lists stay */
    }
    this.cb().onTreeChange?.(state.doc);
  }

  private emit() {
    const doc = buildEmittedDocument(this.emitter.convert(this.view.state.doc), this.current, this.pageNumber);
    this.current = doc;
    this.lastEmitted = doc;
    this.cb().onChange?.(doc);
  }

  /** Emits the document at once; a given page-number record replaces the editor's. */
  emitDoc(pageNumber?: unknown) {
    if (this.view.isDestroyed || !this.cb().onChange) return;
    if (pageNumber !== undefined) this.pageNumber = pageNumber;
    this.emit();
  }

  /** Emits the most recent document with one document-level record replaced, without touching the tree. */
  emitRecord(key: 'header' | 'footer' | 'protect' | 'styles' | 'pageSetup', value: unknown) {
    const doc: Document = { ...this.current, [key]: value };
    this.current = doc;
    this.lastEmitted = doc;
    this.cb().onChange?.(doc);
  }

  /**
   * The shell's document. The editor's own echo leaves the tree, the selection
   * and the undo history alone; any other document is loaded afresh with the
   * same plugins and an empty history.
   */
  setDocument(doc: Document): 'echo' | 'replaced' {
    this.current = doc;
    if (doc === this.lastEmitted || this.view.isDestroyed) return 'echo';
    this.lastEmitted = doc;
    this.pageNumber = pageNumberOf(doc);
    const state = EditorState.create({ doc: udmToProseMirror(doc), plugins: this.view.state.plugins });
    this.view.updateState(state);
    fastDocUpdates(this.view);
    this.afterTransaction(state);
    this.primeEmitter();
    return 'replaced';
  }

  exec(name: string, arg?: string) {
    if (this.view.isDestroyed) return;
    runCommand(this.view, name, { ...this.cb().commandDeps, onClipboardFailed: () => this.cb().onClipboardFailed?.() }, arg);
    if (!KEEPS_FOCUS.has(name)) this.view.focus();
  }

  /** Sets one attribute on every paragraph and heading between the selection's ends, in one transaction. */
  setParaAttr(name: string, value: unknown, refocus = true) {
    if (this.view.isDestroyed) return;
    const tr = setParaAttr(this.view.state, name, value);
    if (tr) this.view.dispatch(tr);
    if (refocus) this.view.focus();
  }

  /** Gives the formula at a position new LaTeX (the formula editor's answer for that very node). */
  replaceFormula(pos: number, latex: string) {
    if (this.view.isDestroyed) return;
    const node = this.view.state.doc.nodeAt(pos);
    if (node?.type.name === 'math') this.view.dispatch(this.view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, latex }));
    this.view.focus();
  }

  /** Reads the view's props again (the protection lock decides whether it is editable). */
  refreshProps() {
    if (!this.view.isDestroyed) this.view.setProps({});
  }

  updateActiveState(state: EditorState = this.view.state) {
    this.cb().onActiveState?.(computeActiveState(state));
  }

  /** Puts the caret at the start of the heading (or outline paragraph) with the given id. */
  private jumpToHeading(id: string) {
    jumpToHeading(this.view, id);
  }

  destroy() {
    this.stopPrime?.();
    for (const fn of this.cleanups.splice(0)) fn();
    this.painter.destroy();
    this.view.destroy();
  }
}
