#include "parser/xlsx/xlsx_parser.h"

#include "base/ascii.h"

namespace quillmere::parser::xlsx {

bool XlsxParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  (void)data;
  return base::endsWith(name, ".xlsx");
}

// Placeholder until the .xlsx reader lands.
Result<ParseResult> XlsxParser::Parse(std::string_view) const { return makeError("xlsx reader not available"); }

std::vector<std::string> XlsxParser::Supported() const { return {".xlsx"}; }

}  // namespace quillmere::parser::xlsx
