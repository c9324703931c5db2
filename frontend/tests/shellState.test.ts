import { describe, expect, it, vi } from 'vitest';
import { docFingerprint, fingerprintOf, sheetsFingerprint } from '../src/shell/fingerprint';
import { countDocument } from '../src/shell/chromeRules';
import { convertTopNode, udmToProseMirror } from '../src/editors/document/conversion';
import { createEmitter } from '../src/editors/document/editor/emission';
import { countDocument as reviewCount } from '../src/editors/document/review/proofing';
import { planSave, refusesTarget, unkeptOf, withExtension } from '../src/shell/savePlan';
import { shortTitle } from '../src/shell/windows';
import type { Document } from '../src/types/document';

// Every canonical text written from outside the module, to see what a fingerprint reads again.
const written = vi.hoisted(() => [] as unknown[]);
vi.mock('../src/lib/canonicalJSON', async (importOriginal) => {
  const real = await importOriginal<typeof import('../src/lib/canonicalJSON')>();
  return {
    ...real,
    canonicalJSON: (value: unknown) => {
      written.push(value);
      return real.canonicalJSON(value);
    },
  };
});

// Every block the status bar's count converts to editor nodes itself.
const convertedForCount = vi.hoisted(() => [] as unknown[]);
vi.mock('../src/editors/document/conversion/toEditor', async (importOriginal) => {
  const real = await importOriginal<typeof import('../src/editors/document/conversion/toEditor')>();
  return {
    ...real,
    blockToNodes: (...args: Parameters<typeof real.blockToNodes>) => {
      convertedForCount.push(args[0]);
      return real.blockToNodes(...args);
    },
  };
});

const doc = (extra: Partial<Document> = {}): Document => ({
  meta: { title: 'T' },
  blocks: [{ type: 'paragraph', inline: [{ content: 'Hello world' }] }],
  ...extra,
});

