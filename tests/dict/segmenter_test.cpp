/*
 * Exercises the Chinese segmenter from three sides: splitting text by longest match against a word
 * table, parsing that table from plain text, and keeping it in a cache file. The tests on the real
 * list share one parsed instance and only read it, while those that add words or touch the cache
 * build their own objects. The cache tests create a FakeHome first, so that the paths the
 * segmenter picks fall inside a temporary folder.
 */
#include "dict/chinese/segmenter.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/utf8.h"
#include "embed/embed.h"
#include "test_support.h"

namespace quillmere::dict::chinese {
namespace {

using quillmere::dict::testing::TempDir;

// The separator goes in front of each part but the first, so an empty list gives an empty string
// and a single part comes back unchanged.
std::string join(const std::vector<std::string>& parts, const char* sep = "") {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// The real built-in list, parsed once for this binary (no cache involved).
const Segmenter& realSegmenter() {
  // Runs on the first call only. The object is never deleted, so the reference stays valid until
  // the process ends.
  static Segmenter* seg = [] {
    auto* s = new Segmenter();
    s->SetCacheDir("");
    auto data = embed::find(embed::kJiebaDict);
    // EXPECT rather than ASSERT, because ASSERT returns void and this lambda returns a pointer. A
    // missing list is recorded as a failure and the tests then run on an empty table.
    EXPECT_TRUE(data.has_value());
    if (data) {
      EXPECT_TRUE(s->ParseDict(data->data).ok());
    }
    return s;
  }();
  return *seg;
}

TEST(Segmenter, RealListSegmentsASentence) {
  const auto& seg = realSegmenter();
  EXPECT_EQ(join(seg.Segment("我们打开文档，编辑表格"), " | "), "我们 | 打开文档 | ， | 编辑表格");
  EXPECT_TRUE(seg.HasWord("的"));
  EXPECT_TRUE(seg.HasWord("AT&T"));
  EXPECT_FALSE(seg.HasWord("at&t"));  // case-sensitive
  // Only a lower bound: the exact length of the longest word depends on the list.
  EXPECT_GE(seg.MaxLen(), 2);
  // Latin words, spaces and digits run together into one token.
  EXPECT_EQ(seg.Segment("hello world 2024"), (std::vector<std::string>{"hello world 2024"}));
}

// Offsets count code points, not bytes, and each token must start where the one before ended. In
// "中文English混合123文本 end" the counts 2, 7, 2, 3, 2 and 4 add up to 20, the end of the last token.
// The empty text gives no tokens and leaves both totals at zero.
TEST(Segmenter, RoundTripAndChainedOffsets) {
  const auto& seg = realSegmenter();
  for (std::string text : {std::string("我们打开文档，编辑表格"), std::string("中文English混合123文本 end"),
                           std::string("坏\xff字节\xe6\x96续"), std::string(""), std::string("𠀀𠀁 emoji 😀 中")}) {
    auto toks = seg.SegmentForSpellCheck(text);
    std::string joined;
    std::int64_t at = 0;
    for (const auto& t : toks) {
      EXPECT_EQ(t.start, at) << text;
      EXPECT_EQ(t.end - t.start, static_cast<std::int64_t>(base::codePointCount(t.word))) << text;
      EXPECT_GT(t.end, t.start);
      at = t.end;
      joined += t.word;
    }
    // Invalid bytes come back replaced, so the tokens are compared with the sanitized text and not
    // with the input.
    EXPECT_EQ(joined, base::sanitizeUtf8(text));
    EXPECT_EQ(at, static_cast<std::int64_t>(base::codePointCount(text)));
  }
}

TEST(Segmenter, MaximumMatchingRules) {
  Segmenter seg;
  EXPECT_EQ(seg.MaxLen(), 1);
  // An empty table: every CJK code point on its own.
  EXPECT_EQ(seg.Segment("文档编辑"), (std::vector<std::string>{"文", "档", "编", "辑"}));
  seg.AddWord("文档", 5);
  seg.AddWord("文档编辑器", 1);
  seg.AddWord("卡拉OK", 1);
  seg.AddWord("  ", 3);  // ignored
  // Length is in code points: 文档编辑器 counts 5, although it takes 15 bytes.
  EXPECT_EQ(seg.MaxLen(), 5);
  // In the first case only four code points are left, though MaxLen is 5. 文档编辑 and 文档编 miss and 文档
  // hits; then 编辑 misses too, so 编 and 辑 come out alone.
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"文档编辑", {"文档", "编", "辑"}},             // longest window first, then shorter
      {"文档编辑器好", {"文档编辑器", "好"}},
      {"唱卡拉OK吧", {"唱", "卡拉OK", "吧"}},          // a window may reach into Latin letters
      {"OK卡拉", {"OK", "卡", "拉"}},                  // but never starts on them
      {"\xef\xa4\x80文档", {"\xef\xa4\x80", "文档"}},  // U+F900 starts a window like other CJK
  };
  for (const auto& c : cases) EXPECT_EQ(seg.Segment(c.text), c.want) << c.text;
  // A word added after a call counts in the next one. Matching runs from left to right, so the new
  // word takes 文 first and 档 is left alone, although 文档 is in the table as well.
  seg.AddWord("\xef\xa4\x80文", 1);
  EXPECT_EQ(seg.Segment("\xef\xa4\x80文档"), (std::vector<std::string>{"\xef\xa4\x80文", "档"}));
  EXPECT_TRUE(isCJK(0xF900));
  EXPECT_FALSE(isCJK('A'));
}

TEST(Segmenter, ParseDictTable) {
  struct Case {
    const char* name;
    std::string data;
    std::map<std::string, std::int64_t> want;
    bool ok;
  } cases[] = {
      {"word, frequency, tag", "我们 100 r\n文档 5 n\n", {{"我们", 100}, {"文档", 5}}, true},
      {"missing frequency", "文档\n", {{"文档", 1}}, true},
      {"non-numeric frequency", "文档 many n\n", {{"文档", 1}}, true},
      {"zero frequency", "文档 0\n", {{"文档", 1}}, true},
      {"duplicates add", "文档 5 n\n文档 7 n\n", {{"文档", 12}}, true},
      {"comments and blank lines", "# 注释 9\n\n   \n文档 2\n", {{"文档", 2}}, true},
      {"CRLF", "文档 3 n\r\n表格 4 n\r\n", {{"文档", 3}, {"表格", 4}}, true},
      {"runs of white space", "  文档 \t 3\t n  \n", {{"文档", 3}}, true},
      {"over-long line", "文档 3\n" + std::string((1 << 20) + 10, 'x') + "\n表格 4\n", {{"文档", 3}}, false},
  };
  for (const auto& c : cases) {
    Segmenter seg;
    auto st = seg.ParseDict(c.data);
    EXPECT_EQ(st.ok(), c.ok) << c.name;
    for (const auto& [w, f] : c.want) EXPECT_EQ(seg.Frequency(w), f) << c.name << ": " << w;
    // The size catches rows that the expected map does not name. After the over-long line it shows
    // that 文档 was kept and that 表格, which follows, was not read.
    EXPECT_EQ(seg.DictSize(), c.want.size()) << c.name;
  }
}

TEST(Segmenter, BuiltinLoadWritesAndReusesItsCache) {
  testing::FakeHome home;
  Segmenter first;
  EXPECT_EQ(first.CachePath(), home.cacheDir() + "/zh_dict_v1.cache");
  first.AddWord("自造词语", 3);  // words added before the load stay and go into the cache
  ASSERT_TRUE(first.LoadBuiltin().ok());
  EXPECT_TRUE(first.HasWord("的"));
  EXPECT_TRUE(first.HasWord("自造词语"));
  ASSERT_TRUE(base::fileExists(first.CachePath()));

  Segmenter second;  // loads the cache: the same table
  second.AddWord("丢弃词", 1);  // replaced by the cache's table
  ASSERT_TRUE(second.LoadBuiltin().ok());
  EXPECT_EQ(second.DictSize(), first.DictSize());
  EXPECT_EQ(second.MaxLen(), first.MaxLen());
  EXPECT_TRUE(second.HasWord("自造词语"));
  EXPECT_FALSE(second.HasWord("丢弃词"));
  EXPECT_EQ(second.Segment("我们打开文档"), first.Segment("我们打开文档"));

  // A damaged cache is not half-loaded: the list is parsed again.
  auto bytes = base::readFile(first.CachePath()).value();
  ASSERT_TRUE(base::writeFile(first.CachePath(), bytes.substr(0, bytes.size() / 2)).ok());
  Segmenter third;
  third.AddWord("保留词", 1);
  ASSERT_TRUE(third.LoadBuiltin().ok());
  // Survives only if the failed cache read left the table alone and the list was parsed on top of
  // it. A loaded cache would have dropped the word, as it dropped 丢弃词 above.
  EXPECT_TRUE(third.HasWord("保留词"));
  EXPECT_TRUE(third.HasWord("的"));
}

TEST(Segmenter, EmptyTableCacheIsIgnored) {
  testing::FakeHome home;
  Segmenter empty;
  // Saving an empty table succeeds; it is the load that refuses it, even though the number passed
  // is the same.
  ASSERT_TRUE(empty.SaveCache(empty.CachePath(), 0).ok());
  EXPECT_FALSE(empty.LoadCache(empty.CachePath(), 0).ok());
  Segmenter one;
  one.AddWord("文档", 2);
  // The number is stored with the table and must be repeated on loading: 9 was saved, so 8 is
  // refused and 9 accepted.
  ASSERT_TRUE(one.SaveCache(one.CachePath(), 9).ok());
  Segmenter other;
  EXPECT_FALSE(other.LoadCache(one.CachePath(), 8).ok());  // made from other data
  ASSERT_TRUE(other.LoadCache(one.CachePath(), 9).ok());
  EXPECT_TRUE(other.HasWord("文档"));
  EXPECT_EQ(other.MaxLen(), 2);
}

}  // namespace
}  // namespace quillmere::dict::chinese
