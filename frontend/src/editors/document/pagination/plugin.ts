// The pagination engine as a ProseMirror plugin. Its view runs at most one
// pass per frame: measure the natural layout, plan the breaks, and dispatch
// the decorations only when they differ from the ones shown. A check in the
// next frames and an 800 ms timer look at where the content really landed and
// fix blocks left in the blank band between pages.
//
// A pass after an edit reads again only the blocks the edit changed (see
// measure.ts); a full reading runs first, on request, for new metrics or
// fonts, and once more when editing has paused, which catches any block whose
// rendering changed without an edit (a picture that finished loading).
//
// The check's fixes are kept per document, metrics and plan, and folded into
// every later pass over the same state, so a pass never undoes them; each such
// state gets at most five check runs (four that dispatch). A pass over the
// engine's own transaction finds the same decorations and dispatches nothing.
import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type EditorState } from 'prosemirror-state';
import { DecorationSet, type EditorView } from 'prosemirror-view';
import type { PageMetrics, PageRect } from '../paper/geometry';
import { anyInBlankBand, checkRendered } from './check';
import { planOfSet, setSignature, tablesSwitched, updateDecorationSet, type SetChange } from './decorations';
import { DEBUG_SWITCH_KEY, diagnosticsOn, logLine, OnceLog, round } from './log';
import { linesOfCopy, MeasureCache, measureContent, planApart, recordShown, widthKey, type ShownHints, type ShownSince } from './measure';
import { keepsLastBottom, pageCount, pageStep, planPages, sheetRects, zoomOf, type Plan } from './plan';
import { carryLayout } from './keptLayout';
import { keptLayoutOf, nearLayoutOf } from '../editor/layoutHints';
import { foldFixes, sameSpecs, specSignature, specsFromPlan, type BlockFix, type DecoSpec } from './records';
import { Edits, keepsPlan, mapFixes, mapSpecs, plannedLayout, type PlannedLayout } from './reuse';
import { blockRect, windowOnly, windowStore } from './window';
import './pagination.css';
import { mapSet } from '../decorations/mapped';
import { PutOff } from '../../../lib/putOff';

export { DEBUG_SWITCH_KEY };

export const paginationKey = new PluginKey<DecorationSet>('pagination');

/** Counters and the last result, for diagnostics, tests and benchmarks. */
export interface PaginationStats {
  passes: number;
  dispatches: number;
  checks: number;
  /** Dispatches made by the check after rendering. */
  checkDispatches: number;
  lastPassMs: number;
  /** `performance.now()` at the end of the last pass. */
  lastPassAt: number;
  /** `performance.now()` right after the last set was dispatched (by a pass or a check). */
  lastDispatchAt: number;
  /** A pass or a check is waiting for its frame. */
  pending: boolean;
  /** The full pass that confirms readings taken while editing is still to come. */
  confirming: boolean;
  cacheHits: number;
  cacheMisses: number;
  /** Text blocks standing in whose lines were read from copies drawn apart instead of rendering them. */
  apartRead: number;
  /** Passes that read only the changed blocks again. */
  partialPasses: number;
  /** Partial passes that kept the last plan, moved by the edits: nothing planned, signed or dispatched. */
  keptPlans: number;
  /** Changed blocks whose natural layout their reading as shown proved (no displacements switched off). */
  shownKept: number;
  pageCount: number;
  blockPages: number[];
  signature: string;
}

declare global {
  interface Window {
    /** Schedules a pass; `full` measures everything afresh. */
    __pgRecompute?: (full?: boolean) => void;
    __pgStats?: PaginationStats;
    /** Measure every character (the reference reader) instead of line fragments. */
    __pgReferenceMeasure?: boolean;
    /** The editor's body-top record, read by the diagnostics. */
    __pgBodyTop?: Record<string, number> | null;
    /** Block `i`'s lines as a copy drawn apart gives them (tests hold them against the block rendered). */
    __pgLinesApart?: (i: number) => { height: number; lines: { pos: number; top: number; height: number }[] } | null;
  }
}

const HEAL_MS = 800;
/** Longest a scroll that goes on puts the healing look off. */
const HEAL_SCROLL_MAX_MS = 5000;
const RENDER_MIN_MS = 1500;
const RENDER_DELAY_MS = 250;
const MAX_CHECK_RUNS = 5;
const MAX_KEYS = 16;
/** Quiet time after a partial pass before a full one confirms it. */
const CONFIRM_MS = 1200;
/** The pause before the pass after an edit that left blocks at a guessed height: the edit is drawn first. */
const GUESS_MS = 80;

