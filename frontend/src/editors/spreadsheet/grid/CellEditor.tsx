// The control drawn in a cell being edited: a text box, a text area for a
// wrapping cell (Alt+Enter breaks the line) or, for a cell with a drop-down
// list, a text box with the list's choices below it. The list offers choices
// and refuses nothing.
import { useEffect, useLayoutEffect, useRef, type CSSProperties, type KeyboardEvent } from 'react';
import type { Cell } from '../../../types/sheet';
import { cellFontStyle } from './cellLook';

export interface CellEditorProps {
  cell: Cell;
  buf: string;
  selectAll: boolean;
  nonce: number;
  box: { x: number; y: number; w: number; h: number };
  onChange: (buf: string) => void;
  onCommit: (move?: { dr: number; dc: number }) => void;
  onCancel: () => void;
}

/** The list's choices: the items split at commas, trimmed, empty ones dropped; first the current text when it is not one. */
export function listChoices(valid: string, current: string): string[] {
  const items = valid.split(',').map((s) => s.trim()).filter((s) => s !== '');
  return current !== '' && !items.includes(current) ? [current, ...items] : items;
}

export function CellEditor({ cell, buf, selectAll, nonce, box, onChange, onCommit, onCancel }: CellEditorProps) {
  const ref = useRef<HTMLInputElement & HTMLTextAreaElement>(null);
  const wrap = !!cell.wrap;
  const list = typeof cell.valid === 'string' && cell.valid.trim() !== '' ? listChoices(cell.valid, buf) : null;

  // Focus right after the event that opened the edit: caret at the end, or the whole text selected.
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.focus({ preventScroll: true });
    if (selectAll) el.select();
    else el.setSelectionRange(el.value.length, el.value.length);
  }, [nonce, selectAll]);

  // A wrapping box grows with its text.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!wrap || !el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.max(box.h, el.scrollHeight)}px`;
  }, [wrap, buf, box.h]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && !(wrap && e.altKey)) {
      e.preventDefault();
      onCommit({ dr: e.shiftKey ? -1 : 1, dc: 0 });
    } else if (e.key === 'Enter' && wrap && e.altKey) {
      e.preventDefault();
      const el = ref.current!;
      const at = el.selectionStart ?? buf.length;
      const end = el.selectionEnd ?? at;
      onChange(buf.slice(0, at) + '\n' + buf.slice(end));
      requestAnimationFrame(() => el.setSelectionRange(at + 1, at + 1));
    } else if (e.key === 'Tab') {
      e.preventDefault();
      onCommit({ dr: 0, dc: e.shiftKey ? -1 : 1 });
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onCancel();
    }
  };

  const style: CSSProperties = {
    position: 'absolute',
    left: box.x,
    top: box.y,
    width: Math.max(box.w, 40),
    height: box.h,
    minHeight: box.h,
    boxSizing: 'border-box',
    padding: '0 7px',
    border: '2px solid var(--color-primary)',
    outline: 'none',
    background: cell.bg || '#ffffff',
    textAlign: (cell.align as CSSProperties['textAlign']) || 'left',
    zIndex: 50,
    resize: 'none',
    ...cellFontStyle(cell),
  };
  const common = {
    ref,
    value: buf,
    spellCheck: false,
    'data-testid': 'cell-editor',
    onChange: (e: { target: { value: string } }) => onChange(e.target.value),
    onKeyDown,
    onPointerDown: (e: { stopPropagation: () => void }) => e.stopPropagation(),
    onDoubleClick: () => {
      const el = ref.current;
      if (el) el.setSelectionRange(el.value.length, el.value.length);
    },
  };
  return (
    <>
      {wrap ? (
        <textarea {...common} style={{ ...style, padding: '4px 7px', lineHeight: 1.3, overflow: 'hidden' }} />
      ) : (
        <input {...common} type="text" style={style} />
      )}
      {list && (
        <div
          data-testid="cell-list"
          role="listbox"
          className="rounded-md shadow-lg"
          style={{
            position: 'absolute', left: box.x, top: box.y + box.h, minWidth: Math.max(box.w, 120), maxHeight: 220,
            overflowY: 'auto', background: 'var(--color-surface)', border: '1px solid var(--color-border)', zIndex: 60,
            color: 'var(--color-text)', fontSize: 13,
          }}
          onPointerDown={(e) => {
            e.stopPropagation();
            e.preventDefault();
          }}
        >
          {list.map((item) => (
            <div
              key={item}
              role="option"
              aria-selected={item === buf}
              className="cursor-pointer px-3 py-1 hover:bg-[var(--color-primary-light)]"
              style={item === buf ? { color: 'var(--color-primary)', fontWeight: 600 } : undefined}
              onClick={() => {
                onChange(item);
                onCommit();
              }}
            >
              {item}
            </div>
          ))}
        </div>
      )}
    </>
  );
}
