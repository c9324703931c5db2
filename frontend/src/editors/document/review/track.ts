// Recording insertions and deletions as tracked changes, and walking,
// accepting and rejecting them. Typing and Backspace / Delete go through the
// view's hooks; everything else that reaches the document (input-method
// composition, paste, drop, replace) is caught afterwards from the
// transaction's steps, so no way of entering text escapes the record.
import { isHistoryTransaction } from 'prosemirror-history';
import { Fragment, Slice, type Mark, type Node as PMNode, type Schema } from 'prosemirror-model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { ReplaceAroundStep, ReplaceStep, Step, StepMap, StepResult, Transform, type Mappable } from 'prosemirror-transform';
import { Decoration, DecorationSet, type EditorProps, type EditorView } from 'prosemirror-view';
import { keepLayout } from '../editor/layoutHints';
import { replacedSpan } from '../editor/replacedBlocks';
import { mapSet } from '../decorations/mapped';

export const TRACK_AUTHOR = 'User';
/** Transactions the recorder itself made, or that must never be recorded (accept, reject). */
export const TRACK_SKIP = 'trackSkip';

export type ChangeKind = 'insert' | 'delete';
export interface Change {
  from: number;
  to: number;
  kind: ChangeKind;
}

const hasMark = (doc: PMNode, from: number, to: number, name: string) => {
  let found = false;
  doc.nodesBetween(from, to, (node) => {
    if (found) return false;
    if (node.isText && node.marks.some((m) => m.type.name === name)) found = true;
    return !found;
  });
  return found;
};

const insertMark = (schema: Schema) => schema.marks.insert_track.create({ author: TRACK_AUTHOR });
const deleteMark = (schema: Schema) => schema.marks.delete_track.create({ author: TRACK_AUTHOR });

/** Typed text at a range: a replaced range stays, marked deleted, and the text follows it marked inserted. */
export function trackedTextInput(state: EditorState, from: number, to: number, text: string): Transaction {
  const { schema } = state;
  const tr = state.tr;
  let at = from;
  if (to > from) {
    if (!hasMark(state.doc, from, to, 'delete_track')) tr.addMark(from, to, deleteMark(schema));
    at = to;
  }
  const marks: Mark[] = (state.storedMarks ?? state.doc.resolve(at).marks()).filter(
    (m) => m.type.name !== 'delete_track' && m.type.name !== 'insert_track',
  );
  tr.insert(at, schema.text(text, insertMark(schema).addToSet(marks)));
  tr.setSelection(TextSelection.create(tr.doc, at + text.length));
  return tr.setMeta(TRACK_SKIP, true).scrollIntoView();
}

/** Backspace or Delete while recording; null when the key is left to normal editing. */
export function trackedDelete(state: EditorState, backward: boolean): Transaction | null {
  const { selection, schema } = state;
  let { from, to } = selection;
  if (selection.empty) {
    const $pos = selection.$from;
    if (backward) {
      if ($pos.pos === 0 || $pos.parentOffset === 0) return null;
      from = $pos.pos - 1;
    } else {
      if ($pos.parentOffset === $pos.parent.content.size) return null;
      to = $pos.pos + 1;
    }
  }
  const tr = state.tr;
  if (hasMark(state.doc, from, to, 'delete_track')) {
    tr.delete(from, to);
    tr.setSelection(TextSelection.create(tr.doc, from));
  } else {
    tr.addMark(from, to, deleteMark(schema));
    tr.setSelection(TextSelection.create(tr.doc, backward ? from : to));
  }
  return tr.setMeta(TRACK_SKIP, true).scrollIntoView();
}

