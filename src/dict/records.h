// The spell checker's results as the page and HTTP clients see them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quillmere::dict {

// One unrecognised token. Offsets count code points of the checked text (an
// invalid UTF-8 byte counts as one); `end` is exclusive.
struct SpellError {
  std::string word;  // as written in the text, case kept
  std::string lang;  // "en" or "zh" (for "mixed": the token's own language)
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::vector<std::string> suggest;  // lower-case, best first, at most 8; never null
};

// One suggestion.
struct Candidate {
  std::string word;  // lower-case dictionary word
  std::int64_t distance = 0;
  std::int64_t frequency = 0;
};

inline bool operator==(const SpellError& a, const SpellError& b) {
  return a.word == b.word && a.lang == b.lang && a.start == b.start && a.end == b.end &&
         a.suggest == b.suggest;
}
inline bool operator==(const Candidate& a, const Candidate& b) {
  return a.word == b.word && a.distance == b.distance && a.frequency == b.frequency;
}

}  // namespace quillmere::dict
