import { describe, expect, it } from 'vitest';
import { CN_FONT_SIZES, resolveFontSizeInput } from '../src/lib/fontSizes';

describe('CN_FONT_SIZES', () => {
  it('lists the sixteen named sizes largest first with px = pt × 4/3 to one decimal', () => {
    expect(CN_FONT_SIZES.map((s) => `${s.name}:${s.pt}:${s.px}`)).toEqual([
      '初号:42:56', '小初:36:48', '一号:26:34.7', '小一:24:32', '二号:22:29.3', '小二:18:24', '三号:16:21.3', '小三:15:20',
      '四号:14:18.7', '小四:12:16', '五号:10.5:14', '小五:9:12', '六号:7.5:10', '小六:6.5:8.7', '七号:5.5:7.3', '八号:5:6.7',
    ]);
  });
});

describe('resolveFontSizeInput', () => {
  it.each([
    ['小四', '16px'],
    ['初号', '56px'],
    [' 五号 ', '14px'],
    ['12', '12px'],
    ['10.5', '10.5px'],
    ['12pt', '12px'],
    ['14px', '14px'],
    ['0', ''],
    ['abc', ''],
    ['', ''],
    ['   ', ''],
    ['-3', ''],
    ['小七', ''],
  ])('%j → %j', (input, want) => {
    expect(resolveFontSizeInput(input)).toBe(want);
  });
});
