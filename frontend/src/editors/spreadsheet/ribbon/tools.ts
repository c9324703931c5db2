// What the ribbon asks of the editor's data tools (formulas, AutoSum, sort,
// filter, validation, charts, conditional colouring, imports). A command the
// tools do not offer shows disabled; a panel they do not draw stays empty.
import type { ReactNode } from 'react';

export type ToolCommand =
  | 'autoSum'
  | 'sortAsc' | 'sortDesc' | 'filter' | 'customSort' | 'clearFilter' | 'reapply'
  | 'textToColumns' | 'removeDup' | 'whatIf' | 'forecast' | 'group' | 'ungroup'
  | 'fromWeb' | 'fromText' | 'fromCsv' | 'refresh';

export const TOOL_COMMANDS: readonly ToolCommand[] = [
  'autoSum', 'sortAsc', 'sortDesc', 'filter', 'customSort', 'clearFilter', 'reapply', 'textToColumns', 'removeDup', 'whatIf',
  'forecast', 'group', 'ungroup', 'fromWeb', 'fromText', 'fromCsv', 'refresh',
];

/** The panels the data tools draw inside the ribbon's popup. */
export type ToolPanel = 'chart' | 'function' | 'conditional' | 'validation';

export interface SheetTools {
  /** Runs a command; only commands listed in `offers` are called. */
  run(command: ToolCommand): void;
  offers(command: ToolCommand): boolean;
  /** Shown as on: the auto-filter while it is on, Group while groups exist. */
  isActive?(command: ToolCommand): boolean;
  /** The panel's content; `close` closes the panel. */
  renderPanel?(panel: ToolPanel, close: () => void): ReactNode;
}

export const NO_TOOLS: SheetTools = { run: () => {}, offers: () => false };
