/*
 * Parses affix rules from text and applies them to dictionary words to build their affixed forms.
 * ParseAffRules reads the rows in order, adding entries to the rule the latest header opened, and
 * parses each condition once into elements. Derive takes a word and its flag bytes, looks each
 * byte up in the suffix and prefix maps, and tries the entries through helpers that yield a form
 * or nullopt. Strip and add texts are handled as bytes, conditions as code points.
 */
#include "dict/hunspell/aff.h"

#include <algorithm>

#include "base/utf8.h"
#include "dict/text.h"

namespace quillmere::dict::hunspell {

namespace {

constexpr size_t kMaxLine = 1 << 20;

// Digits only; anything else gives 0.
int countOf(std::string_view s) {
  // The limit checked after each digit keeps n from overflowing on a long run. Empty text gives 0
  // too, and a count of 0 makes ParseAffRules ignore the entry rows that follow.
  long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    if (n > 1000000) return 0;
  }
  return static_cast<int>(n);
}

bool matches(const CondElem& e, char32_t c) {
  if (e.any) return true;
  bool in = e.chars.find(c) != std::u32string::npos;
  return e.negated ? !in : in;
}

}  // namespace

// "[^aeiou]y" becomes two elements: a negated set of five vowels, then a set holding just y. Each
// element stands for one code point, so the size of the list is also the shortest word that can
// match.
std::vector<CondElem> parseCondition(std::string_view cond) {
  std::vector<CondElem> out;
  if (cond.empty() || cond == ".") return out;
  std::u32string cps = base::decodeUtf8(cond);
  for (size_t i = 0; i < cps.size(); ++i) {
    CondElem e;
    if (cps[i] == '.') {
      e.any = true;
    } else if (cps[i] == '[') {
      size_t j = i + 1;
      if (j < cps.size() && cps[j] == '^') {
        e.negated = true;
        ++j;
      }
      while (j < cps.size() && cps[j] != ']') e.chars.push_back(cps[j++]);
      i = j;  // at ']' (or the end of an unclosed class)
    } else {
      e.chars.push_back(cps[i]);
    }
    out.push_back(std::move(e));
  }
  return out;
}

bool conditionMatchesEnd(const std::vector<CondElem>& cond, std::u32string_view word) {
  if (cond.size() > word.size()) return false;
  // The size test above keeps this subtraction from wrapping. For "happy" and "[^aeiou]y" the
  // offset is 5 - 2 = 3, so the second p and the y are tested.
  size_t off = word.size() - cond.size();
  for (size_t i = 0; i < cond.size(); ++i)
    if (!matches(cond[i], word[off + i])) return false;
  return true;
}

bool conditionMatchesStart(const std::vector<CondElem>& cond, std::u32string_view word) {
  if (cond.size() > word.size()) return false;
  for (size_t i = 0; i < cond.size(); ++i)
    if (!matches(cond[i], word[i])) return false;
  return true;
}

namespace {

std::optional<std::string> sfxForm(std::string_view word, std::u32string_view cps, const AffixEntry& e) {
  if (!e.strip.empty() && (word.size() < e.strip.size() || word.substr(word.size() - e.strip.size()) != e.strip))
    return std::nullopt;
  std::string_view stem = word.substr(0, word.size() - e.strip.size());
  // Stripping the whole word leaves no stem to attach to.
  if (stem.empty()) return std::nullopt;
  // The condition is tested on the whole word, before stripping: "happy" with strip "y", add "ier"
  // and condition "[^aeiou]y" gives "happier".
  if (!e.cond.empty() && !conditionMatchesEnd(e.cond, cps)) return std::nullopt;
  std::string form(stem);
  form += e.add;
  return form;
}

std::optional<std::string> pfxForm(std::string_view word, std::u32string_view cps, const AffixEntry& e) {
  // substr shortens its result when the word is shorter than the strip text, so the comparison
  // fails and the next line can't start past the end.
  if (!e.strip.empty() && word.substr(0, e.strip.size()) != e.strip) return std::nullopt;
  std::string_view stem = word.substr(e.strip.size());
  if (stem.empty()) return std::nullopt;
  if (!e.cond.empty() && !conditionMatchesStart(e.cond, cps)) return std::nullopt;
  std::string form(e.add);
  form += stem;
  return form;
}

}  // namespace

