/*
 * Builds a lower-cased word list with frequencies from dictionary text and optional affix rules.
 * LoadBuiltin fetches the embedded texts, parses the rules if there are any and hands both to
 * ParseDicWithAff, which goes through the lines once, expands flagged words with Derive and merges
 * the forms. Which words are no-suggest is settled after the last line, since a later entry may
 * still give the same form.
 */
#include "dict/hunspell/loader.h"

#include <algorithm>

#include "base/utf8.h"
#include "dict/text.h"
#include "embed/embed.h"

namespace quillmere::dict::hunspell {

namespace {

constexpr size_t kMaxLine = 1 << 20;

bool isPositiveInt(std::string_view s) {
  // Eighteen digits stay below 10^18, which fits a long long, so the sum can't overflow.
  if (s.empty() || s.size() > 18) return false;
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n > 0;
}

void lowerInPlace(std::string& s) {
  for (char& c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      // The first non-ASCII byte hands the whole string over. The return must follow at once, as
      // the assignment may invalidate the loop's iterators.
      s = lowerUnicode(s);
      return;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
}

}  // namespace

ParseResult ParseDicWithAff(std::string_view dic, const AffRules* rules) {
  ParseResult res;
  auto& words = res.list.words;
  words.reserve(static_cast<size_t>(std::count(dic.begin(), dic.end(), '\n')) * 2 + 16);
  // Forms of NOSUGGEST entries (few), and hashes of the forms of all others:
  // a form counts as no-suggest only when no other entry gives it.
  std::unordered_set<std::string> quiet;
  std::vector<std::uint64_t> plain;
  plain.reserve(words.bucket_count());
  auto plainHash = [](std::string_view w) { return std::hash<std::string_view>{}(w); };
  size_t pos = 0;
  std::string_view raw;
  for (size_t index = 0; nextLine(dic, pos, raw); ++index) {
    if (raw.size() > kMaxLine) {
      res.status = makeError("read dic: line too long");
      break;
    }
    std::string_view line = trimLine(raw);
    if (line.empty()) continue;
    // Only the very first line can be the word count; a number further down is kept as a word.
    if (index == 0 && isPositiveInt(line)) continue;
    if (!base::isValidUtf8(line)) continue;
    std::string_view word = line, flags;
    if (size_t slash = line.find('/'); slash != std::string_view::npos && slash > 0) {
      word = line.substr(0, slash);
      flags = line.substr(slash + 1);
      // Morphological fields may follow the flags after white space.
      size_t ws = 0;
      while (ws < flags.size() && !isAsciiSpace(flags[ws])) ++ws;
      flags = flags.substr(0, ws);
    }
    if (size_t tab = word.find('\t'); tab != std::string_view::npos && tab > 0) word = word.substr(0, tab);
    word = trimLine(word);
    if (word.empty() || word.find(' ') != std::string_view::npos || word.find('\t') != std::string_view::npos)
      continue;
    // The length is in UTF-8 bytes: 3 give 970, 5 give 950, and from 100 on the floor of 1
    // applies.
    const std::int64_t f = std::max<std::int64_t>(1, 1000 - 10 * static_cast<std::int64_t>(word.size()));
    if (rules && !flags.empty()) {
      if (rules->onlyInCompound && flags.find(static_cast<char>(*rules->onlyInCompound)) != std::string_view::npos)
        continue;  // valid only inside compounds, never alone
      bool isQuiet =
          rules->noSuggest && flags.find(static_cast<char>(*rules->noSuggest)) != std::string_view::npos;
      std::vector<std::string> forms = rules->Derive(word, flags);
      for (auto& form : forms) lowerInPlace(form);
      // Forms that became equal once lower-cased are merged, so a single entry can't raise the
      // same word's frequency twice.
      std::sort(forms.begin(), forms.end());
      forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
      for (auto& form : forms) {
        auto it = words.find(form);
        if (it == words.end())
          words.emplace(form, f);
        else
          it->second += f / 2;
        if (isQuiet)
          quiet.insert(std::move(form));
        else
          plain.push_back(plainHash(form));
      }
    } else {
      std::string w(word);
      lowerInPlace(w);
      plain.push_back(plainHash(w));
      words[std::move(w)] = f;
    }
  }
  // The binary search needs sorted hashes. Keeping hashes instead of strings saves memory; a
  // collision can at most leave a word out of noSuggest. A read stopped by a long line still comes
  // through here.
  std::sort(plain.begin(), plain.end());
  for (const auto& w : quiet)
    if (!std::binary_search(plain.begin(), plain.end(), plainHash(w))) res.list.noSuggest.insert(w);
  return res;
}

Result<WordList> LoadBuiltin(const std::string& name) {
  std::string dicKey = "data/dicts/" + name + ".dic";
  auto dic = embed::find(dicKey);
  if (!dic) return makeError("read dicts/" + name + ".dic: not found");
  auto aff = embed::find("data/dicts/" + name + ".aff");
  std::optional<AffRules> rules;
  if (aff) rules = ParseAffRules(aff->data);
  ParseResult r = ParseDicWithAff(dic->data, rules ? &*rules : nullptr);
  // The partial list is dropped here, so the caller gets either the full list or the error.
  if (!r.status.ok()) return makeError(r.status.error());
  return std::move(r.list);
}

}  // namespace quillmere::dict::hunspell
