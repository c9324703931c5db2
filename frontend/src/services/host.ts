// The bound host object and the window shell's runtime, looked up afresh on
// every use: the host injects them at document start, but a page served by a
// plain web server has neither.

export type HostFn = (...args: unknown[]) => Promise<unknown>;
export type HostApp = Partial<Record<string, HostFn>>;

export interface HostRuntime {
  EventsOn?: (name: string, cb: (...data: unknown[]) => void) => unknown;
  EventsOff?: (name: string, ...more: string[]) => void;
  OnFileDrop?: (cb: (x: number, y: number, paths: string[]) => void, useDropTarget: boolean) => void;
  OnFileDropOff?: () => void;
  BrowserOpenURL?: (url: string) => void;
  [key: string]: unknown;
}

interface HostWindow {
  host?: { App?: HostApp; runtime?: HostRuntime };
}

export function hostApp(): HostApp | undefined {
  try {
    const app = (window as unknown as HostWindow).host?.App;
    return app && typeof app === 'object' ? app : undefined;
  } catch {
    return undefined;
  }
}

export function hostRuntime(): HostRuntime | undefined {
  try {
    return (window as unknown as HostWindow).host?.runtime;
  } catch {
    return undefined;
  }
}

/** The bound operation, or undefined when the object or the operation is missing. */
export function hostFn(name: string): HostFn | undefined {
  const fn = hostApp()?.[name];
  return typeof fn === 'function' ? fn : undefined;
}

/** A new window: the bound NewWindow when there is one, else the runtime's command, else nothing. */
export function openNewWindow(): void {
  const fn = hostFn('NewWindow');
  if (fn) {
    void Promise.resolve(fn()).catch(() => undefined);
    return;
  }
  const rt = hostRuntime() as { WindowNew?: () => void } | undefined;
  if (typeof rt?.WindowNew === 'function') rt.WindowNew();
}

/** Calls a bound operation when it exists; its failure is ignored. */
export function callHostQuietly(name: string, ...args: unknown[]): void {
  const fn = hostFn(name);
  if (!fn) return;
  try {
    void Promise.resolve(fn(...args)).catch(() => {});
  } catch {
    /* the host reports nothing for these */
  }
}

/**
 * In the window, the paper and margins (millimetres, the page as laid out)
 * that the next print lays its pages on: the web view takes them from the
 * window, not from the page's own @page rule. Elsewhere nothing.
 */
export async function setWindowPrintPage(widthMm: number, heightMm: number, m: { top: number; right: number; bottom: number; left: number }): Promise<void> {
  const rt = hostRuntime() as { PrintPageSetup?: (...args: number[]) => Promise<unknown> } | undefined;
  if (typeof rt?.PrintPageSetup !== 'function') return;
  try {
    await rt.PrintPageSetup(widthMm, heightMm, m.top, m.right, m.bottom, m.left);
  } catch {
    /* a paper the window refuses prints on its own default */
  }
}

/** Subscribes to a host event; returns the unsubscriber (a no-op without a runtime). */
export function onHostEvent(name: string, cb: (...data: unknown[]) => void): () => void {
  const rt = hostRuntime();
  if (!rt?.EventsOn) return () => {};
  let off: unknown;
  try {
    off = rt.EventsOn(name, cb);
  } catch {
    return () => {};
  }
  return () => {
    try {
      if (typeof off === 'function') (off as () => void)();
      else rt.EventsOff?.(name);
    } catch {
      /* already gone */
    }
  };
}

const EXTERNAL_PROTOCOLS = new Set(['http:', 'https:', 'mailto:']);

/** The address when it is an absolute http, https or mailto address, else null. */
export function safeExternalUrl(href: unknown): string | null {
  if (typeof href !== 'string') return null;
  const text = href.trim();
  if (!/^(https?:\/\/|mailto:)/i.test(text)) return null;
  try {
    return EXTERNAL_PROTOCOLS.has(new URL(text).protocol) ? text : null;
  } catch {
    return null;
  }
}

/**
 * Opens a link from a file outside the page: in the window through the
 * host's system browser, in a plain browser as a new window without access to
 * this one. Other targets (scripts, files, relative paths) do nothing.
 */
export function openExternalLink(href: unknown): boolean {
  const url = safeExternalUrl(href);
  if (!url) return false;
  const rt = hostRuntime();
  if (typeof rt?.BrowserOpenURL === 'function') {
    try {
      rt.BrowserOpenURL(url);
    } catch {
      /* the host logs its own failure */
    }
    return true;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
  return true;
}
