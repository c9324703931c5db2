// A test double of the bound host object for the built page: every call
// reaches `handler(name, args)` in the test process, which reads and writes
// real files. Host events are raised with `emit(page, name, ...data)`.
import { readFile, writeFile } from 'node:fs/promises';

export const HOST_OPS = [
  'OpenFile', 'ReadFile', 'WriteDocument', 'WriteTextFile', 'ReadXLSX', 'WriteXLSX', 'WritePPTX',
  'OpenFileDialog', 'SaveFileDialog', 'SpellCheck', 'Suggest', 'LearnWord', 'HTTPPort', 'GetStartupArgs',
  'LogError', 'SetClipboardHtml', 'GetClipboardHtml', 'NewWindow', 'WindowMinimize', 'WindowMaximize',
  'WindowClose', 'IsWindowMaximized', 'WindowStartDrag',
];

const RAW_TEXT = ['.md', '.markdown', '.mdx', '.html', '.htm'];

// The host's own OpenFile over real files: the bytes are read from disk; the
// document of a word-processing file comes from `documents` (by file name),
// standing in for the host's readers.
export function fileHost({ documents = {}, startupArgs = [], dialogAnswers = [], port = 0 } = {}) {
  const calls = [];
  const answers = [...dialogAnswers];
  const handler = async (name, args) => {
    calls.push({ name, args });
    const [path] = args;
    const lower = typeof path === 'string' ? path.toLowerCase() : '';
    switch (name) {
      case 'OpenFile': {
        if (lower.endsWith('.pdf')) return { document: null, warnings: [], path };
        const bytes = await readFile(path);
        const base = path.split('/').pop();
        if (RAW_TEXT.some((s) => lower.endsWith(s))) {
          return { document: documents[base] ?? null, warnings: [], path, rawContent: bytes.toString('base64') };
        }
        if (!documents[base]) throw new Error('unsupported format: ' + path);
        return { document: documents[base], warnings: [], path };
      }
      case 'ReadFile':
        return (await readFile(path)).toString('base64');
      case 'WriteTextFile':
        await writeFile(path, String(args[1]).replace(/\r\n/g, '\n'), { mode: 0o644 });
        return null;
      case 'WriteDocument': {
        const ext = '.' + String(args[1]).toLowerCase();
        const target = lower.endsWith(ext) ? path : path + ext;
        await writeFile(target, JSON.stringify(args[2]));
        return null;
      }
      case 'WriteXLSX':
      case 'WritePPTX':
        // A workbook may come as its JSON text or as the object.
        await writeFile(path, typeof args[1] === 'string' ? args[1] : JSON.stringify(args[1]));
        return null;
      case 'OpenFileDialog':
      case 'SaveFileDialog':
        return answers.length ? answers.shift() : '';
      case 'GetStartupArgs':
        return startupArgs;
      case 'HTTPPort':
        return port;
      case 'SpellCheck':
      case 'Suggest':
        return [];
      case 'IsWindowMaximized':
        return false;
      default:
        return null;
    }
  };
  return { calls, handler, answers, named: (n) => calls.filter((c) => c.name === n) };
}

/**
 * Installs the double before the page's scripts run; `ops` are the bound
 * operations it offers, `runtimeOps` the runtime's calls (such as
 * "ClipboardGetText") it answers, reaching `handler` as "runtime.<name>".
 */
export async function installHost(page, handler, ops = HOST_OPS, runtimeOps = []) {
  await page.exposeBinding('__qmHostCall', async (_source, name, args) => {
    try {
      return { ok: true, value: (await handler(name, args)) ?? null };
    } catch (e) {
      return { ok: false, error: e instanceof Error ? e.message : String(e) };
    }
  });
  await page.addInitScript(([ops, runtimeOps]) => {
    const listeners = {};
    const App = {};
    const call = (name) => async (...args) => {
      const r = await window.__qmHostCall(name, args);
      if (!r.ok) throw new Error(r.error);
      return r.value;
    };
    for (const name of ops) App[name] = call(name);
    const extra = {};
    for (const name of runtimeOps) extra[name] = call(`runtime.${name}`);
    window.host = {
      App,
      runtime: {
        EventsOn: (name, cb) => {
          (listeners[name] ||= []).push(cb);
          return () => { listeners[name] = (listeners[name] || []).filter((f) => f !== cb); };
        },
        EventsOff: (name) => { delete listeners[name]; },
        OnFileDrop: (cb) => { window.__qmDrop = cb; },
        OnFileDropOff: () => { delete window.__qmDrop; },
        ...extra,
      },
    };
    window.__qmEmit = (name, ...data) => (listeners[name] || []).forEach((cb) => cb(...data));
  }, [ops, runtimeOps]);
}

export function emit(page, name, ...data) {
  return page.evaluate(([n, d]) => window.__qmEmit(n, ...d), [name, data]);
}
