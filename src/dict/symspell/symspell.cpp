/*
 * Keeps a set of words and answers which of them lie within a few edits of a query. New words
 * gather in added_; Build merges them with the frozen part through layout, which writes one byte
 * buffer, and attach points a Frozen at that buffer. SaveIndex writes the same bytes to a cache
 * file and LoadIndex maps them back, so a built and a loaded index are read alike. Lookup hashes
 * the query's deletions, collects the words filed under those hashes and ranks them by real
 * distance. mu_ guards all of this state: readers share it, changes take it alone.
 */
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
// The largest distance attach accepts in a payload header.
constexpr int kMaxStoredDist = 4;

// Stored words and queries both pass through here, so they compare equal byte for byte whatever
// their case or outer white space.
std::string normalize(std::string_view w) { return lowerUnicode(trimUnicode(w)); }

}  // namespace

// The hashes are stored in cache files as keys, so a new seed or hash needs a new kVersion;
// otherwise old files load but their keys no longer match. Two variants that collide only bring in
// an extra candidate, which the distance test in Lookup judges like the others.
std::uint64_t variantHash(std::string_view s) { return cache::hashBytes(s, 0x5bd1e995); }

// Works in rounds, each shortening the strings known when it began. "abc" with n = 1 gives "bc",
// "ac", "ab" and "abc" itself.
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
        // Only a string not met before is queued, so repeated letters don't multiply the work of
        // later rounds.
        if (seen.insert(v).second) list.push_back(std::move(v));
      }
    }
  }
  // The text goes in last; it can't have been met earlier because each deletion is shorter than
  // it.
  seen.insert(std::string(text));
  return {seen.begin(), seen.end()};
}