interface KeyState {
  fixes: BlockFix[];
  runs: number;
}

interface PassResult {
  doc: PMNode;
  key: string;
  plan: Plan;
  planSpecs: DecoSpec[];
  blockPos: readonly number[];
}

const docIds = new WeakMap<PMNode, number>();
let nextDocId = 1;
const docId = (doc: PMNode) => {
  let id = docIds.get(doc);
  if (!id) {
    id = nextDocId++;
    docIds.set(doc, id);
  }
  return id;
};

const metricsSignature = (m: PageMetrics) =>
  [m.pageContentPerPage, pageStep(m), m.marginTop, m.marginBottom, m.pageHeightPx, zoomOf(m), m.collapse ? 1 : 0].join(',');

export function createPaginationPlugin(
  getMetrics: () => PageMetrics,
  onCount: (count: number) => void,
  onPages?: (rects: PageRect[], contentBottom: number) => void,
  onBlockPages?: (pages: number[], doc: PMNode) => void,
): Plugin<DecorationSet> {
  // The view's readings; a transaction that names blocks it rebuilt without
  // changing their layout hands their readings on as it is applied.
  const cache = new MeasureCache();
  // Blocks standing in at the height of the block they replaced (see keepLayout), until read.
  const guesses: Guesses = { nodes: new Set(), fresh: false };
  // The edits since the last pass's plan, for the next pass to move that plan by.
  const edits: EditLog = { since: new Edits(), set: null, version: 0 };
  return new Plugin<DecorationSet>({
    key: paginationKey,
    state: {
      init: () => {
        // A state made afresh (not by a transaction) is no edit of the plan shown.
        edits.since.local = false;
        edits.version++;
        return (edits.set = DecorationSet.empty);
      },
      apply: (tr, set) => {
        const kept = keptLayoutOf(tr);
        const near = nearLayoutOf(tr);
        if (near) guesses.fresh = true;
        if (kept || near) carryLayout(cache, tr.doc, kept ?? [], near && { pairs: near, guesses: guesses.nodes });
        edits.since.note(tr);
        const replaced = tr.getMeta(paginationKey) as DecorationSet | undefined;
        if (replaced) edits.version++;
        return (edits.set = replaced ?? mapSet(set, tr));
      },
    },
    props: {
      decorations: (state) => paginationKey.getState(state),
      attributes: { class: 'pg-paginated' },
    },
    view(view) {
      return new PaginationView(view, cache, getMetrics, onCount, onPages, onBlockPages, guesses, edits);
    },
  });
}

interface EditLog {
  since: Edits;
  /** The set the last transaction left: a state the view was handed otherwise holds another. */
  set: DecorationSet | null;
  /** Grows with every set dispatched (or made afresh): the displacements shown changed. */
  version: number;
}

/** Blocks standing in at the height of the blocks they replaced. */
interface Guesses {
  nodes: Set<PMNode>;
  /** No pass has run since they were named. */
  fresh: boolean;
}

class PaginationView {
  private frame = 0;
  private checkFrame = 0;
  private healTimer: ReturnType<typeof setInterval>;
  /** The healing look waits for a scroll to stop. */
  private healPutOff = new PutOff(HEAL_MS, HEAL_SCROLL_MAX_MS);
  private renderTimer: ReturnType<typeof setTimeout> | null = null;
  private lastRenderAt = -Infinity;
  private lastRects = '';
  private lastBlockPages: number[] = [];
  private lastLogged = '';
  private lastDocSig = '';
  private lastBottom: number | null = null;
  private keys = new Map<string, KeyState>();
  private current: PassResult | null = null;
  /** The set this engine is dispatching, when the pass after it would find nothing new. */
  private ownSet: DecorationSet | null = null;
  /** The set shown holds the current plan's records alone (moved with it by kept plans). */
  private shownIsPlan = false;
  private planCount = 0;
  /** The count of sets made when the one shown was dispatched: another since means another set shown. */
  private shownVersion = -1;
  /** What the last dispatch changed in the set. */
  private lastChange: SetChange | null = null;
  /** The last dispatch left blocks to read again: the pass it brings comes before any check. */
  private rereads = false;
  /** The set shown carries fixes of the check (mapping only drops them): only then is it searched for them. */
  private shownFixes = false;
  private once = new OnceLog();
  /** The next pass reads everything: nothing read yet, a request, new fonts or metrics. */
  private full = true;
  private lastMsig = '';
  private confirmTimer: ReturnType<typeof setTimeout> | null = null;
  private guessTimer: ReturnType<typeof setTimeout> | null = null;
  private stats: PaginationStats = {
    passes: 0, dispatches: 0, checks: 0, checkDispatches: 0, lastPassMs: 0, lastPassAt: 0, lastDispatchAt: 0, pending: false, confirming: false, cacheHits: 0, cacheMisses: 0, apartRead: 0, partialPasses: 0, keptPlans: 0, shownKept: 0, pageCount: 0, blockPages: [], signature: '',
  };
  /** What the last plan was made from, while the set shown is that plan's (moved by later edits). */
  private planned: PlannedLayout | null = null;
  private keptCount = 0;
  /** A kept plan leaves the signature to be read from the set shown, when someone asks. */
  private signature = '';
  private signatureStale = false;
  private recompute = (full?: boolean) => {
    if (full === true) this.cache.clear();
    this.full = true;
    this.schedule();
  };
  private linesApart = (i: number) => linesOfCopy(this.view, i, zoomOf(this.getMetrics()));
  private fontsDone = () => {
    this.cache.clear();
    this.full = true;
    this.schedule();
  };

