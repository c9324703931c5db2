// The dictionary manager: one suggestion index per language, the Chinese
// segmenter and the personal dictionary, behind the operations the host
// calls (spell check, suggestions, learning).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "dict/records.h"
#include "dict/service.h"

namespace quillmere::dict {

namespace symspell { class SymSpell; }
namespace chinese { class Segmenter; }
namespace userdict { class Store; }

// word -> frequency
using WordMap = std::unordered_map<std::string, std::int64_t>;

// A token of the text under check; offsets in code points, end exclusive.
struct Token {
  std::string word;
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// Splits a text into word tokens: a CJK ideograph is a token of its own; a
// Unicode letter or digit (outside CJK) starts a word that continues over
// letters, digits, combining marks, apostrophes and hyphens.
std::vector<Token> tokenize(std::string_view text);
// The manager's CJK set: U+4E00..9FFF, U+3400..4DBF, U+20000..2A6DF.
bool isCJK(char32_t cp);

class Manager : public DictService {
 public:
  // `seg` may not be null; `store` may be (then personal words are skipped).
  Manager(std::shared_ptr<chinese::Segmenter> seg, std::shared_ptr<userdict::Store> store);
  ~Manager() override;

  void SetCacheDir(const std::string& dir);
  std::string CacheDir();

  // Installs the language's index: from its cache file when one matches the
  // words, else built from the words plus the personal words (for "zh" the
  // words go to the segmenter and only personal words enter the index).
  // `noSuggest` words are recognised but never offered as suggestions.
  // Always succeeds.
  Status RegisterLang(const std::string& lang, const WordMap& words,
                      const std::unordered_set<std::string>& noSuggest = {});
  // Once: loads the segmenter's built-in list, then signals readiness.
  void MarkReady();
  // Waits until ready or 10 s have passed.
  void EnsureReady();
  bool IsReady();

  // DictService
  void EnsureLoaded() override;
  std::vector<SpellError> SpellCheck(std::string_view text, std::string_view lang) override;
  std::optional<std::vector<Candidate>> Suggest(std::string_view word, std::string_view lang,
                                                std::int64_t n) override;
  Status LearnUserWord(std::string_view word, std::string_view lang,
                       std::string_view source) override;
  // Removes the word from the personal dictionary; the index keeps it until
  // it is next built.
  Status ForgetUserWord(std::string_view word, std::string_view lang);

  // Test seams.
  void SetReadyTimeoutForTest(int millis);
  // Waits for pending background cache writes.
  void WaitForBackgroundSaves();
  std::shared_ptr<chinese::Segmenter> Segmenter() const { return zhSeg_; }

  // The run-once built-in load (see dict/bootstrap.h, EnsureDicts).
  void runBuiltinOnce();

 private:
  std::shared_ptr<symspell::SymSpell> indexFor(std::string_view lang);
  bool waitReady();

  std::map<std::string, std::shared_ptr<symspell::SymSpell>, std::less<>> dicts_;
  std::shared_ptr<chinese::Segmenter> zhSeg_;
  std::shared_ptr<userdict::Store> user_;
  std::string cacheDir_;
  std::shared_mutex mu_;
  std::set<std::string, std::less<>> loaded_;

  std::mutex readyMu_;
  std::condition_variable readyCv_;
  bool ready_ = false;
  std::atomic<bool> readyFast_{false};  // read without the lock once set
  std::once_flag readyOnce_;
  int readyTimeoutMs_ = 10000;

  std::once_flag builtinOnce_;

  std::mutex savesMu_;
  std::condition_variable savesCv_;
  int pendingSaves_ = 0;
};

std::unique_ptr<Manager> NewManager(std::shared_ptr<chinese::Segmenter> seg,
                                    std::shared_ptr<userdict::Store> store);
// With a fresh, empty Chinese segmenter.
std::unique_ptr<Manager> NewManager(std::shared_ptr<userdict::Store> store);

}  // namespace quillmere::dict
