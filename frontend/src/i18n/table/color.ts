import type { TranslationFamily } from '../types';

// The slide editor's preset background colours.
const color: TranslationFamily = {
  'color.white': { en: 'White', zh: '白色' },
  'color.lightGray': { en: 'Light Gray', zh: '浅灰' },
  'color.beige': { en: 'Beige', zh: '米黄' },
  'color.skyBlue': { en: 'Sky Blue', zh: '天蓝' },
  'color.mint': { en: 'Mint', zh: '薄荷绿' },
  'color.pink': { en: 'Pink', zh: '粉色' },
  'color.darkGray': { en: 'Dark Gray', zh: '深灰' },
  'color.indigo': { en: 'Indigo', zh: '靛蓝' },
};

export default color;