  constructor(
    private view: EditorView,
    private cache: MeasureCache,
    private getMetrics: () => PageMetrics,
    private onCount: (count: number) => void,
    private onPages?: (rects: PageRect[], contentBottom: number) => void,
    private onBlockPages?: (pages: number[], doc: PMNode) => void,
    private guesses: Guesses = { nodes: new Set(), fresh: false },
    private edits: EditLog = { since: new Edits(), set: null, version: 0 },
  ) {
    Object.defineProperty(this.stats, 'signature', {
      enumerable: true,
      get: () => {
        if (this.signatureStale) {
          this.signatureStale = false;
          this.signature = setSignature(paginationKey.getState(this.view.state) ?? DecorationSet.empty);
        }
        return this.signature;
      },
      set: (v: string) => {
        this.signature = v;
        this.signatureStale = false;
      },
    });
    window.__pgRecompute = this.recompute;
    window.__pgStats = this.stats;
    window.__pgLinesApart = this.linesApart;
    document.fonts?.addEventListener?.('loadingdone', this.fontsDone);
    this.schedule();
    this.healTimer = setInterval(() => this.heal(), HEAL_MS);
  }

  update(_view: EditorView, prev: EditorState) {
    // Blocks swapped for stand-ins (or back) lie exactly where they did.
    if (windowOnly(this.view.state) && this.view.state.doc === prev.doc) return;
    const own = this.ownSet;
    this.ownSet = null;
    if (own && this.view.state.doc === prev.doc && paginationKey.getState(this.view.state) === own && paginationKey.getState(prev) !== own) return;
    this.schedule();
  }

  destroy() {
    if (this.frame) cancelAnimationFrame(this.frame);
    if (this.checkFrame) cancelAnimationFrame(this.checkFrame);
    clearInterval(this.healTimer);
    if (this.renderTimer) clearTimeout(this.renderTimer);
    if (this.confirmTimer) clearTimeout(this.confirmTimer);
    if (this.guessTimer) clearTimeout(this.guessTimer);
    document.fonts?.removeEventListener?.('loadingdone', this.fontsDone);
    if (window.__pgRecompute === this.recompute) delete window.__pgRecompute;
    if (window.__pgStats === this.stats) delete window.__pgStats;
    if (window.__pgLinesApart === this.linesApart) delete window.__pgLinesApart;
    this.frame = this.checkFrame = 0;
  }

  private schedule() {
    if (!this.frame) this.frame = requestAnimationFrame(() => this.pass());
    this.stats.pending = true;
  }

  private updatePending() {
    this.stats.pending = this.frame !== 0 || this.checkFrame !== 0 || this.guessTimer !== null;
  }

  private keyState(key: string): KeyState {
    let s = this.keys.get(key);
    if (!s) {
      s = { fixes: [], runs: 0 };
      this.keys.set(key, s);
      if (this.keys.size > MAX_KEYS) this.keys.delete(this.keys.keys().next().value as string);
    }
    return s;
  }

  private forget(doc: PMNode, pos: number) {
    const node = doc.nodeAt(pos);
    if (node) this.cache.forget(node);
  }

  private sizeAt = (pos: number) => this.view.state.doc.nodeAt(pos)?.nodeSize ?? null;

