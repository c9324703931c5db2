/*
 * Connects the parser interface to the .xls reader. CanParse decides from the name and the leading
 * bytes, while Parse returns the whole model and WriteJson streams the same document as JSON.
 */
#include "parser/xls/xls_parser.h"

#include "base/ascii.h"
#include "parser/xls/workbook.h"

namespace quillmere::parser::xls {

bool XlsParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  // Name and signature must both match, so a zip renamed to .xls is refused.
  return base::endsWith(name, ".xls") && !(data.size() >= 2 && base::startsWith(data, "PK")) &&
         base::startsWith(data, kCompoundFileSignature);
}

Result<ParseResult> XlsParser::Parse(std::string_view data) const { return readXls(data); }

Result<std::vector<core::Warning>> XlsParser::WriteJson(std::string_view data,
                                                        const std::function<void(std::string_view)>& write) const {
  return writeXlsJson(data, write);
}

std::vector<std::string> XlsParser::Supported() const { return {".xls"}; }

}  // namespace quillmere::parser::xls
