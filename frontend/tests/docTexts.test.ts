import { describe, expect, it } from 'vitest';
import { translate } from '../src/i18n';
import { FAMILIES } from '../src/i18n/table';

// The document editor's keys, in table order.
const EDITOR_KEYS = [
  'doc.openPdfFailed', 'doc.noHeadings', 'doc.spellNoErrors', 'doc.spellJumpTitle', 'doc.spellRunTitle',
  'doc.spellChecking', 'doc.ribbon.home', 'doc.ribbon.insert', 'doc.ribbon.layout', 'doc.ribbon.review',
  'doc.ribbon.view', 'doc.clipboard', 'doc.undo', 'doc.redo', 'doc.cut', 'doc.copy', 'doc.paste',
  'doc.formatPainter', 'doc.clearFormat', 'doc.font', 'doc.font.default', 'doc.size.body', 'doc.bold', 'doc.italic',
  'doc.underline', 'doc.strikethrough', 'doc.superscript', 'doc.subscript', 'doc.textColor', 'doc.highlight',
  'doc.autoColor', 'doc.customColor', 'doc.noColor', 'doc.vAlign', 'doc.vAlignTop', 'doc.vAlignMiddle',
  'doc.vAlignBottom', 'doc.paragraph', 'doc.body', 'doc.heading1', 'doc.heading2', 'doc.heading3', 'doc.alignLeft',
  'doc.alignCenter', 'doc.alignRight', 'doc.alignJustify', 'doc.bulletList', 'doc.orderedList', 'doc.indentMore',
  'doc.indentLess', 'doc.styles', 'doc.styleGallery', 'doc.newStyle', 'doc.newStyleName', 'doc.editStyle',
  'doc.applyStyle', 'doc.updateToc', 'doc.updateTocTitle', 'doc.search', 'doc.align', 'doc.cancel', 'doc.ok',
  'doc.save', 'doc.table', 'doc.image', 'doc.horizontalRule', 'doc.wrapInline', 'doc.wrapSquareLeft',
  'doc.wrapSquareRight', 'doc.wrapTopBottom', 'doc.wrapBehind', 'doc.wrapFront', 'doc.pageBreak', 'doc.shapes',
  'doc.shape.rect', 'doc.shape.rounded', 'doc.shape.ellipse', 'doc.shape.triangle', 'doc.shape.diamond',
  'doc.shape.arrow', 'doc.shape.star', 'doc.shape.heart', 'doc.wordArt', 'doc.flowchart', 'doc.text', 'doc.textBox',
  'doc.formula', 'doc.link', 'doc.bookmark', 'doc.hyperlink', 'doc.annotation', 'doc.footnote', 'doc.lineSpacing',
  'doc.charSpacing', 'doc.spaceBefore', 'doc.spaceAfter', 'doc.spacing.loose', 'doc.spacing.looser',
  'doc.spacing.tight', 'doc.paraDialog', 'doc.paraIndent', 'doc.paraLeft', 'doc.paraRight', 'doc.paraSpecial',
  'doc.paraNone', 'doc.paraFirstLine', 'doc.paraHanging', 'doc.paraBy', 'doc.paraSpacing', 'doc.paraBefore',
  'doc.paraAfter', 'doc.paraLine', 'doc.paraLineSingle', 'doc.paraLine15', 'doc.paraLineDouble',
  'doc.paraLineMultiple', 'doc.paraLineExact', 'doc.paraLineAtLeast', 'doc.paraLineValue', 'doc.paraBreak',
  'doc.paraKeepLines', 'doc.paraKeepWithNext', 'doc.paraPageBreakBefore', 'doc.paraOutline', 'doc.outlineLevel',
  'doc.paraBody', 'doc.paraPx', 'doc.paraPt', 'doc.paraOk', 'doc.paraCancel', 'doc.border', 'doc.shading',
  'doc.layout', 'doc.dropCap', 'doc.watermark', 'doc.proofing', 'doc.findReplace', 'doc.spell', 'doc.trackChanges',
  'doc.revision', 'doc.revisionMode', 'doc.changesNav', 'doc.prevChange', 'doc.nextChange', 'doc.prevChangeTitle',
  'doc.nextChangeTitle', 'doc.accept', 'doc.reject', 'doc.acceptTitle', 'doc.rejectTitle', 'doc.changesAll',
  'doc.wordCount', 'doc.zoom', 'doc.zoomOut', 'doc.zoomIn', 'doc.fontSize', 'doc.pageBg', 'doc.bgWhite',
  'doc.bgEyeGreen', 'doc.bgBeige', 'doc.bgCream', 'doc.bgGray', 'doc.bgWarm', 'doc.showMarks', 'doc.showMarksTitle',
  'doc.preview', 'doc.printPreview', 'doc.close', 'doc.symbols', 'sym.greek', 'sym.latin', 'sym.circled',
  'sym.roman', 'sym.math', 'sym.arrows', 'doc.pageSetup', 'doc.portrait', 'doc.landscape', 'doc.margins',
  'doc.marginsPrompt', 'doc.marginsTitle', 'doc.columns', 'doc.columnsPrompt', 'doc.columnsTitle', 'doc.lineNumber',
  'doc.lineNumberTitle', 'doc.pageBreakInsert', 'doc.pageBreakInsertTitle', 'doc.headerFooter', 'doc.header',
  'doc.headerPrompt', 'doc.headerTitle', 'doc.footer', 'doc.footerTitle', 'doc.pageNum', 'doc.pageNumTitle',
  'doc.pageNumSettings', 'doc.enabled', 'doc.pnFormat', 'doc.firstPageDifferent', 'doc.pageBreakRestart',
  'doc.pageBreakRestartTitle', 'doc.compareProtect', 'doc.compareTitle', 'doc.compareError', 'doc.protectTitle',
  'doc.protectOn', 'doc.protectSetPwd', 'doc.protectEnterPwd', 'doc.protectWrongPwd', 'doc.protectUnlockTitle',
  'doc.protectUnlockHint', 'doc.protectUnlock', 'doc.translate', 'doc.translateTitle', 'doc.readAloud',
  'doc.readAloudTitle', 'doc.acceptAll', 'doc.acceptAllTitle', 'doc.rejectAll', 'doc.rejectAllTitle', 'doc.chars',
  'doc.words', 'doc.sentences', 'doc.paragraphs', 'doc.compare', 'doc.compareWith', 'doc.diffAdd', 'doc.diffDel',
  'doc.compareUnsupported', 'doc.protect', 'doc.show', 'doc.ruler', 'doc.rulerTitle', 'doc.gridlines',
  'doc.gridlinesTitle', 'doc.navPane', 'doc.navPaneTitle', 'doc.window', 'doc.newWindow', 'doc.newWindowTitle',
  'doc.eyeCare', 'doc.eyeCareTitle', 'doc.tableAlign', 'doc.tableAlignLeft', 'doc.tableAlignCenter',
  'doc.tableAlignRight', 'doc.find', 'doc.findPlaceholder', 'doc.replace', 'doc.replacePlaceholder',
  'doc.replaceAll', 'doc.replacedCount', 'doc.noMatch', 'doc.tableTools', 'doc.merge', 'doc.split', 'doc.addRow',
  'doc.addColumn', 'doc.deleteRow', 'doc.deleteColumn', 'doc.tblBorders', 'doc.tblBorderAll', 'doc.tblBorderOuter',
  'doc.tblBorderInner', 'doc.tblBorderNone', 'doc.tblBorderTop', 'doc.tblBorderBottom', 'doc.tblBorderLeft',
  'doc.tblBorderRight', 'doc.tblBorderInnerH', 'doc.tblBorderInnerV', 'doc.tblBorderLineColor',
  'doc.tblBorderLineWidth', 'doc.tblAutoFit', 'doc.tblAutoFitContent', 'doc.tblAutoFitWindow', 'doc.tblAutoFitFixed',
  'doc.color', 'doc.addComment', 'doc.comments', 'doc.editComment', 'doc.deleteComment', 'doc.insertTable',
  'doc.prompt.footnote', 'doc.prompt.bookmark', 'doc.prompt.comment', 'doc.prompt.rows', 'doc.prompt.cols',
  'doc.prompt.wordArt', 'doc.prompt.watermark', 'doc.autoToc', 'doc.manualToc', 'doc.toc', 'doc.tocTitle',
  'doc.autoTocTitle', 'doc.manualTocTitle', 'doc.noHeadingsForToc', 'doc.prompt.tocEntry', 'doc.textBoxDefault',
  'flow.step', 'flow.content', 'flow.start', 'flow.userInput', 'flow.process', 'flow.aiAnalysis', 'flow.decision',
  'flow.complete', 'flow.end', 'flow.output',
];

