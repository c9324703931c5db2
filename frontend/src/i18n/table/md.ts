import type { TranslationFamily } from '../types';

// The Markdown/HTML editor.
const md: TranslationFamily = {
  'md.markdown': { en: '📝 Markdown', zh: '📝 Markdown' },
  'md.html': { en: '🌐 HTML', zh: '🌐 HTML' },
  'md.edit': { en: 'Edit', zh: '编辑' },
  'md.split': { en: 'Split', zh: '分栏' },
  'md.preview': { en: 'Preview', zh: '预览' },
  'md.placeholder': { en: '# Title\n\nBody content...', zh: '# 标题\n\n正文内容...' },
  'md.toc': { en: 'Table of Contents', zh: '目录' },
  'md.loading': { en: 'Loading Markdown renderer...', zh: 'Markdown 渲染器加载中...' },
  'md.renderError': { en: 'Render error: {msg}', zh: '渲染错误: {msg}' },
};

export default md;