describe('fingerprints', () => {
  it('see every saved change of a document, and nothing else', () => {
    const base = docFingerprint(doc());
    expect(docFingerprint(doc())).toBe(base);
    expect(docFingerprint({ blocks: doc().blocks, meta: { title: 'T' } })).toBe(base); // key order
    expect(docFingerprint(doc({ warnings: [{ level: 'warn' }] }))).toBe(base); // reader warnings are not saved
    // The editor writes empty texts where a reader leaves keys out.
    expect(docFingerprint(doc({ blocks: [{ type: 'paragraph', inline: [{ content: 'Hello world' }], style: '', align: '', id: '' }] }))).toBe(base);
    const changed: Partial<Document>[] = [
      { blocks: [{ type: 'paragraph', inline: [{ content: 'Hello world', bold: true }] }] },
      { blocks: [{ type: 'paragraph', align: 'center', inline: [{ content: 'Hello world' }] }] },
      { pageSetup: { orientation: 'landscape' } },
      { header: { text: 'H' } },
      { footer: { text: 'F' } },
      { blocks: [{ type: 'paragraph', inline: [{ content: 'Hello world!' }] }] },
      { meta: { title: 'U' } },
      { comments: [{ id: 1 }] },
      { blocks: [{ type: 'image', src: 'data:image/png;base64,AAAA' }] },
    ];
    for (const c of changed) expect(docFingerprint(doc(c)), JSON.stringify(c)).not.toBe(base);
    expect(docFingerprint(null)).toBe('null');
  });

  it('see widths, frozen panes and pictures of a workbook but not its grid size or empty cells', () => {
    const s = { name: 'S', cells: { '0-0': { value: 1 } } };
    const base = sheetsFingerprint([s]);
    expect(sheetsFingerprint([{ ...s, rows: 30, cols: 12, cells: { ...s.cells, '1-1': {}, '2-2': null } }])).toBe(base);
    expect(sheetsFingerprint([{ ...s, colWidths: {} }])).toBe(base);
    for (const extra of [{ colWidths: { 0: 120 } }, { freeze: 'B2' }, { images: [{ row: 0, col: 0, base64: 'AA' }] }, { name: 'R' }]) {
      expect(sheetsFingerprint([{ ...s, ...extra }])).not.toBe(base);
    }
    expect(fingerprintOf({ type: 'spreadsheet', sheets: [s], sheetSnapshot: null })).toBe(base);
    expect(fingerprintOf({ type: 'markdown', md: '# a' })).toBe('# a');
    expect(fingerprintOf({ type: 'pdf' })).toBe('');
  });

  it('see an edit to one block of a document whose other blocks are the records of the last one', () => {
    const para = (content: string) => ({ type: 'paragraph', inline: [{ content }] });
    const first: Document = { meta: { title: 'T' }, blocks: ['one', 'two', 'three'].map(para) };
    const base = docFingerprint(first);
    const same: Document = { ...first, blocks: [...first.blocks] };
    const edited: Document = { ...first, blocks: [first.blocks[0], para('two!'), first.blocks[2]] };
    const copy = JSON.parse(JSON.stringify(edited)) as Document;
    expect(docFingerprint(same)).toBe(base);
    expect(docFingerprint(edited)).not.toBe(base);
    expect(docFingerprint(copy)).toBe(docFingerprint(edited));
    // Moving blocks, or one block fewer, is a change too; no blocks and an empty list are the same.
    expect(docFingerprint({ ...first, blocks: [first.blocks[1], first.blocks[0], first.blocks[2]] })).not.toBe(base);
    expect(docFingerprint({ ...first, blocks: first.blocks.slice(1) })).not.toBe(base);
    expect(docFingerprint({ meta: { title: 'T' }, blocks: [] })).toBe(docFingerprint({ meta: { title: 'T' } } as Document));
  });

  it('read again only the block an edit replaced, not the records it kept', () => {
    const para = (content: string) => ({ type: 'paragraph', inline: [{ content }] });
    const styles = [{ name: 'Quote', type: 'paragraph', props: { indentLeft: 2 } }];
    const first: Document = { meta: { title: 'T' }, blocks: ['one', 'two'].map(para), styles, header: { text: 'H' }, pageSetup: { orientation: 'portrait' } };
    const base = docFingerprint(first);
    const edited: Document = { ...first, blocks: [first.blocks[0], para('two!')] };
    written.length = 0;
    const next = docFingerprint(edited);
    expect(written).toEqual([edited.blocks[1]]);
    expect(next).not.toBe(base);
    // The same content in new records gives the same fingerprint.
    expect(docFingerprint(JSON.parse(JSON.stringify(edited)))).toBe(next);
    expect(docFingerprint({ ...edited, styles: [...styles, { name: 'Big', type: 'paragraph', props: {} }] })).not.toBe(next);
  });
});

