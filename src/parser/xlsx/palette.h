// The default palette of legacy indexed colours, kept apart from the style
// sheet reader so that readers of the binary formats link without the
// package and XML code.
#pragma once
#include <cstdint>
#include <string_view>

namespace quillmere::parser::xlsx {

// The default indexed colour of 0..63 ("RRGGBB"), else "".
std::string_view indexedColor(int64_t index);

}  // namespace quillmere::parser::xlsx
