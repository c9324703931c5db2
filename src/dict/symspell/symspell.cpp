#include "dict/symspell/symspell.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "base/utf8.h"
#include "dict/cachefile.h"
#include "dict/text.h"

namespace quillmere::dict::symspell {

namespace {

constexpr std::string_view kMagic = "QMSYMIDX";
constexpr std::uint32_t kVersion = 1;
constexpr int kMaxStoredDist = 4;

std::string normalize(std::string_view w) { return lowerUnicode(trimUnicode(w)); }

}  // namespace

std::uint64_t variantHash(std::string_view s) { return cache::hashBytes(s, 0x5bd1e995); }

std::vector<std::string> editsDelete(std::string_view text, int n) {
  if (n <= 0) return {std::string(text)};
  std::vector<std::string> list{std::string(text)};
  std::unordered_set<std::string> seen;
  for (int round = 0; round < n; ++round) {
    size_t count = list.size();  // strings added in this round wait for the next
    for (size_t k = 0; k < count; ++k) {
      if (list[k].size() < 2) continue;
      for (size_t i = 0; i < list[k].size(); ++i) {
        std::string v = list[k];
        v.erase(i, 1);
        if (seen.insert(v).second) list.push_back(std::move(v));
      }
    }
  }
  seen.insert(std::string(text));
  return {seen.begin(), seen.end()};
}

int damerauDistance(std::string_view as, std::string_view bs) {
  std::u32string a = base::decodeUtf8(as), b = base::decodeUtf8(bs);
  const size_t n = a.size(), m = b.size();
  if (n == 0) return static_cast<int>(m);
  if (m == 0) return static_cast<int>(n);
  // Three rolling rows: i-2, i-1, i.
  std::vector<int> r2(m + 1), r1(m + 1), r0(m + 1);
  for (size_t j = 0; j <= m; ++j) r1[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    r0[0] = static_cast<int>(i);
    for (size_t j = 1; j <= m; ++j) {
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int v = std::min({r1[j - 1] + cost, r0[j - 1] + 1, r1[j] + 1});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, r2[j - 2] + 1);
      r0[j] = v;
    }
    std::swap(r2, r1);
    std::swap(r1, r0);
  }
  return r1[m];
}

SymSpell::SymSpell(int maxDist) : maxDist_(maxDist) {}

int SymSpell::MaxDist() const {
  std::shared_lock lk(mu_);
  return maxDist_;
}
bool SymSpell::Built() const {
  std::shared_lock lk(mu_);
  return built_;
}
size_t SymSpell::WordCount() const {
  std::shared_lock lk(mu_);
  return words_.size();
}
size_t SymSpell::DeleteCount() const {
  std::shared_lock lk(mu_);
  size_t n = keys_.size();
  for (const auto& [k, v] : extra_) n += v.size();
  return n;
}

void SymSpell::AddWord(std::string_view word, std::int64_t frequency, bool noSuggest) {
  std::string w = normalize(word);
  if (w.empty()) return;
  if (frequency <= 0) frequency = 1;
  std::unique_lock lk(mu_);
  auto it = ids_.find(w);
  if (it != ids_.end()) {
    words_[it->second].freq += frequency;
    words_[it->second].noSuggest = words_[it->second].noSuggest || noSuggest;
    return;
  }
  ids_.emplace(w, static_cast<std::uint32_t>(words_.size()));
  words_.push_back({std::move(w), frequency, noSuggest});
  built_ = false;
}

void SymSpell::AddWordIndexed(std::string_view word, std::int64_t frequency) {
  std::string w = normalize(word);
  if (w.empty()) return;
  if (frequency <= 0) frequency = 1;
  std::unique_lock lk(mu_);
  auto it = ids_.find(w);
  if (it != ids_.end()) {
    words_[it->second].freq += frequency;
    return;
  }
  auto id = static_cast<std::uint32_t>(words_.size());
  ids_.emplace(w, id);
  words_.push_back({std::move(w), frequency, false});
  if (!built_) return;  // the next Build files it with the others
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  fileVariants(id, pairs);
  for (const auto& [k, i] : pairs) extra_[k].push_back(i);
}

