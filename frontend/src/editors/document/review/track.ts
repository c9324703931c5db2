// Recording insertions and deletions as tracked changes, and walking,
// accepting and rejecting them. Typing and Backspace / Delete go through the
// view's hooks; everything else that reaches the document (input-method
// composition, paste, drop, replace) is caught afterwards from the
// transaction's steps, so no way of entering text escapes the record.
import { isHistoryTransaction } from 'prosemirror-history';
import { Fragment, Slice, type Mark, type Node as PMNode, type Schema } from 'prosemirror-model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { ReplaceAroundStep, ReplaceStep, Transform, type Mappable } from 'prosemirror-transform';
import type { EditorProps, EditorView } from 'prosemirror-view';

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

const recorderKey = new PluginKey('trackRecorder');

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
  return new Plugin({
    key: recorderKey,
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

/** Runs of touching text nodes carrying the same kind of mark, in document order. */
export function findChanges(doc: PMNode): Change[] {
  const out: Change[] = [];
  let cur: Change | null = null;
  doc.descendants((node, pos) => {
    if (!node.isText) return true;
    const names = node.marks.map((m) => m.type.name);
    const kind: ChangeKind | null = names.includes('insert_track') ? 'insert' : names.includes('delete_track') ? 'delete' : null;
    if (!kind) {
      cur = null;
      return false;
    }
    const end = pos + node.nodeSize;
    if (cur && cur.kind === kind && cur.to === pos) cur.to = end;
    else {
      cur = { from: pos, to: end, kind };
      out.push(cur);
    }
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

function resolveChange(tr: Transaction, c: Change, accept: boolean) {
  const { schema } = tr.doc.type;
  const removesText = (c.kind === 'insert') !== accept;
  if (removesText) tr.delete(c.from, c.to);
  else tr.removeMark(c.from, c.to, c.kind === 'insert' ? schema.marks.insert_track : schema.marks.delete_track);
}

/** The change whose range holds a position. */
export const changeAt = (doc: PMNode, pos: number) => findChanges(doc).find((c) => c.from <= pos && pos <= c.to) ?? null;

export function acceptChange(state: EditorState, c: Change): Transaction {
  const tr = state.tr;
  resolveChange(tr, c, true);
  return tr.setMeta(TRACK_SKIP, true);
}

export function rejectChange(state: EditorState, c: Change): Transaction {
  const tr = state.tr;
  resolveChange(tr, c, false);
  return tr.setMeta(TRACK_SKIP, true);
}

/** Accepts or rejects the change at the selection's start; null when there is none. */
export function resolveCurrent(state: EditorState, accept: boolean): Transaction | null {
  const c = changeAt(state.doc, state.selection.from);
  if (!c) return null;
  return accept ? acceptChange(state, c) : rejectChange(state, c);
}

/** Every change at once, last first, in one transaction; null without changes. */
export function resolveAll(state: EditorState, accept: boolean): Transaction | null {
  const changes = findChanges(state.doc);
  if (!changes.length) return null;
  const tr = state.tr;
  for (let i = changes.length - 1; i >= 0; i--) {
    const c = changes[i];
    resolveChange(tr, { ...c, from: tr.mapping.map(c.from, 1), to: tr.mapping.map(c.to, -1) }, accept);
  }
  return tr.setMeta(TRACK_SKIP, true);
}
