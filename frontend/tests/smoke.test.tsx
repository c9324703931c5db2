import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

describe('index.html', () => {
  it('loads the vendor scripts in order before the entry', () => {
    const html = readFileSync(join(__dirname, '..', 'index.html'), 'utf8');
    const order = ['hljs-light', 'hljs-dark', 'marked.min.js', 'highlight.min.js', 'katex.min.css', 'katex.min.js', 'auto-render.min.js', '/src/main.tsx'];
    const positions = order.map((s) => html.indexOf(s));
    expect(positions.every((p) => p >= 0)).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
  });
});