/** The view props that record typing and deleting while the switch is on. */
export function trackChangesProps(isOn: () => boolean): Partial<EditorProps> {
  return {
    handleTextInput(view, from, to, text) {
      // A composition is recorded once it has ended.
      if (!isOn() || view.composing) return false;
      view.dispatch(trackedTextInput(view.state, from, to, text));
      return true;
    },
    handleKeyDown(view, event) {
      if (!isOn() || view.composing) return false;
      if (event.key !== 'Backspace' && event.key !== 'Delete') return false;
      if (event.ctrlKey || event.metaKey || event.altKey) return false;
      const tr = trackedDelete(view.state, event.key === 'Backspace');
      if (!tr) return false;
      view.dispatch(tr);
      return true;
    },
  };
}

// ---- recording what the hooks never see -------------------------------------

interface Pending {
  /** Inserted ranges in the current document. */
  inserted: { from: number; to: number }[];
  /** Removed content and where it goes back. */
  removed: { pos: number; slice: Slice }[];
}

const mapPending = (p: Pending, mapping: Mappable): Pending => ({
  inserted: p.inserted
    .map((r) => ({ from: mapping.map(r.from, 1), to: mapping.map(r.to, -1) }))
    .filter((r) => r.to > r.from),
  removed: p.removed.map((r) => ({ pos: mapping.map(r.pos, -1), slice: r.slice })),
});

/** Text of a removed slice that had not been inserted while recording goes back marked deleted; the rest is really gone. */
function markRemoved(fragment: Fragment, schema: Schema): Fragment {
  const out: PMNode[] = [];
  fragment.forEach((node) => {
    if (node.isText) {
      if (node.marks.some((m) => m.type.name === 'insert_track')) return;
      out.push(node.mark(deleteMark(schema).addToSet(node.marks)));
    } else out.push(node.copy(markRemoved(node.content, schema)));
  });
  return Fragment.from(out);
}

const hasText = (fragment: Fragment) => {
  let found = false;
  fragment.descendants((n) => {
    if (n.isText && !n.marks.some((m) => m.type.name === 'insert_track')) found = true;
    return !found;
  });
  return found;
};

/** What the steps of a transaction inserted and removed, in its resulting document. */
function recordSteps(tr: Transaction, into: Pending): Pending {
  let acc = into;
  tr.steps.forEach((step, i) => {
    if (!(step instanceof ReplaceStep) && !(step instanceof ReplaceAroundStep)) {
      acc = mapPending(acc, step.getMap());
      return;
    }
    const s = step as unknown as { from: number; to: number; slice: Slice };
    let removed: Slice | null = null;
    if (s.to > s.from && !(step instanceof ReplaceAroundStep)) {
      // Text inserted earlier in the same recording (a composition rewrites
      // its text on every keystroke) is really removed: it is marked inserted
      // here so it does not come back.
      let before = tr.docs[i];
      const overlaps = acc.inserted.filter((r) => r.from < s.to && r.to > s.from);
      if (overlaps.length) {
        const t = new Transform(before);
        for (const r of overlaps) t.addMark(Math.max(r.from, s.from), Math.min(r.to, s.to), insertMark(before.type.schema));
        before = t.doc;
      }
      removed = before.slice(s.from, s.to);
    }
    acc = mapPending(acc, step.getMap());
    if (!(step instanceof ReplaceAroundStep) && s.slice.size > 0) acc.inserted.push({ from: s.from, to: s.from + s.slice.size });
    if (removed && hasText(removed.content)) acc.removed.push({ pos: s.from, slice: removed });
  });
  return acc;
}

function applyPending(state: EditorState, p: Pending): Transaction | null {
  if (!p.inserted.length && !p.removed.length) return null;
  const { schema } = state;
  const tr = state.tr;
  for (const r of p.inserted) {
    tr.removeMark(r.from, r.to, schema.marks.delete_track);
    tr.addMark(r.from, r.to, insertMark(schema));
  }
  // Removed text goes back before what replaced it, last first so earlier
  // positions hold; the selection maps past it, so the cursor stays after the new text.
  const removed = [...p.removed].sort((a, b) => b.pos - a.pos);
  for (const r of removed) {
    const slice = new Slice(markRemoved(r.slice.content, schema), r.slice.openStart, r.slice.openEnd);
    try {
      tr.replace(r.pos, r.pos, slice);
    } catch {
      /* content that no longer fits there stays removed */
    }
  }
  if (!tr.docChanged) return null;
  return tr.setMeta(TRACK_SKIP, true);
}

