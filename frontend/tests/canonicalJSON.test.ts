import { describe, expect, it } from 'vitest';
import { canonicalJSON } from '../src/lib/canonicalJSON';

describe('canonicalJSON', () => {
  it('sorts keys, drops empty values and writes the rest as JSON', () => {
    const cases: [unknown, string][] = [
      [{ value: '12', fmt: 'int' }, '{"fmt":"int","value":"12"}'],
      [{ a: '', b: 1 }, '{"b":1}'],
      [{ z: null, y: [], x: {}, w: undefined, v: 0, u: false }, '{"u":false,"v":0}'],
      [{ b: { d: [1, { f: 'x', e: '' }], c: 'q"' }, a: true }, '{"a":true,"b":{"c":"q\\"","d":[1,{"f":"x"}]}}'],
      [{}, '{}'],
      [{ only: '' }, '{}'],
      [[undefined, 'a', NaN], '[null,"a",null]'],
      ['t', '"t"'],
      [undefined, 'null'],
    ];
    for (const [input, want] of cases) expect(canonicalJSON(input), JSON.stringify(input)).toBe(want);
  });
});
