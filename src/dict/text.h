// Unicode text helpers of the spell checker: lower-casing and trimming per
// code point (simple case mapping), so keys match however a word was typed.
#pragma once
#include <string>
#include <string_view>

namespace quillmere::dict {

// Each code point mapped to its simple lower-case form; invalid bytes become
// U+FFFD.
std::string lowerUnicode(std::string_view s);
// Trims Unicode white space at both ends.
std::string_view trimUnicode(std::string_view s);
bool isUnicodeSpace(char32_t cp);

}  // namespace quillmere::dict
