// Stand-ins for the review features, behind their interfaces: compare
// highlighting, tracked-change input, and the footnote and comment lists
// derived from the tree. Until they take these slots, typing is never
// recorded as a tracked change and no lists are derived.
import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey } from 'prosemirror-state';
import type { EditorProps } from 'prosemirror-view';

/** Highlights the paragraphs a comparison found deleted. */
export function diffDecorationPlugin(_getDeleted: () => ReadonlySet<string>): Plugin {
  return new Plugin({ key: new PluginKey('diffDecoration') });
}

/** The view props that record typing as tracked changes while the switch is on. */
export function trackChangesProps(_isOn: () => boolean): Partial<EditorProps> {
  return {};
}

export interface ReviewLists {
  footnotes: unknown[];
  comments: unknown[];
}

/** The footnotes and comments of a tree. */
export function deriveReviewLists(_doc: PMNode): ReviewLists {
  return { footnotes: [], comments: [] };
}

/** Makes a comment the active one and brings its card into view. */
export function activateComment(_id: string): void {}
