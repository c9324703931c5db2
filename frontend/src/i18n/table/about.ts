import type { TranslationFamily } from '../types';

// The about page shown when no tab is active.
const about: TranslationFamily = {
  'about.title': { en: 'About Quillmere', zh: '关于 Quillmere' },
  'about.tagline': {
    en: 'A desktop office suite for documents, spreadsheets, presentations, Markdown and PDF',
    zh: '集文档、表格、演示、Markdown 与 PDF 于一体的桌面办公套件',
  },
  'about.version': { en: 'Version {version}', zh: '版本 {version}' },
  'about.featuresTitle': { en: 'What you can do', zh: '主要功能' },
  'about.feature.doc': { en: 'Documents', zh: '文档' },
  'about.feature.docDesc': {
    en: 'Paginated editing of .docx and .doc files with tables, formulas, comments and tracked changes; save as .docx or export PDF.',
    zh: '分页编辑 .docx 与 .doc 文件，支持表格、公式、批注和修订；可保存为 .docx 或导出 PDF。',
  },
  'about.feature.sheet': { en: 'Spreadsheets', zh: '表格' },
  'about.feature.sheetDesc': {
    en: 'Open .xlsx, .xls and .csv files, calculate with formulas, format numbers and save as .xlsx.',
    zh: '打开 .xlsx、.xls 和 .csv 文件，使用公式计算、设置数字格式，并保存为 .xlsx。',
  },
  'about.feature.slide': { en: 'Presentations', zh: '演示' },
  'about.feature.slideDesc': {
    en: 'Edit .pptx and .ppt decks with themes and backgrounds, present them as a slideshow and save as .pptx.',
    zh: '编辑 .pptx 与 .ppt 演示文稿，设置主题与背景，放映幻灯片并保存为 .pptx。',
  },
  'about.feature.md': { en: 'Markdown and HTML', zh: 'Markdown 与 HTML' },
  'about.feature.mdDesc': {
    en: 'Write notes beside a live preview with code highlighting, formulas and a table of contents.',
    zh: '在实时预览旁书写笔记，支持代码高亮、公式和目录。',
  },
  'about.feature.pdf': { en: 'PDF viewer', zh: 'PDF 阅读' },
  'about.feature.pdfDesc': {
    en: 'Read PDF files page by page with thumbnails, zoom and printing.',
    zh: '逐页阅读 PDF 文件，支持缩略图、缩放与打印。',
  },
  'about.feature.spell': { en: 'Spell checking', zh: '拼写检查' },
  'about.feature.spellDesc': {
    en: 'Check English and Chinese text on request, with suggestions and a personal dictionary.',
    zh: '按需检查中英文拼写，提供修改建议和个人词典。',
  },
  'about.feature.api': { en: 'API for agents', zh: '智能体接口' },
  'about.feature.apiDesc': {
    en: 'Scripts and AI agents on this computer can parse, create and convert documents through the local HTTP API.',
    zh: '本机上的脚本和 AI 智能体可以通过本地 HTTP 接口解析、生成和转换文档。',
  },
  'about.feature.print': { en: 'Printing', zh: '打印' },
  'about.feature.printDesc': {
    en: 'Print with paper size, margins, orientation and colour mode, with a preview first.',
    zh: '打印前预览，可设置纸张大小、页边距、方向和颜色模式。',
  },
  'about.formatsTitle': { en: 'File formats', zh: '文件格式' },
  'about.formatsOpen': { en: 'Opens', zh: '可打开' },
  'about.formatsSave': { en: 'Saves', zh: '可保存' },
  'about.privacyTitle': { en: 'Your files stay here', zh: '文件只留在本机' },
  'about.privacyDesc': {
    en: 'Files are read and written on this computer; the local API answers only this machine.',
    zh: '文件只在本机读写；本地接口只响应这台电脑。',
  },
  'about.startTitle': { en: 'Getting started', zh: '开始使用' },
  'about.startDesc': {
    en: 'Create or open a file from the Files menu, or drop files onto the window.',
    zh: '从“文件”菜单新建或打开文件，也可以把文件拖放到窗口中。',
  },
  'about.shortcutsTitle': { en: 'Keyboard shortcuts', zh: '快捷键' },
  'about.shortcutOpen': { en: 'Open a file', zh: '打开文件' },
  'about.shortcutSave': { en: 'Save', zh: '保存' },
  'about.shortcutEscape': { en: 'Close menus and panels', zh: '关闭菜单和面板' },
  'about.makerTitle': { en: 'Made by', zh: '出品' },
  'about.maker': { en: 'The Quillmere Team', zh: 'Quillmere 团队' },
  'about.makerDesc': {
    en: 'We build simple, fast office tools that work offline and respect your files.',
    zh: '我们致力于打造简单、快速、可离线使用且尊重您文件的办公工具。',
  },
  'about.credits': {
    en: 'Built on open-source components: React, ProseMirror, marked, highlight.js, KaTeX and pdf.js.',
    zh: '基于开源组件构建：React、ProseMirror、marked、highlight.js、KaTeX 和 pdf.js。',
  },
  'about.copyright': { en: '© {year} {maker}. All rights reserved.', zh: '© {year} {maker}。保留所有权利。' },
};

export default about;
