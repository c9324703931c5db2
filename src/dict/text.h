// Unicode text helpers of the spell checker: lower-casing and trimming per
// code point (simple case mapping), so keys match however a word was typed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::dict {

// Each code point mapped to its simple lower-case form; invalid bytes become
// U+FFFD.
std::string lowerUnicode(std::string_view s);
// Trims Unicode white space at both ends.
std::string_view trimUnicode(std::string_view s);
bool isUnicodeSpace(char32_t cp);

// The word-list files: lines split at '\n', fields at runs of ASCII white space.
inline bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
// Moves `line` to the next line at `pos` (without its '\n'); false at the end.
bool nextLine(std::string_view data, size_t& pos, std::string_view& line);
// Trims ASCII, then Unicode, white space.
std::string_view trimLine(std::string_view s);
std::vector<std::string_view> splitFields(std::string_view line);

}  // namespace quillmere::dict
