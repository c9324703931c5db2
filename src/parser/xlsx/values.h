// Attribute values and element paths as the workbook parts write them.
#pragma once
#include <charconv>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ascii.h"

namespace quillmere::parser::xlsx {

// A boolean attribute value ("1", "true", "on" and their opposites).
bool xmlBool(std::string_view v, bool fallback);

// A number attribute: the whole text (white space around it allowed), else nothing.
template <class T>
std::optional<T> xmlNumber(std::string_view v) {
  v = base::trimAscii(v);
  T out{};
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

// `path` holds the names from the root down to the current element: its
// ancestors are exactly `ancestors`, top first.
inline bool ancestorsAre(const std::vector<std::string_view>& path, std::initializer_list<std::string_view> ancestors) {
  if (path.size() != ancestors.size() + 1) return false;
  size_t i = 0;
  for (auto n : ancestors)
    if (path[i++] != n) return false;
  return true;
}

}  // namespace quillmere::parser::xlsx
