import type { TranslationFamily } from '../types';
import sheetData from './sheetData';
import sheetRibbon from './sheetRibbon';

// The spreadsheet editor: sheet tabs, the grid's context menu and prompts.
const sheet: TranslationFamily = {
  ...sheetRibbon,
  'sheet.newSheet': { en: 'New Sheet', zh: '新建工作表' },
  'sheet.deleteSheet': { en: 'Delete Sheet', zh: '删除工作表' },
  'sheet.deleteSheetConfirm': { en: 'Delete sheet "{name}"?', zh: '确定删除工作表「{name}」吗？' },
  'sheet.lastSheetWarn': { en: 'At least one sheet is required', zh: '至少需要保留一个工作表' },
  'sheet.renamePrompt': { en: 'Rename sheet:', zh: '重命名工作表：' },
  'sheet.renameHint': { en: 'Double-click to rename', zh: '双击重命名' },
  'sheet.renameInvalid': {
    en: 'This name cannot be used: sheet names must differ from the other sheets (ignoring case), have at most 31 characters, contain none of : \\ / ? * [ ] and not begin or end with an apostrophe.',
    zh: '无法使用该名称：工作表名称不能与其他工作表重复（不区分大小写），最多 31 个字符，不能包含 : \\ / ? * [ ]，也不能以单引号开头或结尾。',
  },
  'sheet.cut': { en: 'Cut', zh: '剪切' },
  'sheet.copy': { en: 'Copy', zh: '复制' },
  'sheet.paste': { en: 'Paste', zh: '粘贴' },
  'sheet.clearContent': { en: 'Clear Contents', zh: '清除内容' },
  'sheet.insertRowAbove': { en: 'Insert Row Above', zh: '在上方插入行' },
  'sheet.insertRowBelow': { en: 'Insert Row Below', zh: '在下方插入行' },
  'sheet.insertColLeft': { en: 'Insert Column Left', zh: '在左侧插入列' },
  'sheet.insertColRight': { en: 'Insert Column Right', zh: '在右侧插入列' },
  'sheet.deleteRows': { en: 'Delete Rows', zh: '删除行' },
  'sheet.deleteCols': { en: 'Delete Columns', zh: '删除列' },
  'sheet.rowHeight': { en: 'Row Height', zh: '行高' },
  'sheet.colWidth': { en: 'Column Width', zh: '列宽' },
  'sheet.rowHeightPrompt': { en: 'Row height in px (28 = default):', zh: '输入行高(px，28 为默认)：' },
  'sheet.colWidthPrompt': { en: 'Column width in px (80 = default):', zh: '输入列宽(px，80 为默认)：' },
  'sheet.merge': { en: 'Merge Cells', zh: '合并单元格' },
  'sheet.unmerge': { en: 'Unmerge Cells', zh: '取消合并' },
  'sheet.resizeCol': { en: 'Drag to resize the column', zh: '拖动调整列宽' },
  'sheet.imageSelectedHint': { en: 'Picture selected: press Delete to remove it', zh: '已选中图片，按 Delete 删除' },
  // The document editor's header and footer dialog labels its clear button with this too.
  'sheet.clearFilter': { en: 'Clear', zh: '清除' },
  ...sheetData,
};

export default sheet;
