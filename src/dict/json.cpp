/*
 * Turns spell-check records into JSON, the list overloads calling the single-record ones for each
 * element. ordered_json keeps insertion order, so the order of the assignments is the key order in
 * the output.
 */
#include "dict/json.h"

namespace quillmere::dict {

nlohmann::ordered_json toJson(const SpellError& e) {
  nlohmann::ordered_json j;
  j["word"] = e.word;
  j["lang"] = e.lang;
  j["start"] = e.start;
  j["end"] = e.end;
  // Set before the loop, so a word without suggestions still gets an empty array.
  j["suggest"] = nlohmann::ordered_json::array();
  for (const auto& s : e.suggest) j["suggest"].push_back(s);
  return j;
}

nlohmann::ordered_json toJson(const Candidate& c) {
  nlohmann::ordered_json j;
  j["word"] = c.word;
  j["distance"] = c.distance;
  j["frequency"] = c.frequency;
  return j;
}

nlohmann::ordered_json toJson(const std::vector<SpellError>& errors) {
  auto arr = nlohmann::ordered_json::array();
  for (const auto& e : errors) arr.push_back(toJson(e));
  return arr;
}

nlohmann::ordered_json toJson(const std::optional<std::vector<Candidate>>& candidates) {
  if (!candidates) return nullptr;
  auto arr = nlohmann::ordered_json::array();
  for (const auto& c : *candidates) arr.push_back(toJson(c));
  return arr;
}

}  // namespace quillmere::dict