// Counts insertions, deletions, substitutions and swaps of neighbours, and never edits a swapped
// pair again: "ab" to "ba" is 1, but "ca" to "abc" is 3.
int damerauDistance(std::string_view as, std::string_view bs) {
  std::u32string a = base::decodeUtf8(as), b = base::decodeUtf8(bs);
  const size_t n = a.size(), m = b.size();
  if (n == 0) return static_cast<int>(m);
  if (m == 0) return static_cast<int>(n);
  // Three rolling rows: i-2, i-1, i.
  std::vector<int> r2(m + 1), r1(m + 1), r0(m + 1);
  // Row 0: turning an empty prefix into j code points takes j insertions.
  for (size_t j = 0; j <= m; ++j) r1[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    r0[0] = static_cast<int>(i);
    for (size_t j = 1; j <= m; ++j) {
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int v = std::min({r1[j - 1] + cost, r0[j - 1] + 1, r1[j] + 1});
      // A swap consumes two code points on both sides, hence the cell two rows up and two columns
      // left. The guards on i and j keep it from reading a row or column that doesn't exist yet.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, r2[j - 2] + 1);
      r0[j] = v;
    }
    // After both swaps r2 holds row i-1, r1 holds row i, and r0 is the oldest row, free to be
    // overwritten. That is why the result is read from r1.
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
  return frozen_.nWords + added_.size();
}
// Counts pairs of variant hash and word, the undeleted word included, so a hash shared by three
// words counts three times.
size_t SymSpell::DeleteCount() const {
  std::shared_lock lk(mu_);
  size_t n = frozen_.nKeys;
  for (const auto& [k, v] : extra_) n += v.size();
  return n;
}

// Binary search, valid only because layout sorts the words with the same bytewise comparison. An
// empty Frozen has nWords 0 and gives -1.
long SymSpell::Frozen::find(std::string_view w) const {
  size_t lo = 0, hi = nWords;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = word(static_cast<std::uint32_t>(mid)).compare(w);
    if (c == 0) return static_cast<long>(mid);
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return -1;
}

// The caller holds mu_. Ids below frozen_.nWords are ranks in the frozen part; higher ones index
// added_. With 1000 frozen words, id 1002 is added_[2].
long SymSpell::findId(std::string_view w) const {
  long id = frozen_.find(w);
  if (id >= 0) return id;
  if (added_.empty()) return -1;
  auto it = addedIds_.find(std::string(w));
  return it == addedIds_.end() ? -1 : static_cast<long>(it->second);
}

// The view points into the frozen buffer or into added_, so it must not outlive the caller's lock.
std::string_view SymSpell::wordOf(std::uint32_t id) const {
  return id < frozen_.nWords ? frozen_.word(id) : std::string_view(added_[id - frozen_.nWords].word);
}
std::int64_t SymSpell::freqOf(std::uint32_t id) const {
  return id < frozen_.nWords ? frozen_.freq[id] : added_[id - frozen_.nWords].freq;
}
bool SymSpell::quietOf(std::uint32_t id) const {
  return id < frozen_.nWords ? (frozen_.flags[id] & 1) != 0 : added_[id - frozen_.nWords].noSuggest;
}

// The caller holds mu_ exclusively. A known word is updated in place, in the frozen buffer too,
// which is why freq and flags are writable there while the keys are const.
std::optional<std::uint32_t> SymSpell::addLocked(const std::string& w, std::int64_t frequency, bool noSuggest) {
  if (long id = findId(w); id >= 0) {
    auto u = static_cast<std::uint32_t>(id);
    if (u < frozen_.nWords) {
      frozen_.freq[u] += frequency;
      // The mark is only ever set here: adding the word again without noSuggest leaves it quiet.
      if (noSuggest) frozen_.flags[u] |= 1;
    } else {
      added_[u - frozen_.nWords].freq += frequency;
      added_[u - frozen_.nWords].noSuggest |= noSuggest;
    }
    return std::nullopt;
  }
  // The id must be taken before the push_back, while the size of added_ is still the new word's
  // position.
  auto u = static_cast<std::uint32_t>(frozen_.nWords + added_.size());
  addedIds_.emplace(w, u);
  added_.push_back({w, frequency, noSuggest});
  return u;
}

void SymSpell::AddWord(std::string_view word, std::int64_t frequency, bool noSuggest) {
  std::string w = normalize(word);
  if (w.empty()) return;
  std::unique_lock lk(mu_);
  // Variants depend on spelling alone, so a higher frequency leaves the index usable. A new word
  // has no variants filed yet, so Lookup returns nothing until Build.
  if (addLocked(w, frequency <= 0 ? 1 : frequency, noSuggest)) built_ = false;
}

void SymSpell::AddWordIndexed(std::string_view word, std::int64_t frequency) {
  std::string w = normalize(word);
  if (w.empty()) return;
  std::unique_lock lk(mu_);
  auto added = addLocked(w, frequency <= 0 ? 1 : frequency, false);
  // Nothing to file for a known word: its variants are already filed, or wait for Build.
  if (!added) return;
  std::uint32_t u = *added;
  if (!built_) return;  // the next Build files it with the others
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  variantsOf(w, u, pairs);
  for (const auto& [k, i] : pairs) {
    auto& list = extra_[k];
    // Keeps an id at most once under a key, as the unique step in layout does, so DeleteCount
    // stays right even if two variants of a word hash alike.
    if (std::find(list.begin(), list.end(), i) == list.end()) list.push_back(i);
  }
}

void SymSpell::variantsOf(std::string_view w, std::uint32_t id,
                          std::vector<std::pair<std::uint64_t, std::uint32_t>>& out) const {
  // Both branches must file the same strings editsDelete would give, since Lookup makes its query
  // keys with that function. "book" is filed under "book", "ook", "bok" and "boo"; the second "o"
  // is skipped because deleting it gives "bok" again.
  if (maxDist_ == 1) {
    // The common case (large lists), without the generic set: the word and
    // each one-byte deletion; duplicates go in the caller's sort.
    out.emplace_back(variantHash(w), id);
    if (w.size() >= 2) {
      std::string v;
      for (size_t i = 0; i < w.size(); ++i) {
        if (i > 0 && w[i] == w[i - 1]) continue;  // same string as the previous deletion
        v.assign(w.substr(0, i));
        v.append(w.substr(i + 1));
        out.emplace_back(variantHash(v), id);
      }
    }
    return;
  }
  for (const auto& v : editsDelete(w, maxDist_)) out.emplace_back(variantHash(v), id);
}

// Payload layout (little-endian): maxDist u32, reserved u32, nWords u64,
// nBytes u64, nKeys u64; freq i64[nWords]; keys u64[nKeys];
// wordOff u32[nWords + 1]; filed u32[nKeys]; (pad to 8) flags u8[nWords];
// bytes[nBytes]; (pad to 8).
std::string SymSpell::layout() const {
  // The views refer to frozen_ and added_, so the caller's lock must last until the bytes are
  // written.
  struct Item {
    std::string_view word;
    std::int64_t freq;
    bool quiet;
  };
  std::vector<Item> items;
  items.reserve(frozen_.nWords + added_.size());
  for (std::uint32_t id = 0; id < frozen_.nWords; ++id)
    items.push_back({frozen_.word(id), frozen_.freq[id], (frozen_.flags[id] & 1) != 0});
  for (const auto& r : added_) items.push_back({r.word, r.freq, r.noSuggest});
  // The frozen words are already in order, so a sort is needed only when words were appended.
  if (!added_.empty())
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.word < b.word; });
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  pairs.reserve(items.size() * 10);
  size_t nBytes = 0;
  // Ids are assigned afresh as ranks in the merged order, so an id obtained before a Build means
  // nothing after it.
  for (std::uint32_t id = 0; id < items.size(); ++id) {
    variantsOf(items[id].word, id, pairs);
    nBytes += items[id].word.size();
  }
  // Ordering by hash first lets forEachFiled use a binary search; dropping equal pairs keeps a
  // word once per key.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

  cache::Writer w;
  // 32 bytes of header; per word 8 for frequency, 4 for offset and 1 for flag, with one spare; per
  // pair 8 for key and 4 for id. The final 16 cover the extra offset and the padding.
  w.data().reserve(32 + items.size() * 14 + pairs.size() * 12 + nBytes + 16);
  w.u32(static_cast<std::uint32_t>(maxDist_));
  w.u32(0);
  w.u64(items.size());
  w.u64(nBytes);
  w.u64(pairs.size());
  // The 8-byte arrays come first, straight after the 32-byte header, so they need no padding to be
  // aligned.
  for (const auto& it : items) w.i64(it.freq);
  for (const auto& p : pairs) w.u64(p.first);
  std::uint32_t off = 0;
  w.u32(0);
  // Running end offsets: "at" and "cat" give 0, 2, 5, and word i spans entries i to i + 1.
  for (const auto& it : items) w.u32(off += static_cast<std::uint32_t>(it.word.size()));
  for (const auto& p : pairs) w.u32(p.second);
  w.align8();
  for (const auto& it : items) w.u8(it.quiet ? 1 : 0);
  for (const auto& it : items) w.raw(it.word.data(), it.word.size());
  w.align8();
  return std::move(w.data());
}

