import { describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { TRANSLATIONS } from '../src/i18n/table';

const editorDir = join(__dirname, '..', 'src', 'editors', 'spreadsheet');

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) return sources(p);
    return /\.(ts|tsx)$/.test(name) ? [p] : [];
  });
}

// Keys of t("sheet.…") and tf("sheet.…") calls, and "sheet.…" keys the
// editor keeps in tables (tab, category and list labels) and passes to t later.
const CALL = /(?<![\w$])(?:t|tf)\(\s*(['"`])(sheet\.[\w.-]+)\1/g;
const LITERAL = /(['"`])(sheet\.[A-Za-z][\w.]*)\1/g;

// The fixed texts the editor must show exactly.
const TELLING: Record<string, [string, string]> = {
  'sheet.deleteSheetConfirm': ['Delete sheet "{name}"?', '确定删除工作表「{name}」吗？'],
  'sheet.lastSheetWarn': ['At least one sheet is required', '至少需要保留一个工作表'],
  'sheet.sortMergeWarn': ['The sort range contains merged cells. They will be unmerged before sorting. Continue?', '排序区域内含合并单元格，将先拆分合并再排序，是否继续？'],
  'sheet.noData': ['No numeric data in this column', '该列无数值数据'],
  'sheet.mergePrompt': ['Enter merge range (e.g. A1:B2):', '输入合并范围 (如 A1:B2):'],
  'sheet.rowHeightPrompt': ['Row height in px (28 = default):', '输入行高(px，28 为默认)：'],
  'sheet.colWidthPrompt': ['Column width in px (80 = default):', '输入列宽(px，80 为默认)：'],
  'sheet.renamePrompt': ['Rename sheet:', '重命名工作表：'],
  'sheet.dropdownPlaceholder': ['Comma-separated: yes,no,maybe', '用逗号分隔：是,否,待定'],
  'sheet.formulaPlaceholder': ['Enter value or formula...', '输入值或公式...'],
  'sheet.fmtTextHint': ['Text format: display exactly what you type (does not affect calculation)', '文本格式：输入什么就显示什么（不改数值计算）'],
  'sheet.fmtNotNum': ['(not a number)', '（不是数值）'],
  'sheet.findMatches': ['match(es)', '个匹配'],
  'sheet.reapplyTitle': ['Reapply filter/sort', '重新应用筛选/排序'],
  'sheet.splitTitle': ['Split window', '拆分窗口'],
  'sheet.ready': ['Ready', '就绪'],
  'sheet.empty': ['empty', '空'],
  'sheet.rows': ['rows', '行'],
  'sheet.cols': ['cols', '列'],
  'sheet.ribbon.home': ['Home', '开始'],
  'sheet.ribbon.insert': ['Insert', '插入'],
  'sheet.ribbon.data': ['Data', '数据'],
  'sheet.ribbon.view': ['View', '视图'],
};

describe('spreadsheet texts', () => {
  const files = sources(editorDir);
  const called = new Set<string>();
  const listed = new Set<string>();
  for (const f of files) {
    const text = readFileSync(f, 'utf8');
    for (const m of text.matchAll(CALL)) called.add(m[2]);
    for (const m of text.matchAll(LITERAL)) listed.add(m[2]);
  }

  it('has English and Chinese for every key the editor reads', () => {
    expect(called.size).toBeGreaterThan(100);
    const missing = [...new Set([...called, ...listed])].filter((k) => {
      const e = TRANSLATIONS[k];
      return !e || !e.en.trim() || !e.zh.trim();
    });
    expect(missing).toEqual([]);
  });

  it('shows the telling texts exactly', () => {
    const wrong = Object.entries(TELLING)
      .filter(([k]) => k in TRANSLATIONS || called.has(k))
      .filter(([k, [en, zh]]) => TRANSLATIONS[k]?.en !== en || TRANSLATIONS[k]?.zh !== zh);
    expect(wrong).toEqual([]);
    // The ribbon's own telling texts are there in any case.
    for (const k of ['sheet.fmtTextHint', 'sheet.fmtNotNum', 'sheet.mergePrompt', 'sheet.rows', 'sheet.ribbon.view', 'sheet.splitTitle']) {
      expect(TRANSLATIONS[k], k).toBeDefined();
    }
  });
});
