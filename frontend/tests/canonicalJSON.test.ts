import { describe, expect, it } from 'vitest';
import { canonicalJSON, hashHalves } from '../src/lib/canonicalJSON';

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
      [{ 'q"k': 1, n: NaN, t: 'a\u0001b' }, '{"n":null,"q\\"k":1,"t":"a\\u0001b"}'],
    ];
    for (const [input, want] of cases) expect(canonicalJSON(input), JSON.stringify(input)).toBe(want);
  });

  it('hashes a text and a second one after a NUL as the joined text', () => {
    const cases: [string, string][] = [['0-0', '{"value":"12"}'], ['', ''], ['r', '\u0000ü€😀'], ['12-3', '']];
    for (const [a, b] of cases) expect(hashHalves(a, b), `${a}|${b}`).toEqual(hashHalves(a + '\u0000' + b));
    expect(hashHalves('a', 'b')).not.toEqual(hashHalves('ab'));
  });
});
