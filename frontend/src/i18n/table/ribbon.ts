import type { TranslationFamily } from '../types';

// Collapsing the editors' ribbons (shared by the document, spreadsheet and slide editors).
const ribbon: TranslationFamily = {
  'ribbon.collapse': { en: 'Collapse Ribbon', zh: '折叠功能区' },
  'ribbon.expand': { en: 'Expand Ribbon', zh: '展开功能区' },
};

export default ribbon;
