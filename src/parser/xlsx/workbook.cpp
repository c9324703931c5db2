#include "parser/xlsx/workbook.h"

namespace quillmere::parser::xlsx {

// Placeholders until the workbook service lands.
Result<std::string> ReadXLSX(const std::string&) { return makeError("open xlsx: workbook reader not available"); }

Status WriteXLSX(const std::string&, std::string_view) { return makeError("save: workbook writer not available"); }

}  // namespace quillmere::parser::xlsx
