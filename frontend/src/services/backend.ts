// The page's single interface to the host: the bound operations in the
// desktop window, the local HTTP API at the page's own origin otherwise.
import type { Candidate, Document, OpenResult, SpellError } from '../types/document';
import { hostApp, hostFn } from './host';

export type BackendMode = 'local' | 'remote';

export interface Backend {
  mode(): BackendMode;
  openFile(path: string): Promise<OpenResult>;
  getStartupArgs(): Promise<string[]>;
  uploadFile(file: File): Promise<OpenResult>;
  spellCheck(text: string, lang: string): Promise<SpellError[]>;
  suggest(word: string, lang: string, n?: number): Promise<Candidate[]>;
  learnWord(word: string, lang: string, source?: string): Promise<void>;
  openFileDialog(): Promise<string>;
  saveFileDialog(defaultName: string, format: string): Promise<string>;
  readFile(path: string): Promise<string>;
  writeDocument(path: string, format: string, doc: Document): Promise<void>;
  readXLSX(path: string): Promise<string>;
  /**
   * The workbook in pieces of the compact form (lib/compactWorkbook.ts):
   * without `next` the first, else the one `next` asks for. Only where the
   * page has a host of its own.
   */
  readXLSXPiece?(path: string, next?: string): Promise<unknown>;
  /** The workbook as its JSON text, or (a host of its own) as the object itself, which goes over without a text of its own. */
  writeXLSX(path: string, json: string | object): Promise<void>;
  writeTextFile(path: string, content: string): Promise<void>;
  writePPTX(path: string, json: string): Promise<void>;
}

export const NOT_AVAILABLE = 'host binding not available';

async function callRequired(name: string, ...args: unknown[]): Promise<unknown> {
  const fn = hostFn(name);
  if (!fn) throw new Error(`${NOT_AVAILABLE}: ${name}`);
  return fn(...args); // a rejection carries the host's own text
}

async function callOptional<T>(name: string, fallback: T, ...args: unknown[]): Promise<T> {
  const fn = hostFn(name);
  if (!fn) return fallback;
  return (await fn(...args)) as T;
}

const asList = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const asText = (v: unknown): string => (typeof v === 'string' ? v : '');

export class LocalBackend implements Backend {
  static isAvailable(): boolean {
    return hostApp() !== undefined;
  }
  mode(): BackendMode {
    return 'local';
  }
  async openFile(path: string): Promise<OpenResult> {
    return (await callRequired('OpenFile', path)) as OpenResult;
  }
  async getStartupArgs(): Promise<string[]> {
    try {
      return asList<string>(await callOptional<unknown>('GetStartupArgs', [])).filter((a) => typeof a === 'string');
    } catch {
      return [];
    }
  }
  async uploadFile(_file?: File): Promise<OpenResult> {
    throw new Error('Local mode uses openFile(path), not uploadFile');
  }
  async spellCheck(text: string, lang: string): Promise<SpellError[]> {
    return asList<SpellError>(await callOptional<unknown>('SpellCheck', [], text, lang));
  }
  async suggest(word: string, lang: string, n = 5): Promise<Candidate[]> {
    return asList<Candidate>(await callOptional<unknown>('Suggest', [], word, lang, n));
  }
  async learnWord(word: string, lang: string, source = 'manual'): Promise<void> {
    await callOptional<unknown>('LearnWord', undefined, word, lang, source);
  }
  async openFileDialog(): Promise<string> {
    return asText(await callOptional<unknown>('OpenFileDialog', ''));
  }
  async saveFileDialog(defaultName: string, format: string): Promise<string> {
    return asText(await callOptional<unknown>('SaveFileDialog', '', defaultName, format));
  }
  async readFile(path: string): Promise<string> {
    return asText(await callRequired('ReadFile', path));
  }
  async writeDocument(path: string, format: string, doc: Document): Promise<void> {
    await callRequired('WriteDocument', path, format, doc);
  }
  async readXLSX(path: string): Promise<string> {
    return asText(await callRequired('ReadXLSX', path));
  }
  async readXLSXPiece(path: string, next?: string): Promise<unknown> {
    return callRequired('ReadXLSX', path, next ? { compact: 1, next } : { compact: 1 });
  }
  async writeXLSX(path: string, json: string | object): Promise<void> {
    await callRequired('WriteXLSX', path, json);
  }
  async writeTextFile(path: string, content: string): Promise<void> {
    await callRequired('WriteTextFile', path, content);
  }
  async writePPTX(path: string, json: string): Promise<void> {
    await callRequired('WritePPTX', path, json);
  }
}