describe('the status bar counts', () => {
  // What Review's word count reads from the editor tree of the same document.
  const reference = (doc: Document) => {
    const { words, chars } = reviewCount(udmToProseMirror(doc));
    return { words, chars };
  };
  const para = (...runs: string[]) => ({ type: 'paragraph', inline: runs.map((content) => ({ content })) });
  const cell = (t: string) => ({ inline: [{ content: t }] });
  it.each([
    ['no blocks', []],
    ['one empty paragraph', [para('')]],
    ['two words in two runs', [para('Hello ', 'world')]],
    ['a word split across runs', [para('Hel', 'lo')]],
    ['blank blocks between', [para('a'), para('  '), para(''), para('b')]],
    ['unusual white space', [para('a\u00a0b\u3000c\u2028d\tе\ufeff')]],
    ['Chinese without spaces', [para('中文没有空格'), para('第二段 两个')]],
    ['an emoji and a surrogate pair', [para('😀 𠀀x')]],
    ['code and an empty table', [{ type: 'code', code: 'let x = 1;\n  y' }, { type: 'table', rows: [] }, para(' tail ')]],
    ['a table', [{ rows: [[cell('one two'), cell('three')], [{ blocks: [para('four'), para('five six')] }, cell('')]] }]],
    ['nested list items', [{ items: [[para('item one'), { items: [[para('deeper item')]] }], [para('two')]] }]],
    ['notes and a text box', [para('text'), { type: 'textbox', inline: [para('in the box')] },
      { type: 'footnote_section', items: [{ num: 1, inline: [{ content: 'the note itself' }] }] }]],
  ] as [string, Document['blocks']][])('%s', (_name, blocks) => {
    const doc: Document = { meta: { title: 'T' }, blocks };
    expect(countDocument(doc)).toEqual(reference(doc));
    // As the editor hands it back (every block a new record): counted from the
    // editor's nodes, converting again only records that share their node.
    const tree = udmToProseMirror(doc);
    const handedBack = createEmitter().convert(tree);
    const mayConvert = new Set<unknown>();
    let at = 0;
    tree.forEach((node) => {
      const n = convertTopNode(node).blocks.length;
      if (n > 1) for (let i = at; i < at + n; i++) mayConvert.add(handedBack.blocks[i]);
      at += n;
    });
    convertedForCount.length = 0;
    expect(countDocument(handedBack)).toEqual(reference(doc));
    expect(convertedForCount.filter((b) => !mayConvert.has(b))).toEqual([]);
    // Counted again with one block replaced and the others kept as they were.
    if (blocks.length) {
      const next: Document = { ...doc, blocks: [...blocks.slice(0, -1), para('new words here')] };
      expect(countDocument(next)).toEqual(reference(next));
      // From that count: a block put in front, one taken out of the middle, another document.
      const front: Document = { ...doc, blocks: [para('first one'), ...next.blocks] };
      expect(countDocument(front)).toEqual(reference(front));
      const fewer: Document = { ...doc, blocks: front.blocks.filter((_b, i) => i !== Math.floor(front.blocks.length / 2)) };
      expect(countDocument(fewer)).toEqual(reference(fewer));
      expect(countDocument(doc)).toEqual(reference(doc));
    }
  });

  it('a document that is one table, a list or notes has their words', () => {
    const count = (blocks: Document['blocks']) => countDocument({ meta: { title: 'T' }, blocks });
    expect(count([{ rows: [[cell('one two'), cell('three')], [{ blocks: [para('four'), para('five')] }, cell('')]] }])).toEqual({ words: 5, chars: 20 });
    expect(count([{ items: [[para('a b')], [para('c')]] }])).toEqual({ words: 3, chars: 4 });
    expect(count([para('x'), { type: 'footnote_section', items: [{ num: 1, inline: [{ content: 'the note' }] }] }])).toEqual({ words: 3, chars: 9 });
  });
});

