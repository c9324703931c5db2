#include "dict/manager.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/log.h"
#include "dict/bootstrap.h"
#include "dict/chinese/segmenter.h"
#include "dict/json.h"
#include "dict/userdict/store.h"
#include "test_support.h"
#include "../support/memory.h"

namespace quillmere::dict {
namespace {

using quillmere::dict::testing::FakeHome;
using quillmere::dict::testing::TempDir;

std::string tokensText(const std::vector<Token>& toks) {
  std::string out;
  for (const auto& t : toks)
    out += (out.empty() ? "" : " | ") + t.word + "@" + std::to_string(t.start) + "-" + std::to_string(t.end);
  return out;
}

TEST(SpellTokenizer, Table) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"hello world", "hello@0-5 | world@6-11"},
      {"don't well-known trailing- -leading", "don't@0-5 | well-known@6-16 | trailing-@17-26 | leading@28-35"},
      {"'quoted'", "quoted'@1-8"},
      {"café naïve", "café@0-4 | naïve@5-10"},
      {"cafe\xcc\x81!", "cafe\xcc\x81@0-5"},  // decomposed accent stays with its letter
      {"Привет, мир", "Привет@0-6 | мир@8-11"},
      {"Ærø straße", "Ærø@0-3 | straße@4-10"},
      {"中文abc", "中@0-1 | 文@1-2 | abc@2-5"},
      {"2024 3.14 1,000", "2024@0-4 | 3@5-6 | 14@7-9 | 1@10-11 | 000@12-15"},
      {"x²", "x@0-1"},
      {"日本語です", "日@0-1 | 本@1-2 | 語@2-3"},  // kana are not word characters
      {"\xef\xa4\x80", ""},  // U+F900: outside the manager's CJK set
      {"ab\xff" "cd", "ab@0-2 | cd@3-5"},       // an invalid byte counts one
      {"--- ...", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tokensText(tokenize(c.text)), c.want) << c.text;
}

std::shared_ptr<userdict::Store> openStore(const std::string& path) {
  auto s = userdict::Store::Open(path);
  EXPECT_TRUE(s.ok());
  return s.ok() ? std::shared_ptr<userdict::Store>(std::move(s.value())) : nullptr;
}

WordMap fallbackMap() {
  WordMap m;
  for (const auto& [w, f] : fallbackEnglishWords()) m[w] = f;
  return m;
}

// A manager with the 23-word fallback list and the seed words, without the
// built-in Chinese list: fast, for the logic of checks and learning.
struct SmallManager {
  TempDir dir;
  std::shared_ptr<userdict::Store> store = openStore(dir.file("userdict.sqlite"));
  std::unique_ptr<Manager> m = NewManager(store);
  SmallManager() {
    m->SetReadyTimeoutForTest(0);
    m->RegisterLang("en", fallbackMap());
    WordMap zh;
    for (const auto& [w, f] : chineseSeedWords()) zh[w] = f;
    m->RegisterLang("zh", zh);
  }
};

std::string errorsText(const std::vector<SpellError>& errs) {
  std::string out;
  for (const auto& e : errs)
    out += (out.empty() ? "" : " | ") + e.word + "/" + e.lang + "@" + std::to_string(e.start) + "-" +
           std::to_string(e.end);
  return out;
}

TEST(Manager, BuiltinListsHaveTheirSizes) {
  EXPECT_EQ(fallbackEnglishWords().size(), 23u);
  EXPECT_EQ(chineseSeedWords().size(), 75u);
  std::int64_t sum = 0;
  for (const auto& [w, f] : chineseSeedWords()) sum += f;
  EXPECT_EQ(sum, 15 * 1000 + 51 * 800 + 9 * 600);
}

TEST(Manager, FallbackListChecks) {
  SmallManager s;
  auto errs = s.m->SpellCheck("Hello wrld, hellp the Wrold 2024 3.14 1,000", "en");
  EXPECT_EQ(errorsText(errs), "wrld/en@6-10 | hellp/en@12-17 | Wrold/en@22-27");
  ASSERT_EQ(errs.size(), 3u);
  EXPECT_EQ(errs[1].suggest.at(0), "hello");
  EXPECT_EQ(errs[2].suggest.at(0), "world");  // capital kept in word, suggestions lower-case
  for (const char* quiet : {"", "   ", "2024 3.14 1,000", "!!! ...", "a", "中文", "the"})
    EXPECT_TRUE(s.m->SpellCheck(quiet, "en").empty()) << quiet;
  // A misspelling with nothing near gets an empty (not null) suggestion list.
  auto far = s.m->SpellCheck("zzzzzzzz", "en");
  ASSERT_EQ(far.size(), 1u);
  EXPECT_TRUE(far[0].suggest.empty());
  EXPECT_EQ(toJson(far[0]).dump(), R"({"word":"zzzzzzzz","lang":"en","start":0,"end":8,"suggest":[]})");
}

