// The find bar above the ribbon: find, step through the matches, replace one
// or all. The counter comes from the search plugin's state, which the editor
// copies after every transaction.
import { useState } from 'react';
import type { EditorView } from 'prosemirror-view';
import { useI18n } from '../../../i18n';
import { NO_DRAG } from '../ribbon/parts';
import { doReplace, doReplaceAll, doSearch, nextMatch, prevMatch } from './search';

export interface FindCounts {
  count: number;
  active: number;
}

export interface FindBarProps {
  getView: () => EditorView | null;
  counts: FindCounts;
  onClose: () => void;
  onToast?: (message: string) => void;
}

export function FindBar({ getView, counts, onClose, onToast }: FindBarProps) {
  const { t } = useI18n();
  const [query, setQuery] = useState('');
  const [replacement, setReplacement] = useState('');
  const none = counts.count === 0;
  const withView = (fn: (view: EditorView) => void) => {
    const view = getView();
    if (view && !view.isDestroyed) fn(view);
  };
  const handleSearch = () => {
    if (query) withView((v) => doSearch(v, query));
  };
  const close = () => {
    withView((v) => doSearch(v, ''));
    setQuery('');
    onClose();
  };
  return (
    <div className="qm-find-bar flex items-center gap-1.5" style={NO_DRAG} data-testid="find-bar">
      <input
        autoFocus
        className="qm-find-input"
        value={query}
        placeholder={t('doc.findPlaceholder')}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            handleSearch();
          }
        }}
        data-testid="find-input"
      />
      <button type="button" className="qm-find-btn" onClick={handleSearch} data-testid="find-search">
        {t('doc.find')}
      </button>
      <button type="button" className="qm-find-btn" disabled={none} onClick={() => withView(prevMatch)} data-testid="find-prev">
        ↑
      </button>
      <button type="button" className="qm-find-btn" disabled={none} onClick={() => withView(nextMatch)} data-testid="find-next">
        ↓
      </button>
      <span className="qm-find-count" data-testid="find-count">
        {none ? t('doc.noMatch') : `${counts.active + 1}/${counts.count}`}
      </span>
      <input
        className="qm-find-input"
        value={replacement}
        placeholder={t('doc.replacePlaceholder')}
        onChange={(e) => setReplacement(e.target.value)}
        data-testid="find-replace-input"
      />
      <button type="button" className="qm-find-btn" disabled={none} onClick={() => withView((v) => doReplace(v, query, replacement))} data-testid="find-replace">
        {t('doc.replace')}
      </button>
      <button
        type="button"
        className="qm-find-btn"
        disabled={none}
        onClick={() =>
          withView((v) => {
            const n = doReplaceAll(v, query, replacement);
            if (n > 0) onToast?.(t('doc.replacedCount', { count: n }));
          })
        }
        data-testid="find-replace-all"
      >
        {t('doc.replaceAll')}
      </button>
      <span className="flex-1" />
      <button type="button" className="qm-find-btn" onClick={close} data-testid="find-close">
        ✕
      </button>
    </div>
  );
}
