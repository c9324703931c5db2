/*
 * Splits mixed text into words against a frequency table: runs of non-CJK characters stay whole,
 * and CJK text is cut by taking the longest known word at each position. The table is filled word
 * by word, from a text list or from a cache file, and longestFrom_ and maxLen_ must follow each
 * change because they bound that search. LoadBuiltin tries the cache first and otherwise parses
 * the embedded list and saves the outcome. Apart from addLocked and notePrefix, the methods that
 * touch the tables lock mu_ themselves, so they must not be called while it is held.
 */
#include "dict/chinese/segmenter.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "base/files.h"
#include "base/folders.h"
#include "base/utf8.h"
#include "dict/cachefile.h"
#include "dict/text.h"
#include "embed/embed.h"

namespace quillmere::dict::chinese {

namespace {

constexpr std::string_view kMagic = "QMZHDICT";
constexpr std::uint32_t kVersion = 1;
constexpr size_t kMaxLine = 1 << 20;

char32_t firstCodePoint(std::string_view w) {
  size_t p = 0;
  return base::decodeUtf8At(w, p);
}

// A decimal integer with an optional sign; anything else is not a number.
bool parseInt(std::string_view s, std::int64_t& out) {
  // from_chars takes a minus sign but not a plus, so the plus is dropped first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// The seed is part of what a cache file is matched on, so changing it makes existing files be
// refused and the list parsed anew.
std::uint64_t builtinHash(std::string_view data) { return cache::hashBytes(data, 0x7a68); }

}  // namespace

// Kana, Hangul and CJK punctuation lie outside these ranges, so the segmenter leaves them in the
// non-CJK runs.
bool isCJK(char32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x20000 && cp <= 0x2A6DF) || (cp >= 0xF900 && cp <= 0xFAFF);
}

Segmenter::Segmenter() : cacheDir_(base::joinPath(base::userCacheDir(), "quillmere")) {}

void Segmenter::AddWord(std::string_view word, std::int64_t frequency) {
  std::unique_lock lk(mu_);
  addLocked(word, frequency);
}

void Segmenter::notePrefix(std::string_view word, int len) {
  int& longest = longestFrom_[firstCodePoint(word)];
  if (len > longest) longest = len;
}

// The caller holds mu_ exclusively. A repeated word adds up, so 3 and then 4 give 7, and a
// frequency of zero or less counts as 1.
void Segmenter::addLocked(std::string_view word, std::int64_t frequency) {
  word = trimUnicode(word);
  if (word.empty()) return;
  if (frequency <= 0) frequency = 1;
  int len = static_cast<int>(base::codePointCount(word));
  notePrefix(word, len);
  auto it = dict_.find(word);
  if (it != dict_.end())
    it->second += frequency;
  else
    dict_.emplace(std::string(word), frequency);
  if (len > maxLen_) maxLen_ = len;
}

void Segmenter::AddBigram(std::string_view first, std::string_view second, std::int64_t frequency) {
  std::unique_lock lk(mu_);
  std::string key(first);
  key += '|';
  key += second;
  // Unlike a repeated word, a repeated pair replaces its frequency.
  bigram_[key] = frequency;
}

Status Segmenter::ParseDict(std::string_view data) {
  // One exclusive section for the whole list: a concurrent check sees the
  // table before or after it, never a part of it.
  std::unique_lock lk(mu_);
  dict_.reserve(dict_.size() + static_cast<size_t>(std::count(data.begin(), data.end(), '\n')) + 1);
  size_t pos = 0;
  std::string_view line;
  while (nextLine(data, pos, line)) {
    if (line.size() > kMaxLine) return makeError("parse dict: line too long");
    line = trimLine(line);  // a CR of CRLF lines included
    if (line.empty() || line.front() == '#') continue;
    auto fields = splitFields(line);
    std::int64_t freq = 1;
    // A failed parse can still have stored a number, 12 for 12abc, so the default is set again.
    if (fields.size() > 1 && !parseInt(fields[1], freq)) freq = 1;
    addLocked(fields[0], freq);
  }
  return Status::Ok();
}

void Segmenter::SetCacheDir(const std::string& dir) {
  std::unique_lock lk(mu_);
  cacheDir_ = dir;
}

std::string Segmenter::CachePath() const {
  std::shared_lock lk(mu_);
  return cacheDir_.empty() ? std::string() : base::joinPath(cacheDir_, "zh_dict_v1.cache");
}

Status Segmenter::SaveCache(const std::string& path, std::uint64_t dataHash) const {
  cache::Writer w;
  {
    std::shared_lock lk(mu_);
    // LoadCache reads these fields in this same order. The lock covers only the copy into the
    // buffer, not the disk write.
    w.u32(static_cast<std::uint32_t>(maxLen_));
    w.u64(dict_.size());
    for (const auto& [k, v] : dict_) {
      w.str(k);
      w.i64(v);
    }
    w.u64(bigram_.size());
    for (const auto& [k, v] : bigram_) {
      w.str(k);
      w.i64(v);
    }
  }
  return cache::writeCache(path, kMagic, kVersion, dataHash, w.data());
}

Status Segmenter::LoadCache(const std::string& path, std::uint64_t dataHash) {
  auto mapped = cache::mapCache(path, kMagic, kVersion, dataHash);
  if (!mapped.ok()) return mapped.takeError();
  cache::Reader r(mapped.value()->payload());
  auto bad = [&](const char* what) { return makeError("load " + path + ": " + what); };
  std::uint32_t maxLen = r.u32();
  std::uint64_t n = r.u64();
  // An entry takes at least 12 bytes, 4 for the key's length and 8 for the frequency, so 120 bytes
  // left allow at most 10 entries. This stops a bad count before it reaches reserve.
  if (!r.ok() || n == 0 || n > r.remaining() / 12) return bad("bad word count");
  Table dict;
  dict.reserve(n);
  std::unordered_map<char32_t, int> longestFrom;
  int longest = 1;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::string_view wv = r.str();
    std::int64_t f = r.i64();
    if (!r.ok() || wv.empty() || f <= 0) return bad("bad word entry");
    int len = static_cast<int>(base::codePointCount(wv));
    if (len > longest) longest = len;
    int& lf = longestFrom[firstCodePoint(wv)];
    if (len > lf) lf = len;
    if (!dict.emplace(std::string(wv), f).second) return bad("duplicate word");
  }
  if (static_cast<int>(maxLen) != longest) return bad("longest word does not match");
  std::uint64_t nb = r.u64();
  if (!r.ok() || nb > r.remaining() / 12) return bad("bad pair count");
  std::unordered_map<std::string, std::int64_t> bigram;
  for (std::uint64_t i = 0; i < nb; ++i) {
    std::string_view k = r.str();
    std::int64_t f = r.i64();
    if (!r.ok()) return bad("bad pair entry");
    bigram[std::string(k)] = f;
  }
  if (!r.atEnd()) return bad("trailing bytes");
  // Everything was built in locals, so a refused file leaves the current tables untouched. They
  // are now replaced, not merged, and the lock is held just for the moves.
  std::unique_lock lk(mu_);
  dict_ = std::move(dict);
  bigram_ = std::move(bigram);
  longestFrom_ = std::move(longestFrom);
  maxLen_ = longest;
  return Status::Ok();
}

