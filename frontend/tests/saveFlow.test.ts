import { describe, expect, it } from 'vitest';
import { saveTab, type SaveContext } from '../src/shell/saveFlow';
import type { UnkeptQuestion } from '../src/shell/UnkeptDialog';
import type { OpenWindow } from '../src/shell/windows';
import type { Backend } from '../src/services/backend';
import { plainReason, openFailure } from '../src/shell/openFailure';

// A local host whose save dialog answers from a list, and a page whose
// question answers from another; every step is recorded in order.
function harness(dialog: string[], answers: boolean[] = []) {
  const steps: string[] = [];
  const backend = {
    mode: () => 'local',
    saveFileDialog: async (name: string, format: string) => {
      steps.push(`dialog ${name}.${format}`);
      return dialog.shift() ?? '';
    },
    writeXLSX: async (path: string) => void steps.push(`write ${path}`),
    writePPTX: async (path: string) => void steps.push(`write ${path}`),
    writeDocument: async (path: string) => void steps.push(`write ${path}`),
    writeTextFile: async (path: string) => void steps.push(`write ${path}`),
  } as unknown as Backend;
  const ctx: SaveContext = {
    backend,
    t: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    toast: (text) => void steps.push(`toast ${text}`),
    withBusy: (fn) => fn(),
    askUnkept: async (q: UnkeptQuestion) => {
      steps.push(`ask ${q.name} [${q.unkept.join('; ')}]${q.refused ? ` refused ${q.refused}` : ''}`);
      return answers.shift() ?? true;
    },
    apiBase: async () => '',
  };
  return { ctx, steps };
}

const sheetTab = (path: string, unkept: string[]): OpenWindow => ({
  id: 1, type: 'spreadsheet', path, title: path.split('/').pop()!, sheets: [{ name: 'S', cells: {} }],
  sheetEpoch: 1, slideEpoch: 0, loadEpoch: 1, zoom: 100, spellErrors: [], unkept, savedFingerprint: '' as never,
});

describe('saving a tab that cannot hold its file', () => {
  const lost = ['charts (1) are not kept'];

  it('names what is lost, then asks for a name; the opened file is refused and asked again, a new one written', async () => {
    const { ctx, steps } = harness(['/w/book', '/w/book-new.xlsx']);
    const saved = await saveTab(ctx, sheetTab('/w/book.xlsx', lost), '', false);
    expect(steps).toEqual([
      'ask book.xlsx [charts (1) are not kept]',
      'dialog book.xlsx',
      'ask book.xlsx [charts (1) are not kept] refused book.xlsx',
      'dialog book.xlsx',
      'write /w/book-new.xlsx',
      'toast app.saved {"name":"book-new.xlsx"}',
    ]);
    expect(saved?.target).toBe('/w/book-new.xlsx');
  });

  it('writes nothing when the question or the dialog is cancelled', async () => {
    for (const [dialog, answers] of [[[], [false]], [[''], [true]], [['/w/book.xlsx'], [true, false]]] as const) {
      const { ctx, steps } = harness([...dialog], [...answers]);
      expect(await saveTab(ctx, sheetTab('/w/book.xlsx', lost), '', false)).toBeNull();
      expect(steps.filter((s) => s.startsWith('write'))).toEqual([]);
    }
  });

  it('after the Save As the tab holds all of its file: a quick save writes it without asking', async () => {
    const { ctx, steps } = harness([]);
    const saved = await saveTab(ctx, sheetTab('/w/book-new.xlsx', []), '', false);
    expect(steps).toEqual(['write /w/book-new.xlsx', 'toast app.saved {"name":"book-new.xlsx"}']);
    expect(saved?.target).toBe('/w/book-new.xlsx');
  });
});

describe('a failed open', () => {
  it.each([
    ['open /d/a b.docx: No such file or directory', '/d/a b.docx', 'No such file or directory'],
    ['read file: open /d/a.xlsx: Permission denied', '/d/a.xlsx', 'Permission denied'],
    ['read /d/a.pdf: file too large (more than 10 bytes)', '/d/a.pdf', 'file too large (more than 10 bytes)'],
    ['unsupported format: /d/a.txt', '/d/a.txt', 'unsupported format'],
    ['open xlsx: the file is encrypted', '/d/a.xlsx', 'the file is encrypted'],
    ['the file is encrypted', '/d/a.doc', 'the file is encrypted'],
    ['binding not ready', '', 'binding not ready'],
  ])('%s → %s', (message, path, reason) => {
    expect(plainReason(message, path)).toBe(reason);
  });

  it('names the file and keeps the message when nothing plainer is left', () => {
    expect(openFailure('/d/report.docx', new Error('the file is encrypted'))).toEqual({
      name: 'report.docx', path: '/d/report.docx', reason: 'the file is encrypted',
    });
    expect(openFailure('', 'open /x/: ')).toMatchObject({ name: '', reason: 'open /x/:' });
  });
});