  /** Replaces the shown decorations; false when the dispatch failed. */
  private show(specs: readonly DecoSpec[], planSpecs: readonly DecoSpec[], fixes: readonly BlockFix[], made?: SetChange | null): boolean {
    const view = this.view;
    this.shownIsPlan = false;
    try {
      const doc = view.state.doc;
      const shown = paginationKey.getState(view.state) ?? DecorationSet.empty;
      const change = made ?? updateDecorationSet(shown, doc, specs, { planSpecs, fixes });
      const set = change.set;
      // A table that starts or stops breaking changes its border model, so its natural layout too.
      const switched = tablesSwitched(shown, change);
      for (const pos of switched) this.forget(doc, pos);
      // With every reading still good, the pass this dispatch would bring reads
      // and plans what this one did: it is left out (see `update`).
      this.ownSet = switched.size ? null : set;
      this.rereads = switched.size > 0;
      this.lastChange = change;
      view.dispatch(view.state.tr.setMeta(paginationKey, set).setMeta('addToHistory', false));
      this.shownFixes = fixes.length > 0;
      this.shownIsPlan = !fixes.length;
      this.shownVersion = this.edits.version;
      this.stats.dispatches++;
      this.stats.lastDispatchAt = performance.now();
      return true;
    } catch (e) {
      const text = e instanceof Error ? `${e.name}: ${e.message}` : String(e);
      this.once.log('PAGINATION_DECO_FAIL ', text);
      return false;
    }
  }