Status Segmenter::LoadBuiltin() {
  auto entry = embed::find(embed::kJiebaDict);
  std::string path = CachePath();
  std::uint64_t hash = entry ? builtinHash(entry->data) : 0;
  // The hash ties the cache to the embedded list, so a changed list is parsed again. Any load
  // failure falls through to the parse.
  if (entry && !path.empty() && LoadCache(path, hash).ok()) return Status::Ok();
  if (!entry) return makeError("read " + std::string(embed::kJiebaDict) + ": not found");
  if (Status s = ParseDict(entry->data); !s.ok()) return s;
  if (!path.empty()) (void)SaveCache(path, hash);  // a failed write only costs the next start a parse
  return Status::Ok();
}

namespace {

// The text as valid UTF-8 with the byte offset of each code point.
struct Decoded {
  std::u32string cps;
  std::string utf8;
  // For "a你" this holds 0, 1 and 4; the last entry lets a piece run to the end of the text.
  std::vector<size_t> at;  // size cps.size() + 1
};

Decoded decode(std::string_view text) {
  Decoded d;
  // Decoded and then encoded again, so the offsets belong to utf8 and not to the caller's bytes,
  // which may differ when they are not valid.
  d.cps = base::decodeUtf8(text);
  d.at.reserve(d.cps.size() + 1);
  d.utf8.reserve(text.size());
  for (char32_t cp : d.cps) {
    d.at.push_back(d.utf8.size());
    base::appendUtf8(d.utf8, cp);
  }
  d.at.push_back(d.utf8.size());
  return d;
}

}  // namespace

std::vector<Token> Segmenter::SegmentForSpellCheck(std::string_view text) const {
  Decoded d = decode(text);
  std::vector<Token> out;
  const size_t n = d.cps.size();
  auto piece = [&](size_t a, size_t b) {
    return std::string_view(d.utf8).substr(d.at[a], d.at[b] - d.at[a]);
  };
  std::shared_lock lk(mu_);
  size_t p = 0;
  while (p < n) {
    if (!isCJK(d.cps[p])) {
      size_t e = p + 1;
      while (e < n && !isCJK(d.cps[e])) ++e;
      out.push_back({std::string(piece(p, e)), static_cast<std::int64_t>(p), static_cast<std::int64_t>(e)});
      p = e;
      continue;
    }
    auto lf = longestFrom_.find(d.cps[p]);
    // No known word starting with this character is longer than the window, so longer pieces need
    // no lookup.
    int window = lf == longestFrom_.end() ? 1 : std::min(lf->second, maxLen_);
    size_t e = std::min(n, p + static_cast<size_t>(window));
    size_t hit = p + 1;
    // Longest first: with a window of 4, pieces of 4, 3 and 2 characters are tried and the first
    // hit wins; with none, the single character becomes the token. Token offsets count code
    // points, not bytes.
    for (; e >= p + 2; --e) {
      if (dict_.find(piece(p, e)) != dict_.end()) {
        hit = e;
        break;
      }
    }
    out.push_back({std::string(piece(p, hit)), static_cast<std::int64_t>(p), static_cast<std::int64_t>(hit)});
    p = hit;
  }
  return out;
}

std::vector<std::string> Segmenter::Segment(std::string_view text) const {
  std::vector<std::string> out;
  for (auto& t : SegmentForSpellCheck(text)) out.push_back(std::move(t.word));
  return out;
}

bool Segmenter::HasWord(std::string_view word) const {
  std::shared_lock lk(mu_);
  return dict_.find(word) != dict_.end();
}

std::int64_t Segmenter::Frequency(std::string_view word) const {
  std::shared_lock lk(mu_);
  auto it = dict_.find(word);
  // Zero can stand for a missing word because addLocked enters none below 1.
  return it == dict_.end() ? 0 : it->second;
}

size_t Segmenter::DictSize() const {
  std::shared_lock lk(mu_);
  return dict_.size();
}

int Segmenter::MaxLen() const {
  std::shared_lock lk(mu_);
  return maxLen_;
}

}  // namespace quillmere::dict::chinese
