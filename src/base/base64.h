#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace quillmere::base {

// Standard alphabet, padded.
std::string base64Encode(std::string_view data);
struct Base64Options {
  bool urlSafe = false;         // "-" and "_" in place of "+" and "/"
  bool skipLineBreaks = false;  // CR and LF anywhere are ignored (data URLs wrapped by mailers and editors)
};

// Strict: padding required, no other whitespace, unused final bits zero.
Result<std::string> base64Decode(std::string_view text, Base64Options opts = {});

}  // namespace quillmere::base
