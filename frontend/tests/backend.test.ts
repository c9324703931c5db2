import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBackend, LocalBackend, RemoteBackend, type Backend } from '../src/services/backend';

type Call = { url: string; init?: RequestInit };

function fakeFetch(answer: (url: string) => Response) {
  const calls: Call[] = [];
  vi.stubGlobal('fetch', vi.fn(async (url: string, init?: RequestInit) => {
    calls.push({ url, init });
    return answer(url);
  }));
  return calls;
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete (window as { host?: unknown }).host;
});

describe('RemoteBackend', () => {
  it('speaks the routes at its base address, encoding paths and texts but not the language', async () => {
    const calls = fakeFetch((url) => {
      if (url.includes('/api/dict/check')) return Response.json({ errors: [{ word: 'teh' }] });
      if (url.includes('/api/dict/suggest')) return Response.json({ candidates: null });
      if (url.includes('/api/xlsx/read')) return new Response('{"sheets":[]}');
      return Response.json({ document: null, warnings: [], path: '/srv/a b.docx' });
    });
    const b = new RemoteBackend('http://h:1');
    expect(b.mode()).toBe('remote');
    await b.openFile('/srv/a b&c#.docx');
    expect(await b.spellCheck('a & b #c', 'zh mixed')).toEqual([{ word: 'teh' }]);
    expect(await b.suggest('wrd', 'en', 7)).toEqual([]);
    await b.learnWord('wrd', 'en');
    expect(await b.readXLSX('/tmp/x y.xlsx')).toBe('{"sheets":[]}');
    await b.uploadFile(new File(['PK'], 'up.docx'));
    expect(calls.map((c) => c.url)).toEqual([
      'http://h:1/api/doc/local?path=%2Fsrv%2Fa%20b%26c%23.docx',
      'http://h:1/api/dict/check?text=a%20%26%20b%20%23c&lang=zh mixed',
      'http://h:1/api/dict/suggest?word=wrd&lang=en&n=7',
      'http://h:1/api/dict/learn',
      'http://h:1/api/xlsx/read?path=%2Ftmp%2Fx%20y.xlsx',
      'http://h:1/api/doc/open',
    ]);
    expect(calls[3].init).toMatchObject({ method: 'POST', headers: { 'Content-Type': 'application/json' } });
    expect(JSON.parse(String(calls[3].init!.body))).toEqual({ word: 'wrd', lang: 'en', source: 'manual' });
    const form = calls[5].init!.body as FormData;
    expect((form.get('file') as File).name).toBe('up.docx');
  });

  it('turns failure statuses into the exact error texts, and spelling failures into empty lists', async () => {
    fakeFetch(() => new Response('{"error":"nope"}', { status: 422 }));
    const b: Backend = new RemoteBackend();
    await expect(b.openFile('/a')).rejects.toThrow('openFile: 422 {"error":"nope"}');
    await expect(b.uploadFile(new File(['x'], 'a.html'))).rejects.toThrow('uploadFile: 422 {"error":"nope"}');
    await expect(b.readXLSX('/a')).rejects.toThrow('readXLSX: 422 {"error":"nope"}');
    expect(await b.spellCheck('x', 'en')).toEqual([]);
    expect(await b.suggest('x', 'en')).toEqual([]);
    expect(await b.getStartupArgs()).toEqual([]);
    expect(await b.openFileDialog()).toBe('');
    expect(await b.saveFileDialog('a', 'docx')).toBe('');
  });

  it.each([
    ['readFile', 'readFile not supported in remote mode'],
    ['writeDocument', 'writeDocument not supported in remote mode'],
    ['writeXLSX', 'writeXLSX not supported in remote mode'],
    ['writeTextFile', 'writeTextFile not supported in remote mode'],
    ['writePPTX', 'writePPTX not supported in remote mode'],
  ])('%s fails with %j', async (name, text) => {
    const b = new RemoteBackend() as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
    await expect(b[name]('/a', 'docx', { blocks: [] })).rejects.toThrow(text);
  });
});

describe('LocalBackend', () => {
  it('answers safe defaults with the host object missing', async () => {
    expect(LocalBackend.isAvailable()).toBe(false);
    const b = new LocalBackend();
    expect(b.mode()).toBe('local');
    expect(await b.spellCheck('x', 'en')).toEqual([]);
    expect(await b.suggest('x', 'en')).toEqual([]);
    expect(await b.learnWord('x', 'en')).toBeUndefined();
    expect(await b.openFileDialog()).toBe('');
    expect(await b.saveFileDialog('a', 'docx')).toBe('');
    expect(await b.getStartupArgs()).toEqual([]);
    for (const call of [() => b.openFile('/a'), () => b.readFile('/a'), () => b.writeDocument('/a', 'docx', { blocks: [] }),
      () => b.readXLSX('/a'), () => b.writeXLSX('/a', '{}'), () => b.writeTextFile('/a', ''), () => b.writePPTX('/a', '{}')]) {
      await expect(call()).rejects.toThrow(/binding not available/);
    }
    await expect(b.uploadFile(new File([], 'a'))).rejects.toThrow('Local mode uses openFile(path), not uploadFile');
  });

  it('looks the host up on every call and passes its rejections on unchanged', async () => {
    const b = new LocalBackend();
    const OpenFile = vi.fn(async (p: string) => ({ document: null, warnings: [], path: p }));
    (window as { host?: unknown }).host = {
      App: {
        OpenFile,
        GetStartupArgs: async () => 'not a list',
        WriteTextFile: async () => { throw new Error('open /x: permission denied'); },
        SpellCheck: async () => [{ word: 'teh' }],
      },
    };
    expect(await b.openFile('/a.md')).toEqual({ document: null, warnings: [], path: '/a.md' });
    expect(await b.getStartupArgs()).toEqual([]);
    expect(await b.spellCheck('teh', 'en')).toEqual([{ word: 'teh' }]);
    await expect(b.writeTextFile('/x', 'y')).rejects.toThrow('open /x: permission denied');
    expect(createBackend().mode()).toBe('local');
    delete (window as { host?: unknown }).host;
    expect(createBackend().mode()).toBe('remote');
  });
});
