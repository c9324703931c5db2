// Percent-encoding helpers for file:// addresses and header parameters.
#pragma once
#include <string>
#include <string_view>

namespace quillmere::base {

// The value of one hexadecimal digit, or -1.
int hexDigitValue(char c);
// Decodes each "%XY"; a "%" not followed by two hex digits stays as it is.
std::string percentDecodeLenient(std::string_view s);

}  // namespace quillmere::base