  private pass() {
    this.frame = 0;
    const view = this.view;
    if (view.isDestroyed) return;
    const started = performance.now();
    // The pass ends waiting for lines of blocks it has just had rendered.
    let waiting = false;
    try {
      const m = this.getMetrics();
      if (!(m.pageContentPerPage > 0)) return;
      const dom = view.dom as HTMLElement;
      const msig = metricsSignature(m);
      const store = windowStore(view.state);
      if (this.guesses.nodes.size) {
        // The edit's own frame shows it with the guessed heights; its pass, which reads them all, comes after.
        if (this.guesses.fresh) {
          this.guesses.fresh = false;
          this.passLater(GUESS_MS);
          return;
        }
        for (const node of this.guesses.nodes) this.cache.geometry.delete(node);
        this.guesses.nodes.clear();
      }
      if (store) {
        store.source = this.cache;
        store.wkey = widthKey(dom, zoomOf(m));
        // Stand-ins drawn from readings that no longer hold are rendered first, and read next frame.
        if (store.fixStale?.()) {
          this.schedule();
          return;
        }
      }
      const opts = { zoom: zoomOf(m), cache: this.cache, reference: window.__pgReferenceMeasure === true };
      const read = this.cache.reread + this.cache.misses;
      const sameSet = paginationKey.getState(view.state) === this.edits.set;
      const partial = !this.full && msig === this.lastMsig;
      // No block of the tree was read before: a tree just loaded, drawn whole.
      const first = view.state.doc.firstChild;
      const freshTree = !partial && !!first && !this.cache.geometry.has(first) && !this.cache.geometry.has(view.state.doc.lastChild!);
      let res = partial ? measureContent(view, { ...opts, partial: true, shown: sameSet ? this.shownHints() : undefined }) : null;
      let plan: Plan;
      if (res?.ok) {
        const kept = this.planned && sameSet && keepsPlan(this.planned, msig, view.state.doc, res, this.edits.since);
        if (kept && !res.missing.length) {
          if (this.cache.reread + this.cache.misses > read) this.confirmLater();
          this.keepPlan(kept, msig);
          // The decorations stay: the next edit of these blocks can read them as shown.
          recordShown(view, res.reread, opts.zoom, this.cache, this.edits.version);
          this.stats.shownKept = this.cache.shownKept;
          return;
        }
        // Lines a partial plan needs are read block by block as it asks.
        const reading = res;
        plan = planApart(reading, () => planPages(reading.blocks, m));
        this.stats.partialPasses++;
        if (this.cache.reread + this.cache.misses > read) this.confirmLater();
      } else {
        // The plan reads lines and rows lazily: it runs inside the measurement.
        dom.classList.add('pg-measuring');
        try {
          res = measureContent(view, opts);
          if (!res.ok) {
            this.once.log('PAGINATION_SKIP ', `dom=${res.dom} doc=${res.doc} kinds=${res.kinds}`, `${res.dom}/${res.doc}`);
            return;
          }
          const reading = res;
          plan = planApart(reading, () => planPages(reading.blocks, m));
        } finally {
          dom.classList.remove('pg-measuring');
        }
        if (!res.missing.length) {
          this.full = false;
          this.lastMsig = msig;
        }
      }
      if (res.missing.length && store) {
        // Lines of blocks standing in are needed: render them and plan again
        // next frame. Lines read at another height no longer count as read,
        // or such a block would stand in again unread, a pass every frame.
        for (const node of res.missing) {
          store.needsReal.add(node);
          this.cache.dropLines(node);
        }
        store.fixStale?.(true);
        this.schedule();
        waiting = true;
        return;
      }
      this.stats.passes++;
      const doc = view.state.doc;
      const step = plan.step;
      this.planned = null;

      // A content bottom that jumps by more than 1.5 pages with nothing changed is a bad reading.
      const docSig = `${doc.content.size}|${doc.childCount}|${msig}`;
      let bottom = plan.contentBottom;
      if (docSig === this.lastDocSig && keepsLastBottom(this.lastBottom, bottom, step, plan.blockPages)) bottom = this.lastBottom ?? bottom;
      else {
        this.lastDocSig = docSig;
        this.lastBottom = bottom;
      }
      plan.contentBottom = bottom;

      const planSpecs = specsFromPlan(plan);
      // The records the set shown was made of, moved to this document, while it holds the plan's alone.
      const prior = this.current;
      const shownSetIsLast = paginationKey.getState(view.state) === this.edits.set;
      const shownSpecs = this.shownIsPlan && prior && this.edits.version === this.shownVersion && shownSetIsLast ? (prior.doc === doc ? prior.planSpecs : this.edits.since.local ? mapSpecs(prior.planSpecs, this.edits.since.mapping) : null) : null;
      // The check's state goes with the document, the metrics and the plan: the same plan as the current one keeps it.
      const samePlan = prior && prior.doc === doc && prior.key.startsWith(`${docId(doc)}|${msig}|`) && sameSpecs(planSpecs, prior.planSpecs);
      const key = samePlan ? prior.key : `${docId(doc)}|${msig}|p${++this.planCount}`;
      const ks = this.keyState(key);
      const shownSet = paginationKey.getState(view.state) ?? DecorationSet.empty;
      // An edit that moved no break keeps the check's fixes (mapped with the
      // decorations) and spends none of its rounds again.
      if (prior && prior.key !== key && !ks.runs && !ks.fixes.length && this.shownFixes) {
        const mapped = planOfSet(shownSet);
        if (mapped.fixes.length && mapped.signature === specSignature(planSpecs)) {
          ks.fixes = mapped.fixes;
          ks.runs = this.keys.get(prior.key)?.runs ?? 0;
        }
      }
      const specs = ks.fixes.length ? foldFixes(planSpecs, ks.fixes, this.sizeAt) : planSpecs;
      let sig: string | null = null;
      const sigOf = () => (sig ??= specSignature(specs));
      this.current = { doc, key, plan, planSpecs, blockPos: res.blocks.map((b) => b.pos) };
      this.lastLines = res.blocks[0]?.lines ?? [];

      // Without the check's fixes on either side the records tell whether
      // anything changed; otherwise the signatures do.
      const change = !ks.fixes.length && shownSpecs ? updateDecorationSet(shownSet, doc, specs, undefined, shownSpecs) : null;
      let showing = change ? change.set === shownSet : sigOf() === setSignature(shownSet);
      // Signatures equal, records maybe not (a widget's margin is signed rounded): the next pass compares signatures too.
      if (showing && !change) this.shownIsPlan = false;
      let checkNow = false;
      const shownBefore = this.edits.version;
      if (!showing && this.show(specs, planSpecs, ks.fixes, change)) {
        showing = true;
        checkNow = true;
        if (freshTree) store?.standInNow?.();
        if (diagnosticsOn()) this.renderRecord(sigOf(), m);
      }
      if (showing) {
        this.planned = plannedLayout(msig, doc, res.blocks);
        this.edits.since = new Edits();
      }

      const count = pageCount(plan);
      this.stats.pageCount = count;
      this.stats.blockPages = plan.blockPages;
      this.signatureStale = true;
      this.stats.cacheHits = this.cache.hits;
      this.stats.cacheMisses = this.cache.misses;
      this.onCount(count);
      if (this.onPages) {
        // The sheets follow from the metrics and the count alone.
        const rsig = `${count}|${msig}#y${round(bottom)}`;
        if (rsig !== this.lastRects) {
          this.lastRects = rsig;
          this.onPages(sheetRects(m, count), bottom);
        }
        if (diagnosticsOn() && sigOf() !== this.lastLogged) {
          this.lastLogged = sigOf();
          this.debugRecord(plan, m, count, sheetRects(m, count), res.domTop);
        }
        const bp = plan.blockPages;
        const last = this.lastBlockPages;
        if (bp.length !== last.length || bp.some((p, i) => p !== last[i])) {
          this.lastBlockPages = bp.slice();
          this.onBlockPages?.(bp.slice(), doc);
        }
      }
      // The first check reads the layout this frame would lay out anyway, so
      // it costs no frame of its own; later rounds, after a fix, wait for theirs.
      if (checkNow && !this.rereads) {
        this.checkSoon();
        // The check laid the new set out: the blocks read again record how
        // they show under it, so the next edit of them is read that way too.
        recordShown(view, res.reread, opts.zoom, this.cache, this.edits.version, this.since(shownBefore));
      } else if (checkNow) this.requestCheck();
    } catch {
      /* a failed pass keeps the last decorations; editing goes on */
    } finally {
      this.stats.shownKept = this.cache.shownKept;
      this.stats.apartRead = this.cache.apartRead;
      this.stats.lastPassAt = performance.now();
      this.stats.lastPassMs = this.stats.lastPassAt - started;
      this.updatePending();
      windowStore(view.state)?.refreshLater?.(waiting);
    }
  }