TEST(Manager, LanguagesAndMixedBeforeTheChineseList) {
  SmallManager s;
  EXPECT_TRUE(s.m->SpellCheck("hellp", "fr").empty());
  // "zh": Latin words never reported; seed words known; single characters never.
  EXPECT_TRUE(s.m->SpellCheck("hellp 你好 我", "zh").empty());
  // Before the built-in Chinese list ("的" unknown) a mixed text is tokenised
  // as a whole: its CJK characters come one by one and are skipped.
  EXPECT_FALSE(s.m->Segmenter()->HasWord("的"));
  EXPECT_EQ(errorsText(s.m->SpellCheck("中文 hellp", "mixed")), "hellp/en@3-8");
  EXPECT_EQ(errorsText(s.m->SpellCheck("hellp", "mixed")), "hellp/en@0-5");
}

TEST(Manager, SuggestResults) {
  SmallManager s;
  auto all = s.m->Suggest("hellp", "en", 0);
  ASSERT_TRUE(all.has_value());
  ASSERT_FALSE(all->empty());
  EXPECT_EQ((*all)[0], (Candidate{"hello", 1, 1000}));
  EXPECT_EQ(s.m->Suggest("  HELLO ", "en", 3).value(), (std::vector<Candidate>{{"hello", 0, 1000}}));
  EXPECT_EQ(s.m->Suggest("hellp", "en", 1)->size(), 1u);
  EXPECT_FALSE(s.m->Suggest("hellp", "mixed", 5).has_value());
  EXPECT_FALSE(s.m->Suggest("hellp", "fr", 5).has_value());
  EXPECT_FALSE(s.m->Suggest("  ", "en", 5).has_value());
  EXPECT_EQ(toJson(s.m->Suggest("hellp", "fr", 5)).dump(), "null");
  EXPECT_EQ(toJson(Candidate{"hello", 1, 1000}).dump(), R"({"word":"hello","distance":1,"frequency":1000})");
  auto none = s.m->Suggest("qqqqqqqq", "en", 5);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(toJson(none).dump(), "[]");
}

TEST(Manager, LearningMakesAWordKnownAtOnce) {
  SmallManager s;
  ASSERT_EQ(s.m->SpellCheck("Quillmere", "en").size(), 1u);
  ASSERT_TRUE(s.m->LearnUserWord("  Quillmere ", "en", "manual").ok());
  EXPECT_TRUE(s.m->SpellCheck("Quillmere QUILLMERE quillmere", "en").empty());
  // It is offered as a suggestion straight away (variants filed, no rebuild).
  auto sug = s.m->Suggest("quilmere", "en", 5);
  ASSERT_TRUE(sug.has_value());
  ASSERT_FALSE(sug->empty());
  EXPECT_EQ((*sug)[0].word, "quillmere");
  ASSERT_TRUE(s.m->LearnUserWord("quillmere", "en", "manual").ok());
  auto rows = s.store->All("en").value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].frequency, 10);
  // "mixed" files by content.
  ASSERT_TRUE(s.m->LearnUserWord("Zorblat", "mixed", "manual").ok());
  ASSERT_TRUE(s.m->LearnUserWord("协同编辑器", "mixed", "manual").ok());
  EXPECT_TRUE(s.store->Has("zorblat", "en").value());
  EXPECT_TRUE(s.store->Has("协同编辑器", "zh").value());
  EXPECT_TRUE(s.m->SpellCheck("zorblat", "mixed").empty());
  // A language without an index only stores.
  ASSERT_TRUE(s.m->LearnUserWord("bonjour", "fr", "manual").ok());
  EXPECT_TRUE(s.store->Has("bonjour", "fr").value());
  // Forgetting removes it from the personal dictionary.
  ASSERT_TRUE(s.m->ForgetUserWord("bonjour", "fr").ok());
  EXPECT_FALSE(s.store->Has("bonjour", "fr").value());
}

TEST(Manager, ChecksAndLearningRunSideBySide) {
  SmallManager s;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::string w = "zq" + std::string(1, static_cast<char>('a' + t)) + std::to_string(i) + "word";
        if (!s.m->LearnUserWord(w, "en", "manual").ok()) ++bad;
        if (s.m->SpellCheck(w + " hellp", "en").size() != 1) ++bad;  // only hellp
        auto sug = s.m->Suggest("hellp", "en", 3);
        if (!sug || sug->empty() || (*sug)[0].word != "hello") ++bad;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(s.store->All("en")->size(), 100u);
  EXPECT_TRUE(s.m->SpellCheck("zqa0word zqd24word", "en").empty());
}

