// JSON forms of the spell checker's records, with exactly the keys clients
// read: SpellError {word, lang, start, end, suggest}, Candidate {word,
// distance, frequency}. Kept apart from records.h so that nlohmann stays out
// of widely included headers.
#pragma once
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "dict/records.h"

namespace quillmere::dict {

nlohmann::ordered_json toJson(const SpellError& e);
nlohmann::ordered_json toJson(const Candidate& c);
// A list (possibly empty, never null).
nlohmann::ordered_json toJson(const std::vector<SpellError>& errors);
// nullopt gives JSON null (the language has no index, or the word is empty).
nlohmann::ordered_json toJson(const std::optional<std::vector<Candidate>>& candidates);

}  // namespace quillmere::dict
