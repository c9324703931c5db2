import { describe, expect, it } from 'vitest';
import { outlineLevelFromName } from '../src/editors/document/styles/outline';

describe('outlineLevelFromName', () => {
  it.each([
    ['Heading 1', 1],
    ['My Heading 2', 2],
    ['标题 3 ', 3],
    ['Heading9', 9],
    ['Heading 10', undefined],
    ['Heading 0', undefined],
    ['Normal', undefined],
    ['', undefined],
  ])('%j gives %j', (name, level) => {
    expect(outlineLevelFromName(name)).toBe(level);
  });
});
