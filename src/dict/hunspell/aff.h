// Hunspell affix files, the part the word list needs: single-character flags,
// prefix and suffix rules with strip, add and condition texts, and the
// NOSUGGEST / ONLYINCOMPOUND flags.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::dict::hunspell {

// One element of a condition: any character, or a set (possibly negated) of
// code points.
struct CondElem {
  bool any = false;
  bool negated = false;
  std::u32string chars;
};

struct AffixEntry {
  std::string strip;      // "" for "0"
  std::string add;        // "" for "0"; continuation flags dropped
  std::string condition;  // "." when absent
  std::vector<CondElem> cond;  // parsed condition; empty matches anything
};

struct AffixRule {
  bool crossProduct = false;
  std::vector<AffixEntry> entries;
};

struct AffRules {
  std::string encoding = "UTF-8";
  std::map<unsigned char, AffixRule> sfx;
  std::map<unsigned char, AffixRule> pfx;
  std::optional<unsigned char> noSuggest;
  std::optional<unsigned char> onlyInCompound;

  // The word followed by its affixed forms: each suffix, each prefix, and
  // (both rules allowing it) each prefix on each suffixed form.
  std::vector<std::string> Derive(std::string_view word, std::string_view flags) const;
};

AffRules ParseAffRules(std::string_view data);
// Parses a condition such as ".", "y", "[^aeiou]y", "[sxzh]".
std::vector<CondElem> parseCondition(std::string_view cond);
// Suffix conditions match the word's end, prefix conditions its start.
bool conditionMatchesEnd(const std::vector<CondElem>& cond, std::u32string_view word);
bool conditionMatchesStart(const std::vector<CondElem>& cond, std::u32string_view word);
// One form or nullopt.
std::optional<std::string> applySFX(std::string_view word, const AffixEntry& e);
std::optional<std::string> applyPFX(std::string_view word, const AffixEntry& e);

}  // namespace quillmere::dict::hunspell
