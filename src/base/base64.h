#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace quillmere::base {

// Standard alphabet, padded.
std::string base64Encode(std::string_view data);
// The same, appended to `out` (a data URI's payload after its prefix, with
// no second copy).
void base64Append(std::string& out, std::string_view data);
// Strict: standard alphabet, padding required, no whitespace.
Result<std::string> base64Decode(std::string_view text);

}  // namespace quillmere::base