void SymSpell::fileVariants(std::uint32_t id,
                            std::vector<std::pair<std::uint64_t, std::uint32_t>>& out) const {
  const std::string& w = words_[id].word;
  if (maxDist_ == 1) {
    // The common case (large lists), without the generic set: the word and
    // each one-byte deletion, duplicates removed below by the sort.
    out.emplace_back(variantHash(w), id);
    if (w.size() >= 2) {
      std::string v;
      for (size_t i = 0; i < w.size(); ++i) {
        if (i > 0 && w[i] == w[i - 1]) continue;  // same string as the previous deletion
        v.assign(w, 0, i);
        v.append(w, i + 1, std::string::npos);
        out.emplace_back(variantHash(v), id);
      }
    }
    return;
  }
  for (const auto& v : editsDelete(w, maxDist_)) out.emplace_back(variantHash(v), id);
}

void SymSpell::Build() {
  std::unique_lock lk(mu_);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  pairs.reserve(words_.size() * 3);
  for (std::uint32_t id = 0; id < words_.size(); ++id) fileVariants(id, pairs);
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  keys_.resize(pairs.size());
  filed_.resize(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    keys_[i] = pairs[i].first;
    filed_[i] = pairs[i].second;
  }
  keys_.shrink_to_fit();
  filed_.shrink_to_fit();
  extra_.clear();
  built_ = true;
}

bool SymSpell::Contains(std::string_view word) const {
  std::string w = normalize(word);
  std::shared_lock lk(mu_);
  return ids_.count(w) != 0;
}

std::int64_t SymSpell::Frequency(std::string_view word) const {
  std::string w = normalize(word);
  std::shared_lock lk(mu_);
  auto it = ids_.find(w);
  return it == ids_.end() ? 0 : words_[it->second].freq;
}

template <class F>
void SymSpell::forEachFiled(std::uint64_t key, F&& f) const {
  auto lo = std::lower_bound(keys_.begin(), keys_.end(), key);
  for (auto it = lo; it != keys_.end() && *it == key; ++it) f(filed_[static_cast<size_t>(it - keys_.begin())]);
  if (!extra_.empty()) {
    auto e = extra_.find(key);
    if (e != extra_.end())
      for (auto id : e->second) f(id);
  }
}

std::vector<Candidate> SymSpell::Lookup(std::string_view word, int limit) const {
  std::string q = normalize(word);
  std::shared_lock lk(mu_);
  if (!built_ || q.empty()) return {};
  if (auto it = ids_.find(q); it != ids_.end()) return {{q, 0, words_[it->second].freq}};
  const long qLen = static_cast<long>(base::codePointCount(q));
  std::unordered_map<std::uint32_t, int> kept;
  std::unordered_set<std::uint32_t> tried;
  for (const auto& v : editsDelete(q, maxDist_)) {
    forEachFiled(variantHash(v), [&](std::uint32_t id) {
      if (!tried.insert(id).second) return;
      const WordRec& rec = words_[id];
      if (rec.noSuggest || rec.word == q) return;
      int d = damerauDistance(q, rec.word);
      if (d <= maxDist_) kept[id] = d;
    });
  }
  struct Ranked {
    Candidate c;
    long lenDiff;
  };
  std::vector<Ranked> out;
  out.reserve(kept.size());
  for (const auto& [id, d] : kept) {
    const WordRec& rec = words_[id];
    long len = static_cast<long>(base::codePointCount(rec.word));
    out.push_back({{rec.word, d, rec.freq}, len > qLen ? len - qLen : qLen - len});
  }
  std::sort(out.begin(), out.end(), [](const Ranked& a, const Ranked& b) {
    if (a.c.distance != b.c.distance) return a.c.distance < b.c.distance;
    if (a.lenDiff != b.lenDiff) return a.lenDiff < b.lenDiff;
    if (a.c.frequency != b.c.frequency) return a.c.frequency > b.c.frequency;
    return a.c.word < b.c.word;
  });
  if (limit > 0 && static_cast<size_t>(limit) < out.size()) out.resize(static_cast<size_t>(limit));
  std::vector<Candidate> res;
  res.reserve(out.size());
  for (auto& r : out) res.push_back(std::move(r.c));
  return res;
}

