// The built-in worksheet and macro-sheet functions of BIFF8 formulas by
// index: their names and, for the ones that take a fixed number of
// arguments, that number.
#pragma once
#include <cstdint>
#include <string_view>

namespace quillmere::parser::xls {

struct FunctionInfo {
  std::string_view name;  // empty: no function of that index
  int minArgs = 0;
  int maxArgs = 0;
};

// The entry of that index (a nameless one when the list has none).
FunctionInfo functionInfo(uint16_t index);

}  // namespace quillmere::parser::xls
