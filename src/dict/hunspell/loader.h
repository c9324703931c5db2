// Turns a Hunspell pair into the English word list of the suggestion index:
// every dictionary word and every form its affix flags derive, lower-cased,
// with a frequency that favours short words.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/result.h"
#include "dict/hunspell/aff.h"

namespace quillmere::dict::hunspell {

struct WordList {
  std::unordered_map<std::string, std::int64_t> words;
  // Words (and their forms) flagged NOSUGGEST: known, never suggested.
  std::unordered_set<std::string> noSuggest;
};

// A failure comes with the list read so far in `list`.
struct ParseResult {
  WordList list;
  Status status;
};

ParseResult ParseDicWithAff(std::string_view dic, const AffRules* rules);
// Reads the built-in "data/dicts/<name>.dic" (missing: error) and, when
// present, "<name>.aff".
Result<WordList> LoadBuiltin(const std::string& name);

}  // namespace quillmere::dict::hunspell