  /** Where changed blocks may be read as shown: the set shown is the last plan's, mapped through edits that kept every block. */
  private shownHints(): ShownHints | undefined {
    const planned = this.planned;
    const since = this.edits.since;
    const state = this.view.state;
    if (!planned || !since.local || planned.doc.childCount !== state.doc.childCount) return undefined;
    const set = paginationKey.getState(state) ?? DecorationSet.empty;
    return {
      version: this.edits.version,
      before: (i) => planned.doc.maybeChild(i) ?? undefined,
      decorated: (pos, node) => {
        const end = pos + node.nodeSize;
        const widgets: number[] = [];
        const mts: number[] = [];
        let nodes = false;
        for (const d of set.find(pos, end)) {
          if (d.from === d.to) {
            if (d.from > pos && d.from < end) {
              widgets.push(d.from - pos - 1);
              const mt = (d.spec as { pgMt?: unknown }).pgMt;
              mts.push(typeof mt === 'number' ? mt : NaN);
            }
          } else if (d.from >= pos && d.to <= end) nodes = true;
        }
        return { widgets, mts, nodes };
      },
    };
  }

  /** A pass whose plan is the last one moved by the edits since: the set shown already is. */
  private keepPlan(kept: PlannedLayout, msig: string) {
    const doc = this.view.state.doc;
    const { mapping } = this.edits.since;
    this.planned = kept;
    this.edits.since = new Edits();
    this.stats.passes++;
    this.stats.partialPasses++;
    this.stats.keptPlans++;
    const cur = this.current;
    if (cur && cur.doc !== doc) {
      // The check goes on over the moved plan with its rounds and fixes so far.
      const old = this.keys.get(cur.key);
      const key = `${docId(doc)}|${msig}|kept${++this.keptCount}`;
      const ks = this.keyState(key);
      ks.fixes = old ? mapFixes(old.fixes, mapping) : [];
      ks.runs = old?.runs ?? 0;
      this.current = { doc, key, plan: cur.plan, planSpecs: mapSpecs(cur.planSpecs, mapping), blockPos: kept.pos };
      this.signatureStale = true;
    }
    const docSig = `${doc.content.size}|${doc.childCount}|${msig}`;
    if (docSig !== this.lastDocSig) this.lastDocSig = docSig;
  }

  private passLater(ms: number) {
    if (this.guessTimer) clearTimeout(this.guessTimer);
    this.stats.pending = true;
    this.guessTimer = setTimeout(() => {
      this.guessTimer = null;
      if (!this.view.isDestroyed) this.schedule();
    }, ms);
  }

  private confirmLater() {
    if (this.confirmTimer) clearTimeout(this.confirmTimer);
    this.stats.confirming = true;
    this.confirmTimer = setTimeout(() => {
      this.confirmTimer = null;
      this.stats.confirming = false;
      if (this.view.isDestroyed) return;
      this.full = true;
      this.schedule();
    }, CONFIRM_MS);
  }

  /** What the dispatches since `version` changed, while that is the last one and it was made in place. */
  private since(version: number): ShownSince | undefined {
    const change = this.lastChange;
    if (!change?.removed || !change.added || this.edits.version !== version + 1) return undefined;
    const spans: [number, number][] = [];
    for (const d of change.removed) spans.push([d.from, d.to]);
    for (const s of change.added) spans.push(s.kind === 'widget' ? [s.pos, s.pos] : [s.from, s.to]);
    return { version, untouched: (from, to) => spans.every(([a, b]) => b < from || a >= to) };
  }