const recorderKey = new PluginKey<DecorationSet>('trackRecorder');

// The tracked paragraph marks under each top-level block (positions from the
// block's start): nodes are immutable, so a keystroke looks at one block again.
const marksOfBlocks = new WeakMap<PMNode, [from: number, to: number, kind: string][]>();

function marksOfBlock(block: PMNode): [number, number, string][] {
  let out = marksOfBlocks.get(block);
  if (!out) {
    const found: [number, number, string][] = [];
    const visit = (node: PMNode, pos: number) => {
      if (!node.isTextblock) return true;
      const kind = markKindOf(node);
      if (kind) found.push([pos, pos + node.nodeSize, kind]);
      return false;
    };
    if (visit(block, 0)) block.descendants((node, pos) => visit(node, pos + 1));
    out = found;
    marksOfBlocks.set(block, out);
  }
  return out;
}

const markDeco = (at: number, [from, to, kind]: [number, number, string]) => Decoration.node(at + from, at + to, { class: `track-mark-${kind}` });

/** Paragraphs whose mark is a tracked change show it at their end (class `track-mark-insert` or `track-mark-delete`). */
function markDecorations(doc: PMNode): DecorationSet {
  const decos: Decoration[] = [];
  doc.forEach((block, offset) => {
    for (const m of marksOfBlock(block)) decos.push(markDeco(offset, m));
  });
  return decos.length ? DecorationSet.create(doc, decos) : DecorationSet.empty;
}

/** The marks after an edit: the others mapped, those of the blocks it replaced read again. */
function markDecorationsAfter(set: DecorationSet, tr: Transaction): DecorationSet {
  const span = replacedSpan(tr.before, tr.doc);
  const added: Decoration[] = [];
  let at = span.from;
  for (let i = span.first; i < span.endAfter; i++) {
    const block = tr.doc.child(i);
    for (const m of marksOfBlock(block)) added.push(markDeco(at, m));
    at += block.nodeSize;
  }
  let next = mapSet(set, tr);
  const stale = next.find(span.from, at).filter((d) => d.from >= span.from && d.to <= at);
  if (stale.length) next = next.remove(stale);
  return added.length ? next.add(tr.doc, added) : next;
}

/** Whether a transaction is one the recorder leaves alone. */
export function isUnrecorded(tr: Transaction): boolean {
  return (
    !tr.docChanged ||
    !!tr.getMeta(TRACK_SKIP) ||
    tr.getMeta('addToHistory') === false ||
    isHistoryTransaction(tr) ||
    !!tr.getMeta('diffUpdate')
  );
}

/**
 * Marks text that reached the document without the text-input hook. During a
 * composition the steps are only remembered; once it has ended one
 * transaction marks them, so the input method is not disturbed.
 */
export function trackRecorderPlugin(isOn: () => boolean): Plugin {
  let pending: Pending = { inserted: [], removed: [] };
  let composing = false;
  let flushAsked = false;
  return new Plugin<DecorationSet>({
    key: recorderKey,
    state: {
      init: (_config, state) => markDecorations(state.doc),
      apply: (tr, set) => (tr.docChanged ? markDecorationsAfter(set, tr) : set),
    },
    appendTransaction(trs, _old, state) {
      for (const tr of trs) {
        if (tr.getMeta(recorderKey) === 'flush') flushAsked = true;
        if (isUnrecorded(tr) || !isOn()) {
          if (tr.docChanged) pending = mapPending(pending, tr.mapping);
          continue;
        }
        pending = recordSteps(tr, pending);
      }
      if (composing && !flushAsked) return null;
      flushAsked = false;
      const out = applyPending(state, pending);
      pending = { inserted: [], removed: [] };
      return out;
    },
    props: {
      decorations: (state) => recorderKey.getState(state),
      handleDOMEvents: {
        compositionstart: () => {
          composing = true;
          return false;
        },
        compositionend: (view: EditorView) => {
          // The view reads the composed text from the DOM after this event.
          setTimeout(() => {
            composing = false;
            if (view.isDestroyed || view.composing) {
              composing = view.composing;
              return;
            }
            view.dispatch(view.state.tr.setMeta(recorderKey, 'flush'));
          }, 40);
          return false;
        },
      },
    },
  });
}

