import type { TranslationFamily } from '../types';

// Slide transitions.
const transition: TranslationFamily = {
  'transition.none': { en: 'None', zh: '无' },
  'transition.fade': { en: 'Fade', zh: '淡出' },
  'transition.push': { en: 'Push', zh: '推入' },
  'transition.wipe': { en: 'Wipe', zh: '擦除' },
  'transition.cover': { en: 'Cover', zh: '覆盖' },
  'transition.switch': { en: 'Switch', zh: '切换' },
  'transition.zoom': { en: 'Zoom', zh: '缩放' },
  'transition.morph': { en: 'Morph', zh: '平滑' },
};

export default transition;
