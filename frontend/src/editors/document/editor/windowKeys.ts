// Keys the editor handles at window level: formatting and undo while the
// focus is outside the editor (but not in a field), zoom, and Escape.

export type FallbackCommand = 'undo' | 'redo' | 'bold' | 'italic' | 'underline';

const isField = (target: EventTarget | null) => {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable;
};

/** The command a Ctrl/Cmd key asks for while the editor has no focus; null when the key is not one or belongs to a field. */
export function fallbackCommand(
  e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey' | 'target'>,
  editorFocused: boolean,
): FallbackCommand | null {
  if (editorFocused || !(e.ctrlKey || e.metaKey) || e.altKey || isField(e.target)) return null;
  switch (e.key.toLowerCase()) {
    case 'z':
      return e.shiftKey ? 'redo' : 'undo';
    case 'y':
      return 'redo';
    case 'b':
      return 'bold';
    case 'i':
      return 'italic';
    case 'u':
      return 'underline';
    default:
      return null;
  }
}

export interface EscapeLayers {
  contextMenu: boolean;
  panels: boolean;
  findBar: boolean;
}

/** What Escape closes: the context menu, else the open panels, else the find bar. */
export function escapeTarget(open: EscapeLayers): keyof EscapeLayers | null {
  if (open.contextMenu) return 'contextMenu';
  if (open.panels) return 'panels';
  if (open.findBar) return 'findBar';
  return null;
}
