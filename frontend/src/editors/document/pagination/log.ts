// The engine's lines in the host's log. The detailed records (DEBUG, RENDER)
// are written only while the diagnostics switch is on and carry no document
// text; SKIP and DECO_FAIL are written once per distinct case.
import { callHostQuietly } from '../../../services/host';
import { readSetting } from '../../../lib/settings';

export const DEBUG_SWITCH_KEY = 'quillmere_debug_pagination';

export function diagnosticsOn(): boolean {
  return readSetting(DEBUG_SWITCH_KEY) === '1';
}

export function logLine(tag: string, text: string) {
  callHostQuietly('LogError', `${tag}${text}`);
}

/** Logs a line the first time its case is seen (cases kept per engine, at most 64). */
export class OnceLog {
  private seen = new Set<string>();
  log(tag: string, text: string, caseKey = text) {
    if (this.seen.has(caseKey)) return;
    if (this.seen.size >= 64) this.seen.clear();
    this.seen.add(caseKey);
    logLine(tag, text);
  }
}

export const round = (v: number) => Math.round(v);