// ---- the list of changes and what acts on it --------------------------------

/** Where a paragraph records that its mark (its end) was inserted or deleted; the host reads and writes it. */
const MARK_PROPS = ['trackMark', 'trackMarkAuthor'] as const;

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** The tracked change on a paragraph's mark, if any. */
export function markKindOf(node: PMNode): ChangeKind | null {
  const extra = node.attrs.extraProps;
  const k = isRecord(extra) ? extra[MARK_PROPS[0]] : null;
  return k === 'insert' || k === 'delete' ? k : null;
}

const textKind = (node: PMNode): ChangeKind | null => {
  let kind: ChangeKind | null = null;
  for (const m of node.marks) {
    if (m.type.name === 'insert_track') return 'insert';
    if (m.type.name === 'delete_track') kind = 'delete';
  }
  return kind;
};

/**
 * Runs of touching text nodes carrying the same kind of mark, in document
 * order. A paragraph mark inserted or deleted is a change one position long
 * at the paragraph's end, part of the text change it touches.
 */
export function findChanges(doc: PMNode): Change[] {
  const out: Change[] = [];
  let cur: Change | null = null;
  const add = (from: number, to: number, kind: ChangeKind) => {
    if (cur && cur.kind === kind && cur.to === from) cur.to = to;
    else {
      cur = { from, to, kind };
      out.push(cur);
    }
  };
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    node.forEach((child, offset) => {
      if (!child.isText) return;
      const kind = textKind(child);
      if (!kind) cur = null;
      else add(pos + 1 + offset, pos + 1 + offset + child.nodeSize, kind);
    });
    const mark = markKindOf(node);
    if (mark) add(pos + node.nodeSize - 1, pos + node.nodeSize, mark);
    return false;
  });
  return out;
}

/** The change previous or next to the selection, wrapping around; null without changes. */
export function pickChange(changes: readonly Change[], selFrom: number, selTo: number, dir: 'prev' | 'next'): Change | null {
  if (!changes.length) return null;
  if (dir === 'prev') {
    const before = changes.filter((c) => c.from < selFrom);
    return before.length ? before[before.length - 1] : changes[changes.length - 1];
  }
  return changes.find((c) => c.to > selTo) ?? changes[0];
}

export function gotoChange(view: EditorView, dir: 'prev' | 'next'): boolean {
  const { state } = view;
  const c = pickChange(findChanges(state.doc), state.selection.from, state.selection.to, dir);
  if (!c) return false;
  view.dispatch(state.tr.setSelection(TextSelection.create(state.doc, c.from, c.to)).scrollIntoView());
  view.focus();
  return true;
}

/** Accepting an insertion or rejecting a deletion keeps the text (or mark); the other two remove it. */
const removes = (kind: ChangeKind, accept: boolean) => (kind === 'insert') !== accept;

function withoutMarkProps(attrs: Record<string, unknown>): Record<string, unknown> {
  const extra = isRecord(attrs.extraProps) ? { ...attrs.extraProps } : {};
  for (const k of MARK_PROPS) delete extra[k];
  return { ...attrs, extraProps: Object.keys(extra).length ? extra : null };
}

