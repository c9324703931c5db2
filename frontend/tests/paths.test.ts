import { beforeEach, describe, expect, it } from 'vitest';
import { isDiskPath, normalizePath } from '../src/lib/paths';
import { loadRecentFiles, recordRecentFile } from '../src/services/recentFiles';
import { STORAGE_KEYS } from '../src/lib/settings';

describe('normalizePath', () => {
  it.each([
    ['  C:/Docs/a.docx  ', 'C:/Docs/a.docx'],
    ['"C:\\Docs\\a b.docx"', 'C:\\Docs\\a b.docx'],
    [" 'C:/a.md' ", 'C:/a.md'],
    ['"/home/u/a.md', '/home/u/a.md'],
    ['file:///C:/Docs/a.docx', 'C:/Docs/a.docx'],
    ['FILE://C:/Docs/a.docx', 'C:/Docs/a.docx'],
    ['file:\\\\C:\\Docs\\a.docx', 'C:\\Docs\\a.docx'],
    ['/C:/Docs/a.docx', 'C:/Docs/a.docx'],
    ['/c:\\x.doc', 'c:\\x.doc'],
    ['file:///home/u/my%20notes.md', '/home/u/my notes.md'],
    ['file:///tmp/%E4%BD%A0%E5%A5%BD.docx', '/tmp/你好.docx'],
    ['file:///tmp/100%.md', '/tmp/100%.md'],
    ['file://tmp/a.md', '/tmp/a.md'],
    ['/home/u/50%20off.md', '/home/u/50%20off.md'],
    ['/home/u/a.docx', '/home/u/a.docx'],
    ['report.docx', 'report.docx'],
    ['', ''],
  ])('%j → %j', (input, want) => {
    expect(normalizePath(input)).toBe(want);
  });

  it.each([
    ['C:/a', true], ['c:\\a', true], ['/tmp/a', true], ['report.docx', false], ['新建文档-1.docx', false], ['C:a', false], ['', false],
  ])('isDiskPath(%j) = %j', (p, want) => expect(isDiskPath(p)).toBe(want));
});

describe('recent files', () => {
  beforeEach(() => localStorage.clear());

  it('moves a known path to the front, keeps the five newest, tells letter case apart', () => {
    for (const p of ['/a/1.docx', '/a/2.docx', 'C:\\b\\3.md', '/a/1.docx']) recordRecentFile(p);
    expect(loadRecentFiles()).toEqual([
      { name: '1.docx', path: '/a/1.docx' },
      { name: '3.md', path: 'C:\\b\\3.md' },
      { name: '2.docx', path: '/a/2.docx' },
    ]);
    for (const p of ['/a/4', '/a/5', '/a/6', '/A/1.docx']) recordRecentFile(p);
    expect(loadRecentFiles().map((r) => r.path)).toEqual(['/A/1.docx', '/a/6', '/a/5', '/a/4', '/a/1.docx']);
  });

  it('ignores uploads and pseudo paths, and replaces broken stored JSON', () => {
    recordRecentFile('report.docx');
    recordRecentFile('新建文档-1700000000000.docx');
    recordRecentFile('');
    expect(localStorage.getItem(STORAGE_KEYS.recentFiles)).toBeNull();
    localStorage.setItem(STORAGE_KEYS.recentFiles, '{"not": "a list"');
    expect(loadRecentFiles()).toEqual([]);
    recordRecentFile('/x/y.md');
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.recentFiles)!)).toEqual([{ name: 'y.md', path: '/x/y.md' }]);
  });
});
