#include "dict/symspell/symspell.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "base/files.h"
#include "dict/cachefile.h"
#include "test_support.h"

namespace quillmere::dict::symspell {
namespace {

using quillmere::dict::testing::FakeHome;

std::vector<std::string> words(const std::vector<Candidate>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.word);
  return out;
}

TEST(SymSpell, DamerauDistanceTable) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"", "", 0},        {"", "abc", 3},       {"abc", "", 3},        {"hello", "hello", 0},
      {"hello", "hellp", 1}, {"hello", "ehllo", 1}, {"ca", "abc", 3},     // OSA: no edit of a transposed pair
      {"kitten", "sitting", 3}, {"abcd", "acbd", 1}, {"café", "cafe", 1},  // code points, not bytes
      {"文档", "文挡", 1}, {"文档", "档文", 1},      {"ab", "ba", 1},       {"a", "b", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(damerauDistance(c.a, c.b), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(damerauDistance(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

TEST(SymSpell, DeleteSets) {
  auto set = [](std::string_view t, int n) {
    auto v = editsDelete(t, n);
    return std::set<std::string>(v.begin(), v.end());
  };
  EXPECT_EQ(set("abc", 0), (std::set<std::string>{"abc"}));
  EXPECT_EQ(set("abc", 1), (std::set<std::string>{"abc", "bc", "ac", "ab"}));
  EXPECT_EQ(set("abc", 2), (std::set<std::string>{"abc", "bc", "ac", "ab", "a", "b", "c"}));
  EXPECT_EQ(set("abc", 5), (std::set<std::string>{"abc", "bc", "ac", "ab", "a", "b", "c"}));  // never empty
  EXPECT_EQ(set("a", 2), (std::set<std::string>{"a"}));  // one byte is never shortened
  EXPECT_EQ(set("aab", 1), (std::set<std::string>{"aab", "ab", "aa"}));
  EXPECT_EQ(editsDelete("abc", 1).size(), 4u);  // no duplicates
  // CJK words lose single bytes: the variants cut UTF-8 sequences.
  auto zh = set("文档", 1);  // 6 bytes
  EXPECT_EQ(zh.size(), 7u);
  EXPECT_EQ(zh.count("\xe6\x96\x87\xe6\xa1"), 1u);  // 文 + the first two bytes of 档
  // Two words whose last characters differ only in their final byte share a variant.
  std::string a = "文档", b = "文桢";  // U+6863 / U+6862: e6 a1 a3 / e6 a1 a2
  auto va = set(a, 1), vb = set(b, 1);
  std::vector<std::string> common;
  std::set_intersection(va.begin(), va.end(), vb.begin(), vb.end(), std::back_inserter(common));
  EXPECT_EQ(common, (std::vector<std::string>{"\xe6\x96\x87\xe6\xa1"}));
}

std::unique_ptr<SymSpell> smallIndex(int maxDist) {
  auto p = std::make_unique<SymSpell>(maxDist);
  SymSpell& s = *p;
  for (auto [w, f] : std::vector<std::pair<const char*, int>>{
           {"hello", 1000}, {"help", 400}, {"hell", 300}, {"world", 1000}, {"word", 500}, {"ward", 900},
           {"cord", 200},   {"the", 5000}, {"a", 5000}})
    s.AddWord(w, f);
  s.Build();
  return p;
}

TEST(SymSpell, UnbuiltAnswersNothing) {
  SymSpell s(2);
  EXPECT_TRUE(s.Lookup("hello", 5).empty());
  s.AddWord("hello", 1);
  EXPECT_FALSE(s.Built());
  EXPECT_TRUE(s.Lookup("hello", 5).empty());
  s.Build();
  EXPECT_EQ(s.Lookup("hello", 5).size(), 1u);
  s.AddWord("hello", 4);  // existing word: still built, frequency grows
  EXPECT_TRUE(s.Built());
  EXPECT_EQ(s.Lookup("hello", 5)[0].frequency, 5);
  s.AddWord("new", 1);  // new word: unbuilt until the next Build
  EXPECT_TRUE(s.Lookup("hello", 5).empty());
  s.Build();
  EXPECT_EQ(words(s.Lookup("nev", 5)), (std::vector<std::string>{"new"}));
}

TEST(SymSpell, ExactHitsAndNormalisation) {
  auto sp = smallIndex(2);
  auto& s = *sp;
  for (const char* q : {"hello", "HELLO", "  Hello\t"}) {
    auto c = s.Lookup(q, 1);
    ASSERT_EQ(c.size(), 1u) << q;
    EXPECT_EQ(c[0].word, "hello");
    EXPECT_EQ(c[0].distance, 0);
    EXPECT_EQ(c[0].frequency, 1000);
    EXPECT_EQ(s.Lookup(q, 0).size(), 1u);  // whatever the limit
  }
  EXPECT_TRUE(s.Lookup("   ", 5).empty());
  SymSpell t(1);
  t.AddWord("  ", 3);      // trims to nothing: ignored
  t.AddWord("Zero", 0);    // non-positive frequency counts as 1
  t.AddWord("neg", -5);
  t.Build();
  EXPECT_EQ(t.WordCount(), 2u);
  EXPECT_EQ(t.Lookup("zero", 1)[0].frequency, 1);
  EXPECT_EQ(t.Lookup("neg", 1)[0].frequency, 1);
}

TEST(SymSpell, RankingOrder) {
  auto sp = smallIndex(2);
  auto& s = *sp;
  // "hellp": distance 1 to hello, help and hell; hello has the query's length.
  EXPECT_EQ(words(s.Lookup("hellp", 0)), (std::vector<std::string>{"hello", "help", "hell"}));
  // "wrd": distance 1 to word and ward (same length: the more frequent first),
  // then distance 2 to world and cord.
  auto c = s.Lookup("wrd", 0);
  ASSERT_GE(c.size(), 3u);
  EXPECT_EQ(words(c)[0], "ward");
  EXPECT_EQ(words(c)[1], "word");
  EXPECT_EQ(c[0].distance, 1);
  EXPECT_EQ(c[2].distance, 2);
  // Limits.
  EXPECT_EQ(s.Lookup("hellp", 2).size(), 2u);
  EXPECT_EQ(s.Lookup("hellp", -1).size(), 3u);
  // A transposition counts 1 even with maxDist 1.
  auto onep = smallIndex(1);
  auto& one = *onep;
  auto t = one.Lookup("ehllo", 5);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0].word, "hello");
  EXPECT_EQ(t[0].distance, 1);
  // A one-byte query finds only what shrinks to it.
  EXPECT_EQ(words(s.Lookup("t", 0)), (std::vector<std::string>{"the"}));
  EXPECT_TRUE(s.Lookup("b", 0).empty());  // "a" is never shortened to meet it
}

TEST(SymSpell, NoSuggestWordsAreKnownButNeverOffered) {
  SymSpell s(1);
  s.AddWord("darn", 100, true);
  s.AddWord("barn", 10);
  s.Build();
  EXPECT_TRUE(s.Contains("darn"));
  EXPECT_EQ(s.Lookup("darn", 5).size(), 1u);  // the word itself is recognised
  EXPECT_EQ(words(s.Lookup("tarn", 5)), (std::vector<std::string>{"barn"}));
}

TEST(SymSpell, IndexedAddEqualsRebuild) {
  auto grownp = smallIndex(1);
  auto& grown = *grownp;
  grown.AddWordIndexed("quillmere", 5);
  grown.AddWordIndexed("hello", 5);  // existing: frequency only
  EXPECT_TRUE(grown.Built());
  auto rebuiltp = smallIndex(1);
  auto& rebuilt = *rebuiltp;
  rebuilt.AddWord("quillmere", 5);
  rebuilt.AddWord("hello", 5);
  rebuilt.Build();
  for (const char* q : {"quilmere", "quillmer", "qiullmere", "hellp", "hello", "wrd"}) {
    auto a = grown.Lookup(q, 0), b = rebuilt.Lookup(q, 0);
    ASSERT_EQ(a.size(), b.size()) << q;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].word, b[i].word) << q;
      EXPECT_EQ(a[i].distance, b[i].distance) << q;
      EXPECT_EQ(a[i].frequency, b[i].frequency) << q;
    }
  }
  EXPECT_EQ(grown.DeleteCount(), rebuilt.DeleteCount());
}

