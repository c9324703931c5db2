/*
 * Walks a semicolon-separated filter list and rewrites each trimmed, non-empty part as one glob,
 * in the order given.
 */
#include "platform/file_filters.h"

#include "base/ascii.h"

namespace quillmere::platform {

std::vector<std::string> caseInsensitiveGlobs(std::string_view pattern) {
  std::vector<std::string> out;
  while (!pattern.empty()) {
    size_t semi = pattern.find(';');
    std::string_view one = base::trimAscii(pattern.substr(0, semi));
    // Without a semicolon the part above ran to the end, so an empty rest ends the loop.
    pattern = semi == std::string_view::npos ? std::string_view() : pattern.substr(semi + 1);
    if (one.empty()) continue;
    if (one == "*.*") {
      out.emplace_back("*");
      continue;
    }
    std::string glob;
    for (char c : one) {
      int lo = base::asciiLower(static_cast<unsigned char>(c));
      int up = base::asciiUpper(static_cast<unsigned char>(c));
      // Only letters differ between the two forms: "*.c1" gives "*.[cC]1".
      if (lo != up) {
        glob += '[';
        glob += static_cast<char>(lo);
        glob += static_cast<char>(up);
        glob += ']';
      } else {
        glob += c;
      }
    }
    out.push_back(std::move(glob));
  }
  return out;
}

}  // namespace quillmere::platform
