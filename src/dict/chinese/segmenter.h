// Chinese word segmenter: forward maximum matching against a word table
// (built-in list, cached in a private file after the first parse).
#pragma once
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace quillmere::dict::chinese {

struct Token {
  std::string word;
  std::int64_t start = 0;  // code points
  std::int64_t end = 0;    // exclusive
};

// The segmenter's CJK set (the manager's plus U+F900..FAFF).
bool isCJK(char32_t cp);

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Table = std::unordered_map<std::string, std::int64_t, StringHash, std::equal_to<>>;

class Segmenter {
 public:
  Segmenter();

  // Trimmed (case unchanged); empty ignored; frequency <= 0 counts as 1; an
  // existing word gains the frequency.
  void AddWord(std::string_view word, std::int64_t frequency);
  void AddBigram(std::string_view first, std::string_view second, std::int64_t frequency);
  // Lines "word [frequency [tag]]"; '#' comments; a line over 1 MiB stops the
  // reading with an error (words read before it stay).
  Status ParseDict(std::string_view data);
  // From the cache file when it matches the built-in list, else parses the
  // built-in list into the table and writes the cache.
  Status LoadBuiltin();
  std::vector<std::string> Segment(std::string_view text) const;
  std::vector<Token> SegmentForSpellCheck(std::string_view text) const;
  // Exact, case-sensitive.
  bool HasWord(std::string_view word) const;
  std::int64_t Frequency(std::string_view word) const;  // 0 when absent
  size_t DictSize() const;
  int MaxLen() const;

  // The cache file's folder; default: <user cache folder>/quillmere.
  void SetCacheDir(const std::string& dir);
  std::string CachePath() const;
  // Cache file encoding, exposed for tests: load fails (table unchanged) on
  // any mismatch.
  Status SaveCache(const std::string& path, std::uint64_t dataHash) const;
  Status LoadCache(const std::string& path, std::uint64_t dataHash);

 private:
  void addLocked(std::string_view word, std::int64_t frequency);
  void notePrefix(std::string_view word, int len);

  mutable std::shared_mutex mu_;
  Table dict_;
  int maxLen_ = 1;
  // Longest word (in code points) starting with each first code point: a
  // window never needs to be longer, which keeps matching to a few look-ups.
  std::unordered_map<char32_t, int> longestFrom_;
  std::unordered_map<std::string, std::int64_t> bigram_;
  std::string cacheDir_;
};

}  // namespace quillmere::dict::chinese