// Copies no data: the pointers in f lead straight into payload, which must start on an 8-byte
// boundary and be kept alive by owner. f and maxDist are assigned only at the end, so a failure
// leaves both untouched.
Status SymSpell::attach(Frozen& f, std::shared_ptr<void> owner, char* payload, size_t size, int& maxDist,
                        bool check) {
  cache::Reader r(std::string_view(payload, size));
  auto bad = [](const char* what) { return makeError(std::string("index: ") + what); };
  std::uint32_t md = r.u32();
  r.u32();
  std::uint64_t nWords = r.u64(), nBytes = r.u64(), nKeys = r.u64();
  if (!r.ok() || md > kMaxStoredDist) return bad("bad maximum distance");
  // Dividing size instead of multiplying the counts avoids overflow. A word takes at least 14
  // bytes (8 + 4 + 1 and one of text) and a variant 12, so larger counts can't fit and the
  // products below stay small.
  if (nWords >= (1ull << 32) || nKeys > size / 12 || nWords > size / 14 || nBytes > size) return bad("bad counts");
  auto at = [&](const char* p) { return payload + (p - payload); };
  const char* freq = r.take(nWords * 8);
  const char* keys = r.take(nKeys * 8);
  const char* off = r.take((nWords + 1) * 4);
  const char* filed = r.take(nKeys * 4);
  r.align8();
  const char* flags = r.take(nWords);
  const char* bytes = r.take(nBytes);
  r.align8();
  if (!r.ok() || !r.atEnd()) return bad("truncated");
  Frozen n;
  n.nWords = nWords;
  n.nKeys = nKeys;
  n.nBytes = nBytes;
  n.freq = reinterpret_cast<std::int64_t*>(at(freq));
  n.keys = reinterpret_cast<const std::uint64_t*>(keys);
  n.wordOff = reinterpret_cast<const std::uint32_t*>(off);
  n.filed = reinterpret_cast<const std::uint32_t*>(filed);
  n.flags = reinterpret_cast<std::uint8_t*>(at(flags));
  n.bytes = bytes;
  // Build passes false, as layout has just produced the bytes; LoadIndex passes true for bytes
  // read from a file.
  if (check) {
    if (n.wordOff[0] != 0 || n.wordOff[nWords] != nBytes) return bad("bad word table");
    for (std::uint64_t i = 0; i < nWords; ++i) {
      // Offsets must strictly rise, which also rules out empty words.
      if (n.wordOff[i + 1] <= n.wordOff[i]) return bad("bad word table");
      if (n.freq[i] <= 0 || n.flags[i] > 1) return bad("bad word entry");
      // Strict order excludes duplicates as well; Frozen::find depends on it.
      if (i > 0 && !(n.word(static_cast<std::uint32_t>(i - 1)) < n.word(static_cast<std::uint32_t>(i))))
        return bad("words out of order");
    }
    for (std::uint64_t i = 0; i < nKeys; ++i) {
      // These ids are used to index the word arrays without a further test.
      if (n.filed[i] >= nWords) return bad("variant of an unknown word");
      if (i > 0 && n.keys[i] < n.keys[i - 1]) return bad("variants out of order");
    }
  }
  n.owner = std::move(owner);
  maxDist = static_cast<int>(md);
  f = std::move(n);
  return Status::Ok();
}

