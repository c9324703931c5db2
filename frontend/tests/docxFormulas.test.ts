// Every formula the .docx reader produced for the committed fixtures must
// typeset in KaTeX without an error (the page renders them the same way).
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import katex from 'katex';
import { describe, expect, it } from 'vitest';

const fixtures = join(__dirname, '..', '..', 'tests', 'fixtures', 'docx');

type Found = { formula: string; inline: boolean };

function collect(node: unknown, out: Found[]): void {
  if (Array.isArray(node)) {
    node.forEach((n) => collect(n, out));
  } else if (node && typeof node === 'object') {
    const o = node as Record<string, unknown>;
    if (typeof o.formula === 'string' && o.formula !== '') {
      out.push({ formula: o.formula, inline: o.inline === true });
    }
    Object.values(o).forEach((v) => collect(v, out));
  }
}

const goldens = readdirSync(fixtures).filter((f) => f.endsWith('.json'));

describe('formulas of the .docx fixtures', () => {
  it('has goldens with formulas', () => {
    const all: Found[] = [];
    goldens.forEach((g) => collect(JSON.parse(readFileSync(join(fixtures, g), 'utf8')), all));
    expect(all.length).toBeGreaterThanOrEqual(4);
  });

  for (const golden of goldens) {
    const found: Found[] = [];
    collect(JSON.parse(readFileSync(join(fixtures, golden), 'utf8')), found);
    found.forEach(({ formula, inline }, i) => {
      it(`${golden} formula ${i + 1} typesets`, () => {
        expect(() => katex.renderToString(formula, { throwOnError: true, displayMode: !inline })).not.toThrow();
      });
    });
  }
});
