// Formula text from the parsed tokens of a BIFF8 (or BIFF5) formula
// (reverse Polish order), in A1 notation without the leading "=". Text only:
// nothing is evaluated. A formula holding a token this decoder does not
// render (names, arrays, error and boolean constants, union, intersection,
// references to other workbooks ...) decodes to an empty text, so its cell
// shows only the cached value instead of a wrong formula.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::parser::xls {

// The workbook's sheet names as formulas of one read need them.
struct SheetNames {
  // The BOUNDSHEET names in file order (every sheet type keeps its place).
  std::vector<std::string> bound;
  // Whether the workbook has an EXTERNSHEET record; then 3-D references go
  // through its entries: the sheet as formulas name it ("Data", "'My data'",
  // "First:Last") for each entry of the workbook's own SUPBOOK, none for
  // entries of other workbooks or of no sheet.
  bool haveExternSheet = false;
  std::vector<std::optional<std::string>> extern_;
  // An Excel 5/95 workbook (BIFF5): narrower operands (rows of 14 bits with
  // the relative flags above them, one-byte columns, 3-D references by sheet
  // position), and string constants of 8-bit characters in the workbook's
  // code page, which `narrow` turns into UTF-8 (Latin-1 without it).
  bool biff5 = false;
  std::function<std::string(std::string_view)> narrow;
};

// The cell a shared formula is decoded for: relative parts of tRefN and
// tAreaN count from it.
struct BaseCell {
  uint16_t row = 0;
  uint16_t col = 0;
};

std::string DecodeFormulaPtg(std::string_view tokens, const SheetNames& names,
                             std::optional<BaseCell> base = std::nullopt);

// "A1" names from 0-based row and column (column 16383 is "XFD").
std::string cellRef(uint32_t row, uint32_t col);
// The name of a built-in function, "FUNC<index>" for an index the list lacks.
std::string funcNameF(uint16_t index);
std::string funcNameV(uint16_t index);
// How formulas name a sheet: the name itself, or in single quotes (inner
// quotes doubled) when it is not a plain word.
std::string quoteSheetName(std::string_view name);
// How formulas name the sheets from `first` to `last` ("Data", "First:Last",
// "'My data:Last'").
std::string sheetSpanName(const std::string& first, const std::string& last);

}  // namespace quillmere::parser::xls
