/*
 * Fills a Manager with its two starting languages: "en" from the built-in Hunspell pair or,
 * failing that, a short fallback list, and "zh" from a fixed seed list. EnsureDicts goes through
 * the manager's run-once call, while LoadBuiltinDicts does the registering itself and would repeat
 * it on each call. Each word travels with a frequency.
 */
#include "dict/bootstrap.h"

#include "base/log.h"
#include "dict/hunspell/loader.h"
#include "dict/manager.h"

namespace quillmere::dict {

const std::vector<std::pair<std::string, std::int64_t>>& fallbackEnglishWords() {
  static const std::vector<std::pair<std::string, std::int64_t>> words = {
      {"hello", 1000},  {"world", 1000},   {"the", 5000},  {"be", 5000},      {"to", 5000},
      {"of", 5000},     {"and", 5000},     {"a", 5000},    {"in", 5000},      {"that", 4000},
      {"office", 500},  {"document", 500}, {"open", 500},  {"save", 500},     {"edit", 500},
      {"file", 500},    {"text", 500},     {"format", 500}, {"spell", 200},   {"check", 500},
      {"language", 300}, {"word", 500},    {"sentence", 200},
  };
  return words;
}

const std::vector<std::pair<std::string, std::int64_t>>& chineseSeedWords() {
  // The lambda runs once, on the first call; threads that arrive together wait for a
  // function-local static to be initialised.
  static const std::vector<std::pair<std::string, std::int64_t>> words = [] {
    std::vector<std::pair<std::string, std::int64_t>> w;
    auto add = [&](std::initializer_list<const char*> list, std::int64_t f) {
      for (const char* s : list) w.emplace_back(s, f);
    };
    add({"你好", "世界", "中国"}, 1000);
    add({"文档", "编辑", "打开", "保存", "关闭", "复制", "粘贴", "剪切", "撤销", "重做", "查找", "替换"}, 800);
    add({"字体", "字号", "加粗", "斜体", "下划"}, 600);
    add({"颜色", "对齐", "居中", "表格", "图片", "链接", "标题", "段落", "列表"}, 800);
    add({"页眉", "页脚", "页码", "目录"}, 600);
    add({"办公", "软件", "应用", "程序", "系统", "用户", "管理", "设置", "选项", "配置", "工具", "菜单",
         "窗口", "面板", "按钮", "输入", "输出", "数据", "信息", "内容", "格式", "样式", "模板", "插件",
         "扩展", "协同", "协作", "共享", "版本", "历史"},
        800);
    add({"我们", "你们", "他们", "自己", "这个", "那个", "什么", "怎么", "为什么", "哪里", "时间", "地方"}, 1000);
    return w;
  }();
  return words;
}

void LoadBuiltinDicts(Manager& m) {
  WordMap english;
  std::unordered_set<std::string> noSuggest;
  auto loaded = hunspell::LoadBuiltin("en_US");
  if (!loaded.ok()) {
    base::logLine("WARN: load en_US dict failed: " + loaded.error() + ", using fallback");
    for (const auto& [w, f] : fallbackEnglishWords()) english[w] = f;
  } else {
    // The words and the no-suggest set are moved out of the result. On the fallback path the set
    // stays empty.
    english = std::move(loaded.value().words);
    noSuggest = std::move(loaded.value().noSuggest);
    base::logLine("Loaded en_US dict: " + std::to_string(english.size()) + " words");
  }
  (void)m.RegisterLang("en", english, noSuggest);
  // Built and registered whatever came of the English step, whose result is dropped, so a failure
  // there does not cost the Chinese words.
  WordMap chinese;
  for (const auto& [w, f] : chineseSeedWords()) chinese[w] = f;
  (void)m.RegisterLang("zh", chinese);
}

void EnsureDicts(Manager& m) { m.runBuiltinOnce(); }

}  // namespace quillmere::dict
