#include "parser/xls/xls_parser.h"

#include "base/ascii.h"

namespace quillmere::parser::xls {

bool XlsParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  return base::endsWith(name, ".xls") && !(data.size() >= 2 && base::startsWith(data, "PK")) &&
         base::startsWith(data, kCompoundFileSignature);
}

// Placeholder until the .xls reader lands.
Result<ParseResult> XlsParser::Parse(std::string_view) const { return makeError("xls reader not available"); }

std::vector<std::string> XlsParser::Supported() const { return {".xls"}; }

}  // namespace quillmere::parser::xls
