import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { APP_VERSION } from '../src/lib/product';

describe('the API guide', () => {
  it('carries the program\'s version', () => {
    const guide = readFileSync(join(__dirname, '..', 'public', 'Quillmere-API.md'), 'utf8');
    expect(/^版本：(\S+)$/m.exec(guide)?.[1]).toBe(APP_VERSION);
  });
});
