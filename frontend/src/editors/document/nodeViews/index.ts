// The editor's node views: pictures, formulas, the footnote area and tables.
import type { NodeViewConstructor } from 'prosemirror-view';
import { FootnoteSectionView } from './footnoteSection';
import { DocTableView } from '../tables/tableView';
import { ImageView } from './image';
import { MathView, type FormulaEditRequest } from './math';
import { withStandIns } from '../pagination/window';

export type { FormulaEditRequest } from './math';
export { preloadFormulaFaces } from './math';

export interface NodeViewHooks {
  openFormulaEditor: (req: FormulaEditRequest) => void;
}

export function buildNodeViews(hooks: NodeViewHooks): Record<string, NodeViewConstructor> {
  const views: Record<string, NodeViewConstructor> = {
    image: (node, view, getPos) => new ImageView(node, view, getPos),
    math: (node, view, getPos) => new MathView(node, view, getPos, (req) => hooks.openFormulaEditor(req)),
    footnote_section: () => new FootnoteSectionView(),
    table: (node, view, getPos) => new DocTableView(node, view, getPos),
  };
  return withStandIns(views);
}
