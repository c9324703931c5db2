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
