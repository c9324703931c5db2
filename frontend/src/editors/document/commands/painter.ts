// The format painter: stored marks painted over each new selection. Clicks and
// double clicks are told apart by a short timer; an unlocked painter switches
// itself off a moment after its last application, so that a drag selection is
// painted to its end.
import { NodeSelection, Plugin, PluginKey, type EditorState, type Transaction } from 'prosemirror-state';
import { getActiveMarks, selectionRanges } from './marks';

export const PAINTER_CLICK_MS = 220;
export const PAINTER_RELEASE_MS = 350;

export interface PainterState {
  marks: ReadonlyMap<string, Record<string, unknown>>;
  locked: boolean;
}

const painterKey = new PluginKey('formatPainter');

/** The transaction that paints the marks over the selection (or the text block around the cursor); null when nothing changes. */
export function paintMarks(state: EditorState, marks: ReadonlyMap<string, Record<string, unknown>>): Transaction | null {
  const sel = state.selection;
  if (sel instanceof NodeSelection || !marks.size) return null;
  let ranges = selectionRanges(state);
  if (sel.empty) {
    const { $from } = sel;
    if (!$from.parent.isTextblock) return null;
    ranges = [[$from.start(), $from.end()]];
  }
  const tr = state.tr;
  for (const [from, to] of ranges)
    for (const [name, attrs] of marks) {
      const type = state.schema.marks[name];
      if (from < to && type) tr.addMark(from, to, type.create(attrs));
    }
  if (!tr.docChanged) return null;
  return tr.setMeta(painterKey, true);
}

export class FormatPainter {
  private state: PainterState | null = null;
  private clickTimer: ReturnType<typeof setTimeout> | null = null;
  private releaseTimer: ReturnType<typeof setTimeout> | null = null;
  private listeners = new Set<() => void>();

  constructor(private readonly getState: () => EditorState | null) {}

  get current(): PainterState | null {
    return this.state;
  }

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  private set(next: PainterState | null) {
    this.state = next;
    if (this.releaseTimer) clearTimeout(this.releaseTimer);
    this.releaseTimer = null;
    this.listeners.forEach((fn) => fn());
  }

  private turnOn(locked: boolean) {
    const editor = this.getState();
    this.set(editor ? { marks: getActiveMarks(editor), locked } : null);
  }

  off() {
    if (this.state) this.set(null);
  }

  /** A click waits to see whether a double click follows. */
  click() {
    if (this.clickTimer) return;
    this.clickTimer = setTimeout(() => {
      this.clickTimer = null;
      if (this.state) this.off();
      else this.turnOn(false);
    }, PAINTER_CLICK_MS);
  }

  double() {
    if (this.clickTimer) clearTimeout(this.clickTimer);
    this.clickTimer = null;
    if (this.state?.locked) this.off();
    else this.turnOn(true);
  }

  /** Escape releases a locked painter; true when it did. */
  escape(): boolean {
    if (!this.state?.locked) return false;
    this.off();
    return true;
  }

  /** Called by the plugin after each application. */
  applied() {
    if (!this.state || this.state.locked) return;
    if (this.releaseTimer) clearTimeout(this.releaseTimer);
    this.releaseTimer = setTimeout(() => {
      this.releaseTimer = null;
      this.off();
    }, PAINTER_RELEASE_MS);
  }

  destroy() {
    if (this.clickTimer) clearTimeout(this.clickTimer);
    if (this.releaseTimer) clearTimeout(this.releaseTimer);
    this.clickTimer = this.releaseTimer = null;
    this.listeners.clear();
  }
}

/**
 * Paints after transactions that moved the selection or changed the document
 * (never after metadata-only ones such as pagination's, nor after its own), and
 * only when the marks change something, so it cannot loop with them.
 */
export function formatPainterPlugin(getPainter: () => FormatPainter | null): Plugin {
  return new Plugin({
    key: painterKey,
    appendTransaction(trs, _old, state) {
      const painter = getPainter();
      const current = painter?.current;
      if (!painter || !current?.marks.size) return null;
      if (!trs.some((tr) => (tr.selectionSet || tr.docChanged) && !tr.getMeta(painterKey))) return null;
      const tr = paintMarks(state, current.marks);
      if (!tr) return null;
      // The release timer is state outside the view: never set while the view updates.
      queueMicrotask(() => painter.applied());
      return tr;
    },
  });
}