interface Scope {
  from: number;
  to: number;
}

/** Set when resolving changed a block's text or paragraphs, not only its marks (whose styles set no size). */
interface Shape {
  reshaped: boolean;
}

/** A textblock's inline content with its tracked text inside the scope resolved; the same node when nothing changes. */
function resolveText(node: PMNode, base: number, accept: boolean, scope: Scope, shape: Shape): PMNode {
  let kids = null as PMNode[] | null;
  node.forEach((child, offset) => {
    const at = base + offset;
    const kind = child.isText ? textKind(child) : null;
    if (!kind || at < scope.from || at + child.nodeSize > scope.to) {
      kids?.push(child);
      return;
    }
    if (!kids) {
      kids = [];
      for (let i = 0; i < node.childCount && node.child(i) !== child; i++) kids.push(node.child(i));
    }
    if (removes(kind, accept)) {
      shape.reshaped = true;
      return;
    }
    const type = child.type.schema.marks[kind === 'insert' ? 'insert_track' : 'delete_track'];
    kids.push(child.mark(type.removeFromSet(child.marks)));
  });
  return kids ? node.copy(Fragment.fromArray(kids)) : node;
}

interface Resolved {
  nodes: PMNode[];
  /** For each node, the range of children [from, to) it was made from. */
  sources: [number, number][];
  /** For each node, whether it lays out as its one source did (only marks changed, or nothing). */
  kept: boolean[];
  changed: boolean;
}

/**
 * The children of a node with the changes inside the scope resolved. A
 * paragraph mark that goes joins the paragraph to the next one, which keeps
 * its own formatting (that mark stays); with no paragraph after it in the
 * same container the paragraph only loses the record.
 */
function resolveChildren(parent: PMNode, base: number, accept: boolean, scope: Scope, shape?: Shape): Resolved {
  const out: Resolved = { nodes: [], sources: [], kept: [], changed: false };
  let carry: { node: PMNode; from: number } | null = null;
  parent.forEach((child, offset, index) => {
    const pos = base + offset;
    const own: Shape = { reshaped: false };
    let next = pos + child.nodeSize <= scope.from || pos >= scope.to ? child : resolveNode(child, pos + 1, accept, scope, own);
    if (next !== child) out.changed = true;
    let from = index;
    if (carry) {
      own.reshaped = true;
      if (next.isTextblock) {
        next = next.type.create(next.attrs, carry.node.content.append(next.content), next.marks);
        from = carry.from;
      } else {
        out.nodes.push(carry.node);
        out.sources.push([carry.from, index]);
        out.kept.push(false);
      }
      carry = null;
    }
    const mark = next.isTextblock ? markKindOf(child) : null;
    const markAt = pos + child.nodeSize - 1;
    if (mark && markAt >= scope.from && markAt + 1 <= scope.to) {
      out.changed = true;
      // The paragraph mark shows as a pilcrow: its line changes.
      own.reshaped = true;
      const cleared = next.type.create(withoutMarkProps(next.attrs), next.content, next.marks);
      if (removes(mark, accept)) {
        if (shape) shape.reshaped = true;
        carry = { node: cleared, from };
        return;
      }
      next = cleared;
    }
    if (shape && own.reshaped) shape.reshaped = true;
    out.nodes.push(next);
    out.sources.push([from, index + 1]);
    out.kept.push(!own.reshaped);
  });
  if (carry) {
    const c = carry as { node: PMNode; from: number };
    out.nodes.push(c.node);
    out.sources.push([c.from, parent.childCount]);
    out.kept.push(false);
  }
  return out;
}

function resolveNode(node: PMNode, base: number, accept: boolean, scope: Scope, shape: Shape): PMNode {
  if (node.isTextblock) return resolveText(node, base, accept, scope, shape);
  if (node.isLeaf || !node.childCount) return node;
  const r = resolveChildren(node, base, accept, scope, shape);
  return r.changed ? node.copy(Fragment.fromArray(r.nodes)) : node;
}