async function failWithBody(op: string, res: Response): Promise<never> {
  let body = '';
  try {
    body = await res.text();
  } catch {
    /* no body */
  }
  throw new Error(`${op}: ${res.status} ${body}`);
}

export class RemoteBackend implements Backend {
  constructor(private readonly base: string = '') {}
  mode(): BackendMode {
    return 'remote';
  }
  async openFile(path: string): Promise<OpenResult> {
    const res = await fetch(`${this.base}/api/doc/local?path=${encodeURIComponent(path)}`);
    if (!res.ok) return failWithBody('openFile', res);
    return (await res.json()) as OpenResult;
  }
  async getStartupArgs(): Promise<string[]> {
    return [];
  }
  async uploadFile(file: File): Promise<OpenResult> {
    const form = new FormData();
    form.append('file', file, file.name);
    const res = await fetch(`${this.base}/api/doc/open`, { method: 'POST', body: form });
    if (!res.ok) return failWithBody('uploadFile', res);
    return (await res.json()) as OpenResult;
  }
  async spellCheck(text: string, lang: string): Promise<SpellError[]> {
    const res = await fetch(`${this.base}/api/dict/check?text=${encodeURIComponent(text)}&lang=${lang}`);
    if (!res.ok) return [];
    const body = (await res.json()) as { errors?: unknown };
    return asList<SpellError>(body?.errors);
  }
  async suggest(word: string, lang: string, n = 5): Promise<Candidate[]> {
    const res = await fetch(`${this.base}/api/dict/suggest?word=${encodeURIComponent(word)}&lang=${lang}&n=${n}`);
    if (!res.ok) return [];
    const body = (await res.json()) as { candidates?: unknown };
    return asList<Candidate>(body?.candidates);
  }
  async learnWord(word: string, lang: string, source = 'manual'): Promise<void> {
    await fetch(`${this.base}/api/dict/learn`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ word, lang, source }),
    });
  }
  async openFileDialog(): Promise<string> {
    return '';
  }
  async saveFileDialog(): Promise<string> {
    return '';
  }
  async readFile(): Promise<string> {
    throw new Error('readFile not supported in remote mode');
  }
  async writeDocument(): Promise<void> {
    throw new Error('writeDocument not supported in remote mode');
  }
  async readXLSX(path: string): Promise<string> {
    const res = await fetch(`${this.base}/api/xlsx/read?path=${encodeURIComponent(path)}`);
    if (!res.ok) return failWithBody('readXLSX', res);
    return res.text();
  }
  async writeXLSX(): Promise<void> {
    throw new Error('writeXLSX not supported in remote mode');
  }
  async writeTextFile(): Promise<void> {
    throw new Error('writeTextFile not supported in remote mode');
  }
  async writePPTX(): Promise<void> {
    throw new Error('writePPTX not supported in remote mode');
  }
}

/** The local back end when the host object exists now, else the HTTP API at the page's origin. */
export function createBackend(): Backend {
  if (LocalBackend.isAvailable()) {
    console.info('[backend] local: bound host operations');
    return new LocalBackend();
  }
  console.info('[backend] remote: HTTP API at the page origin');
  return new RemoteBackend('');
}
