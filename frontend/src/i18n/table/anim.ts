import type { TranslationFamily } from '../types';

// The slide editor's animation effects.
const anim: TranslationFamily = {
  'anim.fadeIn': { en: 'Fade In', zh: '淡入' },
  'anim.flyIn': { en: 'Fly In', zh: '飞入' },
  'anim.zoom': { en: 'Zoom', zh: '缩放' },
  'anim.wipe': { en: 'Wipe', zh: '擦除' },
  'anim.bounce': { en: 'Bounce', zh: '弹跳' },
  'anim.pulse': { en: 'Pulse', zh: '脉冲' },
  'anim.spin': { en: 'Spin', zh: '陀螺旋' },
  'anim.fadeOut': { en: 'Fade Out', zh: '淡出' },
  'anim.flyOut': { en: 'Fly Out', zh: '飞出' },
  'anim.shrink': { en: 'Shrink', zh: '收缩' },
};

export default anim;
