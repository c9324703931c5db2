import { describe, expect, it } from 'vitest';
import { Marked } from 'marked';
import {
  extractToc, protectFormulas, renderMarkdown, restoreFormulas, sanitizeHtml, shieldFormulas, slugify,
} from '../src/editors/markdown/render';

describe('markdown preview rules', () => {
  it('slugs', () => {
    const cases: [string, string][] = [
      ['Hello, World!', 'hello-world'],
      ['你好 世界', '你好-世界'],
      ['  a  -- b ', '-a-b-'],
      ['C++ & Rust_2', 'c-rust_2'],
    ];
    for (const [input, want] of cases) expect(slugify(input)).toBe(want);
  });

  it('formula protection collapses blanks inside $$ and $', () => {
    expect(protectFormulas('$$\n a +\n  b\n$$')).toBe('$$a + b$$');
    expect(protectFormulas('x $a  +  b$ y $c$')).toBe('x $a + b$ y $c$');
    expect(protectFormulas('costs $5\nand $6')).toBe('costs $5\nand $6');
  });

  it('contents skip fenced code and keep duplicate ids', () => {
    const toc = extractToc('# A\n```\n# B\n```\n## A ##\nnot # heading\n####### seven');
    expect(toc).toEqual([
      { id: 'a', text: 'A', level: 1, line: 1 },
      { id: 'a', text: 'A', level: 2, line: 5 },
    ]);
  });

  it('the sanitiser keeps markup and drops script, handlers and unsafe addresses', () => {
    const out = sanitizeHtml('<h2 id="x">T</h2><img src="a.png" onerror="x()"><a href="javascript:x()">j</a>' +
      '<a href="https://example.org/">w</a><a href="#x">f</a><a href="mailto:a@b.c">m</a><img src="data:image/png;base64,AA">' +
      '<input type="checkbox"><script>x()</script>');
    expect(out).toContain('<h2 id="x">T</h2>');
    expect(out).toContain('<img src="a.png">');
    expect(out).toContain('href="https://example.org/"');
    expect(out).toContain('href="#x"');
    expect(out).toContain('href="mailto:a@b.c"');
    expect(out).not.toMatch(/onerror|javascript|script|input|data:/i);
  });

  it('formulas reach KaTeX exactly as written: marked never sees them', () => {
    window.marked = { Marked } as unknown as typeof window.marked;
    const src = [
      '$$\\begin{pmatrix}a\\\\b\\end{pmatrix}$$',
      'inline $\\{x \\mid x>0\\}$ and $a\\,b$ and \\(c_1 * d_2 * e\\) *kept*',
      '\\[x\\\\y\\]',
      '`$not \\\\ math$` in code',
    ].join('\n\n');
    const html = renderMarkdown(src);
    const text = new DOMParser().parseFromString(html, 'text/html').body.textContent ?? '';
    for (const f of ['$$\\begin{pmatrix}a\\\\b\\end{pmatrix}$$', '$\\{x \\mid x>0\\}$', '$a\\,b$',
      '\\(c_1 * d_2 * e\\)', '\\[x\\\\y\\]', '$not \\\\ math$']) expect(text).toContain(f);
    expect(html).toContain('<em>kept</em>');
    expect(html).toContain('x&gt;0');
    expect(html).not.toMatch(/[\uE000-\uE019]/);
  });

  it('placeholders are private-use characters and come back in order', () => {
    const many = Array.from({ length: 12 }, (_, i) => `$x_${i}$`).join(' ');
    const { text, formulas } = shieldFormulas(many);
    expect(formulas).toHaveLength(12);
    expect(text).not.toContain('$');
    expect(text).toMatch(/^[\uE000-\uE019 ]+$/);
    expect(restoreFormulas(text, formulas)).toBe(many);
    expect(restoreFormulas('<b>\uE000\uE011\uE001</b>', ['$a<b$', '$c & d$'])).toBe('<b>$c &amp; d$</b>');
  });
});

