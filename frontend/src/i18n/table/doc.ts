import type { TranslationFamily } from '../types';

// The document family; the document editor's own texts join these.
const doc: TranslationFamily = {
  'doc.openPdfFailed': { en: 'Failed to open PDF file', zh: '打开 PDF 文件失败' },
};

export default doc;
