// Symmetric-delete suggestion index: every word is filed under each string
// made from it by deleting up to maxDist bytes, so a look-up only generates
// the deletions of the query and ranks the words filed under them by a true
// edit distance over code points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace quillmere::dict::symspell {

// Longer words get no suggestions (their delete variants grow with the
// square of the length); no dictionary word comes near it.
inline constexpr std::size_t kMaxWordLength = 100;  // code points

// Whether `word` is longer than kMaxWordLength code points.
bool tooLongToSuggest(std::string_view word);

struct Candidate {
  std::string word;
  int distance = 0;
  std::int64_t frequency = 0;
};

// The text and every distinct string reachable from it by deleting 1..n bytes;
// a one-byte string is never shortened. Order is not fixed.
std::vector<std::string> editsDelete(std::string_view text, int n);
// Optimal-string-alignment distance over code points.
int damerauDistance(std::string_view a, std::string_view b);

class SymSpell {
 public:
  explicit SymSpell(int maxDist);

  int MaxDist() const;
  bool Built() const;
  size_t WordCount() const;
  size_t DeleteCount() const;

  // Trims and lower-cases; empty is ignored; frequency <= 0 counts as 1. An
  // existing word gains the frequency (built state kept); a new word makes the
  // index unbuilt until Build.
  void AddWord(std::string_view word, std::int64_t frequency, bool noSuggest = false);
  // Adds the word and, for a new one, files its delete variants at once, so a
  // built index stays built (what AddWord + Build would give, without
  // rebuilding every word).
  void AddWordIndexed(std::string_view word, std::int64_t frequency);
  void Build();

  // Exact membership of the trimmed, lower-cased word (built or not).
  bool Contains(std::string_view word) const;
  std::int64_t Frequency(std::string_view word) const;
  // Unbuilt, empty or too long a query: nothing. A known word: itself alone at distance 0.
  // Else words within maxDist, by distance, then closeness of length, then
  // frequency (then the word, for a stable order); words marked no-suggest
  // never appear. limit <= 0 returns all.
  std::vector<Candidate> Lookup(std::string_view word, int limit) const;

  // Cache files carry a magic, a format version, the caller's hash of the
  // data the index was built from, maxDist, counts and a checksum; writing is
  // atomic and refuses paths outside `allowedRoots` (see dict/cachefile.h).
  Status SaveIndex(const std::string& path, std::uint64_t dataHash) const;
  // On any mismatch or damage returns an error and leaves the index as it was.
  Status LoadIndex(const std::string& path, std::uint64_t dataHash);

 private:
  // The built part: words sorted (an id is the rank of the word), their
  // frequencies and flags, and the variants as parallel arrays sorted by
  // hash. It lives in one buffer, built in memory or mapped from the cache
  // file, with the same layout either way.
  struct Frozen {
    std::shared_ptr<void> owner;
    std::size_t nWords = 0, nKeys = 0, nBytes = 0;
    std::int64_t* freq = nullptr;
    const std::uint64_t* keys = nullptr;
    const std::uint32_t* wordOff = nullptr;  // nWords + 1
    const std::uint32_t* filed = nullptr;
    std::uint8_t* flags = nullptr;  // bit 0: no-suggest
    const char* bytes = nullptr;
    std::string_view word(std::uint32_t id) const {
      return std::string_view(bytes + wordOff[id], wordOff[id + 1] - wordOff[id]);
    }
    long find(std::string_view w) const;
  };
  struct WordRec {
    std::string word;
    std::int64_t freq;
    bool noSuggest;
  };
  static Status attach(Frozen& f, std::shared_ptr<void> owner, char* payload, std::size_t size, int& maxDist,
                       bool check);
  // Adds to an existing word (nullopt) or appends a new one (its id).
  std::optional<std::uint32_t> addLocked(const std::string& w, std::int64_t frequency, bool noSuggest);
  std::string_view wordOf(std::uint32_t id) const;
  std::int64_t freqOf(std::uint32_t id) const;
  bool quietOf(std::uint32_t id) const;
  long findId(std::string_view w) const;
  void variantsOf(std::string_view w, std::uint32_t id,
                  std::vector<std::pair<std::uint64_t, std::uint32_t>>& out) const;
  std::string layout() const;
  template <class F>
  void forEachFiled(std::uint64_t key, F&& f) const;

  mutable std::shared_mutex mu_;
  int maxDist_;
  bool built_ = false;
  Frozen frozen_;
  // Words added since the last Build (ids from frozen_.nWords on).
  std::vector<WordRec> added_;
  std::unordered_map<std::string, std::uint32_t> addedIds_;
  // Variants of words added to a built index since its Build.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> extra_;
};

// 64-bit hash of a variant key.
std::uint64_t variantHash(std::string_view s);

}  // namespace quillmere::dict::symspell
