import type { TranslationFamily } from '../types';

// The sample Markdown text (and a sample HTML page) shown when a note's text cannot be read.
const sample: TranslationFamily = {
  'sample.md.title': { en: 'Quillmere Markdown Example', zh: 'Quillmere Markdown 示例' },
  'sample.md.intro': {
    en: 'This note supports **bold**, *italic* and `inline code`, with a live preview beside the source.',
    zh: '这篇笔记支持**粗体**、*斜体*和 `行内代码`，源码旁边就是实时预览。',
  },
  'sample.md.features': { en: 'Features', zh: '功能特性' },
  'sample.md.split': { en: 'Split view: edit on the left, preview on the right', zh: '分栏视图：左侧编辑，右侧预览' },
  'sample.md.toc': { en: 'Table of contents built from the headings', zh: '根据标题自动生成目录' },
  'sample.md.highlight': { en: 'Syntax highlighting for code blocks', zh: '代码块语法高亮' },
  'sample.md.tables': { en: 'Tables, task lists and formulas such as $E = mc^2$', zh: '表格、任务列表和公式，例如 $E = mc^2$' },
  'sample.md.codeExample': { en: 'Code Example', zh: '代码示例' },
  'sample.md.table': { en: 'Table', zh: '表格' },
  'sample.md.feature': { en: 'Feature', zh: '功能' },
  'sample.md.status': { en: 'Status', zh: '状态' },
  'sample.md.doc': { en: 'Word documents', zh: 'Word 文档' },
  'sample.md.sheet': { en: 'Spreadsheets', zh: '电子表格' },
  'sample.md.slide': { en: 'Presentations', zh: '演示文稿' },
  'sample.md.quote': { en: 'Quillmere is made with care by the Quillmere Team.', zh: 'Quillmere 由 Quillmere 团队用心打造。' },
  'sample.md.h3': { en: 'Subtitle', zh: '小标题' },
  'sample.md.more': { en: 'Start writing your own notes here.', zh: '从这里开始书写你自己的笔记吧。' },
  'sample.html.body': { en: 'This is a sample HTML page.', zh: '这是一个 HTML 示例页面。' },
  'sample.html.opensource': { en: 'Built on open-source components.', zh: '基于开源组件构建。' },
  'sample.html.preview': { en: 'Edit the source and the preview follows at once.', zh: '编辑源码，预览随即更新。' },
  'sample.html.source': { en: 'Source', zh: '源码' },
  'sample.html.sandbox': { en: 'Scripts in the preview are removed for safety.', zh: '为安全起见，预览中的脚本会被移除。' },
};

export default sample;
