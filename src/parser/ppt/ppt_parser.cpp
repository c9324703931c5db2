#include "parser/ppt/ppt_parser.h"

#include "base/ascii.h"
#include "parser/ppt/reader.h"

namespace quillmere::parser::ppt {

bool PptParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  return base::endsWith(name, ".ppt") && !(data.size() >= 2 && base::startsWith(data, "PK")) &&
         base::startsWith(data, kCompoundFileSignature);
}

Result<ParseResult> PptParser::Parse(std::string_view data) const { return readPpt(data); }

std::vector<std::string> PptParser::Supported() const { return {".ppt"}; }

}  // namespace quillmere::parser::ppt