/**
 * One transaction resolving every change inside the scope. The new tree is
 * built in one walk that touches each block once and keeps the blocks it does
 * not change; each run of changed top-level blocks then becomes one step over
 * just the part that differs, so what other plugins keep for the rest of the
 * document (page breaks, spelling marks) stays. All of them go in one step.
 */
function resolveScope(state: EditorState, accept: boolean, scope: Scope): Transaction | null {
  const { doc } = state;
  const r = resolveChildren(doc, 0, accept, scope);
  if (!r.changed) return null;
  const starts: number[] = [];
  let at = 0;
  doc.forEach((child) => {
    starts.push(at);
    at += child.nodeSize;
  });
  starts.push(at);
  // Runs of output blocks that are not an old block kept as it was.
  const groups: { from: number; to: number; nodes: PMNode[] }[] = [];
  // Blocks that lost only tracked-change marks lay out as before (see keepLayout).
  const sameLayout: [PMNode, PMNode][] = [];
  // Paragraphs that lost text (an accepted deletion, a rejected insertion) lay out nearly as before.
  const nearLayout: [PMNode, PMNode][] = [];
  r.nodes.forEach((node, i) => {
    const [a, b] = r.sources[i];
    if (b === a + 1 && doc.child(a) === node) return;
    if (b === a + 1 && r.kept[i]) sameLayout.push([doc.child(a), node]);
    else if (b === a + 1 && node.isTextblock && node.sameMarkup(doc.child(a))) nearLayout.push([doc.child(a), node]);
    const last = groups[groups.length - 1];
    if (last && last.to === a) {
      last.to = b;
      last.nodes.push(node);
    } else groups.push({ from: a, to: b, nodes: [node] });
  });
  const top = state.schema.topNodeType;
  const parts: ReplacePart[] = [];
  const undo: Slice[] = [];
  for (const { from, to, nodes } of groups) {
    const a = starts[from];
    // The group's own blocks (cutting the tree's content would walk it from the start each time).
    const olds: PMNode[] = [];
    for (let k = from; k < to; k++) olds.push(doc.child(k));
    const oldFrag = Fragment.fromArray(olds);
    const newFrag = Fragment.fromArray(nodes);
    const start = newFrag.findDiffStart(oldFrag);
    if (start == null) continue;
    let { a: endNew, b: endOld } = newFrag.findDiffEnd(oldFrag)!;
    const over = Math.max(0, start - Math.min(endNew, endOld));
    endNew += over;
    endOld += over;
    const was = olds[0];
    const now = nodes[0];
    if (olds.length === 1 && nodes.length === 1 && was.isTextblock && now.sameMarkup(was) && start >= 1 && endNew < now.nodeSize && endOld < was.nodeSize) {
      // Inside one paragraph (the usual case): its inline content alone, without resolving positions.
      parts.push({ from: a + start, to: a + endOld, slice: new Slice(now.content.cut(start - 1, endNew - 1), 0, 0) });
      undo.push(new Slice(was.content.cut(start - 1, endOld - 1), 0, 0));
      continue;
    }
    parts.push({ from: a + start, to: a + endOld, slice: top.create(null, newFrag).slice(start, endNew) });
    // What undo puts back, cut from the few blocks at hand rather than the whole tree.
    undo.push(top.create(null, oldFrag).slice(start, endOld));
  }
  if (!parts.length) return null;
  const tr = state.tr;
  try {
    tr.step(new MultiReplaceStep(parts, { before: doc, after: doc.copy(Fragment.fromArray(r.nodes)), replaced: undo }));
    keepLayout(tr, sameLayout, nearLayout);
  } catch {
    // A part the tree does not take as it is: the fitting replace, part by part.
    for (let i = parts.length - 1; i >= 0; i--) tr.replace(parts[i].from, parts[i].to, parts[i].slice);
  }
  return tr.docChanged ? tr.setMeta(TRACK_SKIP, true) : null;
}

