// Shared formulas: the master cell's formula as it applies to another cell of
// its range, with relative references moved by the offset between the two.
#pragma once
#include <string>
#include <string_view>

namespace quillmere::parser::xlsx {

// Moves every relative row of a cell reference by dRow and every relative
// column by dCol (cell names, column ranges "A:C", row ranges "1:3"; sheet
// qualifiers, texts, function names and bracketed parts stay). A reference
// moved outside the sheet becomes "#REF!".
std::string shiftFormula(std::string_view formula, long long dRow, long long dCol);

}  // namespace quillmere::parser::xlsx
