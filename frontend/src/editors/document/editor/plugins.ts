// The editor's plugins, in the order that decides which handler sees a key or
// a press first. Features that are still stand-ins keep their place here.
import { baseKeymap } from 'prosemirror-commands';
import { history } from 'prosemirror-history';
import { keymap } from 'prosemirror-keymap';
import type { Node as PMNode, Schema } from 'prosemirror-model';
import type { Plugin } from 'prosemirror-state';
import { tableEditing } from 'prosemirror-tables';
import { formatPainterPlugin, type FormatPainter } from '../commands/painter';
import type { PageMetrics, PageRect } from '../paper/geometry';
import { createPageWindowPlugin, createPaginationPlugin } from '../pagination';
import { diffDecorationPlugin, protectLockPlugin, trackRecorderPlugin } from '../review';
import { searchPlugin } from '../find/search';
import { spellCheckPlugin } from '../spelling/marks';
import { createTableDragResizePlugin, createTableRowColSelectPlugin, createTrailingParagraphPlugin } from '../tables';
import { editorInputRules } from './inputRules';
import { editorKeymap } from './keymap';
import { zoomRatio } from './zoomRatio';

export interface PluginContext {
  openFind: () => boolean;
  getMetrics: () => PageMetrics;
  onPageCount: (count: number) => void;
  onPages: (rects: PageRect[], contentBottom: number) => void;
  onBlockPages: (pages: number[], doc: PMNode) => void;
  getDeleted: () => ReadonlySet<string>;
  isTrackChangesOn?: () => boolean;
  isLocked?: () => boolean;
  getPainter?: () => FormatPainter | null;
}

export function buildPlugins(schema: Schema, ctx: PluginContext): Plugin[] {
  return [
    protectLockPlugin(() => ctx.isLocked?.() ?? false),
    editorKeymap(schema, { openFind: ctx.openFind }),
    keymap(baseKeymap),
    history(),
    editorInputRules(schema),
    tableEditing(),
    spellCheckPlugin(),
    searchPlugin(),
    createTableDragResizePlugin(zoomRatio),
    createTableRowColSelectPlugin(),
    createTrailingParagraphPlugin(),
    createPageWindowPlugin(),
    createPaginationPlugin(ctx.getMetrics, ctx.onPageCount, ctx.onPages, ctx.onBlockPages),
    diffDecorationPlugin(ctx.getDeleted),
    trackRecorderPlugin(() => ctx.isTrackChangesOn?.() ?? false),
    formatPainterPlugin(() => ctx.getPainter?.() ?? null),
  ];
}
