import {
  useCallback, useEffect, useLayoutEffect, useRef, useState,
  type CSSProperties, type KeyboardEvent as ReactKeyboardEvent, type SyntheticEvent,
} from 'react';
import { createPortal } from 'react-dom';

// A replacement for the native select, whose menu in the web view needs
// repeated clicks. The menu lives in the page body so no ribbon or dialog
// clips it.

export type DropdownValue = string | number;

export interface DropdownOption<V extends DropdownValue = DropdownValue> {
  label: string;
  value: V;
  color?: string;
  fontFamily?: string;
}

export interface DropdownProps<V extends DropdownValue = DropdownValue> {
  value: V | null | undefined;
  onChange: (value: V) => void;
  options: readonly DropdownOption<V>[];
  className?: string;
  style?: CSSProperties;
  title?: string;
  placeholder?: string;
  testId?: string;
  /** A text field beside the list button (font sizes, zoom ...). */
  editable?: boolean;
  /** The field's text while it has no focus. */
  inputValue?: string;
  /** Every keystroke's raw text. */
  onInputChange?: (text: string) => void;
  onInputBlur?: () => void;
  inputMode?: 'numeric' | 'text';
}

const NO_DRAG = { ['--window-drag' as string]: 'no-drag' } as CSSProperties;
const MENU_GAP = 2;
const EDGE = 8;

interface MenuPlace {
  top: number;
  left: number | 'auto';
  right: number | 'auto';
  minWidth: number;
}

// Below the trigger at its left edge; right-aligned to the window when it
// would run past the right edge; above the trigger when it would leave the
// bottom and fits above with room to spare.
export function placeMenu(
  trigger: { top: number; bottom: number; left: number; width: number },
  menu: { width: number; height: number },
  view: { width: number; height: number },
): MenuPlace {
  const minWidth = Math.max(trigger.width, 140);
  const width = Math.max(menu.width, minWidth);
  let top = trigger.bottom + MENU_GAP;
  if (top + menu.height > view.height - EDGE) {
    const above = trigger.top - MENU_GAP - menu.height;
    if (above > EDGE) top = above;
  }
  const nearRight = trigger.left + width > view.width - EDGE;
  return { top, left: nearRight ? 'auto' : trigger.left, right: nearRight ? 0 : 'auto', minWidth };
}

function stop(e: SyntheticEvent) {
  e.stopPropagation();
}