void SymSpell::Build() {
  std::unique_lock lk(mu_);
  // Held by a shared_ptr, the string stays at one address while frozen_ moves. layout still reads
  // the old frozen_ and added_, so they are replaced or cleared only afterwards.
  auto buf = std::make_shared<std::string>(layout());
  Frozen f;
  int md = maxDist_;
  (void)attach(f, buf, buf->data(), buf->size(), md, false);
  frozen_ = std::move(f);
  added_.clear();
  addedIds_.clear();
  extra_.clear();
  built_ = true;
}

bool SymSpell::Contains(std::string_view word) const {
  std::string w = normalize(word);
  std::shared_lock lk(mu_);
  return findId(w) >= 0;
}

// 0 means unknown; an addition counts at least 1.
std::int64_t SymSpell::Frequency(std::string_view word) const {
  std::string w = normalize(word);
  std::shared_lock lk(mu_);
  long id = findId(w);
  return id < 0 ? 0 : freqOf(static_cast<std::uint32_t>(id));
}

// Visits the frozen ids, then those added since. An id can turn up again under another key, so the
// caller has to drop repeats.
template <class F>
void SymSpell::forEachFiled(std::uint64_t key, F&& f) const {
  const std::uint64_t* end = frozen_.keys + frozen_.nKeys;
  const std::uint64_t* lo = std::lower_bound(frozen_.keys, end, key);
  for (const std::uint64_t* it = lo; it != end && *it == key; ++it) f(frozen_.filed[it - frozen_.keys]);
  if (!extra_.empty()) {
    auto e = extra_.find(key);
    if (e != extra_.end())
      for (auto id : e->second) f(id);
  }
}

bool tooLongToSuggest(std::string_view word) {
  // Up to 4 bytes a code point: a longer byte string cannot fit.
  if (word.size() > 4 * kMaxWordLength) return true;
  return base::codePointCount(word) > kMaxWordLength;
}

