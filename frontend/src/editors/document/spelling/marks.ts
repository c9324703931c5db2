// Spelling marks: the words the host's check reported, underlined where the
// host found them. The host's offsets count code points of the text the
// editor handed over; they are used while the document still gives that very
// text and the word stands at them. Otherwise (edited meanwhile, a list from
// an earlier mount, no offsets) every whole-word occurrence is marked.
import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type Transaction } from 'prosemirror-state';
import { DecorationSet, type EditorView } from 'prosemirror-view';
import { decorationSetOf, type InlineSpan } from '../decorations/bulk';
import type { SpellError } from '../../../types/document';
import { rangeAt, spellCheckText, unitIndexes, wordIndex, wordRanges, type CheckText, type TextRange } from './checkText';
import './spelling.css';

interface SpellMeta {
  errors: readonly SpellError[];
  /** The text the list was checked on, when the editor knows it. */
  checked: string | null;
}

export const spellKey = new PluginKey<DecorationSet>('spellCheck');

/** Puts an error list (and the text it was checked on) on a transaction for the marks plugin. */
export function setSpellErrors(tr: Transaction, errors: readonly SpellError[], checked: string | null = null): Transaction {
  return tr.setMeta(spellKey, { errors, checked } satisfies SpellMeta);
}

const suggestions = (e: SpellError) => (Array.isArray(e.suggest) ? e.suggest.filter((s) => typeof s === 'string') : []);

const isOffset = (n: unknown): n is number => typeof n === 'number' && Number.isInteger(n) && n >= 0;

/** The UTF-16 ranges of the check text that the list marks, each with its error. */
export function spellRanges(check: CheckText, errors: readonly SpellError[], checked: string | null = null): { range: TextRange; error: SpellError }[] {
  const { text } = check;
  const sameText = checked === null || checked === text;
  let units: Map<number, number> | null = null;
  if (sameText && check.astral) {
    const offsets: number[] = [];
    for (const e of errors) if (isOffset(e.start) && isOffset(e.end)) offsets.push(e.start, e.end);
    if (offsets.length) units = unitIndexes(text, offsets);
  }
  // Without characters of two units a code-point offset is the index itself.
  const unitAt = (o: number) => (units ? (units.get(o) ?? -1) : o <= text.length ? o : -1);
  let index: Map<string, TextRange[]> | undefined;
  const searched = new Set<string>();
  // Ranges already marked, by start (a start has one end in nearly every list).
  const seen = new Map<number, number | number[]>();
  const out: { range: TextRange; error: SpellError }[] = [];
  const add = (range: TextRange, error: SpellError) => {
    const ends = seen.get(range.from);
    if (ends === undefined) seen.set(range.from, range.to);
    else if (typeof ends === 'number') {
      if (ends === range.to) return;
      seen.set(range.from, [ends, range.to]);
    } else if (ends.includes(range.to)) return;
    else ends.push(range.to);
    out.push({ range, error });
  };
  for (const e of errors) {
    const word = typeof e.word === 'string' ? e.word : '';
    if (!word) continue;
    if (sameText && isOffset(e.start) && isOffset(e.end) && e.end > e.start) {
      const from = unitAt(e.start);
      const to = unitAt(e.end);
      if (from >= 0 && to - from === word.length && text.startsWith(word, from)) {
        add({ from, to }, e);
        continue;
      }
    }
    const key = word.toLowerCase();
    if (searched.has(key)) continue;
    searched.add(key);
    index ??= wordIndex(text);
    for (const r of wordRanges(text, word, index)) add(r, e);
  }
  return out;
}

/** A mark's attributes; errors with the same suggestions share one record (the view compares them often). */
function markAttrs(error: SpellError, known: Map<string, Record<string, string>>): Record<string, string> {
  const s = suggestions(error);
  const key = s.join('\u0001');
  let attrs = known.get(key);
  if (!attrs) {
    attrs = {
      class: 'spell-error',
      'data-suggest': s.slice(0, 5).join(','),
      title: '建议: ' + (s.length ? s.slice(0, 3).join(', ') : '无'),
    };
    known.set(key, attrs);
  }
  return attrs;
}

/** The marks of a list over a tree. */
export function buildDecorations(doc: PMNode, errors: readonly SpellError[], checked: string | null = null): DecorationSet {
  if (!errors.length) return DecorationSet.empty;
  const check = spellCheckText(doc);
  const spans: InlineSpan[] = [];
  const known = new Map<string, Record<string, string>>();
  for (const { range, error } of spellRanges(check, errors, checked)) {
    const r = rangeAt(check, range.from, range.to);
    if (r) spans.push({ from: r.from, to: r.to, attrs: markAttrs(error, known) });
  }
  return decorationSetOf(doc, spans);
}

export function spellCheckPlugin(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: spellKey,
    state: {
      init: () => DecorationSet.empty,
      apply(tr, set) {
        const meta = tr.getMeta(spellKey) as SpellMeta | undefined;
        if (meta) return buildDecorations(tr.doc, meta.errors, meta.checked);
        // Any edit drops every mark: the shell drops its list on every change too.
        if (tr.docChanged) return DecorationSet.empty;
        return set;
      },
    },
    props: {
      decorations: (state) => spellKey.getState(state) ?? DecorationSet.empty,
    },
  });
}

/** A list's identity for the marks: its words and their offsets, and its length. */
export function spellSignature(errors: readonly SpellError[]): string {
  return errors.map((e) => `${e.word}\u0002${e.start ?? ''}:${e.end ?? ''}`).join('\u0001') + '#' + errors.length;
}

/**
 * What the editor keeps between the shell's check and the marks: the text it
 * handed over (the offsets refer to it) and the signature of the list it
 * marked, so that an equal list dispatches nothing.
 */
export class SpellFeed {
  private handed: string | null = null;
  private signature = spellSignature([]);

  /** The check text of the tree, remembered as the one the next list refers to. */
  handOver(doc: PMNode): string {
    this.handed = spellCheckText(doc).text;
    return this.handed;
  }

  /** Passes the shell's list to the marks when it differs; true when it dispatched. */
  update(view: EditorView | null | undefined, errors: readonly SpellError[] | null | undefined): boolean {
    if (!view || view.isDestroyed) return false;
    const list = errors ?? [];
    const sig = spellSignature(list);
    if (sig === this.signature) return false;
    this.signature = sig;
    view.dispatch(setSpellErrors(view.state.tr, list, this.handed));
    return true;
  }

  /** A replaced tree starts without marks: the next list is put on it unless it is empty. */
  reset(): void {
    this.signature = spellSignature([]);
    this.handed = null;
  }
}