Status SymSpell::SaveIndex(const std::string& path, std::uint64_t dataHash) const {
  cache::Writer w;
  {
    std::shared_lock lk(mu_);
    if (!built_) return makeError("save index: index is not built");
    w.u32(static_cast<std::uint32_t>(maxDist_));
    w.u64(words_.size());
    for (const auto& rec : words_) {
      w.str(rec.word);
      w.i64(rec.freq);
      w.u8(rec.noSuggest ? 1 : 0);
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> merged;
    const std::vector<std::uint64_t>* keys = &keys_;
    const std::vector<std::uint32_t>* filed = &filed_;
    std::vector<std::uint64_t> mk;
    std::vector<std::uint32_t> mf;
    if (!extra_.empty()) {  // fold learned words in, so the file is a plain built index
      merged.reserve(keys_.size());
      for (size_t i = 0; i < keys_.size(); ++i) merged.emplace_back(keys_[i], filed_[i]);
      for (const auto& [k, ids] : extra_)
        for (auto id : ids) merged.emplace_back(k, id);
      std::sort(merged.begin(), merged.end());
      for (const auto& [k, id] : merged) {
        mk.push_back(k);
        mf.push_back(id);
      }
      keys = &mk;
      filed = &mf;
    }
    w.u64(keys->size());
    w.raw(keys->data(), keys->size() * sizeof(std::uint64_t));
    w.raw(filed->data(), filed->size() * sizeof(std::uint32_t));
  }
  return cache::writeCache(path, kMagic, kVersion, dataHash, w.data());
}

Status SymSpell::LoadIndex(const std::string& path, std::uint64_t dataHash) {
  auto payload = cache::readCache(path, kMagic, kVersion, dataHash);
  if (!payload.ok()) return payload.takeError();
  cache::Reader r(payload.value());
  auto bad = [&](const char* what) { return makeError("load index " + path + ": " + what); };
  std::uint32_t maxDist = r.u32();
  if (!r.ok() || maxDist > kMaxStoredDist) return bad("bad maximum distance");
  std::uint64_t nWords = r.u64();
  if (!r.ok() || nWords > r.remaining() / 13) return bad("bad word count");
  std::vector<WordRec> words;
  words.reserve(nWords);
  std::unordered_map<std::string, std::uint32_t> ids;
  ids.reserve(nWords);
  for (std::uint64_t i = 0; i < nWords; ++i) {
    std::string_view wv = r.str();
    std::int64_t f = r.i64();
    std::uint8_t flag = r.u8();
    if (!r.ok() || wv.empty() || f <= 0 || flag > 1) return bad("bad word entry");
    if (!ids.emplace(std::string(wv), static_cast<std::uint32_t>(i)).second) return bad("duplicate word");
    words.push_back({std::string(wv), f, flag == 1});
  }
  std::uint64_t nKeys = r.u64();
  if (!r.ok() || nKeys != r.remaining() / 12 || r.remaining() % 12 != 0) return bad("bad variant count");
  std::vector<std::uint64_t> keys(nKeys);
  std::vector<std::uint32_t> filed(nKeys);
  r.raw(keys.data(), nKeys * 8);
  r.raw(filed.data(), nKeys * 4);
  if (!r.ok() || !r.atEnd()) return bad("truncated");
  for (size_t i = 0; i < nKeys; ++i) {
    if (filed[i] >= nWords) return bad("variant of an unknown word");
    if (i > 0 && keys[i] < keys[i - 1]) return bad("variants out of order");
  }
  std::unique_lock lk(mu_);
  maxDist_ = static_cast<int>(maxDist);
  words_ = std::move(words);
  ids_ = std::move(ids);
  keys_ = std::move(keys);
  filed_ = std::move(filed);
  extra_.clear();
  built_ = true;
  return Status::Ok();
}

}  // namespace quillmere::dict::symspell
