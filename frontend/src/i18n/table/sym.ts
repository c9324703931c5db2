import type { TranslationFamily } from '../types';

// The symbol picker's groups.
const sym: TranslationFamily = {
  'sym.greek': { en: 'Greek', zh: '希腊字母' },
  'sym.latin': { en: 'Latin', zh: '拉丁字母' },
  'sym.circled': { en: 'Enclosed', zh: '带圈数字' },
  'sym.roman': { en: 'Roman', zh: '罗马数字' },
  'sym.math': { en: 'Math', zh: '数学符号' },
  'sym.arrows': { en: 'Arrows', zh: '箭头符号' },
};

export default sym;