TEST(SymSpell, SaveLoadRoundTrip) {
  FakeHome home;
  std::string path = home.dataDir() + "/symspell-test.cache";
  auto sp = smallIndex(2);
  auto& s = *sp;
  s.AddWordIndexed("learned", 5);  // folded into the file
  ASSERT_TRUE(s.SaveIndex(path, 42).ok());
  SymSpell loaded(1);  // takes the stored maximum distance
  ASSERT_TRUE(loaded.LoadIndex(path, 42).ok());
  EXPECT_TRUE(loaded.Built());
  EXPECT_EQ(loaded.MaxDist(), 2);
  EXPECT_EQ(loaded.WordCount(), s.WordCount());
  for (const char* q : {"hellp", "wrd", "learnd", "the"}) {
    auto a = s.Lookup(q, 0), b = loaded.Lookup(q, 0);
    EXPECT_EQ(words(a), words(b)) << q;
  }
  // A file made from other data is refused.
  SymSpell other(1);
  EXPECT_FALSE(other.LoadIndex(path, 43).ok());
}

TEST(SymSpell, DamagedCacheLeavesTheIndexAsItWas) {
  FakeHome home;
  std::string path = home.dataDir() + "/symspell-test.cache";
  auto sp = smallIndex(2);
  auto& s = *sp;
  ASSERT_TRUE(s.SaveIndex(path, 7).ok());
  auto good = base::readFile(path);
  ASSERT_TRUE(good.ok());
  std::string bytes = good.value();
  std::string flipped = bytes;
  flipped[bytes.size() / 2] ^= 0x40;
  std::string wrongVersion = bytes;
  wrongVersion[8] ^= 1;
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"truncated header", bytes.substr(0, 12)},
      {"truncated payload", bytes.substr(0, bytes.size() - 5)},
      {"garbage", std::string(bytes.size(), 'g')},
      {"flipped byte", flipped},
      {"wrong version", wrongVersion},
      {"trailing bytes", bytes + "x"},
  };
  for (const auto& c : cases) {
    std::string p = home.dataDir() + "/bad.cache";
    ASSERT_TRUE(base::writeFile(p, c.data).ok());
    SymSpell idx(1);
    idx.AddWord("keep", 3);
    idx.Build();
    EXPECT_FALSE(idx.LoadIndex(p, 7).ok()) << c.name;
    EXPECT_EQ(idx.WordCount(), 1u) << c.name;
    EXPECT_EQ(idx.MaxDist(), 1) << c.name;
    EXPECT_TRUE(idx.Contains("keep")) << c.name;
    EXPECT_EQ(words(idx.Lookup("kep", 5)), (std::vector<std::string>{"keep"})) << c.name;
  }
  SymSpell missing(1);
  EXPECT_FALSE(missing.LoadIndex(home.dataDir() + "/none.cache", 7).ok());
}