  private checkSoon() {
    if (this.checkFrame) return;
    this.check();
  }

  private requestCheck() {
    if (this.checkFrame) return;
    this.stats.pending = true;
    this.checkFrame = requestAnimationFrame(() => {
      this.checkFrame = 0;
      this.check();
      this.updatePending();
    });
  }

  /** One check round over the last pass's state; returns whether it dispatched. */
  private check(): boolean {
    const view = this.view;
    const cur = this.current;
    if (view.isDestroyed || !cur || cur.doc !== view.state.doc) return false;
    try {
      const m = this.getMetrics();
      if (!(m.pageContentPerPage > 0)) return false;
      const ks = this.keyState(cur.key);
      if (ks.runs >= MAX_CHECK_RUNS) return false;
      const r = ks.runs++;
      this.stats.checks++;
      // Notes alone end the rounds: they never change a decoration, so a
      // round after them would find the page as this one found it (what moves
      // later, a picture that loads, brings a pass or the healing timer).
      const { fixes } = checkRendered(view.dom as HTMLElement, m, r, cur.blockPos, cur.plan.marked);
      if (!fixes.length || r >= MAX_CHECK_RUNS - 1) return false;
      for (const f of fixes) {
        const i = ks.fixes.findIndex((x) => x.pos === f.pos);
        // A block fixed before and still in the band moves on by the new amount.
        if (i >= 0) ks.fixes[i] = { pos: f.pos, add: ks.fixes[i].add + f.add, gap: ks.fixes[i].gap };
        else ks.fixes.push(f);
      }
      const specs = foldFixes(cur.planSpecs, ks.fixes, this.sizeAt);
      if (!this.show(specs, cur.planSpecs, ks.fixes)) return false;
      this.stats.checkDispatches++;
      this.requestCheck();
      return true;
    } catch {
      return false;
    }
  }

  private heal() {
    const view = this.view;
    const cur = this.current;
    if (view.isDestroyed || !cur || cur.doc !== view.state.doc) return;
    try {
      // A scroll moves no block against another, and the look reads every
      // block's box, which the frame it lands in would pay for: it waits for
      // the scroll to stop (a scroll that goes on is looked through now and then).
      const now = performance.now();
      if (this.healPutOff.waits(windowStore(view.state)?.lastScrollAt ?? -Infinity, now)) return;
      const m = this.getMetrics();
      if (!(m.pageContentPerPage > 0) || m.collapse) return;
      // While passes follow each other (typing) the check after each one looks already.
      if (now - this.stats.lastPassAt < HEAL_MS) return;
      const ks = this.keys.get(cur.key);
      if (ks && ks.runs >= MAX_CHECK_RUNS) return;
      if (!anyInBlankBand(view.dom as HTMLElement, m, cur.plan.marked)) return;
      this.schedule();
      this.check();
    } catch {
      /* the next tick tries again */
    }
  }

  private renderRecord(sig: string, m: PageMetrics) {
    if (sig === this.lastLogged || !diagnosticsOn()) return;
    const now = performance.now();
    if (now - this.lastRenderAt <= RENDER_MIN_MS || this.renderTimer) return;
    this.lastRenderAt = now;
    this.renderTimer = setTimeout(() => {
      this.renderTimer = null;
      try {
        if (this.view.isDestroyed) return;
        logLine('PAGINATION_RENDER ', JSON.stringify(this.renderSnapshot(m)));
      } catch {
        /* diagnostics never stop anything */
      }
    }, RENDER_DELAY_MS);
  }

  private renderSnapshot(m: PageMetrics) {
    const z = zoomOf(m);
    const dom = this.view.dom as HTMLElement;
    const domTop = dom.getBoundingClientRect().top;
    const inFlow = (el: Element) => round((el.getBoundingClientRect().top - domTop) / z);
    const papers = Array.from(document.querySelectorAll('.pg-paper'));
    const parent = papers[0]?.parentElement;
    return {
      domTop: round(domTop),
      zoom: z,
      containerTop: parent ? round(parent.getBoundingClientRect().top) : -1,
      bodyTop: window.__pgBodyTop ?? null,
      papers: papers.map((p) => {
        const r = p.getBoundingClientRect();
        return { top: round(r.top), h: round(r.height / z), inFlowTop: inFlow(p) };
      }),
      widgets: Array.from(dom.querySelectorAll('.pg-linebreak'))
        .slice(0, 50)
        .map((w) => {
          const cs = getComputedStyle(w);
          return { mt: round(parseFloat(cs.marginTop) || 0), disp: cs.display, h: round(w.getBoundingClientRect().height / z), inFlowTop: inFlow(w) };
        }),
      blocksR: Array.from(dom.children)
        .slice(0, 80)
        .map((el, i) => {
          const r = blockRect(el);
          return { i, t: this.view.state.doc.maybeChild(i)?.type.name ?? '', inFlowTop: round((r.top - domTop) / z), h: round(r.height / z) };
        }),
    };
  }

