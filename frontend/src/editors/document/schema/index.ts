// The document editor's schema: one set of node and mark types shared by the
// editor view, the compare view, the paste parser and the table commands.
// Node views and plugins attach to these types from outside; the specs are
// exported so that a view can read a node's own rendering.
import { Schema } from 'prosemirror-model';
import { marks } from './marks';
import { nodes } from './nodes';

export const schema = new Schema({ nodes, marks });

export { nodes, marks };
export {
  FORMULA_OPEN,
  FORMULA_CLOSE,
  formulaMarker,
  latexOfMarker,
  PARAGRAPH_DEFAULTS,
  HEADING_DEFAULTS,
} from './nodes';
export { WORD_ART_STYLES, isOwnSpan } from './marks';
export { cellDomStyle, tableDomStyle, colwidthSum, colwidthComplete, type ColWidth } from './tableDom';
export { paragraphDomStyle } from './paragraphDom';
export { textBoxDomStyle, TEXT_BOX_SHAPES } from './textBoxDom';
export { sameMarkupButId, drawBlockId } from './renamed';
