// The ribbon's formula and data commands bound to the editor's tools: every
// command of the Home, Insert and Data tabs that is not the ribbon's own acts
// on the live sheet through here, and the four panels are drawn here.
import { useState } from 'react';
import { PANEL_FUNCTIONS, type FormulaTools } from '../formula/tools';
import type { SheetTools, ToolCommand, ToolPanel } from '../ribbon/tools';
import { CHART_TYPES } from './chart';
import type { CondKind, ImportKind } from './ops';
import type { DataTools } from './tools';

type T = (key: string) => string;

const COND_KINDS: ReadonlyArray<[CondKind, string]> = [
  ['aboveAvg', 'sheet.aboveAvg'], ['belowAvg', 'sheet.belowAvg'], ['top10', 'sheet.top10'], ['dataBar', 'sheet.dataBar'], ['colorScale', 'sheet.colorScale'],
];

const CLEAR_VALIDATION = '清除选区验证';

const entry = 'ribbon-menu-item block w-full rounded px-2 py-1 text-left text-[12px]';
const small = 'rounded border border-[var(--color-border)] hover:bg-[var(--color-bg-alt)] px-2';

/** The ribbon's view of the editor's formula and data tools. */
export function editorTools(data: DataTools, formulas: FormulaTools, t: T, pickFile: (accept: string) => Promise<string | null>): SheetTools {
  const importFile = (kind: ImportKind, accept: string) => {
    // Written into whichever sheet is active when the text arrives.
    void pickFile(accept).then((text) => {
      if (text !== null) data.importText(text, kind);
    });
  };
  const commands: Record<ToolCommand, () => void> = {
    autoSum: () => formulas.insertAutoSum(),
    sortAsc: () => data.quickSort(true),
    sortDesc: () => data.quickSort(false),
    filter: () => data.toggleAutoFilter(),
    customSort: () => data.openSortDialog(true),
    clearFilter: () => data.clearAllFilters(),
    reapply: () => data.reapply(),
    textToColumns: () => data.textToColumns(),
    removeDup: () => data.removeDuplicates(),
    whatIf: () => data.whatIf(),
    forecast: () => data.forecastTrend(),
    group: () => data.groupRows(),
    ungroup: () => data.ungroupRows(),
    fromWeb: () => void data.fromWeb(),
    fromText: () => importFile('text', '.txt'),
    fromCsv: () => importFile('csv', '.csv'),
    refresh: () => data.refresh(),
  };
  return {
    run: (command) => commands[command](),
    offers: (command) => {
      if (command === 'clearFilter') return data.anyFiltered();
      if (command === 'ungroup') return data.groups.length > 0;
      return true;
    },
    isActive: (command) => (command === 'filter' ? !!data.filter : command === 'group' ? data.groups.length > 0 : false),
    renderPanel: (panel: ToolPanel, close: () => void) => {
      switch (panel) {
        case 'function':
          return PANEL_FUNCTIONS.map(([name, key]) => (
            <button key={name} type="button" data-testid={`func-${name}`} className={entry} onClick={() => { close(); formulas.applySheetFunc(name); }}>{t(key)}</button>
          ));
        case 'chart':
          return CHART_TYPES.map(([type, key]) => (
            <button key={type} type="button" data-testid={`chart-${type}`} className={entry} onClick={() => { close(); data.addChart(type); }}>{t(key)}</button>
          ));
        case 'conditional':
          return COND_KINDS.map(([kind, key]) => (
            <button key={kind} type="button" data-testid={`cond-${kind}`} className={entry} onClick={() => { close(); data.applyCond(kind); }}>{t(key)}</button>
          ));
        case 'validation':
          return <ValidationPanel data={data} t={t} close={close} />;
      }
    },
  };
}

/** The drop-down list panel; its text is kept by the tools between openings. */
function ValidationPanel({ data, t, close }: { data: DataTools; t: T; close: () => void }) {
  const [text, setText] = useState(data.validationText);
  return (
    <div className="flex items-center gap-2 text-[12px]" data-testid="validation-panel">
      <span>{t('sheet.dropdownOptions')}</span>
      <input
        data-testid="validation-input"
        className="h-6 rounded border border-[var(--color-border)] bg-[var(--color-surface)] px-1 outline-none"
        style={{ width: 200 }}
        placeholder={t('sheet.dropdownPlaceholder')}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          data.validationText = e.target.value;
        }}
      />
      <button type="button" data-testid="validation-apply" className={small} onClick={() => { if (data.applyValidation(text)) close(); }}>{t('sheet.apply')}</button>
      <button type="button" data-testid="validation-clear" className={small} onClick={() => { data.clearValidation(); close(); }}>{CLEAR_VALIDATION}</button>
    </div>
  );
}
