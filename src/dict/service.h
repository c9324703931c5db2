// What the bound operations and the HTTP dictionary routes need of the
// spell checker. The Manager implements it; callers may test with a fake.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "dict/records.h"

namespace quillmere::dict {

class DictService {
 public:
  virtual ~DictService() = default;

  // Loads the built-in dictionaries once for the life of the service; callers
  // arriving while the first load runs wait for it. Both the bound spell-check
  // and suggestion operations and the HTTP check and suggest routes call it
  // before SpellCheck / Suggest (learning does not need it).
  virtual void EnsureLoaded() = 0;

  // Waits up to 10 s for readiness, then lists the unrecognised tokens in text
  // order; empty (never an error) when the language has no index.
  virtual std::vector<SpellError> SpellCheck(std::string_view text, std::string_view lang) = 0;

  // Waits up to 10 s for readiness. nullopt (JSON null) when the language has
  // no index or the word is empty; else at most n candidates (all when n <= 0).
  virtual std::optional<std::vector<Candidate>> Suggest(std::string_view word,
                                                        std::string_view lang,
                                                        std::int64_t n) = 0;

  // Stores the word in the personal dictionary (its error returned unchanged)
  // and adds it to the language's index. `lang` "mixed" files it under "zh"
  // when it holds a CJK character, else "en".
  virtual Status LearnUserWord(std::string_view word, std::string_view lang,
                               std::string_view source) = 0;
};

}  // namespace quillmere::dict
