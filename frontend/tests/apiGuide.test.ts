import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { APP_VERSION } from '../src/lib/product';
import { apiGuideText } from '../src/shell/chromeRules';

describe('the API guide', () => {
  it('carries the program\'s version', () => {
    const guide = readFileSync(join(__dirname, '..', 'public', 'Quillmere-API.md'), 'utf8');
    expect(/^版本：(\S+)$/m.exec(guide)?.[1]).toBe(APP_VERSION);
  });

  it('is shown with the running program\'s version, whatever the file says', () => {
    const shown = apiGuideText('# Guide\n\n版本：v0.0.1\n\nText', 'http://127.0.0.1:5000');
    expect(shown).toContain(`\n版本：${APP_VERSION}\n`);
    expect(shown).not.toContain('v0.0.1');
    expect(shown).toContain('BASE = http://127.0.0.1:5000');
  });
});
