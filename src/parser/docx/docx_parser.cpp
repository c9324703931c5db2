#include "parser/docx/docx_parser.h"

#include "base/ascii.h"

namespace quillmere::parser::docx {

bool DocxParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  return base::endsWith(name, ".docx") || (data.size() >= 4 && base::startsWith(data, "PK"));
}

// Placeholder until the .docx reader lands.
Result<ParseResult> DocxParser::Parse(std::string_view) const { return makeError("docx reader not available"); }

std::vector<std::string> DocxParser::Supported() const { return {".docx"}; }

}  // namespace quillmere::parser::docx
