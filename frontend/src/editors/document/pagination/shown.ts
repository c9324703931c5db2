// When a text block's reading as shown (with its line-break widgets in place)
// tells its natural layout. A widget is a block-level box inside the line
// flow: it starts a line wherever it sits, so lines as shown hide whether the
// text would still break there by itself. After an edit the shown lines prove
// the natural ones only when every widget in the block still sits where the
// text breaks anyway: before the edit, with the text from the widget to the
// next break opportunity after it untouched. Whether the text up to a widget
// fits on the line before it depends only on that text, and the text after
// the widget lies as it would from a natural line start there.
import type { Node as PMNode } from 'prosemirror-model';

/** Where an edit changed a block's content: [start, endOld) became [start, endNow), offsets into the content. */
export interface EditedSpan {
  start: number;
  endOld: number;
  endNow: number;
}

/** The changed span between two versions of a block, or null when their content is the same. */
export function editedSpan(old: PMNode, now: PMNode): EditedSpan | null {
  const start = old.content.findDiffStart(now.content);
  if (start == null) return null;
  const end = old.content.findDiffEnd(now.content)!;
  let endOld = end.a;
  let endNow = end.b;
  // A repeated character makes the two ends overlap the start.
  const overlap = start - Math.min(endOld, endNow);
  if (overlap > 0) {
    endOld += overlap;
    endNow += overlap;
  }
  return { start, endOld, endNow };
}

/** A line start (content offset) of the old block in the new one; null inside the changed span. */
export function mapLineStart(offset: number, span: EditedSpan | null): number | null {
  if (!span || offset <= span.start) return offset;
  if (offset >= span.endOld) return offset + span.endNow - span.endOld;
  return null;
}

/**
 * Whether the widgets at these content offsets of `now` still sit at natural
 * line starts, given that they did before the edit `span`. Text from a widget
 * to the edit must hold a white space followed by more text: the break
 * opportunity after the widget's first word then lies in untouched text too.
 * A widget at the block's first character is never trusted: the first line's
 * own styling (indent) may apply differently after it.
 */
export function widgetsStay(now: PMNode, widgets: readonly number[], span: EditedSpan | null): boolean {
  if (!span) return true;
  for (const w of widgets) {
    if (w < 1 || w >= span.start) return false;
    if (!/\s\S/.test(now.textBetween(w, span.start, '\n', '\ufffc'))) return false;
  }
  return true;
}
