// The pagination engine: the plugin, and the pure planner for its callers.
export { createPaginationPlugin, paginationKey, DEBUG_SWITCH_KEY, type PaginationStats } from './plugin';
export { planPages, pageCount, pageStep, sheetRects, markTrailing, type MeasuredBlock, type Plan } from './plan';
export { inBlankBand } from './check';
export { createPageWindowPlugin, withStandIns, windowStore, STANDIN_CLASS } from './window';
