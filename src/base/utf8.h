// UTF-8 helpers. Legacy readers produce invalid bytes; these never throw and
// turn each invalid byte into U+FFFD.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::base {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`, advancing it. An invalid or truncated
// sequence consumes one byte and yields U+FFFD.
char32_t decodeUtf8At(std::string_view s, size_t& pos);
std::u32string decodeUtf8(std::string_view s);
void appendUtf8(std::string& out, char32_t cp);
// U+FDD0..U+FDEF and the last two code points of every plane: valid text that
// stands for nothing.
inline bool isNoncharacter(char32_t cp) { return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE; }
std::string encodeUtf8(std::u32string_view s);
// Valid UTF-8 out: each invalid byte replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view s);
bool isValidUtf8(std::string_view s);
size_t codePointCount(std::string_view s);
// Byte offset of each code point, plus the total length at the end.
std::vector<size_t> codePointOffsets(std::string_view s);
// UTF-16 (little-endian code units) <-> UTF-8; unpaired surrogates -> U+FFFD.
std::string utf16ToUtf8(const std::u16string& s);
std::u16string utf8ToUtf16(std::string_view s);

}  // namespace quillmere::base