TEST(Manager, LearningFailureIsReturned) {
  TempDir dir;
  auto store = openStore(dir.file("u.sqlite"));
  auto m = NewManager(store);
  m->SetReadyTimeoutForTest(0);
  m->RegisterLang("en", fallbackMap());
  ASSERT_TRUE(store->Close().ok());
  EXPECT_FALSE(m->LearnUserWord("word", "en", "manual").ok());
  EXPECT_EQ(m->Suggest("quillmere", "en", 1)->size(), 0u);  // nothing else happened
}

TEST(Manager, WaitsForReadinessThenAnswersWithWhatItHas) {
  TempDir dir;
  auto m = NewManager(openStore(dir.file("u.sqlite")));
  m->SetReadyTimeoutForTest(50);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(m->SpellCheck("hellp", "en").empty());
  EXPECT_FALSE(m->Suggest("hellp", "en", 5).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  EXPECT_FALSE(m->IsReady());
}

TEST(Manager, IndexCacheIsWrittenReusedAndRebuiltWhenStale) {
  FakeHome home;
  auto words = fallbackMap();
  {
    auto m = NewManager(openStore(home.dataDir() + "/u.sqlite"));
    m->SetCacheDir(home.dataDir());
    m->RegisterLang("en", words);
    m->WaitForBackgroundSaves();
  }
  std::string path = home.dataDir() + "/symspell-en.cache";
  ASSERT_TRUE(base::fileExists(path));
  auto before = std::filesystem::last_write_time(path);
  {
    auto m = NewManager(openStore(home.dataDir() + "/u.sqlite"));
    m->SetCacheDir(home.dataDir());
    m->SetReadyTimeoutForTest(0);
    m->RegisterLang("en", words);  // loads: nothing to write
    m->WaitForBackgroundSaves();
    EXPECT_EQ(m->Suggest("hellp", "en", 1)->at(0).word, "hello");
  }
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
  // Other words: the cache does not match and the index is built afresh.
  words["quillmere"] = 700;
  auto m = NewManager(openStore(home.dataDir() + "/u.sqlite"));
  m->SetCacheDir(home.dataDir());
  m->SetReadyTimeoutForTest(0);
  m->RegisterLang("en", words);
  EXPECT_TRUE(m->SpellCheck("quillmere", "en").empty());
  // A garbage cache is rebuilt, not half-loaded.
  m->WaitForBackgroundSaves();
  ASSERT_TRUE(base::writeFile(path, "garbage").ok());
  auto m2 = NewManager(openStore(home.dataDir() + "/u.sqlite"));
  m2->SetCacheDir(home.dataDir());
  m2->SetReadyTimeoutForTest(0);
  m2->RegisterLang("en", words);
  EXPECT_TRUE(m2->SpellCheck("quillmere hello", "en").empty());
  m2->WaitForBackgroundSaves();
  EXPECT_GT(base::readFile(path)->size(), 100u);
}

// The real built-in dictionaries, loaded once per test binary through the
// run-once bootstrap. Caches live in a folder kept between runs (they are
// checked against the data, so a stale one is simply rebuilt).
struct RealDicts {
  std::string root = std::string(QM_BINARY_DIR) + "/dict-test-home";
  std::string home = root + "/home";
  std::unique_ptr<TempDir> storeDir = std::make_unique<TempDir>();
  std::shared_ptr<userdict::Store> store;
  std::unique_ptr<Manager> m;
  std::string log;

  RealDicts() {
    std::filesystem::create_directories(home + "/.quillmere");
    std::filesystem::create_directories(root + "/cache");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    store = openStore(storeDir->file("userdict.sqlite"));
    m = NewManager(store);
    m->SetCacheDir(home + "/.quillmere");
    base::setLogSinkForTest(&log);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) callers.emplace_back([this] { EnsureDicts(*m); });
    for (auto& t : callers) t.join();
    base::setLogSinkForTest(nullptr);
    m->WaitForBackgroundSaves();
  }
  static RealDicts& get() {
    static RealDicts* r = new RealDicts();
    return *r;
  }
};

