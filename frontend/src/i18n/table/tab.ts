import type { TranslationFamily } from '../types';

// Prefixes of the shell's tab labels.
const tab: TranslationFamily = {
  'tab.document': { en: 'Document', zh: '文档' },
  'tab.spreadsheet': { en: 'Spreadsheet', zh: '表格' },
  'tab.slide': { en: 'Slide', zh: '演示' },
  'tab.markdown': { en: 'MD', zh: 'MD' },
  'tab.html': { en: 'HTML', zh: 'HTML' },
  'tab.pdf': { en: 'PDF', zh: 'PDF' },
  'tab.about': { en: 'About', zh: '关于' },
};

export default tab;