TEST(SymSpell, CacheWritesStayInTheUsersFolders) {
  FakeHome home;
  auto sp = smallIndex(1);
  auto& s = *sp;
  // Outside the user's cache and data folders: refused.
  testing::TempDir elsewhere;
  EXPECT_FALSE(s.SaveIndex(elsewhere.file("x.cache"), 1).ok());
  EXPECT_FALSE(base::fileExists(elsewhere.file("x.cache")));
  // A symbolic link inside the data folder that leads elsewhere: refused.
  std::string link = home.dataDir() + "/link";
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), link.c_str()), 0);
  EXPECT_FALSE(s.SaveIndex(link + "/x.cache", 1).ok());
  EXPECT_FALSE(base::fileExists(elsewhere.file("x.cache")));
  // A symbolic link planted as the cache file is replaced, not followed.
  std::string victim = elsewhere.file("victim");
  ASSERT_TRUE(base::writeFile(victim, "precious").ok());
  std::string target = home.dataDir() + "/symspell-en.cache";
  ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
  SymSpell r(1);
  EXPECT_FALSE(r.LoadIndex(target, 1).ok());  // not read through the link
  ASSERT_TRUE(s.SaveIndex(target, 1).ok());
  EXPECT_EQ(base::readFile(victim).value(), "precious");
  EXPECT_TRUE(r.LoadIndex(target, 1).ok());
  // The cache folder under the user's cache folder is created when missing.
  EXPECT_TRUE(s.SaveIndex(home.cacheDir() + "/sub/x.cache", 1).ok());
}

}  // namespace
}  // namespace quillmere::dict::symspell
