// The table support of the document editor.
export { DocTableView } from './tableView';
export { createTableDragResizePlugin, startRowDragSession } from './dragResize';
export { createTableRowColSelectPlugin, createTrailingParagraphPlugin } from './rowColSelect';
export { createTableClickBridge } from './clickBridge';
export { autoFitTable } from './autoFit';
export { TableToolsBar } from './TableToolsBar';
export * from './commands';