export function Dropdown<V extends DropdownValue = DropdownValue>(props: DropdownProps<V>) {
  const {
    value, onChange, options, className, style, title, placeholder, testId,
    editable, inputValue, onInputChange, onInputBlur, inputMode,
  } = props;
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<MenuPlace | null>(null);
  const triggerRef = useRef<HTMLDivElement | HTMLButtonElement | null>(null);
  const menuRef = useRef<HTMLDivElement | null>(null);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const [buffer, setBuffer] = useState(inputValue ?? '');
  const focused = useRef(false);
  const choosing = useRef(false);

  // An outside rewrite of the text only lands while the user is not typing,
  // so a half-typed "1." is not replaced by the owner's "1".
  useEffect(() => {
    if (!focused.current) setBuffer(inputValue ?? '');
  }, [inputValue]);

  const selected = options.find((o) => o.value === value);

  const reposition = useCallback(() => {
    const trig = triggerRef.current;
    if (!trig) return;
    const r = trig.getBoundingClientRect();
    const m = menuRef.current?.getBoundingClientRect();
    setPlace(
      placeMenu(r, { width: m?.width ?? 0, height: m?.height ?? 0 }, { width: window.innerWidth, height: window.innerHeight }),
    );
  }, []);

  useLayoutEffect(() => {
    if (!open) {
      setPlace(null);
      return;
    }
    reposition();
    // A second pass once the menu has its real size, and again whenever that
    // size changes (its width is set by the placement, and fonts arrive late).
    const id = requestAnimationFrame(reposition);
    const menu = menuRef.current;
    const ro = menu && typeof ResizeObserver !== 'undefined' ? new ResizeObserver(() => reposition()) : null;
    if (ro && menu) ro.observe(menu);
    return () => {
      cancelAnimationFrame(id);
      ro?.disconnect();
    };
  }, [open, reposition, options.length]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node | null;
      if (t && (triggerRef.current?.contains(t) || menuRef.current?.contains(t))) return;
      setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    window.addEventListener('mousedown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('scroll', reposition, true);
    window.addEventListener('resize', reposition);
    return () => {
      window.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('scroll', reposition, true);
      window.removeEventListener('resize', reposition);
    };
  }, [open, reposition]);

  const choose = (v: V) => {
    onChange(v);
    setOpen(false);
    // A choice from the list wins over a half-typed text: leave the field
    // without reporting it, so the owner's new text shows.
    if (editable && focused.current) {
      choosing.current = true;
      inputRef.current?.blur();
      choosing.current = false;
    }
  };

  const menu = open
    ? createPortal(
        <div
          ref={menuRef}
          className="ribbon-popup ribbon-popup_compact"
          role="listbox"
          data-testid={testId ? `${testId}-menu` : undefined}
          style={{
            position: 'fixed',
            top: place?.top ?? -9999,
            left: place ? place.left : -9999,
            right: place ? place.right : 'auto',
            minWidth: place?.minWidth ?? 140,
            maxHeight: 280,
            overflowY: 'auto',
            zIndex: 9999,
            visibility: place ? 'visible' : 'hidden',
          }}
          onMouseDown={(e) => e.preventDefault() /* keep the focus (and an editor's selection) where it is */}
        >
          {options.map((o) => (
            <div
              key={String(o.value)}
              role="option"
              aria-selected={o.value === value}
              className="flex cursor-pointer items-center gap-2 px-3 py-1.5 text-[13px] hover:bg-[var(--color-primary-light)]"
              style={{ background: o.value === value ? 'var(--color-bg-alt)' : undefined, fontFamily: o.fontFamily }}
              onClick={() => choose(o.value)}
            >
              {o.color !== undefined && (
                <span
                  className="inline-block shrink-0 rounded-sm border border-[var(--color-border)]"
                  style={{ width: 12, height: 12, background: o.color }}
                />
              )}
              <span className="whitespace-nowrap">{o.label}</span>
            </div>
          ))}
        </div>,
        document.body,
      )
    : null;

  if (editable) {
    const onKeyDown = (e: ReactKeyboardEvent<HTMLInputElement>) => {
      e.stopPropagation();
      if (e.key === 'Enter') {
        e.preventDefault();
        inputRef.current?.blur();
      } else if (e.key === 'Escape' && open) {
        setOpen(false);
      }
    };
    return (
      <div
        ref={(el) => {
          triggerRef.current = el;
        }}
        className={`inline-flex items-stretch overflow-hidden rounded-[var(--radius-md)] border border-[var(--color-border)] bg-[var(--color-surface)] ${className ?? ''}`}
        style={{ ...NO_DRAG, ...style }}
        title={title}
        data-testid={testId}
      >
        <input
          ref={inputRef}
          className="min-w-0 flex-1 border-0 bg-transparent px-1.5 py-0.5 text-[13px] shadow-none focus:shadow-none"
          style={{ border: 'none', borderRadius: 0, width: '100%', boxShadow: 'none' }}
          value={buffer}
          placeholder={placeholder}
          inputMode={inputMode === 'numeric' ? 'decimal' : 'text'}
          data-testid={testId ? `${testId}-input` : undefined}
          onFocus={() => {
            focused.current = true;
          }}
          onBlur={() => {
            focused.current = false;
            if (!choosing.current) onInputBlur?.();
            setBuffer(inputValue ?? '');
          }}
          onChange={(e) => {
            setBuffer(e.target.value);
            onInputChange?.(e.target.value);
          }}
          onKeyDown={onKeyDown}
          onKeyUp={stop}
          onKeyPress={stop}
          onInput={stop}
          onBeforeInput={stop}
        />
        <button
          type="button"
          tabIndex={-1}
          className="shrink-0 border-0 border-l border-[var(--color-border)] bg-transparent px-1.5 text-[10px] text-[var(--color-text-muted)] hover:text-[var(--color-primary)]"
          aria-haspopup="listbox"
          aria-expanded={open}
          data-testid={testId ? `${testId}-toggle` : undefined}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => setOpen((o) => !o)}
        >
          ▾
        </button>
        {menu}
      </div>
    );
  }

  return (
    <>
      <button
        ref={(el) => {
          triggerRef.current = el;
        }}
        type="button"
        className={`inline-flex items-center justify-between gap-1 rounded-[var(--radius-md)] border border-[var(--color-border)] bg-[var(--color-surface)] px-2 py-0.5 text-[13px] text-[var(--color-text)] ${className ?? ''}`}
        style={{ ...NO_DRAG, ...style }}
        title={title}
        aria-haspopup="listbox"
        aria-expanded={open}
        data-testid={testId}
        onMouseDown={(e) => e.preventDefault() /* keep an editor's selection */}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="truncate" style={{ fontFamily: selected?.fontFamily }}>
          {selected ? selected.label : placeholder ?? ''}
        </span>
        <span className="text-[10px] opacity-70">▾</span>
      </button>
      {menu}
    </>
  );
}

export default Dropdown;
