/*
 * Checks text against per-language word indexes and gives suggestions, with a segmenter for
 * Chinese and an optional store of personal words. RegisterLang publishes an index in dicts_,
 * either loaded from a cache file or freshly built. SpellCheck and Suggest wait for readiness up
 * to a timeout, copy the index pointer under mu_ and search after letting that lock go. Text is
 * cut into tokens with code point offsets, and tokens are looked up in lower case. readyMu_ guards
 * the readiness state and savesMu_ the count of background saves.
 */
#include "dict/manager.h"

#include <malloc.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <chrono>
#include <climits>
#include <thread>

#include "base/files.h"
#include "base/utf8.h"
#include "dict/bootstrap.h"
#include "dict/cachefile.h"
#include "dict/chinese/segmenter.h"
#include "dict/symspell/symspell.h"
#include "dict/text.h"
#include "dict/userdict/store.h"

namespace quillmere::dict {

namespace {

// Scripts written without spaces between words: their letters are not word
// characters (the manager's CJK ideographs make tokens of their own).
bool isUnspacedScript(char32_t cp) {
  // Also catches Han characters outside isCJK's ranges, such as U+F900, which tokenize then passes
  // over. A failed script look-up counts as a spaced script.
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode sc = uscript_getScript(static_cast<UChar32>(cp), &err);
  return U_SUCCESS(err) && (sc == USCRIPT_HAN || sc == USCRIPT_HIRAGANA || sc == USCRIPT_KATAKANA ||
                            sc == USCRIPT_HANGUL || sc == USCRIPT_BOPOMOFO);
}

bool isWordStart(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  if (cp == base::kReplacement || isCJK(cp)) return false;
  auto c = static_cast<UChar32>(cp);
  return (u_isalpha(c) || u_isdigit(c)) && !isUnspacedScript(cp);
}

bool isWordContinue(char32_t cp) {
  // Allowed inside a word but not at its start, so "don't" and "well-known" stay whole while a
  // leading quote or dash is passed over.
  if (cp == '\'' || cp == '-') return true;
  if (isWordStart(cp)) return true;
  if (cp < 0x80 || cp == base::kReplacement || isCJK(cp)) return false;
  // Combining marks belong to the letter before them (decomposed accents).
  auto cat = u_charType(static_cast<UChar32>(cp));
  return (cat == U_NON_SPACING_MARK || cat == U_COMBINING_SPACING_MARK || cat == U_ENCLOSING_MARK) &&
         !isUnspacedScript(cp);
}

bool containsCJK(std::u32string_view cps) {
  for (char32_t c : cps)
    if (isCJK(c)) return true;
  return false;
}
bool containsCJK(std::string_view s) { return containsCJK(base::decodeUtf8(s)); }

// Numbers are never misspellings: digits with their separators.
bool isSkipWord(std::string_view w) {
  for (char32_t c : base::decodeUtf8(w))
    if (!(c == ',' || c == '.' || (c >= '0' && c <= '9') || (c >= 0x80 && u_isdigit(static_cast<UChar32>(c)))))
      return false;
  return true;
}

// The language name becomes part of the cache file's name, so dots and path separators are
// refused. A refused name is still registered, just without a cache.
bool safeLangForFileName(std::string_view lang) {
  if (lang.empty() || lang.size() > 32) return false;
  for (char c : lang)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

// Order-independent hash of what an index is built from, so a cache made
// from other words is never taken for this one.
std::uint64_t hashWords(const WordMap& words, const std::unordered_set<std::string>& noSuggest) {
  std::uint64_t sum = 0, x = 0;
  for (const auto& [w, f] : words) {
    // The frequency is the seed, so a changed frequency changes the hash as a changed word does.
    // Adding and xoring give the same result in whatever order the unordered map hands out its
    // words.
    std::uint64_t h = cache::hashBytes(w, static_cast<std::uint64_t>(f));
    sum += h;
    x ^= h * 0x9E3779B97F4A7C15ULL;
  }
  std::uint64_t q = 0;
  for (const auto& w : noSuggest) q += cache::hashBytes(w, 0x6e73);
  return cache::hashBytes(std::string_view(reinterpret_cast<const char*>(&sum), 8),
                          x ^ (q * 31) ^ words.size());
}

// Moves tokens measured from the start of a run to offsets in the whole text.
std::vector<Token> shifted(std::vector<Token> toks, std::int64_t by) {
  for (auto& t : toks) {
    t.start += by;
    t.end += by;
  }
  return toks;
}

}  // namespace

bool isCJK(char32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x20000 && cp <= 0x2A6DF);
}

std::vector<Token> tokenize(std::string_view text) {
  std::u32string cps = base::decodeUtf8(text);
  std::vector<Token> out;
  const size_t n = cps.size();
  size_t i = 0;
  while (i < n) {
    if (isCJK(cps[i])) {
      std::string w;
      base::appendUtf8(w, cps[i]);
      out.push_back({std::move(w), static_cast<std::int64_t>(i), static_cast<std::int64_t>(i + 1)});
      ++i;
    } else if (isWordStart(cps[i])) {
      size_t j = i + 1;
      while (j < n && isWordContinue(cps[j])) ++j;
      out.push_back({base::encodeUtf8(std::u32string_view(cps).substr(i, j - i)), static_cast<std::int64_t>(i),
                     static_cast<std::int64_t>(j)});
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

// A null segmenter is replaced by an empty one, so zhSeg_ can be used without a check. user_ may
// stay null and has to be tested before use.
Manager::Manager(std::shared_ptr<chinese::Segmenter> seg, std::shared_ptr<userdict::Store> store)
    : zhSeg_(seg ? std::move(seg) : std::make_shared<chinese::Segmenter>()), user_(std::move(store)) {}

// The detached save threads hold a plain pointer to this object, so it must outlive them.
Manager::~Manager() { WaitForBackgroundSaves(); }

std::unique_ptr<Manager> NewManager(std::shared_ptr<chinese::Segmenter> seg,
                                    std::shared_ptr<userdict::Store> store) {
  return std::make_unique<Manager>(std::move(seg), std::move(store));
}

std::unique_ptr<Manager> NewManager(std::shared_ptr<userdict::Store> store) {
  return NewManager(std::make_shared<chinese::Segmenter>(), std::move(store));
}

void Manager::SetCacheDir(const std::string& dir) {
  std::unique_lock lk(mu_);
  cacheDir_ = dir;
}

std::string Manager::CacheDir() {
  std::shared_lock lk(mu_);
  return cacheDir_;
}

Status Manager::RegisterLang(const std::string& lang, const WordMap& words,
                             const std::unordered_set<std::string>& noSuggest) {
  std::string path;
  std::uint64_t hash = 0;
  {
    // CacheDir takes mu_ itself, so it has to be called before this method locks mu_;
    // std::shared_mutex can't be locked twice by one thread.
    std::string dir = CacheDir();
    if (!dir.empty() && safeLangForFileName(lang)) {
      path = base::joinPath(dir, "symspell-" + lang + ".cache");
      hash = hashWords(words, noSuggest);
      auto idx = std::make_shared<symspell::SymSpell>(2);
      // Loading runs without mu_, so checks in other languages go on meanwhile; the lock is taken
      // just to publish the result.
      if (idx->LoadIndex(path, hash).ok()) {
        std::unique_lock lk(mu_);
        dicts_[lang] = idx;
        loaded_.insert(lang);
        return Status::Ok();
      }
    }
  }
  // Held through the whole build, so look-ups of any language's index wait until it is done.
  std::unique_lock lk(mu_);
  std::shared_ptr<symspell::SymSpell> idx;
  std::vector<userdict::Entry> personal;
  if (user_) {
    auto all = user_->All(lang);
    // If the store can't be read, the language is still built, without the personal words.
    if (all.ok()) personal = std::move(all.value());
  }
  if (lang == "zh") {
    for (const auto& [w, f] : words) zhSeg_->AddWord(w, f);
    for (const auto& e : personal) zhSeg_->AddWord(e.word, e.frequency + 1);
    // For Chinese the word list goes to the segmenter and the index gets just the personal words.
    // SpellCheck therefore asks the segmenter as well before it reports a word.
    idx = std::make_shared<symspell::SymSpell>(1);
    for (const auto& e : personal) idx->AddWord(e.word, e.frequency + 1);
  } else {
    // 50000 words still build with 2, 50001 with 1.
    idx = std::make_shared<symspell::SymSpell>(words.size() <= 50000 ? 2 : 1);
    for (const auto& [w, f] : words) idx->AddWord(w, f, noSuggest.count(w) != 0);
    for (const auto& e : personal) idx->AddWord(e.word, e.frequency + 1);
  }
  idx->Build();
  // Replaces any earlier index for the language; a check still using the old one keeps it alive
  // through its own shared_ptr.
  dicts_[lang] = idx;
  loaded_.insert(lang);
  if (!path.empty()) {
    {
      // Counted before the thread starts, so WaitForBackgroundSaves can't see zero while a save is
      // about to begin.
      std::lock_guard sl(savesMu_);
      ++pendingSaves_;
    }
    // Written off the request's path; a failed save only means the next start builds again.
    std::thread([this, idx, path, hash] {
      (void)idx->SaveIndex(path, hash);
      // Notifying under the lock matters: the destructor's wait can't return, and the condition
      // variable can't be destroyed, until this thread has finished with it.
      std::lock_guard sl(savesMu_);
      --pendingSaves_;
      savesCv_.notify_all();
    }).detach();
  }
  return Status::Ok();
}

void Manager::WaitForBackgroundSaves() {
  std::unique_lock sl(savesMu_);
  savesCv_.wait(sl, [this] { return pendingSaves_ == 0; });
}

void Manager::MarkReady() {
  std::call_once(readyOnce_, [this] {
    (void)zhSeg_->LoadBuiltin();  // without the list, checks still run on what is registered
    ::malloc_trim(0);             // hand the parse's transient memory back
    // Taken after the load, so IsReady answers and waiting calls can time out while the list is
    // being parsed.
    std::lock_guard lk(readyMu_);
    ready_ = true;
    readyFast_.store(true, std::memory_order_release);
    readyCv_.notify_all();
  });
}

bool Manager::waitReady() {
  // Once ready, calls skip the mutex. This acquire pairs with the release store in MarkReady, so
  // what was written before it is visible here.
  if (readyFast_.load(std::memory_order_acquire)) return true;
  std::unique_lock lk(readyMu_);
  // A timeout of 0 or less means no waiting at all. SpellCheck and Suggest ignore the result and
  // go on with what is registered so far.
  if (ready_ || readyTimeoutMs_ <= 0) return ready_;
  return readyCv_.wait_for(lk, std::chrono::milliseconds(readyTimeoutMs_), [this] { return ready_; });
}

void Manager::EnsureReady() { waitReady(); }

bool Manager::IsReady() {
  std::lock_guard lk(readyMu_);
  return ready_;
}

void Manager::SetReadyTimeoutForTest(int millis) {
  std::lock_guard lk(readyMu_);
  readyTimeoutMs_ = millis;
}

void Manager::EnsureLoaded() { EnsureDicts(*this); }

void Manager::runBuiltinOnce() {
  // The dictionaries are loaded before MarkReady wakes the waiting calls. MarkReady has a once
  // flag of its own; sharing this one would deadlock, as it is called from inside.
  std::call_once(builtinOnce_, [this] {
    LoadBuiltinDicts(*this);
    MarkReady();
  });
}

std::shared_ptr<symspell::SymSpell> Manager::indexFor(std::string_view lang) {
  std::shared_lock lk(mu_);
  auto it = dicts_.find(lang);
  return it == dicts_.end() ? nullptr : it->second;
}

std::vector<SpellError> Manager::SpellCheck(std::string_view text, std::string_view lang) {
  waitReady();
  std::shared_ptr<symspell::SymSpell> primary, en;
  bool mixed = lang == "mixed";
  {
    std::shared_lock lk(mu_);
    auto get = [&](std::string_view l) -> std::shared_ptr<symspell::SymSpell> {
      auto it = dicts_.find(l);
      return it == dicts_.end() ? nullptr : it->second;
    };
    primary = get(lang);
    if (mixed) {
      en = get("en");
      // With no index named "mixed", the Chinese one serves as primary and the English one is kept
      // beside it. Either may be missing.
      if (!primary) primary = get("zh");
    }
  }
  if (!primary && !en) return {};

  std::vector<Token> tokens;
  // Looking up this very common word tells whether the segmenter has a word list. Without it,
  // tokenize makes each ideograph a token of its own, and the one-character test below drops
  // those.
  if (mixed && zhSeg_->HasWord("的") && containsCJK(text)) {
    std::u32string cps = base::decodeUtf8(text);
    size_t i = 0;
    while (i < cps.size()) {
      bool cjk = isCJK(cps[i]);
      // Runs alternate between CJK and the rest. In "我爱 cats" the second run starts at 2; tokenize
      // finds "cats" at 1 to 5 within it, which is shifted to 3 to 7.
      size_t j = i + 1;
      while (j < cps.size() && isCJK(cps[j]) == cjk) ++j;
      std::string run = base::encodeUtf8(std::u32string_view(cps).substr(i, j - i));
      std::vector<Token> part;
      if (cjk) {
        for (auto& t : zhSeg_->SegmentForSpellCheck(run)) part.push_back({std::move(t.word), t.start, t.end});
      } else {
        part = tokenize(run);
      }
      for (auto& t : shifted(std::move(part), static_cast<std::int64_t>(i))) tokens.push_back(std::move(t));
      i = j;
    }
  } else if (lang == "zh") {
    for (auto& t : zhSeg_->SegmentForSpellCheck(text)) tokens.push_back({std::move(t.word), t.start, t.end});
  } else {
    tokens = tokenize(text);
  }

  std::vector<SpellError> out;
  for (auto& tok : tokens) {
    // This size is in bytes, so it drops single ASCII characters; a lone ideograph takes several
    // bytes and is dropped by the code point count further down.
    if (tok.word.size() <= 1 || isSkipWord(tok.word)) continue;
    std::u32string cps = base::decodeUtf8(tok.word);
    bool hasCJK = containsCJK(cps);
    std::string tokLang(lang);
    if (mixed) {
      // In mixed text each token gets its own language, which picks the index and is reported in
      // the error.
      tokLang = hasCJK ? "zh" : "en";
      if (!hasCJK && !en) continue;
    }
    if (tokLang == "zh") {
      if (cps.size() <= 1 || !hasCJK) continue;
    } else if (hasCJK) {
      continue;
    }
    auto idx = (mixed && tokLang == "en") ? en : primary;
    if (!idx) continue;
    if (cps.size() > symspell::kMaxWordLength) {
      // No word is this long: reported, without a search for suggestions.
      out.push_back(SpellError{tok.word, tokLang, tok.start, tok.end, {}});
      continue;
    }
    // The index, the segmenter (Chinese only) and the store are asked in turn. HasWord is
    // case-sensitive, so it is tried with both spellings. A store that fails counts as not knowing
    // the word.
    std::string key = lowerUnicode(tok.word);
    bool known = idx->Contains(key);
    if (!known && tokLang == "zh") known = zhSeg_->HasWord(tok.word) || zhSeg_->HasWord(key);
    if (!known && user_) {
      auto has = user_->Has(key, tokLang);
      known = has.ok() && has.value();
    }
    if (known) continue;
    // The error carries the word as written, while suggestions are searched with the lower-case
    // key.
    SpellError e{tok.word, tokLang, tok.start, tok.end, {}};
    for (auto& c : idx->Lookup(key, 8)) e.suggest.push_back(std::move(c.word));
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<std::vector<Candidate>> Manager::Suggest(std::string_view word, std::string_view lang,
                                                       std::int64_t n) {
  waitReady();
  auto idx = indexFor(lang);
  if (!idx) return std::nullopt;
  std::string q = lowerUnicode(trimUnicode(word));
  if (q.empty()) return std::nullopt;
  // The count is narrowed to int; one that doesn't fit, such as 3000000000, is passed as 0, just
  // like zero or a negative count.
  int limit = (n <= 0 || n > INT_MAX) ? 0 : static_cast<int>(n);
  std::vector<Candidate> out;
  for (auto& c : idx->Lookup(q, limit)) out.push_back({std::move(c.word), c.distance, c.frequency});
  return out;
}

Status Manager::LearnUserWord(std::string_view word, std::string_view lang, std::string_view source) {
  std::string l(lang);
  // "mixed" is not a language to store under, so one ideograph is enough to file the word as
  // Chinese.
  if (l == "mixed") l = containsCJK(word) ? "zh" : "en";
  if (user_) {
    // The store comes first: if it refuses the word, the index stays as it was and the caller gets
    // the error.
    if (Status s = user_->Add(word, l, source, 5); !s.ok()) return s;
  }
  // Only the new word's variants are filed; the rest of the index stays.
  if (auto idx = indexFor(l)) idx->AddWordIndexed(lowerUnicode(trimUnicode(word)), 5);
  return Status::Ok();
}

Status Manager::ForgetUserWord(std::string_view word, std::string_view lang) {
  // Without a store there is nothing to remove, which counts as success.
  if (!user_) return Status::Ok();
  return user_->Remove(word, lang);
}

}  // namespace quillmere::dict