std::vector<Candidate> SymSpell::Lookup(std::string_view word, int limit) const {
  // Tested before normalize, so an overlong text isn't lower-cased or expanded into deletions.
  if (tooLongToSuggest(trimUnicode(word))) return {};
  std::string q = normalize(word);
  std::shared_lock lk(mu_);
  if (!built_ || q.empty()) return {};
  // A known word is returned even when it is marked no-suggest; the mark only keeps it from being
  // offered for other queries.
  if (long id = findId(q); id >= 0) return {{q, 0, freqOf(static_cast<std::uint32_t>(id))}};
  const long qLen = static_cast<long>(base::codePointCount(q));
  std::unordered_map<std::uint32_t, int> kept;
  // A word often shares several variants with the query: "teh" and "the" meet at both "te" and
  // "th". Its distance is computed once, at the first.
  std::unordered_set<std::uint32_t> tried;
  for (const auto& v : editsDelete(q, maxDist_)) {
    forEachFiled(variantHash(v), [&](std::uint32_t id) {
      if (!tried.insert(id).second || quietOf(id)) return;
      std::string_view w = wordOf(id);
      if (w == q) return;
      int d = damerauDistance(q, w);
      // A shared variant doesn't prove closeness: at distance 1, "ab" and "bc" meet at "b" but are
      // 2 apart, so the word is dropped.
      if (d <= maxDist_) kept[id] = d;
    });
  }
  struct Ranked {
    std::uint32_t id;
    int distance;
    long lenDiff;
    std::int64_t freq;
  };
  std::vector<Ranked> out;
  out.reserve(kept.size());
  for (const auto& [id, d] : kept) {
    long len = static_cast<long>(base::codePointCount(wordOf(id)));
    out.push_back({id, d, len > qLen ? len - qLen : qLen - len, freqOf(id)});
  }
  // For "helo", "help" precedes "hello" whatever their frequencies: both are at distance 1, but
  // "help" has the same length. The final comparison by word makes the result independent of the
  // hash map's order.
  std::sort(out.begin(), out.end(), [this](const Ranked& a, const Ranked& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.lenDiff != b.lenDiff) return a.lenDiff < b.lenDiff;
    if (a.freq != b.freq) return a.freq > b.freq;
    return wordOf(a.id) < wordOf(b.id);
  });
  if (limit > 0 && static_cast<size_t>(limit) < out.size()) out.resize(static_cast<size_t>(limit));
  std::vector<Candidate> res;
  res.reserve(out.size());
  for (const auto& r : out) res.push_back({std::string(wordOf(r.id)), r.distance, r.freq});
  return res;
}

Status SymSpell::SaveIndex(const std::string& path, std::uint64_t dataHash) const {
  std::string payload;
  {
    std::shared_lock lk(mu_);
    if (!built_) return makeError("save index: index is not built");
    payload = layout();  // folds learned words in: the file is a plain built index
  }
  // Written after the lock is released, so slow disk work doesn't hold up additions.
  return cache::writeCache(path, kMagic, kVersion, dataHash, payload);
}

Status SymSpell::LoadIndex(const std::string& path, std::uint64_t dataHash) {
  // Mapping and checking happen before the lock is taken, so look-ups continue on the old index
  // meanwhile and an error leaves it in place.
  auto mapped = cache::mapCache(path, kMagic, kVersion, dataHash);
  if (!mapped.ok()) return mapped.takeError();
  std::shared_ptr<cache::Mapped> m = std::move(mapped.value());
  Frozen f;
  int md = 0;
  Status st = attach(f, m, m->mutablePayload(), m->payload().size(), md, true);
  // Cuts the 7 characters of "index: " that attach puts before its messages.
  if (!st.ok()) return makeError("load index " + path + ": " + st.error().substr(7));
  std::unique_lock lk(mu_);
  // The file's distance replaces the constructor's, and words added before the load are dropped
  // with the old index.
  maxDist_ = md;
  frozen_ = std::move(f);
  added_.clear();
  addedIds_.clear();
  extra_.clear();
  built_ = true;
  return Status::Ok();
}

}  // namespace quillmere::dict::symspell