  private debugRecord(plan: Plan, m: PageMetrics, count: number, rects: PageRect[], domTop: number) {
    try {
      const step = plan.step;
      const dom = this.view.dom as HTMLElement;
      const host = dom.parentElement;
      const firstPaper = document.querySelector('.pg-paper');
      const firstBlock = dom.firstElementChild;
      const b0 = plan.blocks[0];
      const lines0 = this.firstBlockLines();
      const breaks = [
        ...plan.lineBreaks.map((l) => ({ pos: l.pos, mt: round(l.mt), landY: round(l.landY), pg: l.page })),
        ...plan.blockBreaks.map((b) => ({ pos: b.pos, mt: round(b.mt), landY: round(this.blockLand(plan, b.pos)), pg: this.blockPage(plan, b.pos) })),
      ];
      const record = {
        pageCount: count,
        pageHeightPx: m.pageHeightPx,
        gap: m.gap,
        pageStep: step,
        per: m.pageContentPerPage,
        marginTop: m.marginTop,
        marginBottom: m.marginBottom,
        lineBreaks: plan.lineBreaks.length,
        blockBreaks: plan.blockBreaks.length,
        rowBreaks: plan.rowShifts.length,
        tailTextless: plan.marked.filter(Boolean).length,
        bodyState: 'see bodyTop elsewhere',
        firstBlockCumTop: b0 ? round(b0.actualTop) : 0,
        firstBlockLineCount: lines0.length,
        firstBlockH: b0 ? round(b0.h) : 0,
        contentMaxY: round(plan.contentBottom),
        firstBlockLineTops: lines0.slice(0, 4).map((l) => ({ top: round(l.top), h: round(l.height) })),
        pageRects: rects.map((r) => ({ top: round(r.top), h: round(r.height) })),
        lastLineOfFirstBlock: lines0.length
          ? { top: round(lines0[lines0.length - 1].top), h: round(lines0[lines0.length - 1].height), bottom: round(lines0[lines0.length - 1].top + lines0[lines0.length - 1].height) }
          : null,
        bodyTop: window.__pgBodyTop ?? null,
        blocks: plan.blocks.slice(0, 80).map((b) => ({ type: b.type, top: round(b.top), h: round(b.h), page: b.page, actualTop: round(b.actualTop), actualBottom: round(b.actualBottom) })),
        lineBreakPositions: plan.lineBreaks.slice(0, 200).map((l) => l.pos),
        blockBreakPositions: plan.blockBreaks.slice(0, 200).map((b) => b.pos),
        breakDetails: breaks.slice(0, 120),
        domProbe: host
          ? {
              hostPadTop: round(parseFloat(getComputedStyle(host).paddingTop) || 0),
              domTop: round(domTop),
              hostTop: round(host.getBoundingClientRect().top),
              firstPaperTop: firstPaper ? round(firstPaper.getBoundingClientRect().top) : null,
              firstBlockTop: firstBlock ? round(firstBlock.getBoundingClientRect().top) : null,
            }
          : null,
        blockPageArr: plan.blockPages.slice(0, 200),
        pageBottomRects: Array.from({ length: count }, (_, i) => ({ top: round(i * step), contentBottom: round(i * step + m.pageContentPerPage) })),
      };
      logLine('PAGINATION_DEBUG ', JSON.stringify(record));
    } catch {
      /* diagnostics never stop anything */
    }
  }

  private lastLines: { top: number; height: number }[] = [];
  private firstBlockLines() {
    return this.lastLines;
  }

  private blockLand(plan: Plan, pos: number) {
    const i = this.current?.blockPos.indexOf(pos) ?? -1;
    return i >= 0 ? plan.blocks[i].actualTop : 0;
  }
  private blockPage(plan: Plan, pos: number) {
    const i = this.current?.blockPos.indexOf(pos) ?? -1;
    return i >= 0 ? plan.blocks[i].page : 0;
  }
}
