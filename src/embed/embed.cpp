/*
 * Binary search for a built-in file by its exact path.
 */
#include "embed/embed.h"

#include <algorithm>

namespace quillmere::embed {

std::optional<Entry> find(std::string_view path) {
  const auto& all = entries();
  auto it = std::lower_bound(all.begin(), all.end(), path,
                             [](const Entry& e, std::string_view p) { return e.path < p; });
  // The first path not below the key may still be a different one.
  if (it == all.end() || it->path != path) return std::nullopt;
  return *it;
}

}  // namespace quillmere::embed
