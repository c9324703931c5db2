import type { TranslationFamily } from '../types';

// WordArt presets and effects (the document editor's text effects share the first six).
const art: TranslationFamily = {
  'art.shadow': { en: 'Shadow', zh: '阴影' },
  'art.gradient': { en: 'Gradient', zh: '渐变' },
  'art.glow': { en: 'Glow', zh: '发光' },
  'art.outline': { en: 'Outline', zh: '描边' },
  'art.3d': { en: '3D', zh: '3D' },
  'art.purple': { en: 'Purple Gradient', zh: '紫色渐变' },
  'art.blue': { en: 'Blue Outline', zh: '蓝色描边' },
  'art.green': { en: 'Green Glow', zh: '绿色发光' },
  'art.orange': { en: 'Orange Shadow', zh: '橙色阴影' },
  'art.red': { en: 'Red Reflect', zh: '反射红' },
  'art.black': { en: 'Black', zh: '纯黑' },
  'art.white': { en: 'White', zh: '纯白' },
};

export default art;
