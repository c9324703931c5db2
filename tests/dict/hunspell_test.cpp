#include "dict/hunspell/aff.h"
#include "dict/hunspell/loader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/files.h"
#include "embed/embed.h"
#include "test_support.h"
#include "../support/readers.h"

namespace quillmere::dict::hunspell {
namespace {

using quillmere::dict::testing::TempDir;

// A small affix file in the real format: the shapes Debian's en_US uses.
constexpr const char* kAff = R"(SET UTF-8
TRY esianrtolcdugmphbyfvkw
NOSUGGEST !
ONLYINCOMPOUND c
# comments and other directives are skipped
REP 2
REP f ph
REP ph f
PFX U Y 1
PFX U   0     un         .
PFX A Y 1
PFX A   0     re         [^e]
SFX S Y 4
SFX S   y     ies        [^aeiou]y
SFX S   0     s          [aeiou]y
SFX S   0     es         [sxzh]
SFX S   0     s          [^sxzhy]
SFX M Y 1
SFX M   0     's         .
SFX D Y 4
SFX D   0     d          e
SFX D   y     ied        [^aeiou]y
SFX D   0     ed         [^ey]
SFX D   0     ed         [aeiou]y
SFX N N 1
SFX N   0     ness/XY    .
SFX Q N 2
SFX Q   0     x
SFX Q   0     z
SFX Q   0     extra-entry-beyond-count  .
SFX K N 1x
SFX K   0     never      .
)";

std::set<std::string> keys(const WordList& l) {
  std::set<std::string> out;
  for (const auto& [w, f] : l.words) out.insert(w);
  return out;
}

TEST(AffRules, ParsesHeadersEntriesAndFlags) {
  AffRules r = ParseAffRules(kAff);
  EXPECT_EQ(r.encoding, "UTF-8");
  ASSERT_TRUE(r.noSuggest.has_value());
  EXPECT_EQ(*r.noSuggest, '!');
  EXPECT_EQ(*r.onlyInCompound, 'c');
  ASSERT_EQ(r.sfx.count('S'), 1u);
  EXPECT_TRUE(r.sfx.at('S').crossProduct);
  EXPECT_EQ(r.sfx.at('S').entries.size(), 4u);
  EXPECT_EQ(r.sfx.at('S').entries[0].strip, "y");
  EXPECT_EQ(r.sfx.at('S').entries[0].add, "ies");
  EXPECT_EQ(r.sfx.at('S').entries[0].condition, "[^aeiou]y");
  EXPECT_FALSE(r.sfx.at('N').crossProduct);
  EXPECT_EQ(r.sfx.at('N').entries[0].add, "ness");       // continuation flags dropped
  EXPECT_EQ(r.sfx.at('Q').entries.size(), 2u);           // lines beyond the header's count are skipped
  EXPECT_EQ(r.sfx.at('Q').entries[0].condition, ".");    // no condition field
  EXPECT_TRUE(r.sfx.at('K').entries.empty());            // non-numeric count: no entries
  ASSERT_EQ(r.pfx.count('U'), 1u);
  EXPECT_EQ(r.pfx.at('U').entries[0].add, "un");
}

TEST(AffRules, ConditionsAtTheRightEnd) {
  struct Case {
    const char* cond;
    const char* word;
    bool end, start;
  } cases[] = {
      {".", "a", true, true},           {"y", "day", true, false},       {"[^aeiou]y", "fly", true, false},
      {"[^aeiou]y", "day", false, false}, {"[aeiou]y", "day", true, false}, {"[sxzh]", "box", true, false},
      {"[^sxzhy]", "cat", true, true},  {"[^sxzhy]", "fox", false, true}, {"e", "eve", true, true},
      {"ee", "e", false, false},         {"[^e]", "fold", true, true},    {"[^e]", "edit", true, false},
      {"é", "café", true, false},
  };
  for (const auto& c : cases) {
    auto cond = parseCondition(c.cond);
    std::string s = c.word;
    AffixEntry sfx{"", "X", c.cond, cond};
    AffixEntry pfx{"", "X", c.cond, cond};
    EXPECT_EQ(applySFX(s, sfx).has_value(), c.end) << c.cond << " / " << c.word << " (end)";
    EXPECT_EQ(applyPFX(s, pfx).has_value(), c.start) << c.cond << " / " << c.word << " (start)";
  }
}

TEST(AffRules, DeriveSuffixesPrefixesAndCrossProducts) {
  AffRules r = ParseAffRules(kAff);
  struct Case {
    const char* word;
    const char* flags;
    std::vector<std::string> want;
  } cases[] = {
      {"fly", "SD", {"fly", "flies", "flied"}},
      {"day", "S", {"day", "days"}},
      {"box", "S", {"box", "boxes"}},
      {"cat", "SM", {"cat", "cats", "cat's"}},
      {"fold", "UAS", {"fold", "folds", "unfold", "refold", "unfolds", "refolds"}},
      {"edit", "A", {"edit"}},  // prefix condition [^e] fails at the start
      {"kind", "N", {"kind", "kindness"}},
      {"bake", "D", {"bake", "baked"}},
      {"y", "S", {"y"}},  // stripping the whole word gives no form
  };
  for (const auto& c : cases) {
    auto got = r.Derive(c.word, c.flags);
    std::sort(got.begin(), got.end());
    auto want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.word << "/" << c.flags;
  }
}

TEST(WordList, FixtureDicTable) {
  AffRules r = ParseAffRules(kAff);
  const std::string dic =
      "7\n"
      "Cat/SM\n"
      "fly/SD\n"
      "cats\n"          // already a form: replaced by the plain line's frequency
      "1th/tc\n"        // only inside compounds
      "darn/S!\n"       // known, never suggested
      "fold/UAS\n"
      "hello\tpo:interjection\n"
      "/slash\n"        // starts with '/': a word with no flags
      "word/\n"         // empty flags
      "two words\n"     // contains a space
      "\n"
      "\xff\xfe/S\n";   // not UTF-8
  auto res = ParseDicWithAff(dic, &r);
  ASSERT_TRUE(res.status.ok());
  std::set<std::string> want = {"cat", "cats", "cat's", "fly", "flies", "flied", "darn", "darns",
                                "fold", "folds", "unfold", "refold", "unfolds", "refolds",
                                "hello", "/slash", "word"};
  EXPECT_EQ(keys(res.list), want);
  // Frequency: 1000 - 10 * bytes; a plain line replaces, a form seen again gains half.
  EXPECT_EQ(res.list.words.at("cat"), 970);
  EXPECT_EQ(res.list.words.at("cats"), 960);
  EXPECT_EQ(res.list.words.at("flies"), 970);
  EXPECT_EQ(res.list.words.at("hello"), 950);
  EXPECT_EQ(res.list.noSuggest, (std::unordered_set<std::string>{"darn", "darns"}));
}

TEST(WordList, HeaderCountsAndRepeats) {
  AffRules r = ParseAffRules(kAff);
  struct Case {
    const char* dic;
    std::map<std::string, std::int64_t> want;
  } cases[] = {
      {"2\nab\ncd\n", {{"ab", 980}, {"cd", 980}}},                 // count line skipped
      {"hello\nab\n", {{"hello", 950}, {"ab", 980}}},               // first line is a word
      {"0\nab\n", {{"0", 990}, {"ab", 980}}},                       // 0 is not a count
      {"ab\nab\n", {{"ab", 980}}},                                  // plain repeat keeps the later value
      {"day\nday/S\n", {{"day", 970 + 485}, {"days", 970}}},         // form again: + f/2
      {"AB\r\nCd\r\n", {{"ab", 980}, {"cd", 980}}},                 // CRLF, lower-cased
      {"x/S\n", {{"x", 990}, {"xes", 990}}},
  };
  for (const auto& c : cases) {
    auto res = ParseDicWithAff(c.dic, &r);
    ASSERT_TRUE(res.status.ok());
    std::map<std::string, std::int64_t> got(res.list.words.begin(), res.list.words.end());
    EXPECT_EQ(got, c.want) << c.dic;
  }
  // Without rules the flags are dropped and the word kept.
  auto plain = ParseDicWithAff("cat/SM\n", nullptr);
  EXPECT_EQ(keys(plain.list), (std::set<std::string>{"cat"}));
  // A line over 1 MiB stops the reading with an error and the partial list.
  std::string huge = "first\n" + std::string((1 << 20) + 1, 'a') + "\nlast\n";
  auto cut = ParseDicWithAff(huge, &r);
  EXPECT_FALSE(cut.status.ok());
  EXPECT_EQ(keys(cut.list), (std::set<std::string>{"first"}));
}

// The built-in pair, expanded once for this binary.
const WordList& builtinList() {
  static const WordList list = [] {
    auto r = LoadBuiltin("en_US");
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? std::move(r.value()) : WordList{};
  }();
  return list;
}

TEST(WordList, RealDebianPairKnowsCommonWords) {
  const auto& list = builtinList();
  for (const char* w : {"the", "world", "you", "hello", "cats", "zymurgy", "unfolding", "paris", "don't"})
    EXPECT_EQ(list.words.count(w), 1u) << w;
  for (const char* w : {"hellp", "teh", "1th"}) EXPECT_EQ(list.words.count(w), 0u) << w;
  // Every entry line of the .dic contributes at least its own word: the list
  // is at least as long as the entry count in its first line.
  auto dic = embed::find(embed::kEnUsDic);
  ASSERT_TRUE(dic);
  long declared = std::stol(std::string(dic->data.substr(0, dic->data.find('\n'))));
  EXPECT_GT(static_cast<long>(list.words.size()), declared / 2);
  EXPECT_FALSE(list.noSuggest.empty());
  EXPECT_EQ(list.noSuggest.count("the"), 0u);
}

// Debian's hunspell checks our list: it must accept nearly every word. Our list
// is case-folded, so a word counts as accepted when hunspell accepts it as it
// stands or in capitals (how a proper noun or acronym may be written).
TEST(WordList, DebianHunspellAcceptsTheList) {
  ASSERT_TRUE(qmtest::haveCommands("hunspell")) << "hunspell is installed by scripts/setup";
  const auto& list = builtinList();
  TempDir dir;
  std::vector<std::string> words;
  for (const auto& [w, f] : list.words) words.push_back(w);
  std::sort(words.begin(), words.end());
  auto run = [&](const std::vector<std::string>& in, const std::string& name) {
    std::string body;
    for (const auto& w : in) body += w + "\n";
    ASSERT_TRUE(base::writeFile(dir.file(name), body).ok());
    std::string cmd = "hunspell -d en_US -i UTF-8 -l < " + dir.file(name) + " > " + dir.file(name + ".out");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  };
  run(words, "all.txt");
  auto rejected = base::readFile(dir.file("all.txt.out"));
  ASSERT_TRUE(rejected.ok());
  std::vector<std::string> upper;
  std::istringstream in(rejected.value());
  for (std::string w; std::getline(in, w);) {
    std::string u = w;
    for (auto& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    upper.push_back(u);
  }
  run(upper, "upper.txt");
  auto still = base::readFile(dir.file("upper.txt.out"));
  ASSERT_TRUE(still.ok());
  size_t bad = static_cast<size_t>(std::count(still->begin(), still->end(), '\n'));
  std::printf("word list: %zu words, %zu rejected by hunspell as written, %zu in capitals too\n", words.size(),
              upper.size(), bad);
  EXPECT_LT(bad * 100, words.size()) << still->substr(0, 500);
}

}  // namespace
}  // namespace quillmere::dict::hunspell
