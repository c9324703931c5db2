// Stand-ins for the review features, behind their interfaces: compare
// highlighting, tracked-change input, and the footnote and comment lists
// derived from the tree. Until they take these slots, typing is never
// recorded as a tracked change and only the footnotes are derived (the paper
// layer shows them).
import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey } from 'prosemirror-state';
import type { EditorProps } from 'prosemirror-view';
import { extractFootnotes, type FootnoteData } from '../paper/footnotes';

/** Highlights the paragraphs a comparison found deleted. */
export function diffDecorationPlugin(_getDeleted: () => ReadonlySet<string>): Plugin {
  return new Plugin({ key: new PluginKey('diffDecoration') });
}

/** The view props that record typing as tracked changes while the switch is on. */
export function trackChangesProps(_isOn: () => boolean): Partial<EditorProps> {
  return {};
}

export interface ReviewLists {
  footnotes: FootnoteData[];
  comments: unknown[];
}

/** The footnotes and comments of a tree. */
export function deriveReviewLists(doc: PMNode): ReviewLists {
  return { footnotes: extractFootnotes(doc), comments: [] };
}

/** Makes a comment the active one and brings its card into view. */
export function activateComment(_id: string): void {}
