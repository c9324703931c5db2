import { describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { FAMILIES, TRANSLATIONS } from '../src/i18n/table';

const srcDir = join(__dirname, '..', 'src');
const placeholders = (s: string) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) return sourceFiles(p);
    return /\.(ts|tsx)$/.test(name) ? [p] : [];
  });
}

// Literal first arguments of t(...) and tf(...) calls, e.g. t('app.save') or
// tf("doc.x", 'fallback'); template literals with substitutions are skipped.
const CALL = /(?<![\w$])(?:t|tf)\(\s*(['"`])([A-Za-z][\w-]*(?:\.[\w-]+)+)\1/g;
const literalKeys = (text: string) => [...text.matchAll(CALL)].map((m) => m[2]);

describe('translation table', () => {
  it('keeps every key in the family named by its first segment, and no key twice', () => {
    let total = 0;
    for (const [family, entries] of Object.entries(FAMILIES)) {
      for (const key of Object.keys(entries)) expect(key.split('.')[0], key).toBe(family);
      total += Object.keys(entries).length;
    }
    expect(Object.keys(TRANSLATIONS).length).toBe(total);
  });

  it('has no empty text and the same placeholders in both languages', () => {
    for (const [key, entry] of Object.entries(TRANSLATIONS)) {
      expect(entry.en.trim(), `${key}.en`).not.toBe('');
      expect(entry.zh.trim(), `${key}.zh`).not.toBe('');
      expect(placeholders(entry.zh), key).toEqual(placeholders(entry.en));
    }
  });

  it('finds the literal keys of t and tf calls', () => {
    const text = `t('a.b') tf("c.d", 'x') t(\n  'e.f-g', { n }) t(\`h.i\`) t(\`j.\${k}\`) t(key) at('no.pe') i18n.t('o.k') t('nodot')`;
    expect(literalKeys(text)).toEqual(['a.b', 'c.d', 'e.f-g', 'h.i', 'o.k']);
  });

  it('holds every literal key used in a t(...) or tf(...) call of the source', () => {
    const missing: string[] = [];
    let seen = 0;
    for (const file of sourceFiles(srcDir)) {
      const text = readFileSync(file, 'utf8');
      for (const key of literalKeys(text)) {
        seen++;
        if (!(key in TRANSLATIONS)) missing.push(`${relative(srcDir, file)}: ${key}`);
      }
    }
    expect(missing).toEqual([]);
    expect(seen).toBeGreaterThan(0);
  });
});
