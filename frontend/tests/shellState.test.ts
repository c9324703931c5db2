import { describe, expect, it } from 'vitest';
import { docFingerprint, fingerprintOf, sheetsFingerprint } from '../src/shell/fingerprint';
import { planSave, withExtension } from '../src/shell/savePlan';
import { shortTitle } from '../src/shell/windows';
import type { Document } from '../src/types/document';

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
    expect(plan).toEqual({ format: wantFormat, target: keep ? path : null, defaultName: name });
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