// Entries whose wording matters: key, English, Chinese.
const WORDING: [string, string, string][] = [
  ["doc.noHeadings", "No headings found. Apply Heading 1-9 styles or outline levels first.", "未找到标题，请先为段落应用标题 1-9 样式或提纲级别。"],
  ["doc.spellNoErrors", "Spelling check complete. No errors found.", "拼写检查完成，未发现错误。"],
  ["doc.spellJumpTitle", "Jump to next spelling error", "跳到下一个拼写错误"],
  ["doc.spellRunTitle", "Load dictionaries and run spell check", "加载词典并运行拼写检查"],
  ["doc.spellChecking", "Checking…", "检查中…"],
  ["doc.font.default", "Default", "默认"],
  ["doc.size.body", "Body", "正文"],
  ["doc.newStyleName", "Style name:", "样式名称："],
  ["doc.autoColor", "Automatic", "自动"],
  ["doc.customColor", "More Colors…", "其他颜色…"],
  ["doc.noColor", "No Color", "无颜色"],
  ["doc.spaceBefore", "Space Before +6pt", "段前 +6磅"],
  ["doc.spaceAfter", "Space After +6pt", "段后 +6磅"],
  ["doc.wrapInline", "Inline with text", "嵌入型"],
  ["doc.wrapSquareLeft", "Square - left", "四周型-左环绕"],
  ["doc.wrapSquareRight", "Square - right", "四周型-右环绕"],
  ["doc.wrapTopBottom", "Top and bottom", "上下型环绕"],
  ["doc.wrapBehind", "Behind text", "衬于文字下方"],
  ["doc.wrapFront", "In front of text", "浮于文字上方"],
  ["doc.pageBreakRestart", "Section + Restart Page No.", "分页并重启页码"],
  ["doc.pageBreakRestartTitle", "Insert a section break and restart page numbering", "插入分节符并从此处重新计算页码"],
  ["doc.paraPx", "px", "像素"],
  ["doc.paraPt", "pt", "磅"],
  ["doc.findPlaceholder", "Find...", "查找..."],
  ["doc.replacePlaceholder", "Replace...", "替换..."],
  ["doc.replacedCount", "Replaced {count} occurrence(s)", "已替换 {count} 处"],
  ["doc.noMatch", "No match", "无匹配"],
  ["doc.prompt.footnote", "Footnote text:", "脚注内容："],
  ["doc.prompt.bookmark", "Bookmark name:", "书签名称："],
  ["doc.prompt.comment", "Comment:", "批注内容："],
  ["doc.prompt.rows", "Rows:", "行数："],
  ["doc.prompt.cols", "Columns:", "列数："],
  ["doc.prompt.wordArt", "WordArt text:", "艺术字内容："],
  ["doc.prompt.watermark", "Watermark text:", "水印文字："],
  ["doc.prompt.tocEntry", "TOC entries (one per line):", "输入目录条目（每行一个）："],
  ["doc.textBoxDefault", "Text box content", "文本框内容"],
  ["doc.tocTitle", "Contents", "目录"],
  ["doc.noHeadingsForToc", "No headings found, cannot generate TOC", "没有标题，无法生成目录"],
  ["doc.marginsPrompt", "Enter margins", "输入页边距"],
  ["doc.marginsTitle", "Set page margins (cm)", "设置页边距 (cm)"],
  ["doc.columnsPrompt", "Number of columns", "分栏数"],
  ["doc.headerPrompt", "Header text", "页眉内容"],
  ["doc.firstPageDifferent", "Different first page (no page number on first page)", "首页不同（首页不显示页码）"],
  ["doc.compareTitle", "Compare current document with another file", "将当前文档与另一文件对比"],
  ["doc.compareError", "Compare failed", "对比失败"],
  ["doc.compareUnsupported", "unsupported or empty file", "不支持或空文件"],
  ["doc.compareWith", "Compare with", "对比文件"],
  ["doc.diffAdd", "Inserted", "新增"],
  ["doc.diffDel", "Deleted", "删除"],
  ["doc.protectOn", "Protected — click to unlock", "已保护 — 点击解除"],
  ["doc.protectEnterPwd", "Enter password to unlock:", "输入密码以解除保护："],
  ["doc.protectWrongPwd", "Wrong password, protection remains", "密码错误，保护仍生效"],
  ["doc.protectUnlockTitle", "Document Protected", "文档受保护"],
  ["doc.protectUnlock", "Remove Protection", "解除保护"],
  ["doc.translateTitle", "Translate selected text", "翻译选中文本"],
  ["doc.readAloudTitle", "Read document aloud", "朗读文档"],
  ["doc.eyeCareTitle", "Toggle eye-care mode (green background)", "切换护眼模式（绿色背景）"],
  ["doc.openPdfFailed", "Failed to open PDF file", "打开 PDF 文件失败"],
  ["sym.greek", "Greek", "希腊字母"],
  ["sym.latin", "Latin", "拉丁字母"],
  ["sym.circled", "Enclosed", "带圈数字"],
  ["sym.roman", "Roman", "罗马数字"],
  ["sym.math", "Math", "数学符号"],
  ["sym.arrows", "Arrows", "箭头符号"],
  ["flow.step", "Step", "步骤"],
  ["flow.content", "Content", "内容"],
  ["flow.start", "Start", "开始"],
  ["flow.userInput", "User Input", "用户输入"],
  ["flow.process", "Process", "处理"],
  ["flow.aiAnalysis", "AI Analysis", "AI 分析"],
  ["flow.decision", "Decision", "判断"],
  ["flow.complete", "Complete?", "是否完成"],
  ["flow.end", "End", "结束"],
  ["flow.output", "Output Result", "输出结果"],
];

describe('document editor texts', () => {
  it('has every editor key, non-empty in both languages, in its family', () => {
    expect(new Set(EDITOR_KEYS).size).toBe(310);
    for (const key of EDITOR_KEYS) {
      const entry = FAMILIES[key.split('.')[0]]?.[key];
      expect(entry, key).toBeDefined();
      expect(entry.en.trim(), `${key}.en`).not.toBe('');
      expect(entry.zh.trim(), `${key}.zh`).not.toBe('');
    }
  });

  it('keeps the fixed wording', () => {
    for (const [key, en, zh] of WORDING) {
      expect(translate('en', key), key).toBe(en);
      expect(translate('zh', key), key).toBe(zh);
    }
  });

  it.each([
    ['en', 'Replaced 12 occurrence(s)'],
    ['zh', '已替换 12 处'],
    ['mixed', '已替换 12 处'],
  ] as const)('fills the replaced count in %s', (lang, text) => {
    expect(translate(lang, 'doc.replacedCount', { count: 12 })).toBe(text);
  });

  it('reads Chinese for the mixed language', () => {
    for (const key of EDITOR_KEYS) expect(translate('mixed', key), key).toBe(translate('zh', key));
    expect(translate('mixed', 'doc.bold')).toBe('加粗');
  });
});