TEST(ManagerReal, BootstrapRunsOnceAndChecksEnglish) {
  auto& r = RealDicts::get();
  EXPECT_TRUE(r.m->IsReady());
  // One load for four concurrent first callers.
  size_t lines = 0;
  for (size_t p = r.log.find("Loaded en_US dict: "); p != std::string::npos; p = r.log.find("Loaded en_US", p + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << r.log;
  EXPECT_EQ(r.log.find("WARN"), std::string::npos) << r.log;
  EnsureDicts(*r.m);
  r.m->EnsureLoaded();

  auto errs = r.m->SpellCheck("hellp world", "en");
  ASSERT_EQ(errs.size(), 1u) << errorsText(errs);
  EXPECT_EQ(errs[0].word, "hellp");
  EXPECT_EQ(errs[0].lang, "en");
  EXPECT_EQ(errs[0].start, 0);
  EXPECT_EQ(errs[0].end, 5);
  EXPECT_LE(errs[0].suggest.size(), 8u);
  EXPECT_NE(std::find(errs[0].suggest.begin(), errs[0].suggest.end(), "hello"), errs[0].suggest.end());
  EXPECT_TRUE(r.m->SpellCheck("The world says you were right; Paris cats don't jog.", "en").empty());
  // The large list gets maximum distance 1.
  auto far = r.m->Suggest("hellpp", "en", 0);
  ASSERT_TRUE(far.has_value());
  for (const auto& c : *far) EXPECT_LE(c.distance, 1);
  // Words flagged NOSUGGEST are known but never offered.
  EXPECT_TRUE(r.m->SpellCheck("fuck", "en").empty());
  auto near = r.m->Suggest("fuc", "en", 0);
  ASSERT_TRUE(near.has_value());
  for (const auto& c : *near) EXPECT_NE(c.word, "fuck");
}

TEST(ManagerReal, ChineseAndMixedText) {
  auto& r = RealDicts::get();
  ASSERT_TRUE(r.m->Segmenter()->HasWord("的"));
  EXPECT_TRUE(r.m->SpellCheck("我们打开文档，编辑表格", "zh").empty());
  EXPECT_TRUE(r.m->SpellCheck("我们打开文档 hellp wrld", "zh").empty());  // Latin never reported under zh
  // Offsets count code points: two Chinese characters, a space, then the word.
  auto errs = r.m->SpellCheck("中文 hellp", "mixed");
  EXPECT_EQ(errorsText(errs), "hellp/en@3-8");
  auto mixed = r.m->SpellCheck("我们打开文档，编辑表格 and wrold 中文", "mixed");
  EXPECT_EQ(errorsText(mixed), "wrold/en@16-21");
  // A table word with capital Latin letters is found through the written form.
  EXPECT_TRUE(r.m->Segmenter()->HasWord("B超"));
  EXPECT_TRUE(r.m->SpellCheck("做B超检查", "zh").empty());
}

TEST(ManagerReal, LongTokensAreAnsweredInBoundedTimeAndMemory) {
  auto& r = RealDicts::get();
  std::string chinese;
  for (int i = 0; i < 10000; ++i) chinese += "\u6587";
  std::string accents = "e";
  for (int i = 0; i < 100000; ++i) accents += "\u0301";
  std::string latin(4u << 20, 'a');
  std::clock_t start = std::clock();  // processor time: a loaded machine must not make it flake
  long long grew = qmtest::peakGrowth([&] {
    for (const auto& [word, lang] : {std::pair{chinese, "zh"}, {accents, "en"}}) {
      auto got = r.m->Suggest(word, lang, 8);
      ASSERT_TRUE(got.has_value()) << lang;
      EXPECT_TRUE(got->empty()) << lang;
    }
    auto errs = r.m->SpellCheck(latin, "en");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].end, 4 << 20);
    EXPECT_TRUE(errs[0].suggest.empty());
    EXPECT_EQ(r.m->SpellCheck(accents, "mixed").size(), 1u);
  });
  EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 10.0);
  EXPECT_LT(grew, 256ll << 20);
  // Words up to the bound still get their suggestions.
  auto near = r.m->Suggest("hellp", "en", 8);
  ASSERT_TRUE(near.has_value());
  EXPECT_FALSE(near->empty());
}

TEST(ManagerReal, LearnedWordSurvivesARestart) {
  auto& r = RealDicts::get();
  ASSERT_EQ(r.m->SpellCheck("Zorblatt", "en").size(), 1u);
  ASSERT_TRUE(r.m->LearnUserWord("Zorblatt", "en", "manual").ok());
  EXPECT_TRUE(r.m->SpellCheck("Zorblatt", "en").empty());
  EXPECT_EQ(r.m->Suggest("zorblat", "en", 1)->at(0).word, "zorblatt");
  // A new manager on the same personal dictionary and cache folder: the
  // English index now comes from its cache file, which predates the word.
  auto again = NewManager(r.store);
  again->SetCacheDir(r.home + "/.quillmere");
  EnsureDicts(*again);
  EXPECT_TRUE(again->SpellCheck("zorblatt Zorblatt", "en").empty());
  ASSERT_TRUE(base::fileExists(r.home + "/.quillmere/symspell-en.cache"));
}

}  // namespace
}  // namespace quillmere::dict
