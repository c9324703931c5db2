// The HTML named character references, sorted by name (generated table).
#pragma once
#include <cstddef>
#include <string_view>

namespace quillmere::xml::detail {

struct HtmlEntity {
  std::string_view name;   // without '&' and ';'
  std::string_view utf8;
};

extern const HtmlEntity kHtmlEntities[];
extern const size_t kHtmlEntityCount;

}  // namespace quillmere::xml::detail
