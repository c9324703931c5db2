#include "parser/ppt/ppt_parser.h"

#include "base/ascii.h"

namespace quillmere::parser::ppt {

bool PptParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  return base::endsWith(name, ".ppt") && !(data.size() >= 2 && base::startsWith(data, "PK")) &&
         base::startsWith(data, kCompoundFileSignature);
}

// Placeholder until the .ppt reader lands.
Result<ParseResult> PptParser::Parse(std::string_view) const { return makeError("ppt reader not available"); }

std::vector<std::string> PptParser::Supported() const { return {".ppt"}; }

}  // namespace quillmere::parser::ppt
