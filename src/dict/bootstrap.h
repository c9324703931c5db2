// The built-in dictionary load: the English word list (or its fallback) and
// the Chinese seed words, registered once per manager.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::dict {

class Manager;

// Runs LoadBuiltinDicts and MarkReady once for the manager's life; callers
// arriving while the first run is in progress wait for it. The bound spell
// check / suggestion operations and the HTTP routes call this (or
// DictService::EnsureLoaded, which is the same).
void EnsureDicts(Manager& m);

// The load itself: the built-in "en_US" pair (falling back to
// kFallbackEnglish with a warning line), RegisterLang "en", then "zh" with
// kChineseSeeds.
void LoadBuiltinDicts(Manager& m);

const std::vector<std::pair<std::string, std::int64_t>>& fallbackEnglishWords();
const std::vector<std::pair<std::string, std::int64_t>>& chineseSeedWords();

}  // namespace quillmere::dict