describe('planSave', () => {
  it.each([
    // kind, path, format, force → format, target kept?, default name
    ['document', 'C:/d/a.docx', '', false, 'docx', true, 'a'],
    ['document', '/tmp/a.DOCX', '', false, 'docx', true, 'a'],
    ['document', '/tmp/a.doc', '', false, 'docx', false, 'a'],
    ['document', '/tmp/a.rtf', '', false, 'docx', false, 'a'],
    ['document', '/tmp/t.tsv', '', false, 'docx', false, 't'],
    ['document', 'report.docx', '', false, 'docx', false, 'report'],
    ['document', '新建文档-17.docx', '', false, 'docx', false, '新建文档-17'],
    ['document', '/tmp/a.docx', 'pdf', true, 'pdf', false, 'a'],
    ['document', '/tmp/a.docx', 'docx', true, 'docx', false, 'a'],
    ['spreadsheet', '/tmp/b.xlsx', '', false, 'xlsx', true, 'b'],
    ['spreadsheet', '/tmp/b.xls', '', false, 'xlsx', false, 'b'],
    ['spreadsheet', '/tmp/b.csv', '', false, 'xlsx', false, 'b'],
    ['slide', '/tmp/c.pptx', '', false, 'pptx', true, 'c'],
    ['slide', '/tmp/c.ppt', '', false, 'pptx', false, 'c'],
    ['slide', '/tmp/c.pptx', 'pdf', true, 'pptx', false, 'c'],
    ['markdown', '/tmp/d.md', '', false, 'md', true, 'd'],
    ['markdown', '/tmp/d.markdown', '', false, 'md', false, 'd'],
    ['markdown', '/tmp/d.mdx', '', false, 'md', false, 'd'],
    ['html', '/tmp/e.html', '', false, 'html', true, 'e'],
    ['html', '/tmp/e.htm', '', false, 'html', false, 'e'],
  ] as const)('%s %s %j force=%j', (kind, path, format, force, wantFormat, keep, name) => {
    const plan = planSave(kind, path, format, force, 'Untitled')!;
    expect(plan).toEqual({ format: wantFormat, target: keep ? path : null, defaultName: name, unkept: [], guarded: null });
  });

  it('asks for a new file when the tab cannot hold its file, names what it leaves out and never takes the opened file', () => {
    const lost = ['charts (4) are not kept', 'tables (4) are not kept'];
    for (const [kind, path, ext] of [['spreadsheet', '/tmp/b.xlsx', 'xlsx'], ['slide', 'C:\\d\\c.pptx', 'pptx'], ['document', '/tmp/a.docx', 'docx']] as const) {
      const plan = planSave(kind, path, '', false, 'Untitled', lost)!;
      expect(plan, path).toMatchObject({ format: ext, target: null, unkept: lost, guarded: path });
      expect(refusesTarget(plan, withExtension(path.replace(/\.\w+$/, ''), ext)), path).toBe(true);
      expect(refusesTarget(plan, path.replace(/(\.\w+)$/, '-copy$1')), path).toBe(false);
    }
    // The opened file however it is spelled; other files are free.
    const plan = planSave('spreadsheet', '/tmp/w/b.xlsx', '', false, 'U', lost)!;
    for (const same of ['/tmp/w/b.xlsx', '/tmp//w/./b.xlsx', '/tmp/x/../w/b.xlsx']) expect(refusesTarget(plan, same), same).toBe(true);
    for (const other of ['/tmp/w/B.xlsx', '/tmp/w/b.xlsx.xlsx', '/tmp/b.xlsx']) expect(refusesTarget(plan, other), other).toBe(false);
    const drive = planSave('spreadsheet', 'C:\\Data\\b.xlsx', '', false, 'U', lost)!;
    expect(refusesTarget(drive, 'c:/data/B.XLSX')).toBe(true);
    // A PDF export is no copy of the file: nothing to name, and it cannot land on the opened file.
    expect(planSave('document', '/tmp/a.docx', 'pdf', true, 'U', lost)).toMatchObject({ format: 'pdf', target: null, unkept: [] });
    // Once saved to a new file the tab holds all of it: a quick save writes it without asking.
    expect(planSave('spreadsheet', '/tmp/w/b-copy.xlsx', '', false, 'U', [])).toEqual({
      format: 'xlsx', target: '/tmp/w/b-copy.xlsx', defaultName: 'b-copy', unkept: [], guarded: null,
    });
    expect(refusesTarget(planSave('spreadsheet', '/tmp/w/b.xlsx', '', true, 'U')!, '/tmp/w/b.xlsx')).toBe(false);
  });

  it("takes the open's warnings that name content a save cannot keep, then the reader's list, each once", () => {
    const warnings = [
      { level: 'warn', stage: 'map', message: 'charts (4) are not kept', unkept: true },
      { level: 'warn', stage: 'map', message: 'sheet Data: 1 200 rows, 1 000 read' },
      { level: 'warn', stage: 'map', message: '', unkept: true },
    ];
    expect(unkeptOf(warnings, ['charts (4) are not kept', 'tables (4) are not kept'], ['plain tables'])).toEqual([
      'charts (4) are not kept', 'tables (4) are not kept', 'plain tables',
    ]);
    expect(unkeptOf(null)).toEqual([]);
  });

  it('saves nothing of PDF tabs and names the file actually written', () => {
    expect(planSave('pdf', '/tmp/a.pdf', '', false, 'U')).toBeNull();
    expect(planSave('document', '', '', false, 'Untitled')!.defaultName).toBe('Untitled');
    expect(withExtension('/tmp/a', 'docx')).toBe('/tmp/a.docx');
    expect(withExtension('/tmp/a.DOCX', 'docx')).toBe('/tmp/a.DOCX');
    expect(withExtension('/tmp/a.doc', 'docx')).toBe('/tmp/a.doc.docx');
    expect(withExtension('/tmp/a.ppt', 'pptx')).toBe('/tmp/a.ppt.pptx');
    expect(withExtension('/tmp/a', 'pdf')).toBe('/tmp/a.pdf');
  });

  it('cuts tab titles of 19 or more characters to 18 and "…"', () => {
    expect(shortTitle('123456789012345678')).toBe('123456789012345678');
    expect(shortTitle('1234567890123456789')).toBe('123456789012345678…');
  });
});