std::optional<std::string> applySFX(std::string_view word, const AffixEntry& e) {
  return sfxForm(word, base::decodeUtf8(word), e);
}

std::optional<std::string> applyPFX(std::string_view word, const AffixEntry& e) {
  return pfxForm(word, base::decodeUtf8(word), e);
}

std::vector<std::string> AffRules::Derive(std::string_view word, std::string_view flags) const {
  std::vector<std::string> out{std::string(word)};
  const std::u32string cps = base::decodeUtf8(word);
  std::vector<std::string> crossSuffixed;  // suffix forms that a prefix may join
  std::vector<const AffixRule*> crossPrefixes;
  for (unsigned char f : flags) {
    if (auto it = sfx.find(f); it != sfx.end()) {
      for (const auto& e : it->second.entries) {
        if (auto form = sfxForm(word, cps, e)) {
          if (it->second.crossProduct) crossSuffixed.push_back(*form);
          out.push_back(std::move(*form));
        }
      }
    }
    if (auto it = pfx.find(f); it != pfx.end()) {
      for (const auto& e : it->second.entries)
        if (auto form = pfxForm(word, cps, e)) out.push_back(std::move(*form));
      if (it->second.crossProduct) crossPrefixes.push_back(&it->second);
    }
  }
  // Crossing waits until all flags are read, so a prefix flag may stand before or after the suffix
  // flag it joins. The prefix's strip and condition are tested on the suffixed form, not the bare
  // word.
  for (const AffixRule* rule : crossPrefixes)
    for (const auto& s : crossSuffixed)
      for (const auto& e : rule->entries)
        if (auto form = applyPFX(s, e)) out.push_back(std::move(*form));
  return out;
}

AffRules ParseAffRules(std::string_view data) {
  AffRules rules;
  AffixRule* current = nullptr;
  int expected = 0;
  size_t pos = 0;
  std::string_view line;
  while (nextLine(data, pos, line)) {
    if (line.size() > kMaxLine) break;
    auto f = splitFields(line);
    if (f.empty() || f[0].front() == '#') continue;
    if (f[0] == "SET") {
      if (f.size() > 1) rules.encoding = std::string(f[1]);
      continue;
    }
    if ((f[0] == "NOSUGGEST" || f[0] == "ONLYINCOMPOUND") && f.size() > 1) {
      (f[0] == "NOSUGGEST" ? rules.noSuggest : rules.onlyInCompound) = static_cast<unsigned char>(f[1][0]);
      continue;
    }
    bool affix = f[0] == "SFX" || f[0] == "PFX";
    // A header such as "SFX A Y 2" opens a rule and says how many entry rows to take. A repeated
    // header for the same flag drops the entries gathered before.
    if (affix && f.size() >= 4 && (f[2] == "Y" || f[2] == "N")) {
      auto& table = f[0] == "SFX" ? rules.sfx : rules.pfx;
      AffixRule& r = table[static_cast<unsigned char>(f[1][0])];
      r = AffixRule{f[2] == "Y", {}};
      current = &r;
      expected = countOf(f[3]);
      continue;
    }
    if (affix && expected > 0 && current && f.size() >= 4) {
      AffixEntry e;
      e.strip = f[2] == "0" ? "" : std::string(f[2]);
      // "ies/S" becomes "ies"; with no slash, find gives npos and substr keeps the whole text.
      std::string_view add = f[3].substr(0, f[3].find('/'));  // continuation flags dropped
      e.add = add == "0" ? "" : std::string(add);
      e.condition = f.size() >= 5 ? std::string(f[4]) : ".";
      e.cond = parseCondition(e.condition);
      current->entries.push_back(std::move(e));
      --expected;
    }
  }
  return rules;
}

}  // namespace quillmere::dict::hunspell