interface ReplacePart {
  from: number;
  to: number;
  slice: Slice;
}

/**
 * Several replacements as one step: each range of the document (in order,
 * apart) gets its slice. Against a step per range, positions are mapped
 * through one map and the top level is resolved and rebuilt once, not once
 * per range; `result` is the tree it makes from `before` and the content each
 * part replaces there, both known to the caller.
 */
export class MultiReplaceStep extends Step {
  constructor(
    readonly parts: readonly ReplacePart[],
    private readonly result?: { before: PMNode; after: PMNode; replaced: readonly Slice[] },
  ) {
    super();
  }

  apply(doc: PMNode): StepResult {
    if (this.result?.before === doc) return StepResult.ok(this.result.after);
    let out = doc;
    for (let i = this.parts.length - 1; i >= 0; i--) {
      const p = this.parts[i];
      const r = StepResult.fromReplace(out, p.from, p.to, p.slice);
      if (!r.doc) return r;
      out = r.doc;
    }
    return StepResult.ok(out);
  }

  private stepMap: StepMap | null = null;

  // Asked for by the transform, the history and each plugin that follows edits: made once.
  getMap(): StepMap {
    return (this.stepMap ??= new StepMap(this.parts.flatMap((p) => [p.from, p.to - p.from, p.slice.size])));
  }

  invert(doc: PMNode): Step {
    const known = this.result?.before === doc ? this.result.replaced : null;
    let shift = 0;
    return new MultiReplaceStep(
      this.parts.map((p, i) => {
        const from = p.from + shift;
        shift += p.slice.size - (p.to - p.from);
        return { from, to: from + p.slice.size, slice: known?.[i] ?? doc.slice(p.from, p.to) };
      }),
    );
  }

  map(mapping: Mappable): Step | null {
    const parts: ReplacePart[] = [];
    for (const p of this.parts) {
      const from = mapping.mapResult(p.from, 1);
      const to = mapping.mapResult(p.to, -1);
      if (from.deletedAcross && to.deletedAcross) return null;
      parts.push({ from: from.pos, to: Math.max(from.pos, to.pos), slice: p.slice });
    }
    return new MultiReplaceStep(parts);
  }

  toJSON() {
    return { stepType: 'multiReplace', parts: this.parts.map((p) => ({ from: p.from, to: p.to, slice: p.slice.toJSON() })) };
  }

  static fromJSON(schema: Schema, json: { parts: { from: number; to: number; slice: unknown }[] }) {
    return new MultiReplaceStep(json.parts.map((p) => ({ from: p.from, to: p.to, slice: Slice.fromJSON(schema, p.slice as never) })));
  }
}
Step.jsonID('multiReplace', MultiReplaceStep);

/** The change whose range holds a position. */
export const changeAt = (doc: PMNode, pos: number) => findChanges(doc).find((c) => c.from <= pos && pos <= c.to) ?? null;

export function acceptChange(state: EditorState, c: Change): Transaction {
  return resolveScope(state, true, c) ?? state.tr.setMeta(TRACK_SKIP, true);
}

export function rejectChange(state: EditorState, c: Change): Transaction {
  return resolveScope(state, false, c) ?? state.tr.setMeta(TRACK_SKIP, true);
}

/** Accepts or rejects the change at the selection's start; null when there is none. */
export function resolveCurrent(state: EditorState, accept: boolean): Transaction | null {
  const c = changeAt(state.doc, state.selection.from);
  if (!c) return null;
  return accept ? acceptChange(state, c) : rejectChange(state, c);
}

/** Every change at once, in one transaction; null without changes. */
export function resolveAll(state: EditorState, accept: boolean): Transaction | null {
  return resolveScope(state, accept, { from: 0, to: state.doc.content.size });
}
