// Clipboard text: the window shell's own clipboard when the page runs in the
// desktop window (reading needs no user gesture there), else the browser's.
import { hostRuntime } from './host';

type TextFn = (...args: unknown[]) => Promise<unknown>;
const runtimeFn = (name: string): TextFn | undefined => {
  const fn = hostRuntime()?.[name];
  return typeof fn === 'function' ? (fn as TextFn) : undefined;
};

/** Copies with the asynchronous clipboard in a secure context, else through a selected hidden text area. */
export async function copyText(text: string): Promise<boolean> {
  if (window.isSecureContext && navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      return false;
    }
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.cssText = 'position:fixed;left:-9999px;top:0;opacity:0';
  document.body.appendChild(area);
  try {
    area.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

/** Writes text to the system clipboard; false when that failed. */
export async function writeClipboardText(text: string): Promise<boolean> {
  const set = runtimeFn('ClipboardSetText');
  if (set) {
    try {
      await set(text);
      return true;
    } catch {
      /* fall back to the browser's clipboard */
    }
  }
  return copyText(text);
}

/** The system clipboard's text; null when it cannot be read. */
export async function readClipboardText(): Promise<string | null> {
  const get = runtimeFn('ClipboardGetText');
  try {
    if (get) {
      const v = await get();
      return typeof v === 'string' ? v : null;
    }
    if (navigator.clipboard?.readText) return await navigator.clipboard.readText();
  } catch {
    /* no permission or no text */
  }
  return null;
}
